#!/usr/bin/env python3
"""scripts/check-catches.py on small trees: what it lets pass and what fails.

  python3 tests/scripts/check_catches_test.py <path of scripts/check-catches.py>"""
import pathlib
import subprocess
import sys
import tempfile

REPORTS = 'plat::reportCaughtException("x");'

# (case, {file: text}, passes, a piece of what it prints)
CASES = [
    ("a catch (...) that reports", {"app/a.cpp": "void f() { try { g(); } catch (...) { " + REPORTS + " } }"},
     True, "1 report through"),
    ("a catch (...) silent with its reason",
     {"app/a.cpp": "void f() {\n try { g(); } catch (...) {\n  // Silent: a destructor that reports elsewhere.\n }\n}"},
     True, "1 silent with a reason"),
    ("a catch (...) that cleans up and passes it on",
     {"app/a.cpp": "void f() {\n try { g(); } catch (...) {\n  undo();\n  throw;\n }\n}"},
     True, "1 pass it on"),
    ("a catch (...) that throws something else", {"app/a.cpp": "void f() { try { g(); } catch (...) { throw 1; } }"},
     False, "says nothing"),
    ("an empty catch (...)", {"chip_reading/a.cpp": "void f() {\n try { g(); } catch (...) {\n }\n}"},
     False, "chip_reading/a.cpp:2: catch (...) says nothing"),
    ("a catch (...) with a comment that is no reason",
     {"mrz_parsing/a.cpp": "void f() { try { g(); } catch (...) {\n // Nothing may leave.\n } }"},
     False, "says nothing"),
    ("a typed catch that prints the text", {"app/b.cpp": "void f() { try { g(); } catch (const std::exception& e) "
                                                         "{ plat::consoleLine(e.what()); } }"},
     False, "catch (const std::exception& e) writes to the console itself"),
    ("a report and a line on standard error",
     {"standins/c.cpp": "void f() { try { g(); } catch (...) { " + REPORTS + " std::fprintf(stderr, \"x\"); } }"},
     False, "writes to the console itself"),
    ("a catch (...) whose only report is in a catch nested in it",
     {"platform/d.cpp": "void f() {\n try { g(); } catch (...) {\n  try { h(); } catch (...) { " + REPORTS +
                        " }\n }\n}"},
     False, "platform/d.cpp:2: catch (...) says nothing"),
    ("catch words in comments and texts",
     {"mrz_client/e.cpp": "// try { } catch (...) { }\nconst char* t = \"catch (...) { }\";\n"
                          "const char* r = R\"(catch (...) { })\";\n/* catch (...) { } */"},
     True, "0 catch (...)"),
    ("a line of its own built from the guard's pieces",
     {"app/f.cpp": "void f() { try { g(); } catch (...) { log(plat::caughtExceptionLine(\"x\")); } }"},
     False, "outside platform/export_guard.h and platform/export_guard.cpp (caughtExceptionLine)"),
    ("a second reporting function",
     {"chip_reading/g.cpp": "namespace sorvane {\nvoid reportCaughtException(const char* w) { }\n}"},
     False, "chip_reading/g.cpp:2: a report of a caught exception made outside"),
    ("the guard itself may build the line",
     {"platform/export_guard.cpp": "std::string caughtExceptionLine(std::string_view w) { "
                                   "return abi::__cxa_current_exception_type()->name(); }\n"
                                   "void reportCaughtException(std::string_view w) noexcept { }"},
     True, "one reporting function"),
    ("tests are no product code", {"tests/t.cpp": "void f() { try { g(); } catch (...) { } }"}, True, "0 catch"),
]


def main():
    script = sys.argv[1]
    failed = 0
    for name, files, passes, said in CASES:
        with tempfile.TemporaryDirectory() as root:
            for rel, text in files.items():
                path = pathlib.Path(root) / rel
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text + "\n")
            run = subprocess.run([sys.executable, script, "--root", root], capture_output=True, text=True)
        if (run.returncode == 0) != passes or said not in run.stdout:
            failed += 1
            print(f"FAILED: {name}: exit status {run.returncode}, expected {'0' if passes else '1'}, "
                  f"and the output should hold {said!r}:\n{run.stdout}{run.stderr}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases as expected")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
