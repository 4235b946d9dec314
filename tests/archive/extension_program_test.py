#!/usr/bin/env python3
"""The program reads an "EXTN" chunk laid out here byte by byte (not by the runtime's writer) and a module reads
it back through the extension_* builtins: versions, option counts, names and values by their types, a name that
differs in case, and an extension whose file has no functions and one with no files, whose option lists follow
their offset tables."""
import base64
import functools
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
assemble = functools.partial(program_checks.assemble, ztasm)

PAYLOAD = 16  # after "FORM", its size, "EXTN" and its size


class Payload:
    """int32 words, labels, references to labels and strings; strings are placed after the records."""

    def __init__(self):
        self.items = []
        self.strings = []

    def word(self, value):
        self.items.append(("word", value))

    def ref(self, label):
        self.items.append(("ref", label))

    def label(self, label):
        self.items.append(("label", label))

    def text(self, value):
        label = f"s{len(self.strings)}"
        self.strings.append((label, value))
        self.ref(label)

    def bytes(self):
        positions = {}
        at = PAYLOAD
        for kind, value in self.items:
            if kind == "label":
                positions[value] = at
            else:
                at += 4
        blob = b""
        for label, value in self.strings:
            positions[label] = at + len(blob)
            data = value.encode()
            blob += struct.pack("<i", len(data)) + data + b"\0"
            blob += b"\0" * (-len(blob) % 4)
        words = b"".join(struct.pack("<i", positions[v] if k == "ref" else v) for k, v in self.items if k != "label")
        return words + blob


p = Payload()
p.word(2), p.ref("pack"), p.ref("bare")
# "Pack": one file with one function of two argument codes, then three options.
p.label("pack"), p.text("Pack"), p.text("1.4.2"), p.text("PackClass"), p.word(2), p.ref("file1"), p.ref("file2")
p.label("file1"), p.text("pack.so"), p.text("pack_init"), p.text(""), p.word(1), p.word(1), p.ref("fn")
p.label("fn"), p.text("pack_add"), p.text("add"), p.word(1), p.word(0), p.word(2), p.word(0), p.word(1)
# The last file has no functions: the option list follows its (empty) function table.
p.label("file2"), p.text("pack.js"), p.text(""), p.text(""), p.word(5), p.word(0)
options = [("size", "2.5", 1), ("on", "1", 0), ("title", "Hello, world", 2)]
p.word(len(options))
for i in range(len(options)):
    p.ref(f"opt{i}")
for i, (name, value, kind) in enumerate(options):
    p.label(f"opt{i}"), p.text(name), p.text(base64.b64encode(value.encode()).decode()), p.word(kind)
# "Bare": no files, no options.
p.label("bare"), p.text("Bare"), p.text("0.0.1"), p.text(""), p.word(0), p.word(0)
payload = p.bytes()
chunk = b"EXTN" + struct.pack("<i", len(payload)) + payload
archive = b"FORM" + struct.pack("<i", len(chunk)) + chunk

module_text = """
.startup main
.function main ztl
.reg %self
.reg %other
.reg %global
.temp %r
.temp %a
.temp %b
.const #log link "show_debug_message"
.const #version link "extension_get_version"
.const #count link "extension_get_option_count"
.const #value link "extension_get_option_value"
.const #names link "extension_get_option_names"
.const #exists link "extension_exists"
.const #pack string "Pack"
.const #bare string "Bare"
.const #lower string "pack"
.const #size string "size"
.const #on string "on"
.const #title string "title"
.const #missing string "missing"
.block
"""
calls = [("#version", ["#pack"]), ("#count", ["#pack"]), ("#value", ["#pack", "#size"]), ("#value", ["#pack", "#on"]),
         ("#value", ["#pack", "#title"]), ("#value", ["#pack", "#missing"]), ("#names", ["#pack"]),
         ("#count", ["#bare"]), ("#version", ["#bare"]), ("#exists", ["#lower"]), ("#version", ["#lower"])]
for builtin, args in calls:
    registers = ["%a", "%b"][:len(args)]
    for register, const in zip(registers, args):
        module_text += f"  ldc {register}, {const}\n"
    module_text += f"  static_call %r, {builtin}, %self, {', '.join(registers)}\n"
    module_text += "  static_call %r, #log, %self, %r\n"
module_text += "  retv\n"

with tempfile.TemporaryDirectory() as root:
    path = os.path.join(root, "extensions.wad")
    with open(path, "wb") as f:
        f.write(archive)
    module = assemble(root, "reads", module_text)
    r = subprocess.run([tessalune, "--noloop", "--norendering", "--wad", path, "--interpret", module],
                       capture_output=True, text=True, timeout=60)
    check("program runs", r.returncode == 0, f"exit {r.returncode}: {r.stderr}")
    lines = [line for line in r.stderr.splitlines() if not line.startswith(("Startup:", "Warning:", "Framework"))]
    expected = ["1.4.2", "3", "2.50", "1", "Hello, world", "undefined", '[ "size","on","title" ]', "0", "0.0.1", "0",
                "undefined"]
    check("values read back", lines[-len(expected):] == expected, "\n".join(lines))

if failures:
    print("\n".join(failures))
    sys.exit(1)
