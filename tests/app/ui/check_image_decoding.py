#!/usr/bin/env python3
"""Checks that no product code decodes a picture in its own process through
Qt's image plugins: pictures from outside (a chip's face, an eID photo, a
file) are decoded only by the picture sandbox's helper; the program's own
pictures are compiled in and loaded by resource path (":/...").

  python3 tests/app/ui/check_image_decoding.py [--root FOLDER]

Product code is app/, chip_reading/, mrz_parsing/, mrz_client/,
picture_sandbox/, platform/ and standins/ (the files of
scripts/source_files.py, the list the other source checks read: hidden
folders and CMake build trees, a CMakeCache.txt beside a CMakeFiles/ folder
and no CMakeLists.txt, passed over). It fails (exit status 1), printing each
place, on:

  - a class that decodes by design: QImageReader, QImageIOHandler,
    QImageIOPlugin, QMovie, QPictureIO;
  - bytes handed to a decoder: loadFromData (of any class), and fromData of
    QImage, QPixmap or QBitmap;
  - a file decoded by name: QImage, QPixmap, QBitmap, QIcon or QSvgRenderer
    made from, or a load() given, a text literal that is not a resource path
    (":/..." or "qrc:/..."); and a QImage, QPixmap or QBitmap made from, or a
    load() given, a name of any kind followed by a format literal
    (QImage(name, "JPG")).

Comments and text literals are never taken for code. What a text check
cannot see: the type of a variable, so a picture made from a file name
held in a variable without a format (QImage picture(name)) or loaded through
a function of our own that hides the call passes; review looks for those.
Nor does it read a folder passed over: a hidden one, or a folder of sources
without a CMakeLists.txt that a build was configured into."""
import argparse
import importlib.util
import pathlib
import re
import sys

SCRIPTS = pathlib.Path(__file__).resolve().parents[3] / "scripts"
sys.path.insert(0, str(SCRIPTS))
from source_files import source_files  # noqa: E402

PRODUCT = ("app", "chip_reading", "mrz_parsing", "mrz_client", "picture_sandbox", "platform", "standins")

DECODER_CLASSES = re.compile(r"\b(QImageReader|QImageIOHandler|QImageIOPlugin|QMovie|QPictureIO)\b")
FROM_DATA = re.compile(r"\bloadFromData\s*\(|\b(?:QImage|QPixmap|QBitmap)\s*::\s*fromData\s*\(")
# A picture made (a temporary, a declaration or a brace form) or loaded.
MADE = re.compile(r"\b(QImage|QPixmap|QBitmap|QIcon|QSvgRenderer)\b(?:\s+\w+)?\s*[({]")
LOAD = re.compile(r"(?:\.|->)\s*load\s*\(")
WITH_FORMAT = ("QImage", "QPixmap", "QBitmap")
RESOURCE = re.compile(r'^\s*(?:u8?|u|U|L)?"(?::/|qrc:/)')
TEXT_START = re.compile(r'^\s*(?:(?:QStringLiteral|QLatin1String|QLatin1StringView|QString|QByteArrayLiteral)'
                        r'\s*\(\s*)?(?:u8|u|U|L)?"')


def load_code_only():
    """The blanking of comments and literals that the catch check uses: one
    reading of C++ text for both checks."""
    path = SCRIPTS / "check-catches.py"
    spec = importlib.util.spec_from_file_location("check_catches", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.code_only


code_only = load_code_only()
COMMENT = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)


def arguments(text, code, open_at):
    """The arguments (as written, comments dropped) of the call whose bracket
    is at open_at; `code` is the text with comments and literals blanked."""
    depth, start, args = 0, open_at + 1, []
    for k in range(open_at, len(code)):
        ch = code[k]
        if ch in "({[":
            depth += 1
        elif ch in ")}]":
            depth -= 1
            if depth == 0:
                args.append(text[start:k])
                break
        elif ch == "," and depth == 1:
            args.append(text[start:k])
            start = k + 1
    args = [COMMENT.sub(" ", a).strip() for a in args]
    return [a for a in args if a]


def from_outside(args, with_format):
    """The arguments name a file that is no resource of the program's own."""
    if not args:
        return False
    if TEXT_START.match(args[0]):
        return not RESOURCE.match(TEXT_START.sub('"', args[0], count=1))
    # A name of any kind followed by a format: QImage(name, "JPG").
    return with_format and len(args) == 2 and bool(TEXT_START.match(args[1]))


def findings(rel, text):
    code = code_only(text)
    line = lambda pos: text.count("\n", 0, pos) + 1
    out = []
    for m in DECODER_CLASSES.finditer(code):
        out.append(f"{rel}:{line(m.start())}: {m.group(1)} decodes pictures in the program's process")
    for m in FROM_DATA.finditer(code):
        out.append(f"{rel}:{line(m.start())}: bytes handed to a picture decoder "
                   f"({' '.join(m.group(0).split()).rstrip('(').strip()})")
    for m in MADE.finditer(code):
        if from_outside(arguments(text, code, m.end() - 1), m.group(1) in WITH_FORMAT):
            out.append(f"{rel}:{line(m.start())}: {m.group(1)} made from a file that is no resource (\":/...\")")
    for m in LOAD.finditer(code):
        if from_outside(arguments(text, code, m.end() - 1), True):
            out.append(f"{rel}:{line(m.start())}: a picture loaded from a file that is no resource (\":/...\")")
    return out


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parents[3]))
    root = pathlib.Path(parser.parse_args().root)
    found, files = [], 0
    for top in PRODUCT:
        for path in source_files(root / top):
            files += 1
            rel = path.relative_to(root).as_posix()
            found += findings(rel, path.read_text(encoding="utf-8", errors="replace"))
    for f in found:
        print(f)
    if found:
        print(f"{len(found)} place(s) decode a picture in the process; pictures from outside go to the picture "
              f"helper (app/clients/bounded_photo), our own are loaded by resource path")
        return 1
    print(f"no picture decoded in the process in {files} product files")
    return 0


if __name__ == "__main__":
    sys.exit(main())
