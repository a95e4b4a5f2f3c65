#!/usr/bin/env bash
# The main job: builds the plug-in, the renderer and the demo signal generator (nothing else), generates
# the demo signal (pink noise ringing in three narrow resonances, and a sung note), renders it through
# the plug-in at Auto and at +100, each with its report picture and JSON summary beside the audio,
# shows how far each resonance was lowered and ends with the paths of everything it wrote.
# Idempotent: a second run rebuilds nothing and writes the same files again.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build-plugin.sh varnel-render varnel-demo-signal

out=build/demo
mkdir -p "$out"
./build/varnel-demo-signal "$out/input.wav" 10
written=("$out/input.wav")
for run in Auto:auto +100:plus100; do
  amount=${run%%:*} name=${run#*:}
  ./build/varnel-render --amount "$amount" --report "$out/report-$name.png" --json "$out/summary-$name.json" \
    "$out/input.wav" "$out/output-$name.wav"
  written+=("$out/output-$name.wav" "$out/report-$name.png" "$out/summary-$name.json")
done

for run in Auto:auto +100:plus100; do
  amount=${run%%:*} name=${run#*:}
  printf '\n%s:\n' "$amount"
  ./build/varnel-demo-signal --measure "$out/input.wav" "$out/output-$name.wav"
done

printf '\nwritten:\n  %s\n' "$(pwd)/build/Tovin Varnel.vst3"
for file in "${written[@]}"; do printf '  %s\n' "$(pwd)/$file"; done
