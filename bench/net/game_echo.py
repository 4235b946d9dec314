#!/usr/bin/env python3
"""Echoes with a game's script in the loop, beside Python and node doing the same in one process, as whole
processes: WebSocket messages (--kind ws) or framed packets (--kind packet).

The game (packed with ztpack, played with --norendering, unpaced by game_set_speed(0)) makes a server and a
client socket connected to it (ws: network_create_server_raw and network_connect_raw with network_socket_ws;
packet: network_create_server and network_connect with network_socket_tcp, whose packets travel behind the
12-byte header), and sends MESSAGES binary messages of BYTES bytes: WINDOW of them when the server's side reports
the connection, then one more from the async networking event each
time an echo comes back. The same event, for data that reaches the
server's side, sends the buffer back (network_send_raw, network_send_packet). The client's side counts the
echoes and their bytes, and at the last one prints them and ends the game. The peers: for ws,
websocket_echo.py (python3-websockets) and websocket_echo.js (node's ws), a sender that awaits each send, the
server echoing each message, the client counting; for packet, packet_echo.py (asyncio) and packet_echo.js
(node's net), the same header, the same window and the same echo. Every side must print MESSAGES echoes of
MESSAGES x BYTES bytes.

Timing: whole processes (start-up included), user + system CPU and wall from wait4, each side in turn per round,
pinned to the same cores; the ratios are medians of the rounds' ratios ours / peer.

  python3 bench/net/game_echo.py [--kind ws|packet] [--build build/release] [--cores 6,7] [--rounds 5]
                                 [--messages 100000] [--bytes 1024] [--window 64]
"""
import argparse
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from program_checks import one_object_project, output_and_usage, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

NETWORK_SOCKET_TCP, NETWORK_SOCKET_WS, BUFFER_FIXED, BUFFER_U8, SEND_BINARY, CONNECT, DATA = 0, 6, 0, 1, 1, 1, 3


def send(f, kind, sock, buffer, size):
    if kind == "ws":
        f.call("network_send_raw", sock, buffer, size, SEND_BINARY)
    else:
        f.call("network_send_packet", sock, buffer, size)


def game(kind, messages, size, window):
    """ZTIR text of the create and the async networking events."""
    create = ZtirFunction("on_create")
    create.call("game_set_speed", 0, 0)
    port = create.call("real", create.call("environment_get_variable", "ZT_ECHO_PORT"))
    if kind == "ws":
        create.set("%self", "server", create.call("network_create_server_raw", NETWORK_SOCKET_WS, port, 4))
        sock = create.call("network_create_socket", NETWORK_SOCKET_WS)
        url = create.arithmetic("add", "ws://127.0.0.1:", create.call("string", port))
        create.call("network_connect_raw", sock, create.arithmetic("add", url, "/"), 0)
    else:
        create.set("%self", "server", create.call("network_create_server", NETWORK_SOCKET_TCP, port, 4))
        sock = create.call("network_create_socket", NETWORK_SOCKET_TCP)
        create.call("network_connect", sock, "127.0.0.1", port)
    create.set("%self", "sock", sock)
    payload = create.call("buffer_create", size, BUFFER_FIXED, 1)
    # Written through, so that the buffer's used part is the whole message.
    create.call("buffer_fill", payload, 0, BUFFER_U8, 0x5A, size)
    create.set("%self", "payload", payload)
    create.set("%self", "echoed", 0)
    create.set("%self", "bytes", 0)
    create.set("%self", "sent", window)

    net = ZtirFunction("on_network")
    m = net.operand("@async_load")
    event_type = net.call("ds_map_find_value", m, "type")
    net.body += [f"  eq {event_type}, {net.operand(DATA)}", "  bt @data", ".block"]
    # The server's side has the connection (its upgrade done for a WebSocket): the window goes out.
    net.body += [f"  eq {event_type}, {net.operand(CONNECT)}", "  bf @done", ".block"]
    limit, index, one = net.operand(window), net.operand(0), net.operand(1)
    net.body += [".block @window", f"  lt {index}, {limit}", "  bf @windowed", ".block"]
    send(net, kind, net.get("%self", "sock"), net.get("%self", "payload"), size)
    net.body += [f"  add {index}, {index}, {one}", "  b @window", ".block @windowed", "  retv", ".block @data"]
    sock = net.get("%self", "sock")
    id_ = net.call("ds_map_find_value", m, "id")
    net.body += [f"  eq {id_}, {sock}", "  bt @client", ".block"]
    # The server's side: send the message back.
    send(net, kind, id_, net.call("ds_map_find_value", m, "buffer"), net.call("ds_map_find_value", m, "size"))
    net.body += ["  retv", ".block @client"]
    echoed = net.arithmetic("add", net.get("%self", "echoed"), 1)
    net.set("%self", "echoed", echoed)
    net.set("%self", "bytes", net.arithmetic("add", net.get("%self", "bytes"), net.call("ds_map_find_value", m, "size")))
    net.body += [f"  eq {echoed}, {net.operand(messages)}", "  bf @more", ".block"]
    net.show("echoed", echoed, net.get("%self", "bytes"))
    net.call("game_end", 0)
    net.body += ["  retv", ".block @more"]
    sent = net.get("%self", "sent")
    net.body += [f"  lt {sent}, {net.operand(messages)}", "  bf @done", ".block"]
    net.set("%self", "sent", net.arithmetic("add", sent, 1))
    send(net, kind, sock, net.get("%self", "payload"), size)
    net.body += ["  retv", ".block @done"]
    return create.text() + "\n" + net.text()


