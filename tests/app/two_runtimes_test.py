"""Two runtimes, one after the other, in one process: the demo game run twice by the same host gives the
same output and exit code both times, the same as the program run on its own, and the sanitizers' leak
checker finds nothing the first runtime left behind (the host keeps it on)."""
import re
import subprocess
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/tests")
from program_checks import check, failures  # noqa: E402

host, program, wad = sys.argv[1:4]
# The archive's path is absolute: the first run moves the working directory to the archive's folder.
args = ["--norendering", f"--wad={wad}", "--", "--autoplay"]
env = {"PATH": "/usr/bin:/bin", "ASAN_OPTIONS": "abort_on_error=1:detect_leaks=1"}

alone = subprocess.run([program, *args], capture_output=True, text=True, timeout=120, env=env)
twice = subprocess.run([host, *args], capture_output=True, text=True, timeout=240, env=env)
check("host exit", twice.returncode == 0, f"exit {twice.returncode}\n{twice.stderr[-4000:]}")
check("no leak report", "LeakSanitizer" not in twice.stderr, twice.stderr[-4000:])

runs = re.split(r"^=== run \d exit (-?\d+)\n", twice.stderr, flags=re.M)
# [output 1, code 1, output 2, code 2, trailing]
check("two runs", len(runs) == 5 and runs[4] == "", repr(twice.stderr[-400:]))
if len(runs) == 5:
    first, first_code, second, second_code = runs[0], int(runs[1]), runs[2], int(runs[3])
    check("same exit code", first_code == second_code == alone.returncode,
          f"{first_code} {second_code} alone {alone.returncode}")
    check("same output", first == second, f"first:\n{first}\nsecond:\n{second}")
    check("same as the program alone", first == alone.stderr, f"host:\n{first}\nalone:\n{alone.stderr}")
    check("the game ran", "demo: ended after 320 steps" in first, first)

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("two runtimes: same output and exit code, no leak")
