#!/usr/bin/env bash
# The main job: builds the plug-in bundle and loads it through the project's own host.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
./build/varnel-inspect "build/Tovin Varnel.vst3"
