#!/usr/bin/env bash
# Builds everything into build/ and runs the whole test suite:
#   build/        native release build, unit and integration tests, the Ardour host tests, benchmarks
#                 built (not run)
#   build/asan/   the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/tsan/   the threaded engine and effect tests under ThreadSanitizer
#   build/win64/  the Windows module and its tests, cross-compiled and run under wine
# Set TOVIN_QUICK=1 to run only the native build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

jobs=$(nproc)
root=$(pwd)

stage() { printf '\n=== %s ===\n' "$*"; }

stage "native build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$jobs"
# The bootstrap installed Ardour: its host tests must run here, not be skipped.
TOVIN_REQUIRE_ARDOUR=1 ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${TOVIN_QUICK:-0}" = "1" ]; then exit 0; fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIN_SANITIZE_ADDRESS=ON \
  -DTOVIN_BUILD_BENCHMARKS=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

stage "ThreadSanitizer (threaded engine)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIN_SANITIZE_THREAD=ON \
  -DTOVIN_BUILD_BENCHMARKS=OFF
tsan_targets=()
for target in engine_tests effect_tests; do
  if cmake --build build/tsan --target help | grep -q "^$target:"; then tsan_targets+=("$target"); fi
done
if [ ${#tsan_targets[@]} -gt 0 ]; then
  cmake --build build/tsan -j "$jobs" --target "${tsan_targets[@]}"
  labels=$(IFS='|'; echo "${tsan_targets[*]}")
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L "^($labels)\$"
fi

stage "Windows x64 module under wine"
windows_start=$(date +%s)
export TOVIN_WINEPREFIX="$root/build/win64/wineprefix"
cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DTOVIN_BUILD_BENCHMARKS=OFF
# Earlier builds made the module a single file where the bundle folder now goes.
if [ -f "build/win64/Tovin Varnel.vst3" ]; then rm -f "build/win64/Tovin Varnel.vst3"; fi
cmake --build build/win64 -j "$jobs"
if [ ! -f "$TOVIN_WINEPREFIX/system.reg" ]; then
  mkdir -p "$TOVIN_WINEPREFIX"
  WINEPREFIX="$TOVIN_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$TOVIN_WINEPREFIX" wineserver -w
fi
ctest --test-dir build/win64 --output-on-failure -j "$jobs"
# The native suite skipped this while build/win64 was missing or older; now both builds are current.
TOVIN_REQUIRE_PARITY=1 ctest --test-dir build --output-on-failure -L '^cross_parity_tests$' --no-tests=error
printf 'Windows stage: %d s\n' $(( $(date +%s) - windows_start ))
