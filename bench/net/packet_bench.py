"""The packet transfer bench in one command: 100,000 packets of 1 KiB from a client to a server over loopback
TCP in one process, through ZTK_Transport and the dispatcher (net_packet_transfer of the Release build) and
through node's net module with the same 12-byte framing (packet_transfer.js). Runs each several times in turn,
pinned to one core, and prints the CPU and wall medians and the CPU ratio.

  python3 bench/net/packet_bench.py [--build build/release] [--core 6] [--runs 5] [--packets 100000]

The Release build: cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF
-DZT_BUILD_BENCH=ON && cmake --build build/release --target net_packet_transfer
"""

import argparse
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def run(command):
    result = subprocess.run(command, capture_output=True, text=True, check=False)
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(command), result.stdout, result.stderr))
    return json.loads(result.stdout.strip().splitlines()[-1])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build", "release"))
    parser.add_argument("--core", default="6")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--packets", default="100000")
    parser.add_argument("--payload", default="1024")
    args = parser.parse_args()
    ours = [os.path.join(args.build, "bench", "net", "net_packet_transfer"), args.packets, args.payload]
    node = ["node", os.path.join(HERE, "packet_transfer.js"), args.packets, args.payload]
    pin = ["taskset", "-c", args.core]
    results = {"ZTK_Transport + dispatcher": [], "node net": []}
    for _ in range(args.runs):
        results["ZTK_Transport + dispatcher"].append(run(pin + ours))
        results["node net"].append(run(pin + node))
    print("| peer | CPU median (s) | wall median (s) | CPU runs (s) |")
    print("|---|---|---|---|")
    medians = {}
    for name, runs in results.items():
        cpu = [r["cpu_seconds"] for r in runs]
        wall = [r["wall_seconds"] for r in runs]
        medians[name] = statistics.median(cpu)
        print("| %s | %.3f | %.3f | %s |" % (name, medians[name], statistics.median(wall),
                                             ", ".join("%.3f" % c for c in cpu)))
    print("CPU ratio (ours / node): %.2f" % (medians["ZTK_Transport + dispatcher"] / medians["node net"]))


if __name__ == "__main__":
    main()
