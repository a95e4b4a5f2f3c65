#!/usr/bin/env bash
# The main job: builds everything (the plug-in, the renderer, tests and benchmarks), generates the
# demo signal (pink noise ringing in three narrow resonances, and a sung note), renders it through
# the plug-in at Auto and at +100, and shows how far each resonance was lowered.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"

mkdir -p build/demo
./build/varnel-demo-signal build/demo/input.wav 10
./build/varnel-render --amount Auto build/demo/input.wav build/demo/output-auto.wav
./build/varnel-render --amount +100 build/demo/input.wav build/demo/output-plus100.wav

echo
echo "Auto:"
./build/varnel-demo-signal --measure build/demo/input.wav build/demo/output-auto.wav
echo
echo "+100:"
./build/varnel-demo-signal --measure build/demo/input.wav build/demo/output-plus100.wav
