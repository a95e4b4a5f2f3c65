#!/usr/bin/env bash
# Builds the release packages into build/package/:
#   tovin-varnel_VERSION_amd64.deb   the Linux bundle in /usr/lib/vst3 and varnel-render in /usr/bin,
#                                    its Depends computed from the binaries by dpkg-shlibdeps
#   tovin-varnel-VERSION-windows-x64.zip   the Windows bundle, ready to unpack into a VST 3 folder
# and runs lintian on the .deb (its report goes to build/package/lintian.txt and the terminal).
#   bash scripts/package.sh
# TOVIN_MAINTAINER sets the package's maintainer field (name <address>).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
bash scripts/bootstrap.sh --test

jobs=$(nproc)
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs" --target tovin_bundle tovin_bundle_resources varnel-render
cmake -S . -B build/win64 -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" -DTOVIN_BUILD_BENCHMARKS=OFF \
  -DTOVIN_BUNDLE_ART_DIR="$root/build/bundle-art" >/dev/null
cmake --build build/win64 -j "$jobs" --target tovin_bundle tovin_bundle_resources

version=$(sed -n 's/^project(TovinVarnel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
homepage=$(sed -n 's/^TOVIN_VENDOR_URL:STRING=//p' build/CMakeCache.txt)
maintainer="${TOVIN_MAINTAINER:-Tovin <support@example.invalid>}"
out="$root/build/package"
stage="$out/root"
rm -rf "$out"
mkdir -p "$stage/DEBIAN" "$stage/usr/lib/vst3" "$stage/usr/bin" "$stage/usr/share/doc/tovin-varnel" \
  "$stage/usr/share/man/man1"

cp -R "build/Tovin Varnel.vst3" "$stage/usr/lib/vst3/"
install -m 0755 build/varnel-render "$stage/usr/bin/varnel-render"
# Installed binaries carry no debugging symbols (the release build has none worth shipping).
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/usr/bin/varnel-render" \
  "$stage/usr/lib/vst3/Tovin Varnel.vst3/Contents/x86_64-linux/Tovin Varnel.so"
chmod 0644 "$stage/usr/lib/vst3/Tovin Varnel.vst3/Contents/x86_64-linux/Tovin Varnel.so"
sed -e "s|@HOMEPAGE@|$homepage|" -e "s|@MAINTAINER@|$maintainer|" packaging/debian/copyright \
  >"$stage/usr/share/doc/tovin-varnel/copyright"
printf 'tovin-varnel (%s) stable; urgency=medium\n\n  * Release %s.\n\n -- %s  %s\n' \
  "$version" "$version" "$maintainer" "$(date -R -d @"${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}")" |
  gzip -9n >"$stage/usr/share/doc/tovin-varnel/changelog.gz"
gzip -9n <build/varnel-render.1 >"$stage/usr/share/man/man1/varnel-render.1.gz"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage/usr/share" -type f -exec chmod 0644 {} +

# dpkg-shlibdeps reads the package's name from a control file in a debian/ folder of its working one.
work="$out/shlibdeps"
mkdir -p "$work/debian"
printf 'Source: tovin-varnel\n\nPackage: tovin-varnel\nArchitecture: amd64\n' >"$work/debian/control"
depends=$(cd "$work" && dpkg-shlibdeps -O -e"$stage/usr/bin/varnel-render" \
  -e"$stage/usr/lib/vst3/Tovin Varnel.vst3/Contents/x86_64-linux/Tovin Varnel.so" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
rm -rf "$work"
installed_size=$(du -sk --exclude=DEBIAN "$stage" | cut -f1)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: tovin-varnel
Version: $version
Architecture: amd64
Maintainer: $maintainer
Installed-Size: $installed_size
Depends: $depends
Section: sound
Priority: optional
Homepage: $homepage
Description: one-knob automatic resonance reducer (VST 3 plug-in)
 Tovin Varnel finds narrow peaks that stand out above the smooth spectrum of
 the music, follows them and lowers them with a minimum-phase filter designed
 afresh for every frame. At the knob's centre an analysis of the music decides
 how much to reduce; the lower half blends the dry signal back in, the upper
 half reduces more.
 .
 This package installs the VST 3 bundle into /usr/lib/vst3, where Linux hosts
 find it, and varnel-render, a command-line renderer that processes audio
 files through it (or any other VST 3 effect) and pictures what was removed.
CONTROL

(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/md5sums"

deb="$out/tovin-varnel_${version}_amd64.deb"
dpkg-deb --root-owner-group --build "$stage" "$deb" >/dev/null
echo "built: $deb"
echo "Depends: $depends"

zip_name="tovin-varnel-$version-windows-x64.zip"
(cd build/win64 && rm -f "$out/$zip_name" && zip -qr -X "$out/$zip_name" "Tovin Varnel.vst3")
echo "built: $out/$zip_name"

echo "lintian:"
lintian --tag-display-limit 0 --display-info --display-experimental --pedantic "$deb" 2>&1 |
  grep -v 'running with root privileges' | tee "$out/lintian.txt" || true
