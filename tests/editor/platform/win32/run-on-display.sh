#!/usr/bin/env bash
# Runs the Windows editor host test on a virtual display under wine, takes the screenshots it asks
# for ("@@screenshot NAME X Y W H" lines on its output) with ImageMagick's import, and compares
# the design-size and double-size pictures with the native cairo pictures of the same view.
#   run-on-display.sh HOST_EXE PICTURE_DIR CAIRO_PICTURE_DIR WINEPREFIX [test arguments...]
set -euo pipefail
exe=$1 pictures=$(realpath -m "$2") reference=$(realpath -m "$3") prefix=$(realpath -m "$4")
shift 4

if [ -z "${TOVIN_ON_DISPLAY:-}" ]; then
  export TOVIN_ON_DISPLAY=1
  exec xvfb-run -a -s "-screen 0 1600x1200x24 -nolisten tcp" bash "$0" "$exe" "$pictures" "$reference" "$prefix" "$@"
fi

# A prefix of its own: wine binds a prefix's desktop to the display its first window process used.
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")" "$pictures"
(
  flock 9
  if [ ! -f "$prefix/.tovin-prefix-ready" ]; then
    wineboot -i >/dev/null 2>&1
    wineserver -w
    touch "$prefix/.tovin-prefix-ready"
  fi
) 9>"$prefix.lock"
rm -f "$pictures"/*.png
export TOVIN_SCREENSHOT_DIR=$pictures

status=1
while IFS= read -r line; do
  case "$line" in
    "@@screenshot "*)
      read -r _ name x y w h <<<"$line"
      import -window root -crop "${w}x${h}+${x}+${y}" +repage "$pictures/$name.partial.png"
      mv "$pictures/$name.partial.png" "$pictures/$name.png"
      echo "screenshot $pictures/$name.png (${w}x${h} at $x,$y)"
      ;;
    "@@exit "*) status=${line#@@exit } ;;
    *) printf '%s\n' "$line" ;;
  esac
done < <(wine "$exe" "$@" 2>&1; echo "@@exit $?")
wineserver -k 2>/dev/null || true

# The screenshots show the knob at Auto with no audio played, so no automatic amount: the cairo
# picture of that state, which must equal the one from before the automatic amount was shown.
# Same layout as the cairo picture; fonts and the image filters differ (the header's system text,
# how far a downscaled image is smoothed), so a pixel counts as different only beyond a colour
# tolerance, and only a small share may differ: about half of what a ring at +50 instead of Auto,
# or a dark lamp, makes differ.
compared=0
for entry in 314x317:0.018 628x634:0.009; do
  size=${entry%:*} limit=${entry#*:}
  shot="$pictures/view-$size.png"
  cairo="$reference/auto-0-$size.png"
  [ -f "$shot" ] || { echo "missing screenshot $shot"; status=1; continue; }
  if [ ! -f "$cairo" ]; then
    echo "no cairo picture $cairo (build and test the native tree first); comparison skipped"
    continue
  fi
  differing=$(compare -metric AE -fuzz 20% "$shot" "$cairo" "$pictures/diff-$size.png" 2>&1 >/dev/null || true)
  total=$(( ${size%x*} * ${size#*x} ))
  share=$(awk -v d="$differing" -v t="$total" 'BEGIN { printf "%.4f", d / t }')
  echo "view-$size: $differing of $total pixels differ from the cairo picture beyond 20% ($share, limit $limit)"
  if ! awk -v s="$share" -v l="$limit" 'BEGIN { exit !(s <= l) }'; then
    echo "view-$size differs from the cairo picture"
    status=1
  fi
  compared=$((compared + 1))
done
echo "compared $compared pictures"
exit "$status"
