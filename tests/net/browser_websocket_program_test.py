#!/usr/bin/env python3
"""The WebSocket echo game (net_programs.py) played by a real browser: Debian's Chromium, headless, driven over
its DevTools port with python3-websockets. A script in the page, over the game's second server:
- one connection each for binary messages of 1 B, 125 B, 126 B, 65,535 B, 65,536 B and 1 MiB and for a text
  message: each comes back whole;
- 64 KiB, 128 KiB, 256 KiB, 512 KiB, then 1 MiB on one connection, each waiting for its echo;
- ten messages sent at once on one connection, echoed in order;
- close codes 1000 and 4000 answered with themselves;
- a message, then the page navigates away.
A python3-websockets client then ends the game. The game announces every connection and reports every one that ended exactly once. Skips (77) when chromium is
not installed.

usage: browser_websocket_program_test.py TESSALUNE ZTPACK"""
import asyncio
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

import websockets

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, ".."))
sys.path.insert(0, HERE)
from program_checks import check, failures  # noqa: E402
import net_programs  # noqa: E402

tessalune, ztpack = sys.argv[1], sys.argv[2]
chromium = shutil.which("chromium")
if chromium is None:
    print("SKIP: chromium is not installed")
    sys.exit(77)

PAGE_SCRIPT = r"""
(async () => {
  const url = "ws://127.0.0.1:%d/";
  const log = [];
  const open = () => new Promise((resolve, reject) => {
    const ws = new WebSocket(url);
    ws.binaryType = "arraybuffer";
    ws.onopen = () => resolve(ws);
    ws.onerror = () => reject(new Error("could not connect"));
  });
  // The next n messages, in order; fails after 20 s or when the connection closes first.
  const next = (ws, n = 1) => new Promise((resolve, reject) => {
    const got = [];
    const timer = setTimeout(() => reject(new Error("no echo within 20 s")), 20000);
    ws.onmessage = (e) => { got.push(new Uint8Array(e.data)); if (got.length === n) { clearTimeout(timer); resolve(got); } };
    ws.onclose = (e) => { clearTimeout(timer); reject(new Error("closed " + e.code)); };
  });
  const closed = (ws, code) => new Promise((resolve) => { ws.onclose = (e) => resolve(e.code); ws.close(code); });
  const pattern = (n, seed) => { const a = new Uint8Array(n); for (let i = 0; i < n; i++) a[i] = (i * 7 + seed + (i >> 9)) & 255; return a; };
  const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
  const echo = async (ws, message, expected, name) => {
    const start = performance.now();
    ws.send(message);
    const [got] = await next(ws);
    log.push({name, ok: same(got, expected), bytes: got.length, ms: Math.round(performance.now() - start)});
  };
  for (const n of [1, 125, 126, 65535, 65536, 1048576]) {
    const ws = await open();
    await echo(ws, pattern(n, n & 255), pattern(n, n & 255), "binary " + n);
    log.push({name: "close " + n, ok: (await closed(ws, 1000)) === 1000});
  }
  {
    const ws = await open();
    const text = "h\u00e9llo w\u00f6rld \u2603";
    await echo(ws, text, new TextEncoder().encode(text), "text");
    log.push({name: "close 4000", ok: (await closed(ws, 4000)) === 4000});
  }
  {
    const ws = await open();
    for (const n of [65536, 131072, 262144, 524288, 1048576]) await echo(ws, pattern(n, 3), pattern(n, 3), "in turn " + n);
    await closed(ws, 1000);
  }
  {
    const ws = await open();
    const sent = [];
    for (let i = 0; i < 10; i++) { sent.push(pattern(1000 + i * 5000, i)); ws.send(sent[i]); }
    const got = await next(ws, 10);
    log.push({name: "ten at once", ok: got.every((g, i) => same(g, sent[i]))});
    await closed(ws, 1000);
  }
  {
    const ws = await open();
    ws.send(pattern(3, 9));
    await next(ws);
    window.kept = ws;  // left open: the page navigates away from it
  }
  return JSON.stringify(log);
})()
"""


