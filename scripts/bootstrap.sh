#!/usr/bin/env bash
# Installs the Debian packages a job needs:
#   bash scripts/bootstrap.sh          what building the plug-in and the renderer needs (the demo, install.sh)
#   bash scripts/bootstrap.sh --test   that and everything the tests, benchmarks, fuzzing, the Windows
#                                      build under wine and the packages need (test.sh, package.sh, CI)
# Idempotent: when everything is present it does nothing (no package-list update either).
set -euo pipefail

full=0
case "${1:-}" in
  "") ;;
  --test) full=1 ;;
  *) echo "usage: bash scripts/bootstrap.sh [--test]" >&2; exit 1 ;;
esac

packages=(
  # the native build
  cmake ninja-build g++ pkg-config
  # the VST 3 SDK copy, the JSON parser, audio files for the renderer
  juce-modules-source-data nlohmann-json3-dev libsndfile1-dev
  # cairo and a font: the renderer's report picture, the editor's canvas and the bundle's snapshots
  libcairo2-dev fonts-dejavu-core
  # the update check's HTTPS client on Linux
  libcurl4-openssl-dev
  # the Linux editor shell (X11, fontconfig)
  libx11-dev libfontconfig-dev
)
if [ "$full" = 1 ]; then
  packages+=(
    # tests and benchmarks; FFTW for benchmark comparison; libpng for the artwork generator
    make libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev libpng-dev
    # fuzzing: clang and its libFuzzer and sanitizer runtimes
    clang-14 libclang-rt-14-dev
    # the update check's tests: their local server and throw-away authority
    python3 openssl
    # the Linux editor's tests on a private X server with synthetic input
    libxtst-dev xvfb xauth
    # Windows module: cross compiler and wine to test it
    g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine libgnutls30
    # packages: the .deb and its checks (a fresh system to install it in), the Windows .zip
    dpkg-dev lintian debootstrap zip
    # screenshots of the Windows editor on the virtual display, compared with the cairo pictures
    imagemagick
    # the renderer's manual page, typeset as man shows it in its test
    groff-base
    # a real host for the bundle: Ardour 7, driven headless by tests/hosts/ardour
    ardour
  )
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "bootstrap: installing ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
