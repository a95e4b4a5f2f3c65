#!/usr/bin/env python3
"""The source tree's folders as a graph of their #include "..." lines; fails on a cycle.

A node is a top folder (effect, editor, ...); a folder holding only folders (dsp, tools) stands for
its sub-folders instead, and platform/<name>/ is a node of its own (editor/platform/x11), while a
header directly in platform/ belongs to the folder above it. tests/, bench/ and the build trees are
not part of the graph: they may reach anything.

  python3 scripts/folder-graph.py [ROOT]          exit 1 and name each cycle, if there is one
  python3 scripts/folder-graph.py --print [ROOT]  also print every folder and what it includes
"""

import os
import re
import sys

OUTSIDE = {"tests", "bench", "docs", "packaging", "scripts", "cmake"}
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inl")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def source_files(root):
    for top in sorted(os.listdir(root)):
        if top in OUTSIDE or top.startswith(".") or top.startswith("build"):
            continue
        if not os.path.isdir(os.path.join(root, top)):
            continue
        for folder, subfolders, files in os.walk(os.path.join(root, top)):
            subfolders.sort()
            for name in sorted(files):
                if name.endswith(SOURCE_SUFFIXES):
                    yield os.path.relpath(os.path.join(folder, name), root).replace(os.sep, "/")


def node_of(path, containers):
    parts = path.split("/")
    folders = parts[:-1]
    if "platform" in folders:
        at = folders.index("platform")
        # A header directly in platform/ is the interface its folder's platform code implements.
        return "/".join(folders[: at + 2]) if at + 1 < len(folders) else "/".join(folders[:at])
    if folders and folders[0] in containers and len(folders) > 1:
        return "/".join(folders[:2])
    return folders[0] if folders else ""


def containers_of(root):
    # Top folders with no sources of their own only group the folders inside them.
    found = set()
    for top in os.listdir(root):
        path = os.path.join(root, top)
        if os.path.isdir(path) and not any(f.endswith(SOURCE_SUFFIXES) for f in os.listdir(path)):
            found.add(top)
    return found


def resolve(root, including, target, tops):
    # The file's own folder first, then the tree's root (the include path every target has); a
    # header generated at build time counts by the folder its path names.
    for candidate in (os.path.join(os.path.dirname(including), target), target):
        candidate = os.path.normpath(candidate).replace(os.sep, "/")
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    if "/" in target and target.split("/")[0] in tops:
        return target
    return None  # the SDK's or a system library's


def build_graph(root):
    containers = containers_of(root)
    tops = {t for t in os.listdir(root) if os.path.isdir(os.path.join(root, t)) and t not in OUTSIDE}
    edges = {}  # node -> {node: first (including file, included file)}
    for path in source_files(root):
        source = node_of(path, containers)
        edges.setdefault(source, {})
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for line in text:
                match = INCLUDE.match(line)
                if not match:
                    continue
                included = resolve(root, path, match.group(1), tops)
                if included is None or included.split("/")[0] in OUTSIDE:
                    continue
                target = node_of(included, containers)
                if target != source:
                    edges[source].setdefault(target, (path, included))
    return edges


def cycles(edges):
    """One cycle per strongly connected group of folders (Tarjan), each as a closed list of nodes."""
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def visit(node):
        index[node] = low[node] = len(index)
        stack.append(node)
        on_stack.add(node)
        for target in sorted(edges.get(node, {})):
            if target not in index:
                visit(target)
                low[node] = min(low[node], low[target])
            elif target in on_stack:
                low[node] = min(low[node], index[target])
        if low[node] == index[node]:
            group = []
            while True:
                member = stack.pop()
                on_stack.discard(member)
                group.append(member)
                if member == node:
                    break
            if len(group) > 1:
                groups.append(set(group))

    for node in sorted(edges):
        if node not in index:
            visit(node)

    found = []
    for group in groups:
        # A shortest way back to the group's first node, through the group only.
        start = min(group)
        paths = {start: [start]}
        frontier = [start]
        loop = None
        while frontier and loop is None:
            following = []
            for node in frontier:
                for target in sorted(edges.get(node, {})):
                    if target == start:
                        loop = paths[node] + [start]
                        break
                    if target in group and target not in paths:
                        paths[target] = paths[node] + [target]
                        following.append(target)
                if loop:
                    break
            frontier = following
        found.append(loop)
    return found


def main(arguments):
    show = "--print" in arguments
    arguments = [a for a in arguments if a != "--print"]
    root = arguments[0] if arguments else os.path.join(os.path.dirname(__file__), "..")
    edges = build_graph(root)
    if show:
        for node in sorted(edges):
            print(f"{node} -> {', '.join(sorted(edges[node])) or '(nothing)'}")
    found = cycles(edges)
    for loop in found:
        print("folder cycle: " + " -> ".join(loop), file=sys.stderr)
        for source, target in zip(loop, loop[1:]):
            including, included = edges[source][target]
            print(f"  {source} -> {target}: {including} includes {included}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
