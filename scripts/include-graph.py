#!/usr/bin/env python3
"""Checks every include of the project against the declared order of layers.

  python3 scripts/include-graph.py [-v] [--root FOLDER] [.] [chip_reading] [app]

Three trees, each with one order of its folders, lowest first, declared in
layers.cmake at the source root: "." (the top-level folders: BRELM_LAYERS),
chip_reading/ (BRELM_CHIP_LAYERS) and app/ (BRELM_APP_LAYERS). In each tree
the files right in its own folder count as one folder named "(top)", in no
layer unless its order declares it as it declares a folder (app/'s does: the
program's life). An entry "a b" puts folders on one level. It fails (exit
status 1), printing each, on:

  - an include of a folder that is not before the including one in the
    order (file, line, header, and both folders with their places), a
    folder of the same level included;
  - an include of a file in no layer of the order (file, line, header, and
    the folder it lies in): a file of an undeclared "(top)" (right in the
    source root or right in chip_reading/), of whatever kind, or one in a
    folder that holds no source or is passed over;
  - a folder of the tree that the order does not declare: every folder that
    holds a source file, at any depth (at the top also one with only a
    CMakeLists.txt), whether or not it builds anything, so that no folder of
    headers alone passes an include on unchecked; the source root's own
    source files are such a folder, "(top)".

A cycle of folders always breaks an order, so it fails as one of its
includes. A declared folder that does not exist is passed over. Source files
are those of scripts/source_files.py (headers, .inc/.inl/.ipp/.tpp pieces and
translation units alike; hidden folders and CMake build trees, a
CMakeCache.txt beside a CMakeFiles/ folder and no CMakeLists.txt, are passed
over). An include is the quoted or angled header that names a file of the
tree: found beside the including file or below the source root (a quoted
header that does not exist counts by the folder its path names). Otherwise
it prints each tree's order (-v: with what each folder includes).

What a text check cannot see: an #include line is read as written, so a
header named through a macro (#include MY_HEADER), a line made by the
preprocessor, an include path other than the source root and the including
file's folder (a target's include directories), and a dependency without an
include (a declaration written again by hand, a link between libraries) are
not checked; an include inside #if 0 or a branch never compiled counts as
one. The includes of a folder passed over are not read: a hidden folder's,
or those of a folder of sources without a CMakeLists.txt that a build was
configured into."""
import argparse
import pathlib
import re
import sys

from source_files import included_file, is_source, source_files, top_folders

TOP = "(top)"
DECLARATIONS = "layers.cmake"
ORDERS = {".": "BRELM_LAYERS", "chip_reading": "BRELM_CHIP_LAYERS", "app": "BRELM_APP_LAYERS"}
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*(?:"([^"\n]+)"|<([^>\n]+)>)', re.M)


class DeclarationError(Exception):
    pass


def declared_orders(root):
    """Each list of layers.cmake: name -> [[folder, ...] per level]."""
    path = root / DECLARATIONS
    if not path.is_file():
        raise DeclarationError(f"no {DECLARATIONS} at {root}")
    text = re.sub(r'#[^\n]*', "", path.read_text())
    orders = {}
    for name, body in re.findall(r'\bset\(\s*(\w+)((?:\s+(?:"[^"]*"|[^\s"()]+))*)\s*\)', text):
        levels = [m.group(1).split() if m.group(1) is not None else [m.group(2)]
                  for m in re.finditer(r'"([^"]*)"|([^\s"]+)', body)]
        seen = set()
        for folder in (f for level in levels for f in level):
            if folder in seen:
                raise DeclarationError(f"{DECLARATIONS}: {name} lists {folder} twice")
            seen.add(folder)
        orders[name] = [level for level in levels if level]
    return orders


def tree_folders(root, name):
    """The tree's folder and {folder: its source files}."""
    base = root / name
    folders = {}
    if name == ".":
        own = [p for p in sorted(base.iterdir()) if is_source(p)]
        if own:
            folders[TOP] = own
        for d in top_folders(base):
            folders[d.name] = source_files(d)
        return base, folders
    for path in source_files(base):
        parts = path.relative_to(base).parts
        folders.setdefault(parts[0] if len(parts) > 1 else TOP, []).append(path)
    return base, folders


