#!/usr/bin/env python3
"""Runs the bundled demo game headless through the real program and checks its log and exit code against
an independent simulation of the demo's rules: the controller counts steps and ends the game at step 120;
each ball moves by (dx, dy) every step and turns back when it leaves the room; alarm 0 ticks every 30 steps.

Within a step the controller's step event runs before the balls' (definition order) and the alarms come
after every step event, so the game end requested at step 120 skips that step's ball moves and alarms. A
ball prints its `id`, the instance itself, which reads "ref instance" and the instance's id."""
import subprocess
import sys

tessalune, wad = sys.argv[1], sys.argv[2]

ROOM_W, ROOM_H, LAST_STEP, PERIOD = 320, 240, 120, 30
balls = [  # instance id, x, y, dx, dy (the fast ball's creation code sets its speed)
    [100001, 40, 60, 3, 2],
    [100002, 200, 100, 5, -4],
]
expected = ["demo: room started"]
bounces = 0
ticks = {b[0]: 0 for b in balls}
for step in range(1, LAST_STEP + 1):
    if step == LAST_STEP:
        expected.append(f"demo: finished after {step} steps with {bounces} bounces")
        break
    for b in balls:
        for axis, limit in ((1, ROOM_W), (2, ROOM_H)):
            b[axis] += b[axis + 2]
            if b[axis] < 0 or b[axis] > limit:
                b[axis + 2] = -b[axis + 2]
                bounces += 1
                expected.append(f"demo: ball ref instance {b[0]} bounced ({bounces} so far)")
    if step % PERIOD == 0:
        for b in balls:
            ticks[b[0]] += 1
            expected.append(f"demo: ball ref instance {b[0]} alarm tick {ticks[b[0]]}")
expected.append("demo: game end")

run = subprocess.run([tessalune, "--norendering", f"--wad={wad}"], capture_output=True, text=True, timeout=120)
output = run.stdout + run.stderr
got = [line for line in output.splitlines() if line.startswith("demo:")]
failures = []
if run.returncode != 0:
    failures.append(f"exit code {run.returncode}, expected 0")
if got != expected:
    failures.append("log lines differ:\n  expected: " + "\n            ".join(expected) + "\n  got:      " + "\n            ".join(got))
if "Unhandled exception" in output:
    failures.append("an unhandled exception was reported")
if failures:
    print(output)
    print("\n".join(failures))
    sys.exit(1)
print(f"demo ran {LAST_STEP} steps: {len(got)} log lines as simulated, exit code 0")
