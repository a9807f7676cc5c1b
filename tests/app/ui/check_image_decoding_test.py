#!/usr/bin/env python3
"""tests/app/ui/check_image_decoding.py on small planted trees: what it lets
pass and what fails.

  python3 tests/app/ui/check_image_decoding_test.py <path of check_image_decoding.py>"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parents[2] / "scripts"))
from planted_trees import run_cases  # noqa: E402

# (case, {file: text}, passes, a piece of what it prints)
CASES = [
    ("a reader over outside bytes",
     {"app/ui/a.cpp": "QImage f(QBuffer* b) {\n QImageReader reader(b, \"jpeg\");\n return reader.read();\n}"},
     False, "app/ui/a.cpp:2: QImageReader decodes pictures in the program's process"),
    ("loadFromData of a picture", {"app/clients/b.cpp": "void f(QImage& i, const QByteArray& d) { i.loadFromData(d); }"},
     False, "app/clients/b.cpp:1: bytes handed to a picture decoder (loadFromData)"),
    ("a pixmap's loadFromData", {"standins/c.h": "inline void f(QPixmap* p, QByteArray d) { p->loadFromData(d); }"},
     False, "bytes handed to a picture decoder (loadFromData)"),
    ("QImage::fromData", {"chip_reading/image/d.cpp": "QImage f(QByteArrayView d) { return QImage::fromData(d); }"},
     False, "chip_reading/image/d.cpp:1: bytes handed to a picture decoder (QImage::fromData)"),
    ("a picture made from a file name",
     {"platform/e.cpp": "QImage f() { return QImage(\"/tmp/face.jpg\"); }"},
     False, "platform/e.cpp:1: QImage made from a file that is no resource"),
    ("a pixmap declared from a file name in QStringLiteral",
     {"mrz_client/f.cpp": "void f() {\n QPixmap p(QStringLiteral(\"face.png\"));\n}"},
     False, "mrz_client/f.cpp:2: QPixmap made from a file that is no resource"),
    ("a picture made from a name held in a variable, with its format",
     {"app/g.cpp": "QImage f(const QString& name) { return QImage(name, \"JPG\"); }"},
     False, "app/g.cpp:1: QImage made from a file that is no resource"),
    ("a picture loaded from a file",
     {"mrz_parsing/h.cpp": "void f(QImage& i) { i.load(\"face.jpg\"); }"},
     False, "mrz_parsing/h.cpp:1: a picture loaded from a file that is no resource"),
    ("a movie", {"app/ui/i.h": "#include <QMovie>"}, False, "QMovie decodes pictures"),
    ("an include in an .inc file", {"picture_sandbox/j.inc": "#include <QImageReader>"}, False,
     "picture_sandbox/j.inc:1: QImageReader"),
    ("our own pictures by resource path, pictures made in memory",
     {"app/ui/k.cpp": "void f(QSize s, uchar* bits) {\n"
                      " QSvgRenderer r(QStringLiteral(\":/velmora/logo.svg\"));\n"
                      " QPixmap p(\":/velmora/tray.svg\");\n"
                      " QIcon icon(QString(\"qrc:/velmora/flag.svg\"));\n"
                      " QImage a(s, QImage::Format_RGB32);\n"
                      " QImage b(bits, 4, 4, 12, QImage::Format_RGB888);\n"
                      " QImage c = a.convertToFormat(QImage::Format_RGB32);\n"
                      " counter.load();\n"
                      "}"},
     True, "no picture decoded in the process in 1 product files"),
    ("the words in comments and texts",
     {"app/l.cpp": "// QImageReader, loadFromData\nconst char* t = \"QImage::fromData(d)\";\n"
                   "/* QImage(\"/tmp/x.jpg\") */"},
     True, "no picture decoded"),
    ("tests are no product code", {"tests/m.cpp": "QImageReader r;"}, True, "in 0 product files"),
    ("a stray CMake cache in a product folder hides nothing",
     {"app/CMakeCache.txt": "", "app/ui/n.cpp": "QImageReader r;"}, False, "app/ui/n.cpp:1: QImageReader decodes pictures"),
]

if __name__ == "__main__":
    sys.exit(run_cases(sys.argv[1], CASES))
