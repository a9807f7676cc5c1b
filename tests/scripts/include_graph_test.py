#!/usr/bin/env python3
"""scripts/include-graph.py on small trees laid out under the project's own
layers.cmake: what it lets pass and what fails.

  python3 tests/scripts/include_graph_test.py <path of scripts/include-graph.py> <path of layers.cmake>"""
import pathlib
import sys

from planted_trees import run_cases

# A tree that keeps the order: each file includes only folders below its own.
GOOD = {
    "platform/clock.h": "#pragma once",
    "platform/clock.cpp": '#include "clock.h"\n#include <vector>\n#include "gtest/gtest.h"',
    "mrz_parsing/parser.h": '#include "platform/clock.h"',
    "standins/sim.cpp": '#include "platform/clock.h"\n#include <openssl/evp.h>',
    "mrz_client/client.h": '#include "mrz_parsing/parser.h"',
    "chip_reading/asn1/a.h": "#pragma once",
    "chip_reading/tlv/t.h": '#include "chip_reading/asn1/a.h"',
    "chip_reading/api/x.h": '#include "chip_reading/tlv/t.h"\n#include "mrz_client/client.h"',
    "app/settings/s.h": '#include "platform/clock.h"',
    "app/lang/l.h": '#include "app/settings/s.h"',
    "app/output/o.h": '#include "app/settings/s.h"',
    "app/ui/u.h": '#include "app/lang/l.h"\n#include "app/output/o.h"',
    "app/velmora_program.h": '#include "app/ui/u.h"',
    "app/tools/tool.cpp": '#include "app/ui/u.h"',
    "tests/t.cpp": '#include "standins/sim.cpp"\n#include "app/velmora_program.h"',
    "bench/b.cpp": '#include "tests/t.cpp"',
    # Generated files of a build tree (a CMake configure's cache beside its
    # CMakeFiles/) and of a hidden folder are no sources.
    "build/CMakeCache.txt": "",
    "build/CMakeFiles/cmake.check_cache": "",
    "build/CMakeLists.txt": None,
    "build/gen/moc_u.cpp": '#include "app/ui/u.h"',
    ".cache/CMakeLists.txt": None,
    ".cache/x.h": '#include "app/ui/u.h"',
}


def plus(extra):
    files = dict(GOOD)
    files.update(extra)
    return files


