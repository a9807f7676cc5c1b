"""Runs a source check on small planted trees, one a case, and says which
cases did not come out as expected."""
import pathlib
import subprocess
import sys
import tempfile


def run_cases(script, cases, base_files=None):
    """cases: (name, {file: text}, passes, piece or pieces of what it prints).
    base_files: {file: text} laid first in every tree (a case may overwrite
    them). Returns the exit status."""
    failed = 0
    for name, files, passes, said in cases:
        pieces = [said] if isinstance(said, str) else said
        with tempfile.TemporaryDirectory() as root:
            for rel, text in {**(base_files or {}), **files}.items():
                path = pathlib.Path(root) / rel
                path.parent.mkdir(parents=True, exist_ok=True)
                path.write_text(text + "\n")
            run = subprocess.run([sys.executable, script, "--root", root], capture_output=True, text=True)
        missing = [piece for piece in pieces if piece not in run.stdout]
        if (run.returncode == 0) != passes or missing:
            failed += 1
            print(f"FAILED: {name}: exit status {run.returncode}, expected {'0' if passes else '1'}, "
                  f"and the output should hold {missing!r}:\n{run.stdout}{run.stderr}")
    print(f"{len(cases) - failed} of {len(cases)} cases as expected")
    return 1 if failed else 0
