#!/usr/bin/env python3
"""Downloads one 256 MiB file from a local web server through http_get_file, against `curl -o` of the same URL.

The server is nginx when it is installed (scripts/install-bench-deps.sh), else python3's http.server, which
the report names. Each side runs RUNS times, in turn; the report gives the median wall time of each:
  - curl: the whole `curl -s -o FILE URL` process, which leaves the file in the page cache;
  - curl_synced: the same followed by `sync -d FILE` (fdatasync), the durability http_get_file promises;
  - tessalune: the whole process (start-up, the room, http_get_file, the file written as a temporary synced
    and renamed over the target, its final async event, the end), and, as a second figure, the game's own
    clock (get_timer) from just before http_get_file to that event.
The ratios set whole process beside whole process: tessalune's against `curl -o`'s and against
`curl -o` + `sync -d`'s; the in-game clock's ratio to curl is printed beside them for comparison with the
figures taken before, which set it against curl's whole process. The downloaded files are compared with the
source's size and digest.

ZT_BENCH_RUNS sets the runs of each side (5 unless given).

usage: bench/http/download_bench.py [TESSALUNE] [ZTPACK] (default: build/release/tessalune, build/release/tools/ztpack/ztpack)
Pin it: taskset -c 5 python3 bench/http/download_bench.py"""
import hashlib
import json
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests"))
from program_checks import pack_project  # noqa: E402
from support.ztir_builder import ZtirFunction  # noqa: E402