# (case, {file: text}, passes, pieces of what it prints).
CASES = [
    ("the tree that keeps the order", GOOD, True,
     ["top-level folders: every include runs down the order: platform < mrz_parsing, standins < mrz_client",
      "chip_reading/: every include runs down the order: asn1 < tlv < api",
      "app/: every include runs down the order: settings < lang < output < ui < (top), tools"]),
    ("the lowest chip folder includes the highest", plus({"chip_reading/asn1/a.cpp": '#include "a.h"\n'
                                                                                     '#include "chip_reading/api/x.h"'}),
     False, ['chip_reading/: chip_reading/asn1/a.cpp:2 includes "chip_reading/api/x.h": asn1 (layer 1 of',
             "api is layer 15: api is above asn1 (BRELM_CHIP_LAYERS in layers.cmake)"]),
    ("a folder includes one above it through a relative path",
     plus({"chip_reading/tlv/t.cpp": '#include "../api/x.h"'}), False,
     ['chip_reading/tlv/t.cpp:1 includes "../api/x.h": tlv (layer 2 of']),
    ("an upward include in angle brackets", plus({"chip_reading/tlv/t.cpp": "#include <chip_reading/api/x.h>"}),
     False, ['chip_reading/tlv/t.cpp:1 includes "chip_reading/api/x.h"']),
    ("an upward include of a header that is not there yet",
     plus({"chip_reading/tlv/t.cpp": '#include "chip_reading/api/later.h"'}), False,
     ['chip_reading/tlv/t.cpp:1 includes "chip_reading/api/later.h"']),
    ("the stand-ins include the MRZ library beside them", plus({"standins/sim.cpp": '#include "mrz_parsing/parser.h"'}),
     False, ['top-level folders: standins/sim.cpp:1 includes "mrz_parsing/parser.h": standins (layer 3 of',
             "mrz_parsing is layer 3: on the same level, which include neither the other"]),
    ("the program's languages include its output", plus({"app/lang/l.cpp": '\n\n#include "app/output/o.h"'}), False,
     ['app/: app/lang/l.cpp:3 includes "app/output/o.h": lang (layer 2 of', "output is above lang"]),
    ("a folder includes the program's own files", plus({"app/ui/u.cpp": '#include "app/velmora_program.h"'}), False,
     ['app/ui/u.cpp:1 includes "app/velmora_program.h"', "(top) is above ui"]),
    ("two folders include each other", plus({"mrz_client/client.cpp": '#include "chip_reading/api/x.h"'}), False,
     ['mrz_client/client.cpp:1 includes "chip_reading/api/x.h": mrz_client', "chip_reading is above mrz_client"]),
    ("the platform layer includes the tests", plus({"platform/clock.cpp": '#include "tests/t.cpp"'}), False,
     ['platform/clock.cpp:1 includes "tests/t.cpp": platform (layer 1 of', "tests is above platform"]),
    ("a chip folder the order does not know", plus({"chip_reading/extra/e.cpp": '#include "chip_reading/asn1/a.h"'}),
     False, ["chip_reading/: folder extra is not declared in BRELM_CHIP_LAYERS in layers.cmake"]),
    ("a top-level folder the order does not know", plus({"newlib/CMakeLists.txt": "", "newlib/n.h": ""}), False,
     ["top-level folders: folder newlib is not declared in BRELM_LAYERS in layers.cmake"]),
    ("app's own files are one folder of their own, and must be declared", plus({"app/main.cpp": ""}), True,
     ["(top), tools"]),
    ("the new picture sandbox over the platform layer, under the chip library and the program",
     plus({"picture_sandbox/sandbox.h": '#include "platform/clock.h"',
           "chip_reading/api/x.cpp": '#include "picture_sandbox/sandbox.h"',
           "app/ui/u.cpp": '#include "picture_sandbox/sandbox.h"'}), True,
     ["platform < picture_sandbox < mrz_parsing, standins"]),
    ("the picture sandbox includes the chip library", plus({"picture_sandbox/sandbox.h": '#include "chip_reading/api/x.h"'}),
     False, ['picture_sandbox/sandbox.h:1 includes "chip_reading/api/x.h": picture_sandbox (layer 2 of']),
    ("include lines in comments and other text are no includes",
     plus({"chip_reading/asn1/c.cpp": '// #include "chip_reading/api/x.h"\nconst char* t = "#include <app/ui/u.h>";'}),
     True, ["chip_reading/: every include runs down the order"]),
    ("a top folder of headers alone, without a build, that the order does not know",
     plus({"shared/CMakeLists.txt": None, "shared/bridge.h": '#include "app/ui/u.h"',
           "platform/clock.cpp": '#include "shared/bridge.h"'}),
     False, ["top-level folders: folder shared is not declared in BRELM_LAYERS in layers.cmake"]),
    ("a declared top folder of headers alone, without a build, includes one above it",
     plus({"mrz_client/CMakeLists.txt": None, "mrz_client/client.h": '#include "app/ui/u.h"'}),
     False, ['top-level folders: mrz_client/client.h:1 includes "app/ui/u.h": mrz_client (layer 4 of']),
    ("a chip folder of headers alone includes one above it",
     plus({"chip_reading/asn1/a.h": '#include "chip_reading/api/x.h"'}),
     False, ['chip_reading/asn1/a.h:1 includes "chip_reading/api/x.h"']),
    ("a piece included into a source (.inc) includes one above it",
     plus({"chip_reading/tlv/tags.inc": '#include "chip_reading/api/x.h"'}),
     False, ['chip_reading/tlv/tags.inc:1 includes "chip_reading/api/x.h": tlv (layer 2 of']),
    ("a template body (.ipp) includes one above it",
     plus({"app/lang/l.ipp": '#include "app/ui/u.h"'}),
     False, ['app/: app/lang/l.ipp:1 includes "app/ui/u.h": lang (layer 2 of']),
    ("a file at the source root, in no layer, with an include of its own",
     plus({"tool.cpp": '#include "app/ui/u.h"'}), False,
     ["top-level folders: folder (top) (the files right in the source root) is not declared in BRELM_LAYERS"]),
    ("a stray CMake cache in a source folder hides nothing",
     plus({"app/ui/CMakeCache.txt": "", "app/ui/u.cpp": '#include "app/velmora_program.h"'}), False,
     ['app/: app/ui/u.cpp:1 includes "app/velmora_program.h"']),
    ("a build configured in a folder of sources with a CMakeLists.txt hides nothing",
     plus({"mrz_client/CMakeCache.txt": "", "mrz_client/CMakeFiles/cmake.check_cache": "",
           "mrz_client/client.h": '#include "app/ui/u.h"'}), False,
     ['top-level folders: mrz_client/client.h:1 includes "app/ui/u.h": mrz_client (layer 4 of']),
    ("a tree whose order is not declared",
     plus({"layers.cmake": 'set(BRELM_LAYERS platform "mrz_parsing standins" mrz_client chip_reading app "tests fuzz"'
                           ' bench)\nset(BRELM_CHIP_LAYERS asn1 tlv api)'}),
     False, ["layers.cmake declares no BRELM_APP_LAYERS"]),
]

