#!/usr/bin/env python3
"""Checks that the project's top-level folders, and the folders of chip_reading/
and of app/, are layers: no chain of includes leads from a folder back to
itself. Each cycle found (a strongly connected component of the folder include
graph, of any length) is printed with its folders, and with -v the includes
that make it; exit status 1 when there is one. Without a cycle it prints the
folders in an order where each one includes only folders before it (-v: with
what each includes).

  python3 scripts/include-graph.py [-v] [--report-only=TREE] [.] [chip_reading] [app]

The tree "." is the source root: its folders are the top-level folders that
build something (those with a CMakeLists.txt: platform/, mrz_parsing/,
mrz_client/, chip_reading/, app/, standins/, tests/, bench/, fuzz/), so build
folders and scripts/ are left out. app/'s top-level files (the program's life)
count as one folder, named "(top)". A tree named with --report-only is
checked and printed but never fails the run. CI runs it plainly: a cycle in
any of the three trees fails the build."""
import argparse
import pathlib
import re
import sys

source_root = pathlib.Path(__file__).resolve().parent.parent
TOP = "(top)"


def node_of(parts):
    """The folder a path below the root belongs to (top-level files: TOP)."""
    return parts[0] if len(parts) > 1 else TOP


def source_files(name):
    """The tree's folder and its .h/.cpp files. For the root, only the files of
    its top-level folders that have a CMakeLists.txt."""
    root = source_root / name
    if name != ".":
        return root, sorted(root.rglob("*"))
    folders = [d for d in sorted(root.iterdir()) if (d / "CMakeLists.txt").is_file()]
    return root, [path for d in folders for path in sorted(d.rglob("*"))]


def folder_edges(name):
    """(from, to) -> set of "file -> header" for includes across folders."""
    root, paths = source_files(name)
    # Includes are written from the source root: "<tree>/<folder>/...", and
    # for the root "<folder>/...".
    prefix = "" if name == "." else re.escape(name) + "/"
    include = re.compile(r'^\s*#\s*include\s+"' + prefix + r'([^"]+)"', re.M)
    nodes, edges = set(), {}
    for path in paths:
        if path.suffix not in (".h", ".cpp") or not path.is_file():
            continue
        source = node_of(path.relative_to(root).parts)
        nodes.add(source)
        for header in include.findall(path.read_text(errors="replace")):
            parts = pathlib.PurePosixPath(header).parts
            if name == "." and (len(parts) < 2 or not (root / parts[0]).is_dir()):
                continue  # a header of a library or beside the file, not a folder of ours
            target = node_of(parts)
            nodes.add(target)
            if target != source:
                edges.setdefault((source, target), set()).add(f"{path.relative_to(root)} -> {header}")
    return nodes, edges


def components(nodes, edges):
    """Strongly connected components (Tarjan), each found after every one it
    reaches, so the list is in layer order, lowest first."""
    succ = {n: sorted(b for a, b in edges if a == n) for n in nodes}
    index, low, stack, on_stack, found = {}, {}, [], set(), []

    def visit(v):
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in succ[v]:
            if w not in index:
                visit(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            component = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                component.append(w)
                if w == v:
                    break
            found.append(sorted(component))

    for n in sorted(nodes):
        if n not in index:
            visit(n)
    return found


def layers(nodes, edges):
    """Folders by level (a folder's level is one above the highest it
    includes), for an acyclic graph."""
    level = {}

    def depth(n):
        if n not in level:
            level[n] = 1 + max((depth(b) for a, b in edges if a == n), default=-1)
        return level[n]

    by_level = {}
    for n in nodes:
        by_level.setdefault(depth(n), []).append(n)
    return [sorted(by_level[k]) for k in sorted(by_level)]


def check(name, verbose, note):
    """Prints the result for one tree; True when it has no folder cycle."""
    nodes, edges = folder_edges(name)
    title = "top-level folders" if name == "." else f"{name}/"
    cycles = [c for c in components(nodes, edges) if len(c) > 1]
    if not cycles:
        order = " < ".join(", ".join(level) for level in layers(nodes, edges))
        print(f"{title}: no folder cycle; layers: {order}")
        if verbose:
            for n in sorted(nodes):
                below = sorted(b for a, b in edges if a == n)
                print(f"    {n} -> {', '.join(below) if below else '(nothing)'}")
        return True
    for c in cycles:
        print(f"{title}: cycle among {', '.join(c)}{note}")
        if verbose:
            for (a, b), lines in sorted(edges.items()):
                if a in c and b in c:
                    print(f"    {a} -> {b}")
                    for line in sorted(lines):
                        print(f"        {line}")
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-v", action="store_true", help="print the includes behind each edge")
    parser.add_argument("--report-only", action="append", default=[], metavar="TREE",
                        help="print this tree's cycles without failing on them")
    parser.add_argument("trees", nargs="*", default=[".", "chip_reading", "app"])
    args = parser.parse_args()
    for tree in args.trees + args.report_only:
        if not (source_root / tree).is_dir():
            parser.error(f"no folder {tree}/")
    failed = False
    for tree in args.trees:
        report_only = tree in args.report_only
        if not check(tree, args.v, " (reported only)" if report_only else "") and not report_only:
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