tessalune = sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build/release/tessalune")
ztpack = sys.argv[2] if len(sys.argv) > 2 else os.path.join(ROOT, "build/release/tools/ztpack/ztpack")
SIZE = 256 << 20
RUNS = int(os.environ.get("ZT_BENCH_RUNS", "5"))


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def start_server(root, port):
    nginx = shutil.which("nginx") or ("/usr/sbin/nginx" if os.path.exists("/usr/sbin/nginx") else None)
    if nginx:
        conf = os.path.join(root, "nginx.conf")
        with open(conf, "w") as f:
            f.write(f"""daemon off; worker_processes 1; pid {root}/nginx.pid; error_log {root}/error.log;
events {{ worker_connections 64; }}
http {{ access_log off; sendfile on; server {{ listen 127.0.0.1:{port}; root {root}/www; }} }}
""")
        version = subprocess.run([nginx, "-v"], capture_output=True, text=True).stderr.strip()
        return subprocess.Popen([nginx, "-c", conf, "-p", root]), version
    server = subprocess.Popen([sys.executable, "-m", "http.server", str(port), "--bind", "127.0.0.1",
                               "--directory", os.path.join(root, "www")],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return server, "python3 http.server (nginx is not installed)"


def game(root, url):
    temps = ("r", "u", "t", "s", "m", "k", "n")
    create = ZtirFunction("on_create", registers=temps, arguments=4, reals=True)
    create.call("get_timer", into="%t")
    create.set("%self", "start", "%t")
    create.call("http_get_file", url, "big.bin")
    web = ZtirFunction("on_web", registers=temps, arguments=4, reals=True)
    web.load("%m", "@async_load")
    web.call("ds_map_find_value", "%m", "status", into="%k")
    web.load("%n", 1)
    web.body += ["  eq %k, %n", "  bf @final", ".block", "  retv", ".block @final"]
    web.call("get_timer", into="%t")
    web.get("%self", "start", into="%s")
    web.body.append("  sub %t, %t, %s")
    web.show("elapsed", "%t")
    web.show("status", "%k")
    web.call("game_end", 0, into="%u")
    with open(os.path.join(root, "bench.zasm"), "w") as f:
        f.write(create.text() + web.text())
    project = {"name": "HttpBench", "scripts": [{"source": "bench.zasm"}],
               "objects": [{"name": "obj_bench", "visible": False,
                            "events": [{"event": "ev_create", "function": "on_create"},
                                       {"event": "ev_other", "subtype": "ev_async_web", "function": "on_web"}]}],
               "rooms": [{"name": "rm_main", "width": 64, "height": 64,
                          "layers": [{"name": "Instances", "type": "instances",
                                      "instances": [{"object": "obj_bench", "x": 0, "y": 0}]}]}]}
    return pack_project(ztpack, root, project, "bench.wad")


def main():
    with tempfile.TemporaryDirectory() as root:
        # nginx's workers run as another user when started by root: the served folder must be readable to it.
        os.chmod(root, 0o755)
        os.makedirs(os.path.join(root, "www"), mode=0o755)
        source = os.path.join(root, "www", "big.bin")
        block = os.urandom(1 << 20)
        with open(source, "wb") as f:
            for _ in range(SIZE >> 20):
                f.write(block)
        digest = hashlib.sha256(open(source, "rb").read()).hexdigest()
        port = free_port()
        server, server_name = start_server(root, port)
        url = f"http://127.0.0.1:{port}/big.bin"
        try:
            for _ in range(500):
                try:
                    socket.create_connection(("127.0.0.1", port), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.01)
            wad = game(root, url)
            if not wad:
                sys.exit("ztpack failed")
            curl_times, synced_times, game_times, process_times = [], [], [], []
            for _ in range(RUNS):
                target = os.path.join(root, "curl.bin")
                start = time.perf_counter()
                subprocess.run(["curl", "-s", "-o", target, url], check=True)
                curl_times.append(time.perf_counter() - start)
                ok = os.path.getsize(target) == SIZE
                os.remove(target)
                start = time.perf_counter()
                subprocess.run(["curl", "-s", "-o", target, url], check=True)
                subprocess.run(["sync", "-d", target], check=True)
                synced_times.append(time.perf_counter() - start)
                ok = ok and os.path.getsize(target) == SIZE
                os.remove(target)
                w, d = os.path.join(root, "w"), os.path.join(root, "d")
                os.makedirs(os.path.join(w, "assets"), exist_ok=True)
                env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
                env.update(XDG_DATA_HOME=d, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
                start = time.perf_counter()
                run = subprocess.run([tessalune, "--norendering", f"--wd={w}", f"--wad={wad}"], capture_output=True,
                                     text=True, env=env, timeout=300)
                process_times.append(time.perf_counter() - start)
                lines = dict(line[3:].split(" ", 1) for line in (run.stdout + run.stderr).splitlines() if line.startswith("m: "))
                if lines.get("status") != "0":
                    sys.exit("the game's download failed:\n" + run.stdout + run.stderr)
                game_times.append(float(lines["elapsed"]) / 1e6)
                saved = os.path.join(d, "HttpBench", "big.bin")
                ok = ok and hashlib.sha256(open(saved, "rb").read()).hexdigest() == digest
                shutil.rmtree(d)
                if not ok:
                    sys.exit("a download differs from the source")
        finally:
            server.terminate()
            server.wait()
        curl = statistics.median(curl_times)
        synced = statistics.median(synced_times)
        in_game = statistics.median(game_times)
        process = statistics.median(process_times)
        print(json.dumps({"server": server_name, "size_mib": SIZE >> 20, "runs": RUNS,
                          "load_average": round(os.getloadavg()[0], 1),
                          "curl_o_s": round(curl, 3), "curl_o_synced_s": round(synced, 3),
                          "http_get_file_s": round(in_game, 3), "tessalune_process_s": round(process, 3),
                          "ratio": round(process / curl, 2), "ratio_to_synced": round(process / synced, 2),
                          "in_game_ratio": round(in_game / curl, 2),
                          "curl_all": [round(t, 3) for t in curl_times],
                          "curl_synced_all": [round(t, 3) for t in synced_times],
                          "http_get_file_all": [round(t, 3) for t in game_times],
                          "tessalune_process_all": [round(t, 3) for t in process_times]}, indent=1))


if __name__ == "__main__":
    main()