PROJECT = one_object_project("EchoBench", "echo.zasm", "obj_echo", 64, 64)
PROJECT["objects"][0]["events"].append(
    {"event": "ev_other", "subtype": "ev_async_web_networking", "function": "on_network"})


def free_port():
    import socket
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def run(command, env, cores):
    """Runs one process to its end on `cores`; answers (its output, CPU seconds, wall seconds)."""
    start = time.perf_counter()
    text, usage = output_and_usage(command, env, lambda: os.sched_setaffinity(0, cores))
    return text, usage.ru_utime + usage.ru_stime, time.perf_counter() - start


def echoes(side, text):
    """(messages, bytes) a side printed."""
    if side == "ours":
        found = re.findall(r"m: echoed ([0-9.]+) ([0-9.]+)", text)
        if found:
            return int(float(found[-1][0])), int(float(found[-1][1]))
    else:
        for line in reversed(text.strip().splitlines()):
            if line.startswith("{"):
                result = json.loads(line)
                return result["messages"], result["bytes"]
    sys.exit(f"{side} printed no result:\n{text[-1500:]}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--kind", choices=("ws", "packet"), default="ws")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "release"))
    parser.add_argument("--cores", default="6,7")
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--messages", type=int, default=100000)
    parser.add_argument("--bytes", type=int, default=1024)
    parser.add_argument("--window", type=int, default=64)
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    cores = {int(c) for c in args.cores.split(",")}
    oracles = os.path.join(args.build, "oracles")
    if args.kind == "ws" and not os.path.isdir(os.path.join(oracles, "ws")):
        subprocess.run([os.path.join(ROOT, "scripts", "fetch-ws.sh"), oracles], check=True)
    print(f"load average at the start: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "assets"))
        with open(os.path.join(root, "echo.zasm"), "w") as f:
            window = min(args.window, args.messages)
            f.write(game(args.kind, args.messages, args.bytes, window))
        wad = pack_project(os.path.join(args.build, "tools", "ztpack", "ztpack"), root, PROJECT, "echo.wad")
        if wad is None:
            sys.exit("ztpack refused the game")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
                   ZT_NODE_WS=os.path.join(oracles, "ws"))
        counts = [str(args.messages), str(args.bytes)]
        ours = [os.path.join(args.build, "tessalune"), "--norendering", f"--wd={root}", f"--wad={wad}"]
        if args.kind == "ws":
            sides = {"ours": ours,
                     "python3-websockets": ["/usr/bin/python3", os.path.join(HERE, "websocket_echo.py")] + counts,
                     "node ws": ["node", os.path.join(HERE, "websocket_echo.js")] + counts}
        else:
            sides = {"ours": ours,
                     "python3 asyncio": ["/usr/bin/python3", os.path.join(HERE, "packet_echo.py")] + counts
                     + [str(window)],
                     "node net": ["node", os.path.join(HERE, "packet_echo.js")] + counts + [str(window)]}
        figures = {side: [] for side in sides}
        for _ in range(args.rounds):
            for side, command in sides.items():
                run_env = dict(env, ZT_ECHO_PORT=str(free_port()))
                text, cpu, wall = run(command, run_env, cores)
                got = echoes(side, text)
                if got != (args.messages, args.messages * args.bytes):
                    sys.exit(f"{side} echoed {got[0]} messages of {got[1]} bytes in all, not {args.messages} of "
                             f"{args.messages * args.bytes}")
                figures[side].append((cpu, wall))
    print(f"load average at the end: {' '.join(f'{x:.1f}' for x in os.getloadavg())}", file=sys.stderr)
    med = statistics.median
    print(f"{args.messages:,} messages of {args.bytes:,} bytes, every side echoing all of them; whole processes, "
          f"{args.rounds} rounds in turn on cores {args.cores}")
    print("| side | CPU median (s) | wall median (s) | ours / side, CPU (median of the rounds) |")
    print("|---|---|---|---|")
    for side, runs in figures.items():
        ratio = med([o[0] / t[0] for o, t in zip(figures["ours"], runs)])
        print(f"| {side} | {med(r[0] for r in runs):.3f} | {med(r[1] for r in runs):.3f} | {ratio:.2f} |")


if __name__ == "__main__":
    main()
