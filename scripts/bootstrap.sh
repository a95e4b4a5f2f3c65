#!/usr/bin/env bash
# Installs every Debian package the build, the tests, the benchmarks and the tools need.
# Idempotent: when everything is present it does nothing (no package-list update either).
set -euo pipefail

packages=(
  # native build and tests
  cmake ninja-build g++ make pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  # fuzzing: clang and its libFuzzer and sanitizer runtimes
  clang-14 libclang-rt-14-dev
  # the VST 3 SDK copy, the JSON parser, audio files for the renderer, FFTW for benchmark comparison
  juce-modules-source-data nlohmann-json3-dev libsndfile1-dev libfftw3-dev
  # cairo and a font: the renderer's report picture, the editor's canvas and its headless pictures;
  # libpng for the artwork generator
  libcairo2-dev fonts-dejavu-core libpng-dev
  # the update check's HTTPS client on Linux; its tests' local server and throw-away authority
  libcurl4-openssl-dev python3 openssl
  # the Linux editor shell (X11, fontconfig) and its tests on a private X server with synthetic input
  libx11-dev libxtst-dev libfontconfig-dev
  # Windows module: cross compiler and wine to test it, headless display for editor tests
  g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 fonts-wine xvfb xauth libgnutls30
  # packages: the .deb and its checks (a fresh system to install it in), the Windows .zip
  dpkg-dev lintian debootstrap zip
  # screenshots of the Windows editor on the virtual display, compared with the cairo pictures
  imagemagick
  # the renderer's manual page, typeset as man shows it in its test
  groff-base
  # a real host for the bundle: Ardour 7, driven headless by tests/hosts/ardour
  ardour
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
