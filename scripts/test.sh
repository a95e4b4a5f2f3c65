#!/usr/bin/env bash
# Builds everything into build/ and runs the whole test suite:
#   build/        native release build, unit and integration tests, the Ardour host tests, benchmarks
#                 built (not run), Steinberg's validator on the Linux bundle when VST3_VALIDATOR names it
#   build/asan/   the unit tests again under AddressSanitizer + UndefinedBehaviorSanitizer
#   build/tsan/   the threaded engine, effect and renderer tests under ThreadSanitizer
#   build/win64/  the Windows module and its tests, cross-compiled and run under wine, and the
#                 validator on the Windows bundle under wine
# Set TOVIN_QUICK=1 to run only the native build.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh --test

jobs=$(nproc)
root=$(pwd)

stage() { printf '\n=== %s ===\n' "$*"; }

stage "native build and tests"
# On: the demo or the install script may have made build/ without them.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DTOVIN_BUILD_TESTS=ON -DTOVIN_BUILD_BENCHMARKS=ON
cmake --build build -j "$jobs"
# The bootstrap installed Ardour: its host tests must run here, not be skipped.
TOVIN_REQUIRE_ARDOUR=1 ctest --test-dir build --output-on-failure -j "$jobs"
# Steinberg's validator on the bundle as a host sees it; full output in build/validator/.
bash scripts/validate-bundle.sh linux "build/Tovin Varnel.vst3" build/validator

if [ "${TOVIN_QUICK:-0}" = "1" ]; then exit 0; fi

stage "AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIN_SANITIZE_ADDRESS=ON \
  -DTOVIN_BUILD_BENCHMARKS=OFF
cmake --build build/asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  LSAN_OPTIONS=suppressions="$root/tests/support/lsan-suppressions.txt" \
  ctest --test-dir build/asan --output-on-failure -j "$jobs"

stage "ThreadSanitizer (threaded engine, effect and renderer)"
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVIN_SANITIZE_THREAD=ON \
  -DTOVIN_BUILD_BENCHMARKS=OFF
tsan_targets=()
# The list is read whole first: grep -q stopping early would break the pipe and, under pipefail,
# drop a target that is there.
available=$(cmake --build build/tsan --target help)
for target in engine_tests effect_tests render_tests; do
  if grep -q "^$target:" <<<"$available"; then tsan_targets+=("$target"); fi
done
if [ ${#tsan_targets[@]} -gt 0 ]; then
  cmake --build build/tsan -j "$jobs" --target "${tsan_targets[@]}"
  labels=$(IFS='|'; echo "${tsan_targets[*]}")
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
    ctest --test-dir build/tsan --output-on-failure -j "$jobs" -L "^($labels)\$"
fi

stage "fuzzing (libFuzzer, AddressSanitizer + UndefinedBehaviorSanitizer)"
bash scripts/fuzz.sh "${TOVIN_FUZZ_SECONDS:-60}"

stage "Windows x64 module under wine"
windows_start=$(date +%s)
export TOVIN_WINEPREFIX="$root/build/win64/wineprefix"
cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DTOVIN_BUILD_BENCHMARKS=OFF \
  -DTOVIN_BUNDLE_ART_DIR="$root/build/bundle-art"
# Earlier builds made the module a single file where the bundle folder now goes.
if [ -f "build/win64/Tovin Varnel.vst3" ]; then rm -f "build/win64/Tovin Varnel.vst3"; fi
cmake --build build/win64 -j "$jobs"
if [ ! -f "$TOVIN_WINEPREFIX/system.reg" ]; then
  mkdir -p "$TOVIN_WINEPREFIX"
  WINEPREFIX="$TOVIN_WINEPREFIX" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i >/dev/null 2>&1
  WINEPREFIX="$TOVIN_WINEPREFIX" wineserver -w
fi
# Dialogs and editor windows need an X display: without one, a private headless server for the run.
with_display=()
if [ -z "${DISPLAY:-}" ]; then with_display=(xvfb-run -a -s "-screen 0 1280x1024x24"); fi
"${with_display[@]}" ctest --test-dir build/win64 --output-on-failure -j "$jobs"
bash scripts/validate-bundle.sh --wine windows "build/win64/Tovin Varnel.vst3" build/win64/validator
# The native suite skipped this while build/win64 was missing or older; now both builds are current.
TOVIN_REQUIRE_PARITY=1 ctest --test-dir build --output-on-failure -L '^cross_parity_tests$' --no-tests=error
printf 'Windows stage: %d s\n' $(( $(date +%s) - windows_start ))

stage "packages: the .deb installed in a fresh Debian system"
if [ "$(id -u)" -eq 0 ]; then
  bash scripts/package.sh
  bash scripts/package-test.sh
else
  echo "skipped: installing into a fresh system needs root (chroot)"
fi
