"""Writes secured map headers worked out with hashlib, one a line: "id <identity> <header>" for fixed
identities ("-" for none), then "machine <header>" for this machine's identity (/etc/machine-id, else
the D-Bus copy; 32 lower-case hexadecimal digits, else none).

The rule: code = (sum of the identity's bytes * 31 + 977) mod 1000 as three digits, inserted into the
identity at code mod (length + 1); digest A covers that text and a NUL, digest B the code and a NUL; the
header interleaves their 8-digit words A0 B0 A1 B1 ... A4 B4."""
import hashlib
import re
import sys

SUBSTITUTE = "no-machine-id"


def header(identity):
    text = (identity if identity is not None else SUBSTITUTE).encode()
    code = (sum(text) * 31 + 977) % 1000
    code_text = b"%03d" % code
    position = code % (len(text) + 1)
    a = hashlib.sha1(text[:position] + code_text + text[position:] + b"\0").hexdigest()
    b = hashlib.sha1(code_text + b"\0").hexdigest()
    return "".join(a[8 * i:8 * i + 8] + b[8 * i:8 * i + 8] for i in range(5))


def machine_identity():
    for path in ("/etc/machine-id", "/var/lib/dbus/machine-id"):
        try:
            with open(path, "rb") as f:
                line = f.read().split(b"\n")[0].decode("ascii", "replace")
        except OSError:
            continue
        if re.fullmatch(r"[0-9a-f]{32}", line):
            return line
    return None


lines = []
for identity in ["0123456789abcdef0123456789abcdef", None, "a", "ffffffffffffffffffffffffffffffff"]:
    lines.append("id %s %s" % (identity if identity is not None else "-", header(identity)))
lines.append("machine " + header(machine_identity()))
with open(sys.argv[1], "w") as f:
    f.write("\n".join(lines) + "\n")
