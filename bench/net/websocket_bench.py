"""The WebSocket echo bench in one command: 100,000 messages of 1 KiB, then 64 MiB in 1 MiB messages, echoed
over loopback in one process by our client and server transports and the dispatcher (net_websocket_echo of
the Release build), by python3-websockets (websocket_echo.py) and by node's ws package (websocket_echo.js).
Runs the three in turn, pinned to the same cores, and prints per case the CPU and wall medians and the CPU
ratios ours / peer. Fetches the ws package into BUILD/oracles when it is not there.

  python3 bench/net/websocket_bench.py [--build build/release] [--cores 6,7] [--runs 5]

The Release build: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF
-DZT_BUILD_BENCH=ON && cmake --build build/release --target net_websocket_echo
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
CASES = [("100,000 x 1 KiB", "100000", "1024"), ("64 x 1 MiB", "64", "1048576")]


def run(command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, check=False, env=env)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return json.loads(result.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--cores", default="6,7")
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    # Absolute: the fetch script runs in a folder of its own.
    args.build = os.path.abspath(args.build)
    oracles = os.path.join(args.build, "oracles")
    if not os.path.isdir(os.path.join(oracles, "ws")):
        subprocess.run([os.path.join(ROOT, "scripts", "fetch-ws.sh"), oracles], check=True)
    env = dict(os.environ, ZT_NODE_WS=os.path.join(oracles, "ws"))
    pin = ["taskset", "-c", args.cores]
    sides = {
        "ours": [os.path.join(args.build, "bench", "net", "net_websocket_echo")],
        "python3-websockets 10.4": ["/usr/bin/python3", os.path.join(HERE, "websocket_echo.py")],
        "node ws 8.23.3": ["node", os.path.join(HERE, "websocket_echo.js")],
    }
    for name, messages, size in CASES:
        results = {side: [] for side in sides}
        for _ in range(args.runs):
            for side, command in sides.items():
                results[side].append(run(pin + command + [messages, size], env))
        print("%s:" % name)
        print("| side | CPU median (s) | wall median (s) | CPU runs (s) |")
        print("|---|---|---|---|")
        medians = {}
        for side, runs in results.items():
            cpu = [r["cpu_seconds"] for r in runs]
            medians[side] = statistics.median(cpu)
            print("| %s | %.3f | %.3f | %s |" % (side, medians[side], statistics.median(r["wall_seconds"] for r in runs),
                                                 ", ".join("%.3f" % c for c in cpu)))
        for side in list(sides)[1:]:
            print("CPU ratio ours / %s: %.2f" % (side, medians["ours"] / medians[side]))


if __name__ == "__main__":
    main()
