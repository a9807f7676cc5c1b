"""The C and C++ files the source checks read (include-graph.py,
check-catches.py): one list of suffixes and one walk, so that no check sees
fewer files than another, and one way to find the file an include names.

A source file is a file whose name ends in one of SUFFIXES: headers, the
pieces included into them (.inc, .inl, .ipp, .tpp, .tcc) and translation
units. A walk passes over hidden folders (.git, .cache) and CMake build trees
(build/, build-*), whose generated files are not the project's sources;
every other folder holding a source counts. A build tree is what configuring
one leaves: a folder holding CMakeCache.txt beside a CMakeFiles/ folder, and
no CMakeLists.txt (a build configured right in a folder of sources leaves
that folder one of sources). So a stray CMakeCache.txt hides nothing; a
build configured into a folder of sources that has no CMakeLists.txt of its
own hides it, sources and all. The rule reads the tree as it lies, so it
holds alike in a git checkout and in a plain copy of one."""
import pathlib

SUFFIXES = (".h", ".hh", ".hpp", ".hxx", ".h++", ".inc", ".inl", ".ipp", ".tpp", ".tcc",
            ".c", ".cc", ".cpp", ".cxx", ".c++", ".m", ".mm")


def is_source(path):
    return path.suffix.lower() in SUFFIXES and path.is_file()


def passed_over(folder):
    """A folder whose files are not the project's sources."""
    return folder.name.startswith(".") or is_build_tree(folder)


def is_build_tree(folder):
    """A folder a CMake configure wrote its build into, apart from the sources."""
    return ((folder / "CMakeCache.txt").is_file() and (folder / "CMakeFiles").is_dir()
            and not (folder / "CMakeLists.txt").exists())


def source_files(folder):
    """Every source file below `folder`, sorted, outside passed-over folders."""
    folder = pathlib.Path(folder)
    found = []
    if not folder.is_dir() or passed_over(folder):
        return found
    for entry in sorted(folder.iterdir()):
        if entry.is_dir() and not entry.is_symlink():
            found.extend(source_files(entry))
        elif is_source(entry):
            found.append(entry)
    return found


def top_folders(root):
    """The folders right below `root` that hold a source file (at any depth)
    or a CMakeLists.txt, sorted by name."""
    root = pathlib.Path(root)
    return [d for d in sorted(root.iterdir())
            if d.is_dir() and not d.is_symlink() and not passed_over(d)
            and ((d / "CMakeLists.txt").is_file() or source_files(d))]


def included_file(root, including, header, quoted=True):
    """The file an #include of `header` in `including` names, resolved: beside
    the including file (a quoted include only), else below the source root;
    None when neither exists."""
    for target in ([pathlib.Path(including).parent / header] if quoted else []) + [pathlib.Path(root) / header]:
        if target.is_file():
            return target.resolve()
    return None
