#!/usr/bin/env python3
"""Packed games talk over the network, run inside the namespace sandbox of net_sandbox_test.py (--run).

Two `tessalune --norendering` runs of one archive: a server game listens with network_create_server, a client
game connects with network_connect and sends the number 1 as a packet; the server sends back each number it
gets, the client sends the next one, until 100; then the client destroys its socket and both games end. A
third game, with a UDP socket, resolves two names and broadcasts a number with network_send_broadcast, and
prints the datagram it hears. A WebSocket server game (network_create_server_raw with network_socket_ws)
echoes a python3-websockets client's text messages, and a wss client game (network_socket_wss, subprotocol
"chat") sends a text to a python3-websockets TLS echo server whose certificate a CA made here signs, and prints
what comes back. Every game prints each async networking map (json_encode) and each number it
reads; the printed lines, with the ephemeral client port written as {client_port}, must equal
the data/network_*_expected.txt of its role.

A second run of the WebSocket server game talks with Node's ws package (the client tests/net/ws_node_peer.js
runs; the package fetched by scripts/fetch-ws.sh into the folder WS), with the same expected text.

usage: network_games_program_test.py TESSALUNE ZTPACK NODE WS"""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
from program_checks import check, failures, pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402
sys.path.insert(0, HERE)
from net_programs import free_port, listening  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
node, node_ws = sys.argv[3], sys.argv[4]
BUFFER_FIXED, BUFFER_GROW, BUFFER_U32, BUFFER_TEXT = 0, 1, 5, 13
SEND_TEXT = 2
LAST = 100


def branch_if_equal(f, a, b, label):
    """Goes on when a == b, else jumps to the block `label`."""
    f.body += [f"  eq {f.operand(a)}, {f.operand(b)}", f"  bf @{label}", ".block"]


def send_number(f, socket_register, number):
    b = f.call("buffer_create", 4, BUFFER_FIXED, 1)
    f.call("buffer_write", b, BUFFER_U32, number)
    f.show("sent", f.call("network_send_packet", socket_register, b, 4))
    f.call("buffer_delete", b)


def print_event(f):
    """Prints the map; answers the registers of the map and its type."""
    m = f.operand("@async_load")
    f.show("event", f.call("json_encode", m))
    return m, f.call("ds_map_find_value", m, "type")


def port_of(f):
    return f.call("real", f.call("environment_get_variable", "ZT_NET_PORT"))


# ---- The server game: the role comes from ZT_NET_ROLE.
create = ZtirFunction("on_create")
role = create.call("environment_get_variable", "ZT_NET_ROLE")
branch_if_equal(create, role, "server", "client")
create.show("server", create.call("network_create_server", 0, port_of(create), 4))
create.body += ["  retv", ".block @client"]
branch_if_equal(create, role, "client", "ws_server")
sock = create.call("network_create_socket", 0)
create.set("%self", "sock", sock)
create.show("connect", create.call("network_connect", sock, "127.0.0.1", port_of(create)))
send_number(create, sock, 1)
create.body += ["  retv", ".block @ws_server"]
branch_if_equal(create, role, "ws_server", "wss_client")
create.show("ws server", create.call("network_create_server_raw", 6, port_of(create), 4))
create.body += ["  retv", ".block @wss_client"]
branch_if_equal(create, role, "wss_client", "udp")
sock = create.call("network_create_socket", 7)
create.set("%self", "sock", sock)
create.call("network_set_config", 5, sock, "chat")
url = create.arithmetic("add", "wss://localhost:", create.call("environment_get_variable", "ZT_NET_PORT"))
url = create.arithmetic("add", url, "/")
create.show("wss connect", create.call("network_connect_raw", sock, url, 0))
b = create.call("buffer_create", 16, BUFFER_GROW, 1)
create.call("buffer_write", b, BUFFER_TEXT, "ping over tls")
create.show("sent", create.call("network_send_raw", sock, b, 13, SEND_TEXT))
create.call("buffer_delete", b)
create.body += ["  retv", ".block @udp"]
create.show("resolve", create.call("network_resolve", "game.test"))
create.show("resolve", create.call("network_resolve", "nonexistent.invalid"))
udp = create.call("network_create_socket_ext", 1, port_of(create))
b = create.call("buffer_create", 4, BUFFER_FIXED, 1)
create.call("buffer_write", b, BUFFER_U32, 4242)
create.show("broadcast", create.call("network_send_broadcast", udp, port_of(create), b, 4))
create.call("buffer_delete", b)

