"""Runs the net tests that need a network of their own (test names NetSandbox*) inside new user, mount and
network namespaces, so that no query leaves the machine: /etc/hosts and /etc/resolv.conf are bind-mounted to
the test's files, the loopback interface is brought up, a veth pair za/zb is made (za holding 10.77.0.1/24
and the default route), and a DNS stub written
with dnslib answers on 127.0.0.1:53. iproute2 lists the pair's fe80:: addresses, which the scope tests
compare against. Skips (exit 77) where the namespaces cannot be made or dnslib is missing.

  net_sandbox_test.py <net_tests program>
  net_sandbox_test.py --run COMMAND...     runs the command inside instead (the program tests of the games)
"""

import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time

SKIP_RETURN_CODE = 77

HOSTS = "127.0.0.1 localhost\n::1 localhost\n127.0.0.10 hosts.test\n"
RESOLV_CONF = "nameserver 127.0.0.1\noptions timeout:5 attempts:2\n"
# Names the stub answers with one A record (address, time to live in seconds; 0 for the held names, so that
# no cache answers them); every other name is NXDOMAIN.
FIXED = {"game.test": ("127.0.0.7", 60), "slow.test": ("127.0.0.8", 0), "release.test": ("127.0.0.9", 0)}
# Names answered with a new address at every A question: 127.0.1.<count>.
COUNTING = {"seq.test": 60, "seq0.test": 0}


def skip(reason):
    print(f"SKIP: {reason}")
    sys.exit(SKIP_RETURN_CODE)


def answer(dnslib, question, counters):
    reply = question.reply()
    name = str(question.q.qname).rstrip(".")
    is_a = question.q.qtype == dnslib.QTYPE.A
    if name in FIXED:
        address, ttl = FIXED[name]
    elif name in COUNTING:
        ttl = COUNTING[name]
        if is_a:
            counters[name] = counters.get(name, 0) + 1
        address = "127.0.1.%d" % counters.get(name, 0)
    else:
        reply.header.rcode = dnslib.RCODE.NXDOMAIN
        return reply
    if is_a:
        reply.add_answer(dnslib.RR(name, dnslib.QTYPE.A, rdata=dnslib.A(address), ttl=ttl))
    return reply


def serve(dnslib, server):
    """One thread, questions in arrival order: "slow.test" is held until "release.test" is asked, and the held
    questions are then answered in the order they came, before that one."""
    held = []
    counters = {}
    while True:
        data, peer = server.recvfrom(4096)
        question = dnslib.DNSRecord.parse(data)
        name = str(question.q.qname).rstrip(".")
        if name == "slow.test":
            held.append((question, peer))
            continue
        if name == "release.test":
            for waiting, waiting_peer in held:
                server.sendto(answer(dnslib, waiting, counters).pack(), waiting_peer)
            held.clear()
        server.sendto(answer(dnslib, question, counters).pack(), peer)


def run(command):
    subprocess.run(command, check=True)


def link_local_indexes(names):
    """The interface index of each named interface that has an fe80:: address yet (iproute2's JSON)."""
    listing = json.loads(subprocess.run(["ip", "-j", "-6", "addr", "show"], check=True, capture_output=True,
                                        text=True).stdout)
    found = {}
    for interface in listing:
        if interface.get("ifname") not in names:
            continue
        for address in interface.get("addr_info", []):
            if address.get("local", "").startswith("fe80:"):
                found[interface["ifname"]] = interface["ifindex"]
    return found


def inside(folder, command):
    import dnslib
    run(["mount", "--bind", os.path.join(folder, "hosts"), "/etc/hosts"])
    run(["mount", "--bind", os.path.join(folder, "resolv.conf"), "/etc/resolv.conf"])
    run(["ip", "link", "set", "lo", "up"])
    run(["ip", "link", "add", "za", "type", "veth", "peer", "name", "zb"])
    run(["ip", "link", "set", "za", "up"])
    run(["ip", "link", "set", "zb", "up"])
    # An IPv4 address and the default route on za, so that a datagram to 255.255.255.255 has a way out.
    run(["ip", "addr", "add", "10.77.0.1/24", "dev", "za"])
    run(["ip", "route", "add", "default", "dev", "za"])
    deadline = time.monotonic() + 10
    indexes = link_local_indexes({"za", "zb"})
    while len(indexes) < 2 and time.monotonic() < deadline:
        time.sleep(0.05)
        indexes = link_local_indexes({"za", "zb"})
    if len(indexes) < 2:
        print("FAIL: the veth pair got no fe80:: addresses: %s" % indexes, file=sys.stderr)
        return 1
    server = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    server.bind(("127.0.0.1", 53))
    threading.Thread(target=serve, args=(dnslib, server), daemon=True).start()
    env = dict(os.environ, ZT_NET_SANDBOX="1",
               ZT_NET_LINK_LOCAL_INDEXES=",".join(str(i) for i in sorted(indexes.values())))
    env.pop("GTEST_TOTAL_SHARDS", None)
    env.pop("GTEST_SHARD_INDEX", None)
    result = subprocess.run(command, env=env)
    return result.returncode


def main():
    if len(sys.argv) >= 4 and sys.argv[1] == "--inside":
        sys.exit(inside(sys.argv[2], sys.argv[3:]))
    if sys.argv[1] == "--run":
        command = sys.argv[2:]
    else:
        command = [os.path.abspath(sys.argv[1]), "--gtest_filter=NetSandbox*", "--gtest_brief=1"]
    try:
        import dnslib  # noqa: F401
    except ImportError:
        skip("python3-dnslib is not installed (scripts/install-deps.sh installs it)")
    if shutil.which("unshare") is None or shutil.which("ip") is None:
        skip("unshare (util-linux) or ip (iproute2) is missing")
    probe = subprocess.run(["unshare", "-rmn", "true"], capture_output=True, text=True)
    if probe.returncode != 0:
        skip("this machine does not allow new user, mount and network namespaces: " + probe.stderr.strip())
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "hosts"), "w") as f:
            f.write(HOSTS)
        with open(os.path.join(folder, "resolv.conf"), "w") as f:
            f.write(RESOLV_CONF)
        result = subprocess.run(["unshare", "-rmn", sys.executable, "-B", os.path.abspath(__file__), "--inside",
                                 folder] + command)
    sys.exit(result.returncode)


if __name__ == "__main__":
    main()
