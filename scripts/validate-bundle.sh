#!/usr/bin/env bash
# Runs Steinberg's VST 3 validator on a built bundle, the standard and the extensive (-e) test set,
# and moduleinfotool -validate when the bundle carries a moduleinfo.json. Fails on a non-zero exit,
# a missing result line or any failed test. Prints each run's result line (and the failed tests);
# the full output goes to LOGDIR/validator-NAME-standard.log and -extensive.log.
#   scripts/validate-bundle.sh [--wine] NAME BUNDLE LOGDIR
# The tools are not part of the project: the caller names them, built from Steinberg's public SDK.
#   VST3_VALIDATOR, VST3_MODULEINFOTOOL            the Linux binaries
#   VST3_VALIDATOR_EXE, VST3_MODULEINFOTOOL_EXE    with --wine, the Windows ones (run in
#                                                  $TOVIN_WINEPREFIX, default build/win64/wineprefix)
# With no validator named it says so and succeeds: the project's own conformance tests
# (tests/module, tests/effect) cover the same ground and always run. A named tool that is missing
# fails the run.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

wine=0
if [ "${1:-}" = "--wine" ]; then wine=1; shift; fi
if [ $# -ne 3 ]; then
  echo "usage: $0 [--wine] NAME BUNDLE LOGDIR" >&2
  exit 2
fi
name=$1
bundle=$(cd "$2" && pwd)
logdir=$3

if [ "$wine" = 1 ]; then
  validator_var=VST3_VALIDATOR_EXE moduleinfo_var=VST3_MODULEINFOTOOL_EXE
else
  validator_var=VST3_VALIDATOR moduleinfo_var=VST3_MODULEINFOTOOL
fi
validator=${!validator_var:-}
moduleinfotool=${!moduleinfo_var:-}
if [ -z "$validator" ]; then
  echo "validator: not configured (set VST3_VALIDATOR to run Steinberg's validator)"
  exit 0
fi
for tool in "$validator" ${moduleinfotool:+"$moduleinfotool"}; do
  if [ ! -f "$tool" ]; then
    echo "validator: $tool does not exist (named by $validator_var or $moduleinfo_var)" >&2
    exit 1
  fi
done
mkdir -p "$logdir"

run_tool() { # tool args...: the Linux binary, or the Windows one under wine with Windows paths
  local tool=$1
  shift
  if [ "$wine" = 1 ]; then
    "$here/scripts/wine-run.sh" "$tool" "$@"
  else
    "$tool" "$@"
  fi
}

tool_path() { # the bundle as the tool sees it: under wine through drive Z:, from the root and with
  # forward slashes (the Windows moduleinfotool finds the snapshots a file lists only in that form)
  if [ "$wine" = 1 ]; then printf 'Z:%s' "$(realpath "$1")"; else printf '%s' "$1"; fi
}

status=0
for mode in standard extensive; do
  log="$logdir/validator-$name-$mode.log"
  args=()
  if [ "$mode" = extensive ]; then args=(-e); fi
  set +e
  run_tool "$validator" "${args[@]}" "$(tool_path "$bundle")" >"$log" 2>&1
  code=$?
  set -e
  result=$(grep -E '^Result: [0-9]+ tests passed, [0-9]+ tests failed' "$log" | tail -n 1 | tr -d '\r' || true)
  echo "validator $name $mode: ${result:-no result line} (exit $code)"
  # Each failed test (its section ends "[... Failed]") with its first error line; at most 20.
  awk '{ sub(/\r$/, "") } # the Windows build writes CR LF
       /^\[.*Failed\]$/ { if (++n <= 20) print "  failed: " name (error ? " -- " error : ""); next }
       /^\[.*Succeeded\]$/ { next }
       /^\[/ { name = $0; error = "" }
       /^ERROR:/ && error == "" { error = $0 }
       END { if (n > 20) print "  ... and " n - 20 " more failed tests" }' "$log"
  failed=$(sed -nE 's/^Result: [0-9]+ tests passed, ([0-9]+) tests failed.*/\1/p' <<<"$result")
  if [ "$code" -ne 0 ] || [ -z "$result" ] || [ "$failed" != 0 ]; then
    echo "validator $name $mode FAILED (full output in $log)"
    status=1
  fi
done

if [ -n "$moduleinfotool" ] && [ -f "$bundle/Contents/Resources/moduleinfo.json" ]; then
  log="$logdir/moduleinfo-$name.log"
  if run_tool "$moduleinfotool" -validate -path "$(tool_path "$bundle")" >"$log" 2>&1; then
    echo "moduleinfotool $name: moduleinfo.json valid"
  else
    echo "moduleinfotool $name FAILED:"
    sed 's/^/  | /' "$log"
    status=1
  fi
fi
exit "$status"
