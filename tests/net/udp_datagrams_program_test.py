#!/usr/bin/env python3
"""A packed game with a UDP socket (network_create_socket_ext(network_socket_udp, port)) hears datagrams from a
peer on loopback: empty ones after 20, 1,400 and 65,507 bytes, datagrams carrying exactly one packet behind
its 12-byte header (their header taken off), headers that do not match their datagram (delivered whole), and
runs of them, each datagram its own data event of the right size and sender, the game running throughout.
A "quit" datagram ends it.

usage: udp_datagrams_program_test.py TESSALUNE ZTPACK"""
import json
import os
import socket
import struct
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
import net_programs  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
BUFFER_TEXT = 13


def branch_if_equal(f, a, b, label):
    f.body += [f"  eq {f.operand(a)}, {f.operand(b)}", f"  bf @{label}", ".block"]


create = ZtirFunction("on_create")
port_of = create.call("real", create.call("environment_get_variable", "ZT_NET_PORT"))
create.show("udp", create.call("network_create_socket_ext", 1, port_of))

net = ZtirFunction("on_network")
m = net.operand("@async_load")
net.show("event", net.call("json_encode", m))
branch_if_equal(net, net.call("ds_map_find_value", m, "size"), 4, "done")
branch_if_equal(net, net.call("buffer_read", net.call("ds_map_find_value", m, "buffer"), BUFFER_TEXT), "quit", "done")
net.call("game_end", 0)
net.body += ["  retv", ".block @done"]

PROJECT = {
    "name": "UdpDatagrams",
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_net", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_web_networking", "function": "on_network"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_net", "x": 0, "y": 0}]}]}],
}


def header(magic, size, length):
    return struct.pack("<IIi", magic, size, length)


MAGIC = 0xDEADC0DE
# (datagram, the size its data event reports)
DATAGRAMS = [
    (bytes(range(20)), 20), (b"", 0),
    (bytes(1400), 1400), (b"", 0),
    (bytes(65507), 65507), (b"", 0), (b"", 0),
    (header(MAGIC, 12, 5) + b"hello", 5),           # one packet: the header goes
    (header(MAGIC, 12, 0), 0),                      # one empty packet
    (header(MAGIC, 12, 6) + b"hello", 17),          # the length disagrees: whole
    (header(MAGIC, 12, -1) + b"hello", 17),         # a negative length: whole
    (header(MAGIC, 13, 5) + b"hello", 17),          # another header size: whole
    (header(MAGIC, 12, 5)[:11], 11),                # shorter than a header: whole
    (b"", 0),
]

with tempfile.TemporaryDirectory() as root:
    os.makedirs(os.path.join(root, "assets"))
    with open(os.path.join(root, "game.zasm"), "w") as f:
        f.write(create.text() + "\n" + net.text())
    wad = pack_project(ztpack, root, PROJECT, "game.wad")
    if not wad:
        print("\n".join(failures))
        sys.exit(1)
    port = net_programs.free_port(socket.SOCK_DGRAM)
    game = net_programs.start_game(tessalune, root, wad, ZT_NET_PORT=str(port))
    peer = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    peer.setsockopt(socket.SOL_SOCKET, socket.SO_SNDBUF, 1 << 20)
    peer.bind(("127.0.0.1", 0))
    # The game's socket is up once its port is taken.
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline and game.poll() is None:
        try:
            probe = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            probe.bind(("0.0.0.0", port))
            probe.close()
            time.sleep(0.05)
        except OSError:
            break
    # Twice: the datagrams a few milliseconds apart, then all in one burst.
    for burst in (False, True):
        for datagram, _ in DATAGRAMS:
            peer.sendto(datagram, ("127.0.0.1", port))
            if not burst:
                time.sleep(0.005)
        time.sleep(0.3)
    peer.sendto(b"quit", ("127.0.0.1", port))
    output = net_programs.finish(game)
    events = []
    for line in output.splitlines():
        at = line.find("m: event ")
        if at >= 0:
            events.append(json.loads(line[at + len("m: event "):]))
    sizes = [e["size"] for e in events]
    want = [size for _, size in DATAGRAMS] * 2 + [4]
    check("one data event per datagram, of its size", sizes == want, "got %s\nwanted %s" % (sizes, want))
    check("every event names the sender",
          all(e["type"] == 3 and e["ip"] == "127.0.0.1" and e["port"] == peer.getsockname()[1] for e in events),
          str(events[:3]))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
