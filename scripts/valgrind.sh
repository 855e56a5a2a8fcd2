#!/usr/bin/env bash
# Runs every host test program (unit_* and scenario_tests) under valgrind's
# memcheck, all at once: any memory error or leak fails the run. A summary line
# per program, and the full logs under BUILD_DIR/valgrind/.
#   scripts/valgrind.sh [BUILD_DIR]      (default build/host, a non-sanitizer build)
set -u
build=${1:-build/host}
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$build/valgrind"
mkdir -p "$logs"
export PELAVO_SOURCE_DIR="$root"

command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/install-deps.sh)"; exit 2; }
programs=()
for p in "$build"/tests/unit_* "$build"/tests/scenario_tests; do
  [ -x "$p" ] && programs+=("$p")
done
[ ${#programs[@]} -gt 0 ] || { echo "no test programs in $build/tests: build it first"; exit 2; }

start=$(date +%s)
pids=()
for p in "${programs[@]}"; do
  name=$(basename "$p")
  # The hardening tests free each run's registry, so even a lost name counts there.
  suppressions=(--suppressions="$root/scripts/valgrind.supp")
  [ "$name" = unit_hardening ] && suppressions=()
  (
    began=$SECONDS
    valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible \
      "${suppressions[@]}" --log-file="$logs/$name.log" \
      "$p" --gtest_brief=1 >"$logs/$name.out" 2>&1
    status=$?
    echo $((SECONDS - began)) >"$logs/$name.seconds"
    exit $status
  ) &
  pids+=($!)
done

failed=0
for i in "${!programs[@]}"; do
  name=$(basename "${programs[$i]}")
  wait "${pids[$i]}"
  status=$?
  errors=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$logs/$name.log" | tail -1)
  lost=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$logs/$name.log" | tail -1)
  tests=$(grep -Eo '[0-9]+ tests? from [0-9]+ test suites? ran' "$logs/$name.out" | tail -1)
  if [ "$status" -eq 0 ]; then verdict=ok; else verdict=FAILED; failed=1; fi
  seconds=$(cat "$logs/$name.seconds" 2>/dev/null)
  printf '%-16s %-6s errors %-3s definitely lost %-8s %6ss  %s\n' "$name" "$verdict" "${errors:-?}" "${lost:-0}" "${seconds:-?}" "$tests"
done
echo "valgrind: ${#programs[@]} programs in $(( $(date +%s) - start )) s; logs in $logs"
exit $failed