async def drive(browser_url, script):
    async with websockets.connect(browser_url, max_size=2**26, ping_interval=None) as cdp:
        ids = iter(range(1, 1000))

        async def call(method, params=None, session=None):
            number = next(ids)
            message = {"id": number, "method": method, "params": params or {}}
            if session:
                message["sessionId"] = session
            await cdp.send(json.dumps(message))
            while True:
                reply = json.loads(await asyncio.wait_for(cdp.recv(), 120))
                if reply.get("id") == number:
                    if "error" in reply:
                        raise RuntimeError("%s: %s" % (method, reply["error"]))
                    return reply["result"]

        target = (await call("Target.createTarget", {"url": "about:blank"}))["targetId"]
        session = (await call("Target.attachToTarget", {"targetId": target, "flatten": True}))["sessionId"]
        result = await call("Runtime.evaluate", {"expression": script, "awaitPromise": True, "returnByValue": True},
                            session)
        if "exceptionDetails" in result:
            raise RuntimeError(json.dumps(result["exceptionDetails"])[:2000])
        log = json.loads(result["result"]["value"])
        await call("Page.navigate", {"url": "data:text/html,away"}, session)
        return log


async def quit_game(port):
    """A last connection, of python3-websockets, ends the game once the browser's have closed and the game has
    closed its ends of them."""
    check("the game closes the browser's connections", net_programs.wait_until_closed(port))
    async with websockets.connect("ws://127.0.0.1:%d/" % port) as ws:
        await ws.send("quit")
        await asyncio.sleep(0.5)


with tempfile.TemporaryDirectory() as root:
    wad = net_programs.pack(ztpack, root)
    if not wad:
        print("\n".join(failures))
        sys.exit(1)
    game, _, port2 = net_programs.start(tessalune, root, wad)
    flags = ["--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
             "--disable-component-update", "--disable-sync", "--remote-debugging-port=0",
             "--user-data-dir=" + os.path.join(root, "profile")]
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        flags.append("--no-sandbox")  # Chromium will not start as root with its sandbox
    # In a process group of its own, so that its helper processes end with it.
    browser = subprocess.Popen([chromium] + flags + ["about:blank"], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True, start_new_session=True)
    browser_url = None
    for line in browser.stderr:
        if line.startswith("DevTools listening on "):
            browser_url = line.split()[-1]
            break
    check("chromium started", browser_url is not None)
    log = []
    if browser_url:
        try:
            log = asyncio.run(drive(browser_url, PAGE_SCRIPT % port2))
            asyncio.run(quit_game(port2))
        except Exception as e:  # reported, then the game is stopped
            check("the page's script ran", False, repr(e))
            game.kill()
    os.killpg(browser.pid, signal.SIGKILL)
    browser.wait()
    # A helper may still be going down (and writing its profile) when the browser's own process has ended.
    deadline = time.monotonic() + 60
    while os.path.exists(os.path.join(root, "profile")):
        try:
            shutil.rmtree(os.path.join(root, "profile"))
        except OSError:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)
    output = net_programs.finish(game)
    for entry in log:
        check(entry["name"], entry["ok"], json.dumps(entry))
    check("every step ran", len(log) == 6 * 2 + 2 + 5 + 1, json.dumps(log))
    print("echo times (ms): " + ", ".join("%s %s" % (e["name"], e["ms"]) for e in log if "ms" in e))
    state = {}
    for _, e in net_programs.events_of(output):
        if e["type"] in (1, 2):
            want = 1 if state.get(e["socket"], 2) == 2 else 2
            check("socket %d: %s after %s" % (e["socket"], e["type"], state.get(e["socket"])), e["type"] == want)
            state[e["socket"]] = e["type"]
    check("only the quitting connection is open at the end", list(state.values()).count(1) == 1, str(state))

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
