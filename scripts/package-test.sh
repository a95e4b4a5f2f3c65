#!/usr/bin/env bash
# Installs the Debian package into a fresh Debian system and uses it there, as a new user would:
# a minimal system of this machine's release is made with debootstrap (kept in build/package-test/
# as a pristine archive, so later runs start from the same state in seconds), the package goes in
# with apt-get, which must pull exactly the dependencies its control file lists, and the renderer
# then renders a file through the installed bundle, which it finds in /usr/lib/vst3 by itself.
# Needs root (chroot). Builds the package first when build/package/ has none.
#   bash scripts/package-test.sh
#   bash scripts/package-test.sh --mirror   only print the mirror debootstrap would use
# TOVIN_APT_DIR names another folder to read the package sources from (default /etc/apt).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The mirror this machine's own package sources name for a release: deb822 stanzas in
# sources.list.d/*.sources, one-line entries in sources.list and sources.list.d/*.list. Only lists
# that exist are read: a system made by debootstrap has sources.list alone, newer ones often only a
# .sources file, and a glob that matches nothing would be handed to awk as a file name.
find_mirror() {
  local suite=$1 apt_dir=${TOVIN_APT_DIR:-/etc/apt} list
  local lists=()
  for list in "$apt_dir"/sources.list.d/*.sources "$apt_dir"/sources.list "$apt_dir"/sources.list.d/*.list; do
    if [ -f "$list" ]; then lists+=("$list"); fi
  done
  if [ ${#lists[@]} -eq 0 ]; then
    echo "package-test: no package source lists in $apt_dir (sources.list, sources.list.d/*.sources or *.list)" >&2
    return 1
  fi
  local mirror
  if ! mirror=$(awk -v suite="$suite" '
    function stanza_end() {
      if (!disabled && hit && uri != "" && (types == "" || types ~ /(^| )deb( |$)/)) { print uri; found = 1; exit }
      types = ""; uri = ""; hit = 0; disabled = 0
    }
    FNR == 1 { stanza_end() }
    /^[ \t]*#/ { next }
    /^[ \t]*$/ { stanza_end(); next }
    /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) hit = 1 }
    /^Enabled:/ && tolower($2) == "no" { disabled = 1 }
    # One-line form, with or without options: deb [arch=amd64 signed-by=...] URI SUITE COMPONENTS
    $1 == "deb" {
      i = 2
      if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
      if ($(i + 1) == suite) { print $i; found = 1; exit }
    }
    END { if (!found) stanza_end() }' "${lists[@]}"); then
    echo "package-test: could not read the package sources: ${lists[*]}" >&2
    return 1
  fi
  if [ -z "$mirror" ]; then
    echo "package-test: no package mirror for $suite in ${lists[*]}" >&2
    return 1
  fi
  echo "$mirror"
}

codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
if [ "${1:-}" = "--mirror" ]; then
  find_mirror "$codename"
  exit
fi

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
  mirror=$(find_mirror "$codename") || exit 1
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
