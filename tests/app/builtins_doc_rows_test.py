"""The reference of builtins is not written while a registry row leaves its arguments unsaid: rows as the
registration check prints them ("row STEP KIND NAME LENGTH ARGUMENTS"), each with whether the list of
builtins must refuse it."""
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/tools/docs")
sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/tests")
import builtins_doc  # noqa: E402
from program_checks import check, failures  # noqa: E402

CASES = [
    ("row S function network_connect_raw 3 socket,url,port", False),
    ("row S function draw_flush 0 none", False),
    ("row S function greet 1 name,[times]", False),
    ("row S function array_push 1 arr,...values", False),
    # A length may count rest words (Math.max reports 2).
    ("row S function max 2 ...values", False),
    ("row S class Widget 0 ?", True),
    ("row S function ds_list_add 1 list,...?", True),
    ("row S function gpu_set_fog 4 enable,col", True),
    ("row S function draw_text 2 x,y,text", True),
    ("row S function draw_clear 1 none", True),
    # Names with a space are the error texts' own ("vertex buffer").
    ("row S function buffer_copy 1 vertex buffer,offset", True),
    ("row S function buffer_copy 3 vertex buffer,offset,size", False),
]

for line, refused in CASES:
    faults = builtins_doc.unnamed([line])
    check(line, bool(faults) == refused, f"faults: {faults}")
# Listed rows whose length is not their arguments' count: the generator state intrinsics report one their
# bodies do not read, the positional sound builtins one short of what they require.
for line in ("row S function @@GeneratorIsThrowSet@@ 2 carrier",
             "row S function audio_play_sound 0 sound,priority,loop,[gain]"):
    check(line, not builtins_doc.unnamed([line]), "refused")

if failures:
    print("\n".join(failures))
    sys.exit(1)
print(f"{len(CASES) + 2} rows judged as expected")
