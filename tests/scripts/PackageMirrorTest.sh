#!/usr/bin/env bash
# The package test's mirror lookup against package-source folders of the shapes Debian systems have:
# only the classic sources.list (a debootstrap system), only a deb822 .sources file, one-line entries
# with options, disabled and source-only stanzas, and folders that name no mirror for the release.
#   bash tests/scripts/PackageMirrorTest.sh scripts/package-test.sh
set -uo pipefail
script=$1
suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case name, expected mirror ("" = must fail with a message), then file=content pairs
check() {
  local name=$1 expected=$2 dir="$work/$1"
  shift 2
  mkdir -p "$dir/sources.list.d"
  while [ $# -gt 0 ]; do
    printf '%b' "${1#*=}" >"$dir/${1%%=*}"
    shift
  done
  local output status
  output=$(TOVIN_APT_DIR="$dir" bash "$script" --mirror 2>"$dir.err")
  status=$?
  if [ -n "$expected" ] && { [ $status -ne 0 ] || [ "$output" != "$expected" ]; }; then
    echo "FAIL $name: got '$output' (exit $status), expected '$expected'; $(cat "$dir.err")"
    failures=$((failures + 1))
  elif [ -z "$expected" ] && { [ $status -eq 0 ] || [ ! -s "$dir.err" ]; }; then
    echo "FAIL $name: got '$output' (exit $status), expected a failure with a message"
    failures=$((failures + 1))
  else
    echo "ok   $name: ${output:-$(cat "$dir.err")}"
  fi
}

check classic-only http://deb.example/debian \
  "sources.list=# mirror\ndeb http://deb.example/debian $suite main\ndeb http://sec.example/debian $suite-security main\n"
check deb822-only http://deb.example/debian \
  "sources.list.d/debian.sources=Types: deb\nURIs: http://deb.example/debian\nSuites: $suite $suite-updates\nComponents: main\n\nTypes: deb\nURIs: http://sec.example/debian\nSuites: $suite-security\n"
check deb822-suite-before-uri http://second.example/debian \
  "sources.list.d/a.sources=Types: deb\nURIs: http://first.example/debian\nSuites: other\n\nSuites: $suite\nTypes: deb\nURIs: http://second.example/debian\n"
check deb822-disabled-and-source-only http://on.example/debian \
  "sources.list.d/a.sources=Types: deb\nURIs: http://off.example/debian\nSuites: $suite\nEnabled: no\n\nTypes: deb-src\nURIs: http://src.example/debian\nSuites: $suite\n\nTypes: deb-src deb\nURIs: http://on.example/debian\nSuites: $suite\n"
check classic-with-options http://opt.example/debian \
  "sources.list=deb [arch=amd64 signed-by=/usr/share/keyrings/k.gpg] http://opt.example/debian $suite main\n"
check classic-with-spaced-options http://opt.example/debian \
  "sources.list=deb [ arch=amd64 ] http://opt.example/debian $suite main\n"
check list-in-parts-folder http://parts.example/debian \
  "sources.list.d/extra.list=deb http://parts.example/debian $suite main\n"
check no-lists ""
check other-release-only "" "sources.list=deb http://deb.example/debian not-$suite main\n"
check source-entries-only "" "sources.list=deb-src http://deb.example/debian $suite main\n"

[ $failures -eq 0 ]
