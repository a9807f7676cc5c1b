#!/usr/bin/env python3
"""Checks that every catch in the product code says what it caught, through
the one reporting function.

  python3 scripts/check-catches.py [-v] [--root FOLDER]

Product code is app/, chip_reading/, mrz_parsing/, mrz_client/,
picture_sandbox/, platform/ and standins/ (.h and .cpp files). It fails (exit
status 1), printing each place, on:

  - a `catch (...)` whose block neither calls plat::reportCaughtException
    (the exception's type, never its text, to the console sink), nor passes
    the exception on (`throw;`) to a boundary that reports it, nor carries a
    one-line comment `// Silent: <why silence is right here>`;
  - a second reporting path: a catch block (of any type) that writes to the
    console, the system log or a stream itself: consoleLine; printf, puts,
    putchar, perror, syslog, err/warn and error and their kin; fprintf and
    fputs to any stream; anything that names stdout, stderr or their
    descriptors (fwrite(..., stderr), fileno(stdout)); write, dprintf and
    their kin on descriptor 1 or 2; std::cout, std::cerr, std::clog and their
    wide forms; std::print; Qt's qDebug, qInfo, qWarning, qCritical, qFatal,
    their category forms and QMessageLogger;
  - code outside platform/export_guard.* that builds or writes a report of
    its own (caughtExceptionLine, the runtime's current exception type, a
    reportCaughtException of its own).

A catch nested in another one's block counts for itself only. Comments and
string literals are never taken for code. Otherwise it prints how many catch
blocks it saw and how they speak (-v: each `catch (...)` with its verdict)."""
import argparse
import pathlib
import re
import sys

PRODUCT = ("app", "chip_reading", "mrz_parsing", "mrz_client", "picture_sandbox", "platform", "standins")
GUARD = ("platform/export_guard.h", "platform/export_guard.cpp")

REPORT = re.compile(r"\breportCaughtException\s*\(")
RETHROW = re.compile(r"\bthrow\s*;")
SILENT = re.compile(r"^\s*//\s*Silent:\s*\S.*$", re.M)
OUTPUT = re.compile(
    # Calls that write to the console (or the system log) whatever they are given.
    r"(?<![\w.>])(?:consoleLine|printf|vprintf|wprintf|vwprintf|puts|putchar|putwchar|perror|psignal"
    r"|syslog|vsyslog|err|errx|verr|verrx|warn|warnx|vwarn|vwarnx|error|error_at_line)\s*\("
    r"|\bstd::print(?:ln)?\s*\("
    # Calls that write a formatted text or a line to a stream, whichever it is.
    r"|\b(?:fprintf|vfprintf|fwprintf|vfwprintf|fputs|fputws)\s*\("
    # Writes to the standard streams or their descriptors, in whatever call.
    r"|\b(?:stdout|stderr|STDOUT_FILENO|STDERR_FILENO)\b"
    r"|\b(?:write|dprintf|vdprintf|writev|pwrite)\s*\(\s*[12]\s*,"
    r"|\b(?:cout|cerr|clog|wcout|wcerr|wclog)\b"
    # Qt's message functions and their logger.
    r"|\bq(?:C)?(?:Debug|Info|Warning|Critical|Fatal)\b|\bqErrnoWarning\b|\bQMessageLogger\b")
# The pieces a report is made of: only the guard may use them.
REPORT_PARTS = re.compile(r"\bcaughtExceptionLine\b|\b__cxa_current_exception_type\b"
                          r"|\bvoid\s+(?:\w+::)*reportCaughtException\s*\(")


def code_only(text):
    """The text with comments and string and character literals blanked
    (same length, line ends kept), so positions match the original."""
    out = list(text)
    i, n = 0, len(text)

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            blank(i, end)
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            blank(i, end)
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            blank(i, end)
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            k = i + 1
            while k < n and text[k] != c and text[k] != "\n":
                k += 2 if text[k] == "\\" else 1
            blank(i, min(k + 1, n))
            i = k + 1
        else:
            i += 1
    return "".join(out)


