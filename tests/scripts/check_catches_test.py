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
    # Every folder and every kind of source file counts.
    ("a silent catch (...) in a new top-level folder",
     {"newlib/n.cpp": "void f() {\n try { g(); } catch (...) {\n }\n}"}, False, "newlib/n.cpp:2: catch (...) says nothing"),
    ("a console write in a piece included into a source (.inc)",
     {"app/table.inc": "try { g(); } catch (const std::exception& e) { std::cerr << e.what(); }"},
     False, "app/table.inc:1: catch (const std::exception& e) writes to the console itself"),
    ("a silent catch (...) in a template body (.ipp)",
     {"chip_reading/t.ipp": "template <class T> void f() { try { g(); } catch (...) { } }"},
     False, "chip_reading/t.ipp:1: catch (...) says nothing"),
    ("a build tree's generated files are no product code",
     {"build/CMakeCache.txt": "", "build/CMakeFiles/cmake.check_cache": "",
      "build/app/moc_a.cpp": "void f() { try { g(); } catch (...) { } }"}, True, "0 catch"),
    ("a stray CMake cache in a source folder hides nothing",
     {"app/ui/CMakeCache.txt": "", "app/ui/a.cpp": "void f() { try { g(); } catch (...) { } }"}, False,
     "app/ui/a.cpp:1: catch (...) says nothing"),
]

# Where a `// Silent:` comment stands in a catch (...)'s block: only one that
# opens the block speaks for the catch; (case, the block, passes).
SILENT_PLACES = [
    ("on the line of the brace", " // Silent: the caller retries.\n reset();", True),
    ("after a comment of another kind", "\n /* The socket is gone. */\n // Silent: the caller retries.\n reset();",
     True),
    ("in a lambda the block defines", "\n auto undo = [&] {\n  // Silent: the lambda's own.\n  reset();\n };\n undo();",
     False),
    ("in a lambda called where it stands", "\n [&] {\n  // Silent: the lambda's own.\n  reset();\n }();", False),
    ("in a branch", "\n if (open) {\n  // Silent: the branch's own.\n  close();\n }", False),
    ("in a try block nested in it", "\n try {\n  // Silent: the try's own.\n  close();\n } catch (const Fault&) { }",
     False),
    ("after the block's first statement", "\n reset();\n // Silent: the statement's own.", False),
]
for name, block, passes in SILENT_PLACES:
    CASES.append((f"a // Silent: comment {name}",
                  {"app/s.cpp": "void f() {\n try { g(); } catch (...) {" + block + "\n }\n}"}, passes, "1 silent with a reason" if passes else "app/s.cpp:2: catch (...) says nothing"))

# A report or a rethrow that never runs says nothing; (case, the catch
# (...)'s block, passes).
NEVER_RUN = [
    ("a report behind if (false)", "if (false) {\n  " + REPORTS + "\n }", False),
    ("a report behind if (0), no braces", "if (0)\n  " + REPORTS, False),
    ("a report behind if constexpr (false)", "if constexpr (false) { " + REPORTS + " }", False),
    ("a rethrow behind if (false)", "if (false) throw;", False),
    ("a report in a lambda never called", "auto say = [&] { " + REPORTS + " };", False),
    ("a report in a lambda with parameters never called", "auto say = [](int n) noexcept { " + REPORTS + " };", False),
    ("a report in a lambda called where it stands", "[&] { " + REPORTS + " }();", True),
    ("a report in a lambda called by its name", "auto say = [&](int n) { " + REPORTS + " };\n say(1);", True),
    ("a report in the other branch of if (false)", "if (false) undo(); else " + REPORTS, True),
    ("a report after an if (false) branch", "if (false) { undo(); }\n " + REPORTS, True),
    ("a report under a condition known at run time", "if (ready) { " + REPORTS + " } else { throw; }", True),
]
for name, block, passes in NEVER_RUN:
    CASES.append((name, {"app/n.cpp": "void f() {\n try { g(); } catch (...) {\n " + block + "\n }\n}"}, passes,
                  "1 catch (...)" if passes else "app/n.cpp:2: catch (...) says nothing"))

