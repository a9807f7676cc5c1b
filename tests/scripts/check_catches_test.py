#!/usr/bin/env python3
"""scripts/check-catches.py on small trees: what it lets pass and what fails.

  python3 tests/scripts/check_catches_test.py <path of scripts/check-catches.py>"""
import sys

from planted_trees import run_cases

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

# Each way of writing to the console, the system log or a standard stream,
# inside a typed catch that says nothing else; (way, statement, fails).
CONSOLE_WRITES = [
    ("printf", 'std::printf("%s", e.what());', True),
    ("fprintf to standard error", 'fprintf(stderr, "%s", e.what());', True),
    ("dprintf to descriptor 2", 'dprintf(2, "%s\\n", e.what());', True),
    ("vdprintf to descriptor 1", "vdprintf(1, format, args);", True),
    ("fwrite to standard error", "std::fwrite(text, 1, n, stderr);", True),
    ("fwrite to standard output", "fwrite(text, 1, n, stdout);", True),
    ("fputs", "fputs(e.what(), out);", True),
    ("fputc to standard error", "fputc('x', stderr);", True),
    ("puts", "std::puts(e.what());", True),
    ("perror", 'perror("read");', True),
    ("write to descriptor 2", "::write(2, text, n);", True),
    ("write to descriptor 1", "write( 1 , text, n);", True),
    ("write to the named descriptor", "write(STDERR_FILENO, text, n);", True),
    ("a stream on standard error's descriptor", "auto f = fdopen(fileno(stderr), \"w\");", True),
    ("std::cerr", "std::cerr << e.what();", True),
    ("std::cout", "std::cout << e.what();", True),
    ("std::clog", "std::clog << e.what();", True),
    ("std::wcerr", "std::wcerr << L'x';", True),
    ("syslog", 'syslog(LOG_ERR, "%s", e.what());', True),
    ("warnx", 'warnx("%s", e.what());', True),
    ("error", 'error(0, errno, "read");', True),
    ("qDebug", "qDebug() << e.what();", True),
    ("qInfo", 'qInfo("%s", e.what());', True),
    ("qWarning", "qWarning() << e.what();", True),
    ("qCritical", 'qCritical("%s", e.what());', True),
    ("qFatal", 'qFatal("%s", e.what());', True),
    ("a logging category", "qCWarning(lcChip) << e.what();", True),
    ("QMessageLogger", "QMessageLogger(__FILE__, __LINE__, nullptr).warning() << e.what();", True),
    ("the console sink", "plat::consoleLine(e.what());", True),
    # Writes that reach no console.
    ("fwrite to a file of its own", "std::fwrite(text, 1, n, file);", False),
    ("write to a descriptor of its own", "::write(fd, text, n);", False),
    ("write to descriptor 12", "::write(12, text, n);", False),
    ("a member function named like a console call", "fLog.warn(e.what()); fReport->error(1);", False),
    ("the names of the streams in a text", 'fError = "stderr: std::cerr, qWarning";', False),
]
for way, statement, fails in CONSOLE_WRITES:
    CASES.append((f"a typed catch that writes through {way}" if fails else f"a typed catch with {way}",
                  {"chip_reading/w.cpp": "void f() {\n try { g(); } catch (const std::exception& e) {\n  " + statement +
                                         "\n }\n}"},
                  not fails, "chip_reading/w.cpp:2: catch (const std::exception& e) writes to the console itself"
                  if fails else "1 catch blocks in product code, none writing to the console itself"))


def main():
    return run_cases(sys.argv[1], CASES)


if __name__ == "__main__":
    sys.exit(main())
