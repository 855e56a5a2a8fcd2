#!/usr/bin/env bash
# Runs every host test program (unit_* and scenario_tests) under valgrind's
# memcheck: any memory error or leak fails the run. Each program is split into
# SHARDS parts (GoogleTest sharding) and all parts run at once. One summary
# line per program; the full logs under BUILD_DIR/valgrind/.
#   scripts/valgrind.sh [BUILD_DIR]      (default build/host, a non-sanitizer build)
#   SHARDS=n scripts/valgrind.sh ...     (default 4)
set -u
build=${1:-build/host}
shards=${SHARDS:-4}
root=$(cd "$(dirname "$0")/.." && pwd)
logs="$build/valgrind"
rm -rf "$logs"
mkdir -p "$logs"
export PELAVO_SOURCE_DIR="$root"

command -v valgrind >/dev/null || { echo "valgrind is not installed (scripts/install-deps.sh)"; exit 2; }
programs=()
for p in "$build"/tests/unit_* "$build"/tests/scenario_tests; do
  [ -x "$p" ] && programs+=("$p")
done
[ ${#programs[@]} -gt 0 ] || { echo "no test programs in $build/tests: build it first"; exit 2; }

# One part of one program under memcheck; its exit status is memcheck's or the tests'.
run_part() {
  local program=$1 name=$2 shard=$3
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
    valgrind --tool=memcheck --error-exitcode=1 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect,possible --show-leak-kinds=definite,indirect,possible \
      --log-file="$logs/$name.$shard.log" \
      "$program" --gtest_brief=1 >"$logs/$name.$shard.out" 2>&1
}

start=$SECONDS
declare -A pids
for p in "${programs[@]}"; do
  name=$(basename "$p")
  for ((s = 0; s < shards; s++)); do
    run_part "$p" "$name" "$s" &
    pids[$name.$s]=$!
  done
done

failed=0
for p in "${programs[@]}"; do
  name=$(basename "$p")
  verdict=ok errors=0 lost=0 tests=0
  for ((s = 0; s < shards; s++)); do
    wait "${pids[$name.$s]}" || { verdict=FAILED; failed=1; }
    e=$(sed -n 's/.*ERROR SUMMARY: \([0-9]*\) errors.*/\1/p' "$logs/$name.$s.log" | tail -1)
    l=$(sed -n 's/.*definitely lost: \([0-9,]*\) bytes.*/\1/p' "$logs/$name.$s.log" | tail -1 | tr -d ,)
    t=$(grep -Eo '^\[==========\] [0-9]+ tests?' "$logs/$name.$s.out" | tail -1 | grep -Eo '[0-9]+')
    errors=$((errors + ${e:-0})) lost=$((lost + ${l:-0})) tests=$((tests + ${t:-0}))
  done
  printf '%-16s %-6s %3d tests  errors %d  definitely lost %d bytes\n' "$name" "$verdict" "$tests" "$errors" "$lost"
done
echo "valgrind: ${#programs[@]} programs in $shards parts each, $((SECONDS - start)) s; logs in $logs"
exit $failed
