# Sourced by .ci/run: each check is one `step NAME BUDGET_MINUTES COMMAND...`
# line. A step prints its time as it ends, and a table of every step's time
# closes the run (also when a step fails, which ends the run at once). A step
# that takes longer than its budget is marked in the table, not failed: the
# budgets are sized for a two-core machine, whose whole run should stay
# within about an hour.

ci_step_lines=()

ci_minutes() {
  printf '%dm%02ds' $(($1 / 60)) $(($1 % 60))
}

ci_summary() {
  local line name budget took status total=0 budgets=0
  echo
  echo "ci: step times on $(nproc) cores"
  for line in "${ci_step_lines[@]}"; do
    IFS='|' read -r name budget took status <<<"$line"
    total=$((total + took))
    budgets=$((budgets + budget))
    local mark=""
    [ "$took" -gt $((budget * 60)) ] && mark="  OVER ITS BUDGET"
    [ "$status" -ne 0 ] && mark="  FAILED ($status)$mark"
    printf 'ci:   %-14s %8s  (budget %2d min)%s\n' "$name" "$(ci_minutes "$took")" "$budget" "$mark"
  done
  printf 'ci:   %-14s %8s  (budget %2d min)\n' total "$(ci_minutes "$total")" "$budgets"
}

step() {
  local name=$1 budget=$2
  shift 2
  echo "ci: step $name (budget $budget min): $*"
  local started=$SECONDS status=0
  # In a process of its own, so that `set -e` holds inside a step that is a
  # shell function (it would not on the left of `||`).
  "$@" &
  wait $! || status=$?
  local took=$((SECONDS - started))
  ci_step_lines+=("$name|$budget|$took|$status")
  echo "ci: step $name took $(ci_minutes "$took")$([ "$status" -ne 0 ] && echo ", FAILED ($status)")"
  if [ "$status" -ne 0 ]; then
    ci_summary
    exit "$status"
  fi
}
