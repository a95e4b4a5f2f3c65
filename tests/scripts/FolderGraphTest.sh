#!/usr/bin/env bash
# The folder graph's cycle check on small trees: which files make a node, how includes resolve, and
# that a cycle is named with the includes that close it.
#   bash tests/scripts/FolderGraphTest.sh scripts/folder-graph.py
set -uo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# case name, expected cycle ("" = the tree must pass), then file=included-path pairs (a file that
# includes nothing is given as file=)
check() {
  local name=$1 expected=$2 dir="$work/$1"
  shift 2
  while [ $# -gt 0 ]; do
    local file=${1%%=*} included=${1#*=}
    mkdir -p "$(dirname "$dir/$file")"
    touch "$dir/$file"
    if [ -n "$included" ]; then printf '#include "%s"\n' "$included" >>"$dir/$file"; fi
    shift
  done
  local output status
  output=$(python3 "$script" "$dir" 2>&1)
  status=$?
  if [ -z "$expected" ] && [ $status -ne 0 ]; then
    echo "FAIL $name: expected no cycle, got (exit $status) $output"
    failures=$((failures + 1))
  elif [ -n "$expected" ] && { [ $status -eq 0 ] || [[ "$output" != *"folder cycle: $expected"* ]]; }; then
    echo "FAIL $name: expected the cycle '$expected', got (exit $status) '$output'"
    failures=$((failures + 1))
  else
    echo "ok   $name${output:+: ${output%%$'\n'*}}"
  fi
}

check one-way "" a/A.h= b/B.cpp=a/A.h c/C.cpp=b/B.h c/C.cpp=a/A.h
check two-folders "a -> b -> a" a/A.h=b/B.h b/B.h= b/B.cpp=a/A.h
check three-folders "a -> b -> c -> a" a/A.cpp=b/B.h b/B.h=c/C.h c/C.h= c/C.cpp=a/A.h a/A.h=
# The file's own folder first: "B.h" from a/ is a's own header, not b's.
check own-folder-first "" a/A.cpp=B.h a/B.h= b/B.h=a/A.h a/A.h=
check relative-path "a -> b -> a" a/A.cpp=../b/B.h b/B.h=a/A.h a/A.h=
# A platform folder is its own node, so the folder's core may sit below what the platform code uses.
check platform-own-node "" a/A.h= a/platform/x11/X.cpp=b/B.h b/B.h=a/A.h
check platform-cycle "a/platform/x11 -> b -> a/platform/x11" \
  a/platform/x11/X.h= a/platform/x11/X.cpp=b/B.h b/B.h=a/platform/x11/X.h
# A header directly in platform/ is the interface of the folder above.
check platform-interface "" t/host/H.cpp=t/host/platform/M.h t/host/platform/M.h= \
  t/host/platform/linux/L.cpp=t/host/platform/M.h
# A folder holding only folders stands for its sub-folders: core -> stage -> spectral is no cycle.
check container-folders "" d/core/C.h=s/S.h s/S.h=d/spectral/F.h d/spectral/F.h=
check container-cycle "d/core -> s -> d/core" d/core/C.h=s/S.h s/S.h=d/core/C.h
# Headers from outside the tree (the SDK, the system) and the tests' own are no nodes.
check outside-the-tree "" a/A.h=pluginterfaces/base/funknown.h tests/a/T.cpp=a/A.h a/A.cpp=tests/a/T.h
# A header generated at build time counts by the folder its path names.
check generated-header "a -> b -> a" a/A.cpp=b/Generated.h b/B.cpp=a/A.h a/A.h=

if [ $failures -ne 0 ]; then
  echo "$failures case(s) failed"
  exit 1
fi
