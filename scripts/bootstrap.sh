#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the tools need.
# Idempotent: when everything is present it does nothing (no package-list update either).
set -euo pipefail

packages=(
  # native build and tests
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # the VST 3 SDK copy, the JSON parser, audio files for the renderer, FFTW for benchmark comparison
  juce-modules-source-data nlohmann-json3-dev libsndfile1-dev libfftw3-dev
  # the editor's cairo canvas and its headless pictures (a font for the menu text), the artwork generator
  libcairo2-dev fonts-dejavu-core libpng-dev
  # the Linux editor shell (X11, fontconfig), its tests on a private X server with synthetic input,
  # and ImageMagick to look at and compare the pictures those tests write
  libx11-dev libxtst-dev libfontconfig-dev imagemagick
  # Windows module: cross compiler and wine to test it, headless display for editor tests
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine xvfb xauth libgnutls30
)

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
