#!/usr/bin/env python3
"""Checks that every catch in the product code says what it caught, through
the one reporting function.

  python3 scripts/check-catches.py [-v] [--root FOLDER]

Product code is every top-level folder that holds a source file but tests/,
bench/ and fuzz/ (today app/, chip_reading/, mrz_client/, mrz_parsing/,
picture_sandbox/, platform/ and standins/); its source files are those of
scripts/source_files.py (headers, .inc/.inl/.ipp/.tpp pieces and translation
units alike; hidden folders and CMake build trees, a CMakeCache.txt beside a
CMakeFiles/ folder and no CMakeLists.txt, passed over). It fails (exit
status 1), printing each place, on:

  - a `catch (...)` whose block neither calls plat::reportCaughtException
    (the exception's type, never its text, to the console sink), nor passes
    the exception on (`throw;`) to a boundary that reports it, nor opens
    with a comment `// Silent: <why silence is right here>` (before the
    block's first statement, other comments only before it); a report or
    `throw;` behind `if (false)` or `if (0)`, or in a lambda the block
    defines and never calls, counts for nothing, and so does a `// Silent:`
    further down or in a scope of its own (a lambda, a branch, a nested
    try);
  - a second reporting path: a catch block (of any type) that writes to the
    console, the system log or a stream itself: consoleLine; printf, puts,
    putchar, perror, syslog, err/warn and error and their kin; fprintf and
    fputs to any stream; anything that names stdout, stderr or their
    descriptors (fwrite(..., stderr), fileno(stdout)); write, dprintf and
    their kin on descriptor 1 or 2; std::cout, std::cerr, std::clog and their
    wide forms; std::print; Qt's qDebug, qInfo, qWarning, qCritical, qFatal,
    their category forms and QMessageLogger;
  - the same through a helper: a catch block that calls by name (f(),
    ns::f(), Class::f()) a function or macro of the product code outside
    platform/export_guard.* whose body writes in one of those ways, or calls
    such a helper in turn; a helper counts where the calling file can see
    it: defined in that file, in a header it includes (directly or through
    other headers, found beside it or below the source root) or in the
    source file of the same name beside such a header;
  - code outside platform/export_guard.* that builds or writes a report of
    its own (caughtExceptionLine, the runtime's current exception type, a
    reportCaughtException of its own).

A catch nested in another one's block counts for itself only. Comments and
string literals are never taken for code. Otherwise it prints how many catch
blocks it saw and how they speak (-v: each `catch (...)` with its verdict).

What a text check cannot see: it reads names, not a compiled program. Not
seen are a call through a function pointer, a std::function, a virtual
function or a callback (a handler the catch hands the exception to, which
writes it out), a member called through an object (a.f(), p->f(): a
member's name is shared by every class), a helper defined outside the
product code or in a file the caller's includes do not lead to, the body of
a constructor with an initializer list, a write that one macro makes by
expanding another's text or a name the preprocessor builds, a condition
that is false only at run time, and a catch in a folder passed over (a
hidden one, or a folder of sources without a CMakeLists.txt that a build
was configured into). A helper is known by its name within the files the
caller sees, so an overload or a function of another class there with the
same name counts as it; a lambda passed to a call counts as never called."""
import argparse
import pathlib
import re
import sys

from source_files import included_file, source_files, top_folders

NOT_PRODUCT = ("tests", "bench", "fuzz")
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
# Words followed by a parenthesis that start no function definition.
NOT_FUNCTIONS = {"if", "for", "while", "switch", "catch", "return", "sizeof", "alignof", "alignas",
                 "decltype", "noexcept", "static_assert", "throw", "new", "delete", "co_return",
                 "co_await", "co_yield", "defined", "requires", "operator"}
# What may stand between a function's parameter list and its body.
SPECIFIERS = re.compile(r"\s*(?:(?:const|volatile|noexcept|override|final|mutable|constexpr)\b\s*|&&?\s*"
                        r"|->[\w:<>,*&\s]*?(?=\{))*\{")
CALL = re.compile(r"\b([A-Za-z_]\w*)\s*\(")
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"([^"\n]+)"', re.M)
MACRO = re.compile(r"^[ \t]*#[ \t]*define[ \t]+(\w+)(\()?((?:\\\n|[^\n])*)", re.M)
# A condition a text can tell is false: its branch never runs.
NEVER = re.compile(r"\bif\s*(?:constexpr\s*)?\(\s*(?:false|0|nullptr|!\s*true|!\s*1)\s*\)")


def code_only(text):
    """The text with comments and string and character literals blanked
    (same length, line ends kept), so positions match the original."""
    spans = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            spans.append((i, end))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            spans.append((i, end))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delim = text[i + 2:open_paren]
            end = text.find(")" + delim + '"', open_paren)
            end = n if end < 0 else end + len(delim) + 2
            spans.append((i, end))
            i = end
        elif c in "\"'":
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            k = i + 1
            while k < n and text[k] != c and text[k] != "\n":
                k += 2 if text[k] == "\\" else 1
            spans.append((i, min(k + 1, n)))
            i = k + 1
        else:
            i += 1
    return blanked(text, spans)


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


