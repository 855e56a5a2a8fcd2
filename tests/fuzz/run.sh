#!/usr/bin/env bash
# Runs each libFuzzer target of the fuzz build for the given number of seconds,
# all at once, and prints executions per target. New inputs collect under
# build/fuzz/found/<target>, crashes under build/fuzz/artifacts/; a crash worth
# keeping becomes a small file in tests/fuzz/regressions/, which every
# regression run replays.
#   tests/fuzz/run.sh [SECONDS] [BUILD_DIR]
set -u
seconds=${1:-60}
build=${2:-build/fuzz}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
mkdir -p "$build/artifacts" "$build/logs"

pids=()
targets=(memory file differential scanner image)
for target in "${targets[@]}"; do
  found="$build/found/$target"
  mkdir -p "$found"
  # The image target reads sheets and WAVE headers, not link files.
  if [ "$target" = image ]; then
    seeds=("$here/images")
    dict="$here/image.dict"
  else
    seeds=("$here/corpus" "$root/examples" "$here/regressions")
    dict="$here/linkfile.dict"
  fi
  "$build/tests/fuzz_$target" -max_total_time="$seconds" -max_len=12288 \
    -dict="$dict" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" \
    "$found" "${seeds[@]}" \
    >"$build/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  wait "${pids[$i]}"
  status=$?
  log="$build/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  if [ "$status" -eq 0 ]; then
    printf '%-13s %10s executions  %6s/s  %ss\n' "$target" "${runs:-?}" "${rate:-?}" "$seconds"
  else
    failed=1
    printf '%-13s FAILED (exit %s), see %s\n' "$target" "$status" "$log"
    grep -E 'ERROR|SUMMARY|fuzz check failed|Test unit written' "$log" | head -5
  fi
done
exit $failed