# A console write in a function or macro of the product code that a catch
# calls; (case, {file: text} with the catch in app/c.cpp, passes, said).
CATCH = "void f() {{\n try {{ g(); }} catch (const std::exception& e) {{\n  {call}\n }}\n}}"
THROUGH = "catch (const std::exception& e) writes to the console through "
HELPERS = [
    ("a function of the same file",
     {"app/c.cpp": "void showError(const char* t) { std::fprintf(stderr, \"%s\", t); }\n" +
                   CATCH.format(call="showError(e.what());")},
     False, THROUGH + "showError (app/c.cpp:1)"),
    ("a function of a header it includes, defined in the header's source file",
     {"app/ui/box.h": "namespace ui { void showError(const char* t); }",
      "app/ui/box.cpp": '#include "app/ui/box.h"\nnamespace ui {\nvoid showError(const char* t)\n{\n'
                        "    QMessageBox::critical(nullptr, t);\n    qWarning() << t;\n}\n}",
      "app/c.cpp": '#include "app/ui/box.h"\n' + CATCH.format(call="ui::showError(e.what());")},
     False, "writes to the console through showError (app/ui/box.cpp:3)"),
    ("a member function of its own class",
     {"app/w.h": "class W {\n void fail(const std::string& t) const { std::cerr << t; }\n void f();\n};",
      "app/c.cpp": '#include "w.h"\nvoid W::f() {\n try { g(); } catch (const std::exception& e) {\n  fail(e.what());\n }\n}'},
     False, "app/c.cpp:3: catch (const std::exception& e) writes to the console through fail (app/w.h:2)"),
    ("a function that calls another that writes",
     {"app/c.cpp": "static void say(const char* t) { plat::consoleLine(t); }\nvoid tell(const char* t) { say(t); }\n" +
                   CATCH.format(call="tell(e.what());")},
     False, THROUGH + "tell (app/c.cpp:2)"),
    ("a function-like macro",
     {"app/c.cpp": "#define SHOUT(x) \\\n    std::fprintf(stderr, \"%s\\n\", x)\n" + CATCH.format(call="SHOUT(e.what());")},
     False, THROUGH + "SHOUT (app/c.cpp:1)"),
    ("an object-like macro of a header",
     {"platform/m.h": "#define BRELM_SAY_FAILED syslog(LOG_ERR, \"failed\")",
      "app/c.cpp": '#include "platform/m.h"\n' + CATCH.format(call="BRELM_SAY_FAILED;")},
     False, "writes to the console through BRELM_SAY_FAILED (platform/m.h:1)"),
    ("a function that writes to a file of its own",
     {"app/c.cpp": "void keep(const char* t) { std::fwrite(t, 1, 1, file); }\n" + CATCH.format(call="keep(e.what());")},
     True, "none writing to the console itself"),
    ("a function of the same name in a file it does not include",
     {"standins/s.cpp": "void showError(const char* t) { std::puts(t); }",
      "app/c.cpp": CATCH.format(call="showError(e.what());")},
     True, "none writing to the console itself"),
    ("a member of another object with the name of a function that writes",
     {"app/c.cpp": "void showError(const char* t) { std::puts(t); }\n" + CATCH.format(call="fLog.showError(e.what());")},
     True, "none writing to the console itself"),
    ("a function that writes, called outside the catch",
     {"app/c.cpp": "void showError(const char* t) { std::puts(t); }\n" + CATCH.format(call="fError = e.what();") +
                   "\nvoid later() { showError(fError); }"},
     True, "none writing to the console itself"),
    ("the reporting function is the one way to the console",
     {"platform/export_guard.h": "namespace plat { void reportCaughtException(std::string_view where) noexcept; }",
      "platform/export_guard.cpp": '#include "platform/export_guard.h"\nnamespace plat {\n'
                                   "void reportCaughtException(std::string_view where) noexcept { consoleLine(where); }\n}",
      "app/c.cpp": '#include "platform/export_guard.h"\n' + CATCH.format(call='plat::reportCaughtException("x");')},
     True, "none writing to the console itself"),
]
for name, files, passes, said in HELPERS:
    CASES.append((f"a catch that calls {name}" if not passes else f"a catch and {name}", files, passes, said))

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