net = ZtirFunction("on_network")
role = net.call("environment_get_variable", "ZT_NET_ROLE")
m, kind = print_event(net)
branch_if_equal(net, role, "server", "client")
branch_if_equal(net, kind, 3, "server_not_data")
n = net.call("buffer_read", net.call("ds_map_find_value", m, "buffer"), BUFFER_U32)
net.show("value", n)
send_number(net, net.call("ds_map_find_value", m, "id"), n)
net.body += ["  retv", ".block @server_not_data"]
branch_if_equal(net, kind, 2, "done")
net.call("game_end", 0)
net.body += ["  retv", ".block @client"]
branch_if_equal(net, role, "client", "ws_server")
branch_if_equal(net, kind, 3, "done")
n = net.call("buffer_read", net.call("ds_map_find_value", m, "buffer"), BUFFER_U32)
net.show("value", n)
branch_if_equal(net, n, float(LAST), "more")
net.call("network_destroy", net.get("%self", "sock"))
net.call("game_end", 0)
net.body += ["  retv", ".block @more"]
send_number(net, net.get("%self", "sock"), net.arithmetic("add", n, 1.0))
net.body += ["  retv", ".block @ws_server"]
branch_if_equal(net, role, "ws_server", "wss_client")
branch_if_equal(net, kind, 3, "ws_not_data")
b = net.call("ds_map_find_value", m, "buffer")
net.show("text", net.call("buffer_read", b, BUFFER_TEXT))
net.show("echoed", net.call("network_send_raw", net.call("ds_map_find_value", m, "id"), b,
                            net.call("ds_map_find_value", m, "size"), SEND_TEXT))
net.body += ["  retv", ".block @ws_not_data"]
branch_if_equal(net, kind, 2, "done")
net.call("game_end", 0)
net.body += ["  retv", ".block @wss_client"]
branch_if_equal(net, role, "wss_client", "udp")
branch_if_equal(net, kind, 3, "done")
net.show("text", net.call("buffer_read", net.call("ds_map_find_value", m, "buffer"), BUFFER_TEXT))
net.call("network_destroy", net.get("%self", "sock"))
net.call("game_end", 0)
net.body += ["  retv", ".block @udp"]
net.show("value", net.call("buffer_read", net.call("ds_map_find_value", m, "buffer"), BUFFER_U32))
net.call("game_end", 0)
net.body += ["  retv", ".block @done"]

PROJECT = {
    "name": "NetworkGames",
    "scripts": [{"source": "games.zasm"}],
    "objects": [{"name": "obj_net", "visible": False,
                 "events": [{"event": "ev_create", "function": "on_create"},
                            {"event": "ev_other", "subtype": "ev_async_web_networking", "function": "on_network"}]}],
    "rooms": [{"name": "rm_main", "width": 64, "height": 64,
               "layers": [{"name": "Instances", "type": "instances",
                           "instances": [{"object": "obj_net", "x": 0, "y": 0}]}]}],
}


def start(root, wad, role, port):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(XDG_DATA_HOME=os.path.join(root, "d-" + role), SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy",
               ZT_NET_ROLE=role, ZT_NET_PORT=str(port))
    return subprocess.Popen([tessalune, "--norendering", f"--wd={root}", f"--wad={wad}"], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, env=env)


def printed(name, game):
    """The game's "m: " lines, each event's map with sorted keys; and its log lines."""
    try:
        out, err = game.communicate(timeout=120)
    except subprocess.TimeoutExpired:
        game.kill()
        out, err = game.communicate()
        check(name + " ended", False, "timed out\n" + out[-2000:] + err[-2000:])
    check(name + " exit code 0", game.returncode == 0, f"exit {game.returncode}\n{err[-3000:]}")
    lines = []
    for line in (out + err).splitlines():
        if line.startswith("m: event "):
            lines.append(json.loads(line[len("m: event "):]))
        elif line.startswith("m: "):
            lines.append(line)
    return lines, err


def text_of(lines, ports):
    """The lines with the ports named: a map's "port" that is one of `ports` becomes its name in braces."""
    texts = []
    for line in lines:
        if isinstance(line, dict):
            event = dict(line)
            if event.get("port") in ports:
                event["port"] = "{%s}" % ports[event["port"]]
            line = "m: event " + json.dumps(event, sort_keys=True)
        texts.append(line)
    return texts


def compare(name, lines, expected_file):
    expected = open(os.path.join(HERE, "data", expected_file)).read().splitlines()
    check(name + " printed lines", lines == expected,
          "\n".join(lines[:40]) + "\n... wanted\n" + "\n".join(expected[:40]))


