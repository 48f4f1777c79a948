# Shared by run-fuzz.sh and fuzz-long.sh (sourced): where the harnesses are,
# their inputs' size limits, and one libFuzzer run of a harness.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
fuzz_bin="$top/build/fuzz/fuzz"
fuzz_findings="$top/build/fuzz/findings"
# Leak checks stay off as in the sanitizer test build: Qt and fontconfig keep
# their caches to the end of the process.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

fuzz_harnesses() {
  local h
  for h in "$top"/fuzz/*.cpp; do basename "$h" .cpp; done
}

# Inputs as long as the files of each kind need to be.
fuzz_max_len() {
  case "$1" in
    wav_analysis|oreille_front_end) echo 20000 ;;
    oreille_reference) echo 32768 ;;
    endpointer_stream) echo 1024 ;;
    feature_dtw|spectrum_viewer|plot_viewer) echo 8192 ;;
    dictionary) echo 1024 ;;
    picture_clip) echo 64 ;;
    *) echo 4096 ;;
  esac
}

# fuzz_run HARNESS [libFuzzer options and corpus folders...]
fuzz_run() {
  local h=$1
  shift
  mkdir -p "$fuzz_findings"
  "$fuzz_bin/fuzz_$h" -dict="$top/fuzz/dict/$h.dict" -max_len="$(fuzz_max_len "$h")" -timeout=30 \
    -rss_limit_mb=3072 -artifact_prefix="$fuzz_findings/$h-" -print_final_stats=1 "$@"
}
