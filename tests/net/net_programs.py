"""What the network program tests share: free ports, whether a port listens, a packed game started and ended,
the events it printed, and the WebSocket echo game.

The echo game listens twice with network_create_server_raw(network_socket_ws): on ZT_NET_PORT for one client
at a time, and on ZT_NET_PORT2 for four (or as many as it is packed with) with a message size limit of LIMIT.
It echoes every message as a binary message, prints each async networking map with the step it arrived in
("m: event STEP MAP"), and ends when a message says "quit"."""
import json
import os
import socket
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from program_checks import check, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

BUFFER_TEXT = 13
LIMIT = 1 << 20


def branch_if_equal(f, a, b, label):
    """Goes on when a == b, else jumps to the block `label`."""
    f.body += [f"  eq {f.operand(a)}, {f.operand(b)}", f"  bf @{label}", ".block"]


def source(clients2=4):
    create = ZtirFunction("on_create")
    create.set("%global", "steps", 0)
    port = create.call("real", create.call("environment_get_variable", "ZT_NET_PORT"))
    create.show("server", create.call("network_create_server_raw", 6, port, 1))
    port2 = create.call("real", create.call("environment_get_variable", "ZT_NET_PORT2"))
    limited = create.call("network_create_server_raw", 6, port2, clients2)
    create.show("server", limited)
    create.call("network_set_config", 8, limited, LIMIT)

    step = ZtirFunction("on_step")
    step.set("%global", "steps", step.arithmetic("add", step.get("%global", "steps"), 1))

    net = ZtirFunction("on_network")
    m = net.operand("@async_load")
    net.show("event", net.get("%global", "steps"), net.call("json_encode", m))
    branch_if_equal(net, net.call("ds_map_find_value", m, "type"), 3, "done")
    b = net.call("ds_map_find_value", m, "buffer")
    size = net.call("ds_map_find_value", m, "size")
    net.call("network_send_raw", net.call("ds_map_find_value", m, "id"), b, size)
    branch_if_equal(net, size, 4, "done")
    branch_if_equal(net, net.call("buffer_read", b, BUFFER_TEXT), "quit", "done")
    net.call("game_end", 0)
    net.body += ["  retv", ".block @done"]
    return create.text() + "\n" + step.text() + "\n" + net.text()


PROJECT = {
    "name": "WebSocketServer",
    "scripts": [{"source": "game.zasm"}],
    "objects": [{"name": "obj_net", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_step", "function": "on_step"},
                            {"event": "ev_other", "subtype": "ev_async_web_networking", "function": "on_network"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_net", "x": 0, "y": 0}]}]}],
}


def pack(ztpack, root, clients2=4):
    """Writes and packs the echo game into root (its "assets" folder made), its second server taking
    `clients2` clients; the archive's path or None."""
    os.makedirs(os.path.join(root, "assets"), exist_ok=True)
    with open(os.path.join(root, "game.zasm"), "w") as f:
        f.write(source(clients2))
    return pack_project(ztpack, root, PROJECT, "game.wad")


def free_port(kind=socket.SOCK_STREAM):
    s = socket.socket(socket.AF_INET, kind)
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def listening(port):
    """Whether something holds the TCP port: binding it fails then."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    try:
        s.bind(("0.0.0.0", port))
        return False
    except OSError:
        return True
    finally:
        s.close()


def open_connections(port):
    """How many TCP connections on this machine have the local port and are not yet closed on this side
    (established, or closed by the peer and waiting for their owner's close), from /proc/net/tcp and tcp6."""
    count = 0
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                rows = f.read().splitlines()[1:]
        except OSError:
            continue
        for row in rows:
            fields = row.split()
            if int(fields[1].rsplit(":", 1)[1], 16) == port and fields[3] in ("01", "08"):
                count += 1
    return count


def wait_until_closed(port, seconds=60):
    """Waits (up to `seconds`, by the clock) until the holder of the port has closed every connection it
    accepted; whether it did."""
    deadline = time.monotonic() + seconds
    while open_connections(port) and time.monotonic() < deadline:
        time.sleep(0.05)
    return open_connections(port) == 0


def start_game(tessalune, root, wad, **env_extra):
    """The game playing without rendering, root its working folder (and its data folder's parent), its output
    piped; env_extra is added to its environment."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(XDG_DATA_HOME=os.path.join(root, "d"), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy", **env_extra)
    return subprocess.Popen([tessalune, "--norendering", f"--wd={root}", f"--wad={wad}"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env)


def finish(game, seconds=60):
    """Waits for the game's end (killing it after `seconds`) and checks that it ended with 0 and without a
    sanitizer report; all it printed."""
    try:
        out, err = game.communicate(timeout=seconds)
    except subprocess.TimeoutExpired:
        game.kill()
        out, err = game.communicate()
        check("game ended", False, "timed out")
    check("exit code 0", game.returncode == 0, "exit %s\n%s" % (game.returncode, err[-3000:]))
    check("no sanitizer report", "Sanitizer" not in err, err[-3000:])
    return out + err


def start(tessalune, root, wad, **env_extra):
    """The running echo game and its two ports, once both listen; env_extra is added to its environment."""
    port, port2 = free_port(), free_port()
    game = start_game(tessalune, root, wad, ZT_NET_PORT=str(port), ZT_NET_PORT2=str(port2), **env_extra)
    deadline = time.monotonic() + 30
    while not (listening(port) and listening(port2)) and time.monotonic() < deadline and game.poll() is None:
        time.sleep(0.05)
    return game, port, port2


def events_of(output):
    """(step, map) of every printed event."""
    found = []
    # A log line without a line feed may stand in front of a printed one.
    for line in output.splitlines():
        at = line.find("m: event ")
        if at >= 0:
            steps, _, text = line[at + len("m: event "):].partition(" ")
            found.append((float(steps), json.loads(text)))
    return found