with tempfile.TemporaryDirectory() as root:
    os.makedirs(os.path.join(root, "assets"))
    with open(os.path.join(root, "games.zasm"), "w") as f:
        f.write(create.text() + "\n" + net.text())
    wad = pack_project(ztpack, root, PROJECT, "games.wad")
    if wad:
        port = free_port(socket.SOCK_STREAM)
        server = start(root, wad, "server", port)
        deadline = time.monotonic() + 30
        while not listening(port) and time.monotonic() < deadline and server.poll() is None:
            time.sleep(0.05)
        client = start(root, wad, "client", port)
        client_lines, _ = printed("client", client)
        server_lines, _ = printed("server", server)
        # The client's own port, as the server's connect event reports it.
        client_ports = [e["port"] for e in server_lines if isinstance(e, dict) and e.get("type") == 1]
        names = {port: "port"}
        if client_ports:
            names[client_ports[0]] = "client_port"
        compare("server", text_of(server_lines, names), "network_server_expected.txt")
        compare("client", text_of(client_lines, names), "network_client_expected.txt")

        # The WebSocket server game echoes a client's two text messages: python3-websockets', then node's ws.
        steps = ["connect:{url}", "text:hello", "recv", "text:world", "recv", "close"]
        clients = [("websockets", [sys.executable, "-B", os.path.join(HERE, "ws_peer.py")] + steps),
                   ("node ws", [node, os.path.join(HERE, "ws_node_peer.js")] + steps)]
        for client_name, command in clients:
            port = free_port(socket.SOCK_STREAM)
            ws_server = start(root, wad, "ws_server", port)
            deadline = time.monotonic() + 30
            while not listening(port) and time.monotonic() < deadline and ws_server.poll() is None:
                time.sleep(0.05)
            url = f"ws://127.0.0.1:{port}/"
            peer = subprocess.run([word.replace("{url}", url) for word in command], capture_output=True, text=True,
                                  timeout=60, env=dict(os.environ, ZT_NODE_WS=node_ws))
            check(client_name + " client lines", peer.stdout.splitlines() == ["text:hello", "text:world", "closed 1000"],
                  peer.stdout + peer.stderr)
            ws_lines, _ = printed("ws_server with " + client_name, ws_server)
            client_ports = [e["port"] for e in ws_lines if isinstance(e, dict) and e.get("type") == 1]
            names = {port: "port"}
            if client_ports:
                names[client_ports[0]] = "client_port"
            compare("ws_server with " + client_name, text_of(ws_lines, names), "network_ws_server_expected.txt")

        # The wss client game talks to a python3-websockets echo server whose certificate the test's CA signs.
        tls = os.path.join(root, "tls")
        os.makedirs(tls)
        subprocess.run("printf 'subjectAltName=DNS:localhost\\n' > ext && "
                       "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout ca.key "
                       "-out ca.pem -days 2 -subj /CN=ZT-Test-CA && "
                       "openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout server.key "
                       "-out server.csr -subj /CN=localhost && "
                       "openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -out server.pem "
                       "-days 2 -extfile ext", shell=True, cwd=tls, check=True, capture_output=True)
        echo = subprocess.Popen([sys.executable, "-B", os.path.join(HERE, "ws_peer.py"), "server",
                                 os.path.join(tls, "server.pem"), os.path.join(tls, "server.key")],
                                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        echo_port = int(echo.stdout.readline())
        os.environ["SSL_CERT_FILE"] = os.path.join(tls, "ca.pem")
        wss_lines, _ = printed("wss_client", start(root, wad, "wss_client", echo_port))
        del os.environ["SSL_CERT_FILE"]
        echo_out, _ = echo.communicate(input="", timeout=30)
        check("echo server heard the client", "got text:ping over tls" in echo_out.splitlines(), echo_out)
        check("subprotocol sent", any(l.startswith("request / ") and l.endswith(" protocol=chat")
                                      for l in echo_out.splitlines()), echo_out)
        compare("wss_client", text_of(wss_lines, {}), "network_wss_client_expected.txt")

        udp_port = free_port(socket.SOCK_DGRAM)
        udp_lines, udp_err = printed("udp", start(root, wad, "udp", udp_port))
        compare("udp", text_of(udp_lines, {udp_port: "port"}), "network_udp_expected.txt")
        check("resolve failure logged",
              "Error resolving 'nonexistent.invalid' in network_resolve (" in udp_err, udp_err[-2000:])

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
