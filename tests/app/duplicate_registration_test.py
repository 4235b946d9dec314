"""Start-up through the real program with one extra registration: a second reader for a chunk or component
id logs one error line naming the id and ends the run with exit code 1 before anything else starts; a
writer beside a reader is fine and the run ends normally."""
import subprocess
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/tests")
from program_checks import check, failures  # noqa: E402

program = sys.argv[1]
words = ["--nowad", "--noloop", "--norendering"]
cases = [
    ("chunk", 1, "Handler already exists for chunk with ID: PRJT\n"),
    ("component", 1, "Handler already exists for component with ID: ZT.Check\n"),
    ("writer", 0, None),
]
for mode, code, line in cases:
    run = subprocess.run([program, mode, *words], capture_output=True, text=True, timeout=60,
                         env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})
    check(f"{mode} exit", run.returncode == code, f"exit {run.returncode}\n{run.stdout}\n{run.stderr}")
    output = run.stdout + run.stderr
    if line is not None:
        check(f"{mode} line", output.count(line) == 1, output)
    else:
        check(f"{mode} no duplicate line", "already exists" not in output, output)

if failures:
    print("\n".join(failures))
    sys.exit(1)