# An include of a file that lies in no layer of its tree's order: right in the
# source root, right in chip_reading/, or in a top folder that holds no
# source; (case, {file: text}, pieces of what it prints).
NO_LAYER = [
    ("a header at the source root",
     {"root.h": "#pragma once", "platform/clock.cpp": '#include "clock.h"\n#include "root.h"'},
     ['top-level folders: platform/clock.cpp:2 includes "root.h": platform (layer 1 of',
      "and (top) (the files right in the source root) is in no layer (BRELM_LAYERS in layers.cmake)"]),
    ("a header at the source root, in angle brackets", {"root.h": "", "app/ui/u.cpp": "#include <root.h>"},
     ['top-level folders: app/ui/u.cpp:1 includes "root.h": app (layer']),
    ("a file at the source root that is no source, through a relative path",
     {"version.txt": "1", "chip_reading/api/x.cpp": '#include "../../version.txt"'},
     ['top-level folders: chip_reading/api/x.cpp:1 includes "../../version.txt": chip_reading (layer']),
    ("a file right in chip_reading/ that is no source",
     {"chip_reading/tags.txt": "", "chip_reading/asn1/a.cpp": '#include "../tags.txt"'},
     ['chip_reading/: chip_reading/asn1/a.cpp:1 includes "../tags.txt": asn1 (layer 1 of',
      "and (top) (the files right in chip_reading/) is in no layer"]),
    ("a top folder of no source",
     {"docs/CMakeLists.txt": None, "docs/table.txt": "", "tests/t.cpp": '#include "docs/table.txt"'},
     ['top-level folders: tests/t.cpp:1 includes "docs/table.txt": tests (layer', "and docs is in no layer"]),
]
for name, files, said in NO_LAYER:
    CASES.append((f"an include of {name}", plus(files), False, said))


def with_build_files(files):
    """The tree with a CMakeLists.txt in each top-level folder, as the build
    has, but a case's "newlib/", which brings its own; a file given as None
    is left out."""
    tops = {pathlib.PurePosixPath(rel).parts[0] for rel in files if "/" in rel}
    made = {f"{top}/CMakeLists.txt": "" for top in tops if top != "newlib"}
    return {rel: text for rel, text in {**made, **files}.items() if text is not None}


def main():
    script, layers = sys.argv[1], pathlib.Path(sys.argv[2]).read_text()
    cases = [(name, with_build_files(files), passes, said) for name, files, passes, said in CASES]
    return run_cases(script, cases, {"layers.cmake": layers})


if __name__ == "__main__":
    sys.exit(main())
