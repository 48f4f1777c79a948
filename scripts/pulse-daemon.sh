#!/usr/bin/env bash
# Starts or stops a private PulseAudio daemon for the panel's capture: a null
# sink at 22050 Hz, mono, s16le, whose monitor is remapped as the only (and
# default) recording source. What is played into the sink (paplay) is what a
# recording from the default input hears.
#
#   scripts/pulse-daemon.sh start [RUNTIME_DIR]   prints the environment to use
#   scripts/pulse-daemon.sh stop  [RUNTIME_DIR]   stops the daemon started there
#
# RUNTIME_DIR defaults to $MARLO_PULSE_RUNTIME, else /tmp/marlo-pulse-<uid>.
# Only the daemon whose pid this script wrote is ever stopped.
set -euo pipefail

sink_name=marlo_null
source_name=marlo_input

usage() {
  echo "usage: $0 start|stop [RUNTIME_DIR]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
action=$1
runtime=${2:-${MARLO_PULSE_RUNTIME:-/tmp/marlo-pulse-$(id -u)}}
pid_file=$runtime/daemon.pid
socket=$runtime/native
log_file=$runtime/daemon.log

print_environment() {
  printf 'export XDG_RUNTIME_DIR=%q\n' "$runtime"
  printf 'export PULSE_SERVER=%q\n' "unix:$socket"
}

# True when the pid file names a live pulseaudio serving this folder's socket
# (never some other process that got the same pid later).
daemon_alive() {
  [ -f "$pid_file" ] || return 1
  local pid
  pid=$(cat "$pid_file")
  [[ $pid =~ ^[0-9]+$ ]] || return 1
  [ -r "/proc/$pid/comm" ] && [ "$(cat "/proc/$pid/comm")" = pulseaudio ] || return 1
  local command_line
  command_line=$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) || return 1
  [[ $command_line == *"socket=$socket "* ]]
}

# True while the process exists and has not ended (a child that has ended
# stays a zombie until this shell reaps it, so its /proc entry alone says
# nothing). Right after the start the child may still be this shell, before
# it becomes pulseaudio: the start waits on this, not on the name.
process_running() {
  local state
  state=$(sed -n 's/^[0-9]* (.*) \([A-Za-z]\) .*/\1/p' "/proc/$1/stat" 2>/dev/null) || return 1
  [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}

server_answers() {
  PULSE_SERVER="unix:$socket" XDG_RUNTIME_DIR="$runtime" pactl info >/dev/null 2>&1
}

start_daemon() {
  mkdir -p "$runtime/state" "$runtime/config"
  chmod 700 "$runtime"
  if daemon_alive; then
    print_environment
    return 0
  fi
  # A unix socket path has room for 107 bytes.
  if [ ${#socket} -gt 100 ]; then
    echo "pulse-daemon: runtime folder path too long for a socket: $runtime" >&2
    exit 1
  fi
  rm -f "$socket" "$pid_file"

  HOME=$runtime XDG_CONFIG_HOME=$runtime/config XDG_RUNTIME_DIR=$runtime \
  PULSE_STATE_PATH=$runtime/state PULSE_RUNTIME_PATH=$runtime \
    pulseaudio --daemonize=no --system=no -n --exit-idle-time=-1 \
      --use-pid-file=no --disallow-module-loading --disallow-exit \
      --log-target="file:$log_file" \
      -L "module-native-protocol-unix auth-anonymous=1 socket=$socket" \
      -L "module-null-sink sink_name=$sink_name rate=22050 channels=1 format=s16le norewinds=1 sink_properties=device.description=Marlo-null-sink" \
      -L "module-remap-source source_name=$source_name master=$sink_name.monitor rate=22050 channels=1 format=s16le source_properties=device.description=Marlo-test-input" \
      </dev/null >/dev/null 2>&1 9>&- &
  local pid=$!
  echo "$pid" >"$pid_file"

  local tries=0
  until server_answers; do
    if ! process_running "$pid"; then
      echo "pulse-daemon: the daemon ended at start; its log:" >&2
      cat "$log_file" >&2 2>/dev/null || true
      rm -f "$pid_file"
      exit 1
    fi
    tries=$((tries + 1))
    if [ $tries -gt 400 ]; then
      echo "pulse-daemon: no answer from the daemon after 20 s" >&2
      stop_daemon
      exit 1
    fi
    sleep 0.05
  done
  # The socket answers, so the child is pulseaudio by now.
  if ! daemon_alive; then
    echo "pulse-daemon: another process answers on $socket" >&2
    exit 1
  fi
  PULSE_SERVER="unix:$socket" pactl set-default-sink "$sink_name"
  PULSE_SERVER="unix:$socket" pactl set-default-source "$source_name"
  print_environment
}

stop_daemon() {
  if ! daemon_alive; then
    rm -f "$pid_file"
    return 0
  fi
  local pid
  pid=$(cat "$pid_file")
  kill -TERM "$pid" 2>/dev/null || true
  local tries=0
  while [ -d "/proc/$pid" ] && [ $tries -lt 100 ]; do
    sleep 0.05
    tries=$((tries + 1))
  done
  [ -d "/proc/$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -f "$pid_file" "$socket"
}

# One start or stop at a time per runtime folder: two starting there at the
# same moment would each remove the other's socket.
with_folder_lock() {
  mkdir -p "$runtime"
  exec 9>"$runtime/daemon.lock"
  flock 9
  "$@"
}

case $action in
  start) with_folder_lock start_daemon ;;
  stop) [ ! -d "$runtime" ] || with_folder_lock stop_daemon ;;
  *) usage ;;
esac
