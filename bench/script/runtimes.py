#!/usr/bin/env python3
"""Runs the programs of bench/script/programs/ as whole processes under our interpreter and beside lua5.4,
luajit -joff and node --jitless, and prints the comparison table in Markdown.

    runtimes.py [--build build/release] [--rounds 5] [--only fib,loop] [--peers lua5.4]

Each program exists three times: NAME.zasm (ZTIR text, assembled with ztasm and run with
`tessalune --nowad --interpret`), NAME.lua and NAME.js; the long-string programs (long_bytes, long_chars,
long_builder) have no NAME.js, so node leaves them out. Before anything is timed, every runtime runs each
program once and their printed results must be equal; a mismatch ends the run with exit status 1.

A round runs every runtime once on the program, one after the other, so that a burst of load from elsewhere
falls on neighbours. Time is the child's whole-process CPU time (user + system, from the getrusage that wait4
reports, start-up included); memory is its peak resident set, as /usr/bin/time reports it for one more run.
The "empty" row is start-up and shutdown alone, which every other row includes. Each ratio is the median over
the rounds of ours / theirs within one round (paired runs); the seconds shown are medians too.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
# "empty" measures start-up and shutdown alone, which every other row includes.
PROGRAMS = ["empty", "fib", "fib35", "loop", "sum", "props", "arrays", "closures", "strings", "array_builtins",
            "string_builtins", "datastructures", "long_bytes", "long_chars", "long_builder"]
PEERS = [
    ("lua5.4", lambda name: ["lua5.4", os.path.join(HERE, "programs", name + ".lua")]),
    ("luajit -joff", lambda name: ["luajit", "-joff", os.path.join(HERE, "programs", name + ".lua")]),
    ("node --jitless", lambda name: ["node", "--jitless", os.path.join(HERE, "programs", name + ".js")]),
]


def run(command):
    """Runs one process to its end; answers (its output, CPU seconds). Our runtime prints through its logger
    on the standard error stream, so both streams are read as one. CPU time is the child's own getrusage
    (user + system) as wait4 reports it."""
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen(command, stdout=out, stderr=out)
        _, status, usage = os.wait4(child.pid, 0)
        child.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        text = out.read().decode(errors="replace")
    if child.returncode != 0:
        sys.exit(f"{' '.join(command)} exited {child.returncode}: {text[-500:]}")
    return text, usage.ru_utime + usage.ru_stime


def peak_memory(command):
    """The process's peak resident size in MB, measured through /usr/bin/time: a child forked from this
    Python process would count Python's own resident size as its peak."""
    with tempfile.NamedTemporaryFile("r") as usage:
        subprocess.run(["/usr/bin/time", "-q", "-f", "%M", "-o", usage.name, *command], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(usage.read().split()[-1]) / 1024.0


def result_of(text):
    """The program's printed result: its last line (our runtime's start-up line comes first)."""
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1].strip() if lines else ""


def load():
    return " ".join(f"{x:.1f}" for x in os.getloadavg())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build", "release"))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--only", default=",".join(PROGRAMS))
    parser.add_argument("--baseline", help="another tessalune binary (an earlier build) run in the same rounds, "
                        "as one more peer: before/after figures paired like the others")
    parser.add_argument("--peers", default=",".join(peer for peer, _ in PEERS),
                        help="the peers to run, by name; a peer whose command is not installed is left out")
    args = parser.parse_args()
    wanted = args.peers.split(",")
    peers = [(peer, make) for peer, make in PEERS if peer in wanted and shutil.which(peer.split()[0])]
    for peer in wanted:
        if peer not in (name for name, _ in peers):
            print(f"{peer}: not installed or not known, left out", file=sys.stderr)
    tessalune = os.path.join(args.build, "tessalune")
    if args.baseline:
        peers.insert(0, ("baseline", None))
    ztasm = os.path.join(args.build, "tools", "ztasm", "ztasm")
    programs = args.only.split(",")

    print(f"load average at the start: {load()}", file=sys.stderr)
    with tempfile.TemporaryDirectory() as folder:
        commands = {}
        for name in programs:
            module = os.path.join(folder, name + ".ztir")
            subprocess.run([ztasm, os.path.join(HERE, "programs", name + ".zasm"), "-o", module], check=True)
            commands[name] = [("ours", [tessalune, "--nowad", "--interpret", module])] + [
                (peer, make(name) if make else [args.baseline, "--nowad", "--interpret", module])
                for peer, make in peers if not make or os.path.exists(make(name)[-1])]

        # The results first: every runtime must print the same thing.
        memory = {}  # (program, runtime) -> peak MB
        for name in programs:
            results = {runtime: result_of(run(command)[0]) for runtime, command in commands[name]}
            for runtime, command in commands[name]:
                memory[(name, runtime)] = peak_memory(command)
            if len(set(results.values())) != 1:
                shown = {k: (v if len(v) < 60 else v[:20] + f"... ({len(v)} characters)") for k, v in results.items()}
                sys.exit(f"{name}: the runtimes disagree: {shown}")
            shown = results["ours"] if len(results["ours"]) < 40 else f"{len(results['ours'])} characters"
            print(f"{name}: every runtime prints {shown}", file=sys.stderr)

        seconds = {}  # (program, runtime) -> [CPU seconds per round]
        for _ in range(args.rounds):
            for name in programs:
                for runtime, command in commands[name]:
                    seconds.setdefault((name, runtime), []).append(run(command)[1])

    print(f"load average at the end: {load()}", file=sys.stderr)
    med = statistics.median
    header = "| program | ours (s) |" + "".join(f" {peer} (s) | ours / {peer} |" for peer, _ in peers)
    memory_columns = ["ours"] + [peer for peer in ("lua5.4", "node --jitless") if peer in (p for p, _ in peers)]
    header += " peak MB: " + " / ".join(name.split()[0] for name in memory_columns) + " |"
    print(header)
    print("|---|---|" + "---|---|" * len(peers) + "---|")
    for name in programs:
        ours = seconds[(name, "ours")]
        row = f"| {name} | {med(ours):.3f} |"
        for peer, _ in peers:
            if (name, peer) not in seconds:
                row += " | |"
                continue
            theirs = seconds[(name, peer)]
            ratio = med([a / b for a, b in zip(ours, theirs)])
            row += f" {med(theirs):.3f} | {ratio:.2f} |"
        row += " " + " / ".join(f"{memory[(name, r)]:.0f}" if (name, r) in memory else "-" for r in memory_columns) + " |"
        print(row)


if __name__ == "__main__":
    main()
