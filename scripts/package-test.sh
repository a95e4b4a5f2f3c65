#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian system and uses it there, as a new user would:
# a minimal system of this machine's release is made with debootstrap (kept in build/package-test/
# as a pristine archive, so later runs start from the same state in seconds), the package goes in
# with apt-get, which must pull exactly the dependencies its control file lists, and the renderer
# then renders a file through the installed bundle, which it finds in /usr/lib/vst3 by itself.
# Needs root (chroot). Builds the package first when build/package/ has none.
#   bash scripts/package-test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

deb=$(ls build/package/tovin-varnel_*_amd64.deb 2>/dev/null | head -n 1 || true)
if [ -z "$deb" ]; then
  bash scripts/package.sh
  deb=$(ls build/package/tovin-varnel_*_amd64.deb | head -n 1)
fi
if [ ! -x build/varnel-demo-signal ]; then cmake --build build --target varnel-demo-signal; fi

work="$root/build/package-test"
base="$work/base.tar"
system="$work/system"
mkdir -p "$work"
if [ ! -f "$base" ]; then
  codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
  # The mirror this machine's own package sources name for its release.
  mirror=$(awk -v suite="$codename" '
    /^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) { print uri; exit } }
    /^deb / && $3 == suite { print $2; exit }' /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null)
  [ -n "$mirror" ] || { echo "package-test: no package mirror for $codename in this machine's sources" >&2; exit 1; }
  rm -rf "$work/bootstrap"
  debootstrap --variant=minbase "$codename" "$work/bootstrap" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -20 "$work/debootstrap.log" >&2; exit 1; }
  tar -C "$work/bootstrap" -cf "$base" .
  rm -rf "$work/bootstrap"
fi

rm -rf "$system"
mkdir -p "$system"
tar -C "$system" -xf "$base"
cleanup() { umount "$system/proc" 2>/dev/null || true; }
trap cleanup EXIT
mount -t proc proc "$system/proc"
cp "$deb" "$system/tmp/"
cp /etc/resolv.conf "$system/etc/resolv.conf" 2>/dev/null || true
in_system() { chroot "$system" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

in_system apt-get update -q >/dev/null
# What the listed dependencies alone would bring, to compare with what the package brings.
depends=$(dpkg-deb -f "$deb" Depends | sed -e 's/([^)]*)//g' -e 's/,/ /g')
expected=$(in_system apt-get install -s --no-install-recommends $depends | sed -n 's/^Inst \([^ ]*\).*/\1/p' | sort)
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/before.txt"
in_system apt-get install -y -q --no-install-recommends "/tmp/$(basename "$deb")" >"$work/install.log" 2>&1 ||
  { tail -20 "$work/install.log" >&2; exit 1; }
in_system dpkg-query -W -f '${Package}\n' | sort >"$work/after.txt"
pulled=$(comm -13 "$work/before.txt" "$work/after.txt" | grep -v '^tovin-varnel$' || true)
if [ "$pulled" != "$expected" ]; then
  echo "package-test: the package pulled other packages than its dependencies" >&2
  diff <(echo "$expected") <(echo "$pulled") >&2 || true
  exit 1
fi
echo "installed with $(echo "$pulled" | grep -c . || true) packages from its dependencies: $(echo $pulled)"

in_system varnel-render --help | head -n 1
in_system varnel-render --list-params
./build/varnel-demo-signal "$system/tmp/in.wav" 2 >/dev/null
in_system varnel-render --amount +40 /tmp/in.wav /tmp/out.wav
test -s "$system/tmp/out.wav"
echo "package-test: passed"
