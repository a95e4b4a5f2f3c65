#!/usr/bin/env bash
# Installs the Linux bundle where VST 3 hosts look for it: ~/.vst3 for this user (default), or
# /usr/lib/vst3 for everyone with --system. Builds it first when it is not built yet. An installed
# bundle of an earlier build is replaced whole, never merged with the new one.
#   bash scripts/install.sh [--system]
set -euo pipefail
cd "$(dirname "$0")/.."

target="$HOME/.vst3"
case "${1:-}" in
  "") ;;
  --system) target=/usr/lib/vst3 ;;
  *) echo "usage: bash scripts/install.sh [--system]" >&2; exit 1 ;;
esac

bundle="build/Tovin Varnel.vst3"
if [ ! -f "$bundle/Contents/x86_64-linux/Tovin Varnel.so" ]; then
  bash scripts/build-plugin.sh
fi

sudo=""
if [ "$target" = /usr/lib/vst3 ] && [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
$sudo mkdir -p "$target"
# Copied beside its place and renamed over it, so a host scanning meanwhile sees one whole bundle.
staging="$target/.Tovin Varnel.vst3.installing"
$sudo rm -rf "$staging"
$sudo cp -R "$bundle" "$staging"
$sudo rm -rf "$target/Tovin Varnel.vst3"
$sudo mv "$staging" "$target/Tovin Varnel.vst3"
echo "installed: $target/Tovin Varnel.vst3"