def matching(code, start, open_char, close_char):
    """The position after the bracket that closes the one at `start`."""
    depth = 0
    for k in range(start, len(code)):
        if code[k] == open_char:
            depth += 1
        elif code[k] == close_char:
            depth -= 1
            if depth == 0:
                return k + 1
    return len(code)


def catches(text, code):
    """Each catch: (line, declaration, block start, block end) with the block
    being the text between its braces."""
    found = []
    for m in re.finditer(r"\bcatch\s*\(", code):
        paren = m.end() - 1
        after_decl = matching(code, paren, "(", ")")
        declaration = " ".join(code[paren + 1:after_decl - 1].split())
        brace = code.find("{", after_decl)
        if brace < 0:
            continue
        end = matching(code, brace, "{", "}")
        found.append((text.count("\n", 0, m.start()) + 1, declaration, brace + 1, end - 1))
    return found


def own_part(text, start, end, nested):
    """A block's text without the catch blocks nested in it."""
    pieces, at = [], start
    for s, e in sorted(nested):
        if start <= s and e <= end:
            pieces.append(text[at:s])
            at = max(at, e)
    pieces.append(text[at:end])
    return "".join(pieces)


def check_file(path, rel, verbose, problems, counts):
    text = path.read_text(errors="replace")
    code = code_only(text)
    found = catches(text, code)
    for line, declaration, start, end in found:
        nested = [(s, e) for _, _, s, e in found if start < s and e <= end]
        # A nested catch's declaration belongs to it as well as its block.
        nested = [(code.rfind("catch", 0, s), e) for s, e in nested]
        body_code = own_part(code, start, end, nested)
        body_text = own_part(text, start, end, nested)
        where = f"{rel}:{line}"
        if OUTPUT.search(body_code):
            problems.append(f"{where}: catch ({declaration}) writes to the console itself; "
                            "report through plat::reportCaughtException")
        counts["catch"] += 1
        if declaration != "...":
            continue
        counts["all"] += 1
        if REPORT.search(body_code):
            counts["reported"] += 1
            verdict = "reports"
        elif RETHROW.search(body_code):
            counts["rethrown"] += 1
            verdict = "passes it on"
        elif SILENT.search(body_text):
            counts["silent"] += 1
            verdict = "silent: " + SILENT.search(body_text).group(0).split("Silent:", 1)[1].strip()
        else:
            problems.append(f"{where}: catch (...) says nothing: call plat::reportCaughtException, "
                            "or say why silence is right with a `// Silent: ...` comment")
            verdict = "says nothing"
        if verbose:
            print(f"    {where}: {verdict}")
    if rel not in GUARD:
        for m in REPORT_PARTS.finditer(code):
            line = text.count("\n", 0, m.start()) + 1
            problems.append(f"{rel}:{line}: a report of a caught exception made outside "
                            f"{' and '.join(GUARD)} ({m.group(0).strip()})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-v", action="store_true", help="list each catch (...) with its verdict")
    parser.add_argument("--root", default=str(pathlib.Path(__file__).resolve().parent.parent),
                        help="the source tree (default: this script's)")
    args = parser.parse_args()
    root = pathlib.Path(args.root)
    problems = []
    counts = {"catch": 0, "all": 0, "reported": 0, "rethrown": 0, "silent": 0}
    for folder in PRODUCT:
        for path in sorted((root / folder).rglob("*")):
            if path.suffix in (".h", ".cpp") and path.is_file():
                check_file(path, path.relative_to(root).as_posix(), args.v, problems, counts)
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-catches: {len(problems)} problem(s)")
        return 1
    print(f"check-catches: {counts['catch']} catch blocks in product code, none writing to the console "
          f"itself; {counts['all']} catch (...): {counts['reported']} report through "
          f"plat::reportCaughtException, {counts['rethrown']} pass it on, "
          f"{counts['silent']} silent with a reason; "
          f"one reporting function ({GUARD[1]})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