def folder_of(root, base, name, path, header, quoted):
    """The folder of the tree an include names, or None when it names none."""
    target = included_file(root, path, header, quoted)
    if target is not None:
        try:
            parts = target.relative_to(base.resolve()).parts
        except ValueError:
            return None
        return parts[0] if len(parts) > 1 else TOP
    if not quoted:
        return None
    # A header not (yet) in the tree: by the folder its path names.
    parts = pathlib.PurePosixPath(header).parts
    if name != ".":
        if len(parts) < 3 or parts[0] != name:
            return None
        parts = parts[1:]
    elif len(parts) < 2:
        return None
    return parts[0] if (base / parts[0]).is_dir() else None


def check(root, name, order_name, order, verbose):
    """Prints the result for one tree; True when it keeps its order."""
    base, folders = tree_folders(root, name)
    title = "top-level folders" if name == "." else f"{name}/"
    where = f"{order_name} in {DECLARATIONS}"
    place = {folder: k for k, level in enumerate(order) for folder in level}

    def shown(folder):
        if folder != TOP:
            return folder
        return f"{TOP} (the files right in {'the source root' if name == '.' else title})"

    problems = []
    for folder in folders:
        if folder not in place:
            problems.append(f"{title}: folder {shown(folder)} is not declared in {where}; "
                            "add it at its place in the order")
    edges = {}
    for folder, paths in folders.items():
        for path in paths:
            text = path.read_text(errors="replace")
            for m in INCLUDE.finditer(text):
                header = m.group(1) if m.group(1) is not None else m.group(2)
                target = folder_of(root, base, name, path, header, m.group(1) is not None)
                if target is None or target == folder:
                    continue
                edges.setdefault(folder, set()).add(target)
                if folder not in place:
                    continue  # an undeclared folder fails on its own
                if target in place and place[target] < place[folder]:
                    continue
                line = text.count("\n", 0, m.start()) + 1
                rel = path.relative_to(root).as_posix()
                a = place[folder]
                said = f"{title}: {rel}:{line} includes \"{header}\": {folder} (layer {a + 1} of {len(order)}) " \
                       "may include only folders before it, and "
                if target not in place:
                    problems.append(said + f"{shown(target)} is in no layer ({where})")
                    continue
                b = place[target]
                why = ("on the same level, which include neither the other" if a == b else
                       f"{target} is above {folder}")
                problems.append(said + f"{target} is layer {b + 1}: {why} ({where})")
    for problem in problems:
        print(problem)
    if problems:
        return False
    present = [[f for f in level if f in folders] for level in order]
    print(f"{title}: every include runs down the order: "
          + " < ".join(", ".join(level) for level in present if level))
    if verbose:
        for folder in sorted(folders, key=lambda f: place[f]):
            below = sorted(edges.get(folder, ()), key=lambda f: place[f])
            print(f"    {folder} -> {', '.join(below) if below else '(nothing)'}")
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-v", action="store_true", help="print what each folder includes")
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parent.parent),
                        help="the source tree (default: this script's)")
    parser.add_argument("trees", nargs="*", default=list(ORDERS), help="the trees to check (default: all three)")
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    try:
        orders = declared_orders(root)
    except DeclarationError as e:
        print(f"include-graph: {e}")
        return 1
    failed = False
    for tree in args.trees:
        tree = tree.rstrip("/") or "."
        if tree not in ORDERS:
            parser.error(f"no declared order for {tree}/ (the trees are {', '.join(ORDERS)})")
        if ORDERS[tree] not in orders:
            print(f"include-graph: {DECLARATIONS} declares no {ORDERS[tree]}")
            failed = True
            continue
        if not (root / tree).is_dir():
            continue
        if not check(root, tree, ORDERS[tree], orders[ORDERS[tree]], args.v):
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
