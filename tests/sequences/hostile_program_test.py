"""The program over damaged sequence and curve records: every hostile archive seqn_builder.py lays out ends
the load with the reader's line naming the archive and the chunk, and exit code 1, without a sanitizer
report. usage: hostile_program_test.py TESSALUNE FIXTURE_FOLDER"""
import os
import subprocess
import sys

tessalune, folder = sys.argv[1], os.path.abspath(sys.argv[2])
names = sorted(n for n in os.listdir(folder) if n.startswith("hostile_"))
assert len(names) >= 20, names
failures = []
for name in names:
    wad = os.path.join(folder, name)
    run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120)
    output = run.stdout + run.stderr
    chunk = "ACRV" if "curve_" in name else "TMLN" if "timeline_" in name else "SEQN"
    line = f"Error: WAD '{wad}': chunk {chunk} at offset "
    if run.returncode != 1 or line not in output or "Sanitizer" in output or "runtime error" in output:
        failures.append(f"{name}: exit {run.returncode}\n{output[-2000:]}")
if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(names)} damaged archives: each ended the load with its line and exit code 1")