def opening_comments(text, start, end):
    """The comments (and white space) a block opens with, before its first
    statement: the text from `start` up to the first code."""
    k = start
    while k < end:
        if text[k].isspace():
            k += 1
        elif text.startswith("//", k):
            k = text.find("\n", k)
            k = end if k < 0 else k
        elif text.startswith("/*", k):
            k = text.find("*/", k + 2)
            k = end if k < 0 else k + 2
        else:
            break
    return text[start:min(k, end)]


def own_part(text, start, end, nested):
    """A block's text without the catch blocks nested in it."""
    pieces, at = [], start
    for s, e in sorted(nested):
        if start <= s and e <= end:
            pieces.append(text[at:s])
            at = max(at, e)
    pieces.append(text[at:end])
    return "".join(pieces)


def blanked(code, spans):
    """The code with the given spans blanked (line ends kept)."""
    out = list(code)
    for a, b in spans:
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "
    return "".join(out)


def statement_end(code, start):
    """The position after the statement that starts at `start`: a block, or
    everything up to its semicolon outside brackets."""
    k = start
    while k < len(code) and code[k].isspace():
        k += 1
    if k < len(code) and code[k] == "{":
        return matching(code, k, "{", "}")
    depth = 0
    while k < len(code):
        if code[k] in "({[":
            depth += 1
        elif code[k] in ")}]":
            depth -= 1
        elif code[k] == ";" and depth <= 0:
            return k + 1
        k += 1
    return len(code)


def word_before(code, pos):
    """The last character before `pos` that is not white space, and the word
    it ends, if any."""
    char, k = previous_char(code, pos)
    start = k
    while start >= 0 and (code[start].isalnum() or code[start] == "_"):
        start -= 1
    return char, code[start + 1:k + 1]


def lambdas(code):
    """Each lambda: (start, body start, body end, where it ends), by its
    introducer: [captures] (params) specifiers { body }."""
    found = []
    for m in re.finditer(r"\[", code):
        char, word = word_before(code, m.start())
        if (char.isalnum() or char in "_)]") and word != "return" or code.startswith("[[", m.start()):
            continue  # a subscript or an attribute
        k = matching(code, m.start(), "[", "]")
        while k < len(code) and code[k].isspace():
            k += 1
        if k < len(code) and code[k] == "(":
            k = matching(code, k, "(", ")")
        spec = SPECIFIERS.match(code, k)
        if not spec:
            continue
        brace = spec.end() - 1
        found.append((m.start(), brace, matching(code, brace, "{", "}")))
    return found


def never_run(code):
    """The code with what never runs blanked: the branch of an `if (false)`
    or `if (0)`, and the body of a lambda that is neither called where it
    stands nor bound to a name called after it."""
    spans = [(m.start(), statement_end(code, m.end())) for m in NEVER.finditer(code)]
    for start, brace, end in lambdas(code):
        k = end
        while k < len(code) and code[k].isspace():
            k += 1
        if k < len(code) and code[k] == "(":
            continue
        bound = re.search(r"(\w+)\s*(?:=|\{|\()\s*$", code[:start])
        if bound and bound.group(1) not in NOT_FUNCTIONS and \
                re.search(r"\b" + re.escape(bound.group(1)) + r"\s*\(", code[end:]):
            continue
        spans.append((brace, end))
    return blanked(code, spans)


def previous_char(code, pos):
    """The last character before `pos` that is not white space."""
    k = pos - 1
    while k >= 0 and code[k].isspace():
        k -= 1
    return code[k] if k >= 0 else "", k


def called_by_name(code):
    """The names the code calls as a plain or qualified function (f(x),
    ns::f(x)); a member called through an object (a.f(x), p->f(x)) is not
    followed, its name being shared by every class."""
    names = set()
    for m in CALL.finditer(code):
        char, k = previous_char(code, m.start())
        if char == "." or char == ">" and k > 0 and code[k - 1] == "-":
            continue
        names.add(m.group(1))
    return names


def definitions(code):
    """Each function defined in the code: (name, position, body start, body
    end), its name the last of a qualified one."""
    found = []
    for m in CALL.finditer(code):
        name = m.group(1)
        if name in NOT_FUNCTIONS:
            continue
        # Past the qualification (A::B::name) to what stands before it: a
        # call or an initializer (`, x(1) {`, `: x(1) {`, `= f(x)`, `a.f(x)`)
        # defines nothing.
        k = m.start()
        while True:
            char, j = previous_char(code, k)
            if char != ":" or j < 1 or code[j - 1] != ":":
                break
            _, j = previous_char(code, j - 1)
            while j >= 0 and (code[j].isalnum() or code[j] == "_"):
                j -= 1
            k = j + 1
        if char in (",", ":", "=", "(", ".", "!", "?") or char == ">" and j > 0 and code[j - 1] == "-":
            continue
        close = matching(code, m.end() - 1, "(", ")")
        spec = SPECIFIERS.match(code, close)
        if spec:
            brace = spec.end() - 1
            found.append((name, m.start(), brace, matching(code, brace, "{", "}")))
    return found


