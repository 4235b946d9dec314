"""Start-up through the real program, then a walk of what registration made. Every function object on the
global object and on the objects the families fill (accessors: their getter and setter) must have been
made from a row of a family table; and the builtins the registration steps define on the global object
must be the ones the registration list names for that step (tests/script/data/registered_builtins.txt),
with the same kind and length, defined in the list's order. Families the list gives whole must be
complete."""
import subprocess
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/tests")
from program_checks import check, failures  # noqa: E402

program = sys.argv[1]
listing = __file__.rsplit("/", 2)[0] + "/script/data/registered_builtins.txt"

# The realm's generator-function constructors take the calling function itself and are still made in the
# realm's set-up rather than by a row.
MADE_IN_SET_UP = {"global %GeneratorFunction%", "global %AsyncGeneratorFunction%"}
# Steps whose every listed builtin is registered.
COMPLETE = {"RegisterAlarmBuiltins", "RegisterDebugViewBuiltins", "RegisterOSBuiltins", "RegisterExtensionBuiltins", "RegisterVMBuiltins",
            "RegisterBufferBuiltins", "RegisterViewBuiltins", "RegisterSurfaceBuiltins",
            "RegisterInputBuiltins", "RegisterPathBuiltins", "RegisterHashBuiltins", "RegisterAudioBuiltins",
            "RegisterWadWriteAudioBuiltins", "InitJSJSON", "InitJSProxy", "InitJSReflect", "InitWebAPIObjects",
            "InitJSArrayBuffer", "InitJSAtomics", "InitJSDataView", "InitJSSharedArrayBuffer",
            "InitJSTypedArray", "RegisterSkeletonBuiltins", "RegisterFileBuiltins", "RegisterPhysicsBuiltins",
            "RegisterFxBuiltins", "RegisterNetworkBuiltins", "RegisterFlexPanelBuiltins"}
NOT_BUILT = set()

run = subprocess.run([program, "registry", "--nowad", "--noloop", "--norendering"], capture_output=True,
                     text=True, timeout=60, env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})
check("exit", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}\n{run.stderr}")

origins, registered = [], []
for line in run.stdout.splitlines():
    words = line.split(" ")
    if words[0] == "origin":
        origins.append((words[1], " ".join(words[2:])))
    elif words[0] == "global" and words[1] != "InitScriptVM":
        step, kind, name, length = words[1], words[2], words[3], words[4]
        registered.append((step, "variable" if kind == "indexed" else kind, name, length))

check("walk saw the global object", any(where.startswith("global ") for _, where in origins), str(origins[:5]))
check("walk saw a prototype", any(not where.startswith("global ") for _, where in origins), str(origins[:5]))
for verdict, where in origins:
    made_by_row = verdict == "ok" or where in MADE_IN_SET_UP
    check(f"{where} made by a row", made_by_row, verdict)

# The list: position, step, kind and length of every name.
listed, order = {}, []
step = None
with open(listing) as f:
    for line in f:
        words = line.split()
        if not words or words[0].startswith("#"):
            continue
        if words[0] == "step":
            step = words[1]
            continue
        listed[words[1]] = (len(order), step, words[0], words[2] if len(words) > 2 else "-")
        order.append((step, words[1]))

check("some builtins registered", len(registered) > 200, str(len(registered)))
last = -1
for step, kind, name, length in registered:
    if step == "none":
        continue  # reported by the origin walk
    if name not in listed:
        check(f"{name} ({step}) is listed", False, "not in the registration list")
        continue
    position, listed_step, listed_kind, listed_length = listed[name]
    check(f"{name} registered by its step", step == listed_step, f"{step}, listed under {listed_step}")
    check(f"{name} kind", kind == listed_kind, f"{kind}, listed as {listed_kind}")
    if listed_kind != "variable" and listed_length != "-":
        check(f"{name} length", length == listed_length, f"{length}, listed as {listed_length}")
    check(f"{name} in listed order", position > last, "defined after a builtin listed later")
    last = max(last, position)

names = {name for _, _, name, _ in registered}
for step, name in order:
    if step in COMPLETE and name not in NOT_BUILT:
        check(f"{name} registered", name in names, f"{step} lists it")

if failures:
    print("\n".join(failures))
    sys.exit(1)
