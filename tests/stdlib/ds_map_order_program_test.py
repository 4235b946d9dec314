#!/usr/bin/env python3
"""ds_map keeps its iteration order (by bucket of the CRC-32 register of a key's bytes, then by insertion) however
its entries arrive: a module fills maps of 2, 256 and 65,536 buckets with the keys N down to 1, deletes the odd
ones, adds them again, and walks each with ds_map_find_first and ds_map_find_next, then asks ds_map_find_last.
The order is worked out here with zlib's CRC-32. And a million empty maps (with ds_map_create of the default 256
buckets) fit in a fraction of what they took when every map held its buckets: the program's peak memory stays
under the cap.

usage: ds_map_order_program_test.py TESSALUNE ZTASM"""
import os
import resource
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
N = 3000
HINTS = (2, 256, 65536)
EMPTY_MAPS = 1000000
# A million maps of the whole bucket array took 4.5 GB; the sanitizer build holds them in well under 1 GiB now.
PEAK_CAP_KB = 1024 * 1024

HEAD = """.reg %self
.reg %other
.reg %global
.temp %m
.temp %i
.temp %k
.temp %n
.temp %t
.temp %two
.temp %half
.temp %undef
.const #zero int32 0
.const #one int32 1
.const #two int32 2
.const #count int32 {n}
.const #half int32 {half}
.const #create link "ds_map_create"
.const #add link "ds_map_add"
.const #delete link "ds_map_delete"
.const #first link "ds_map_find_first"
.const #next link "ds_map_find_next"
.const #last link "ds_map_find_last"
.const #sdm link "show_debug_message"
"""


def loop(name, body, limit, after):
    """%i from 0 while below the register `limit`, running `body` (ZTIR lines), then branching to `after`."""
    return f"""  ldc %i, #zero
  b @{name}
.block @{name}
{body}  ldc %t, #one
  add %i, %i, %t
  lt %i, {limit}
  bt @{name}
  b @{after}
"""


FILL = "  ldc %k, #count\n  sub %k, %k, %i\n  static_call %t, #add, %self, %m, %k, %i\n"
ODD = "  mul %k, %i, %two\n  ldc %t, #one\n  add %k, %k, %t\n"
SHOW = "  static_call %t, #sdm, %self, %k\n  static_call %k, #next, %self, %m, %k\n"


def fill_and_walk(hint):
    """Blocks that fill the map of `hint` buckets, delete and re-add the odd keys, and show the walk."""
    h = f"h{hint}"
    delete = ODD + "  static_call %t, #delete, %self, %m, %k\n"
    readd = ODD + "  static_call %t, #add, %self, %m, %k, %i\n"
    return (f".block @{h}\n  ldc %t, #h{hint}\n  static_call %m, #create, %self, %t\n  ldc %n, #count\n"
            "  ldc %half, #half\n  ldc %two, #two\n" + loop(h + "fill", FILL, "%n", h + "odd") +
            f".block @{h}odd\n" + loop(h + "delete", delete, "%half", h + "again") +
            f".block @{h}again\n" + loop(h + "readd", readd, "%half", h + "walk") +
            f".block @{h}walk\n  static_call %k, #first, %self, %m\n" + loop(h + "show", SHOW, "%n", h + "end") +
            f".block @{h}end\n  static_call %t, #sdm, %self, %k\n  static_call %k, #last, %self, %m\n"
            "  static_call %t, #sdm, %self, %k\n")


def order_module():
    consts = "".join(f".const #h{hint} int32 {hint}\n" for hint in HINTS)
    blocks = "".join(fill_and_walk(hint) + (f"  b @h{HINTS[i + 1]}\n" if i + 1 < len(HINTS) else "  retv\n")
                     for i, hint in enumerate(HINTS))
    return (".startup main\n.function main ztl\n" + HEAD.format(n=N, half=N // 2) + consts + ".block\n" +
            f"  b @h{HINTS[0]}\n" + blocks)


def empty_maps_module():
    body = "  static_call %m, #create, %self\n  isetz %m, %self, %k, %i\n"
    return (".startup main\n.function main ztl\n" + HEAD.format(n=EMPTY_MAPS, half=0) + ".block\n  rarray %k, %undef\n" +
            "  ldc %n, #count\n" + loop("make", body, "%n", "done") +
            ".block @done\n  static_call %t, #sdm, %self, %i\n  retv\n")


def bucket(key, buckets):
    """The CRC-32 register (no final inversion) of the key's double, masked to the bucket count."""
    return (zlib.crc32(struct.pack("<d", float(key))) ^ 0xFFFFFFFF) & (buckets - 1)


def expected_lines():
    lines = []
    for hint in HINTS:
        # (key, insertion number): N .. 1 first, then the odd keys again after their deletion.
        entries = {key: seq for seq, key in enumerate(range(N, 0, -1))}
        for j in range(N // 2):
            del entries[2 * j + 1]
        for j in range(N // 2):
            entries[2 * j + 1] = N + j
        order = sorted(entries, key=lambda k: (bucket(k, hint), entries[k]))
        lines += [str(k) for k in order] + ["undefined", str(order[-1])]
    return lines


def run(module_path):
    with tempfile.TemporaryFile() as out:
        child = subprocess.Popen([tessalune, "--nowad", "--interpret", module_path], stdout=out,
                                 stderr=subprocess.STDOUT)
        _, status, usage = os.wait4(child.pid, 0)
        out.seek(0)
        text = out.read().decode(errors="replace")
    return os.waitstatus_to_exitcode(status), text, usage.ru_maxrss


with tempfile.TemporaryDirectory() as folder:
    code, text, _ = run(program_checks.assemble(ztasm, folder, "order", order_module()))
    check("order: exit code 0", code == 0, text[-2000:])
    got = [line for line in text.splitlines() if not line.startswith("Startup")]
    want = expected_lines()
    check("order: every key in bucket and insertion order", got == want,
          next((f"line {i}: got {g}, want {w}" for i, (g, w) in enumerate(zip(got, want)) if g != w),
               f"{len(got)} lines of {len(want)}"))

    code, text, peak_kb = run(program_checks.assemble(ztasm, folder, "empty", empty_maps_module()))
    check("empty maps: exit code 0", code == 0, text[-2000:])
    check("empty maps: all made", str(EMPTY_MAPS) in text.splitlines(), text[-2000:])
    check("empty maps: peak memory", peak_kb < PEAK_CAP_KB, f"{peak_kb // 1024} MiB")
    print(f"{EMPTY_MAPS} empty maps: peak {peak_kb // 1024} MiB")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print("ok")