def visible_files(root, files):
    """{file: the files whose functions it may call}: itself, the headers it
    includes (and they include, found beside it or below the source root),
    and the files of the same name beside each of these (a header's .cpp)."""
    includes = {}
    for rel, (text, _) in files.items():
        found = set()
        for m in INCLUDE.finditer(text):
            target = included_file(root, root / rel, m.group(1))
            if target is not None and target.is_relative_to(root.resolve()):
                found.add(target.relative_to(root.resolve()).as_posix())
        includes[rel] = found & files.keys()
    by_stem = {}
    for rel in files:
        by_stem.setdefault(rel.rsplit(".", 1)[0], set()).add(rel)
    visible = {}
    for rel in files:
        seen, todo = set(), [rel]
        while todo:
            f = todo.pop()
            if f not in seen:
                seen.add(f)
                todo.extend(includes.get(f, ()))
        visible[rel] = set().union(*(by_stem[f.rsplit(".", 1)[0]] for f in seen))
    return visible


def console_helpers(files, visible):
    """{file: {name: (file, line, is an object-like macro)}}: the functions
    and macros of the product code outside the guard that the file may call
    and whose body writes to the console, directly or through another of
    them."""
    bodies = []  # (name, file, line, is an object-like macro, body)
    for rel, (text, code) in files.items():
        if rel in GUARD:
            continue
        for m in MACRO.finditer(code):
            bodies.append((m.group(1), rel, text.count("\n", 0, m.start()) + 1, not m.group(2), m.group(3)))
        for name, at, start, end in definitions(code):
            bodies.append((name, rel, text.count("\n", 0, at) + 1, False, code[start:end]))
    known = {}  # file -> {name: (file, line, is an object-like macro)}
    waiting = []
    for name, rel, line, bare, body in bodies:
        if OUTPUT.search(body):
            known.setdefault(rel, {})[name] = (rel, line, bare)
        else:
            waiting.append((name, rel, line, bare, body))
    while waiting:
        still = []
        for name, rel, line, bare, body in waiting:
            seen = {n: where for f in visible[rel] for n, where in known.get(f, {}).items()}
            if helper_call(body, seen):
                known.setdefault(rel, {})[name] = (rel, line, bare)
            else:
                still.append((name, rel, line, bare, body))
        if len(still) == len(waiting):
            break
        waiting = still
    return {rel: {n: where for f in visible[rel] for n, where in known.get(f, {}).items()} for rel in files}


def helper_call(code, helpers):
    """The first of the helpers the code calls: (name, file, line), or None."""
    if not helpers:
        return None
    named = called_by_name(code)
    words = set(re.findall(r"\w+", code))
    for name, (rel, line, bare) in sorted(helpers.items()):
        if name in (words if bare else named):
            return name, rel, line
    return None


def check_file(rel, text, code, helpers, verbose, problems, counts):
    found = catches(text, code)
    for line, declaration, start, end in found:
        nested = [(s, e) for _, _, s, e in found if start < s and e <= end]
        # A nested catch's declaration belongs to it as well as its block.
        nested = [(code.rfind("catch", 0, s), e) for s, e in nested]
        body_code = own_part(code, start, end, nested)
        silent = SILENT.search(opening_comments(text, start, end))
        where = f"{rel}:{line}"
        helper = helper_call(body_code, helpers)
        if OUTPUT.search(body_code):
            problems.append(f"{where}: catch ({declaration}) writes to the console itself; "
                            "report through plat::reportCaughtException")
        elif helper:
            problems.append(f"{where}: catch ({declaration}) writes to the console through {helper[0]} "
                            f"({helper[1]}:{helper[2]}); report through plat::reportCaughtException")
        counts["catch"] += 1
        if declaration != "...":
            continue
        counts["all"] += 1
        live = never_run(body_code)
        if REPORT.search(live):
            counts["reported"] += 1
            verdict = "reports"
        elif RETHROW.search(live):
            counts["rethrown"] += 1
            verdict = "passes it on"
        elif silent:
            counts["silent"] += 1
            verdict = "silent: " + silent.group(0).split("Silent:", 1)[1].strip()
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
    files = {}
    for folder in top_folders(root):
        if folder.name in NOT_PRODUCT:
            continue
        for path in source_files(folder):
            text = path.read_text(errors="replace")
            files[path.relative_to(root).as_posix()] = (text, code_only(text))
    helpers = console_helpers(files, visible_files(root, files))
    for rel, (text, code) in files.items():
        check_file(rel, text, code, helpers[rel], args.v, problems, counts)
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
