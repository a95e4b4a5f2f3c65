#!/usr/bin/env bash
# Builds the Linux bundle, and the further targets named, into build/ with no more than the build's
# own packages: a build folder made here leaves the tests and benchmarks out (the test command turns
# them on); one made earlier keeps its settings. Idempotent.
#   bash scripts/build-plugin.sh [TARGET...]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

lean=()
if [ ! -f build/CMakeCache.txt ]; then lean=(-DTOVIN_BUILD_TESTS=OFF -DTOVIN_BUILD_BENCHMARKS=OFF); fi
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release "${lean[@]}" >/dev/null
cmake --build build -j "$(nproc)" --target tovin_bundle tovin_bundle_resources "$@"
