#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer + UndefinedBehaviorSanitizer) into build/fuzz/
# and runs each one for SECONDS (default 60), all at once, from its seeds in tests/fuzz/corpus/.
# Inputs the fuzzers find are kept in build/fuzz/corpus/ for the next run; a crashing input is saved
# in build/fuzz/crashes/ (add it to the target's seeds once fixed). Exit status 1 on any crash.
#   bash scripts/fuzz.sh [SECONDS]        e.g. bash scripts/fuzz.sh 3600 for a long run
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh --test
seconds="${1:-60}"
root=$(pwd)

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 \
  -DCMAKE_CXX_COMPILER=clang++-14 -DTOVIN_FUZZ=ON -DTOVIN_BUILD_TESTS=OFF -DTOVIN_BUILD_BENCHMARKS=OFF >/dev/null
targets=$(sed -n 's/^tovin_add_fuzzer(NAME \([a-z-]*\) .*/\1/p' tests/fuzz/CMakeLists.txt)
cmake --build build/fuzz -j "$(nproc)" --target $(for t in $targets; do printf 'fuzz-%s ' "$t"; done)

mkdir -p build/fuzz/crashes build/fuzz/logs
# Crashing inputs of earlier runs stay for study; only this run's count.
started=build/fuzz/logs/run-started
touch "$started"
pids=()
for target in $targets; do
  corpus="build/fuzz/corpus/$target"
  mkdir -p "$corpus" "build/fuzz/crashes/$target"
  cp -n tests/fuzz/corpus/"$target"/* "$corpus"/ 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "build/fuzz/fuzzers/fuzz-$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 -print_final_stats=1 \
    -artifact_prefix="$root/build/fuzz/crashes/$target/" "$corpus" >"build/fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
i=0
for target in $targets; do
  if ! wait "${pids[$i]}"; then failed=1; fi
  i=$((i + 1))
  log="build/fuzz/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  crashes=$(find "build/fuzz/crashes/$target" -type f -newer "$started" | wc -l)
  printf 'fuzz %-16s %10s executions in %s s, %d crashing inputs\n' "$target" "${runs:-?}" "$seconds" "$crashes"
  if [ "$crashes" -ne 0 ]; then
    failed=1
    grep -m 5 -E 'ERROR|invariant|SUMMARY' "$log" || true
  fi
done
exit "$failed"
