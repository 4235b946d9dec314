"""Start-up through the real program records the registration steps as they run: every built step runs
exactly once, no empty step runs, they run in the order of the fixed table, and the orderings that other
steps rely on hold (constants before the enum groups that share their objects, objects before the rooms'
builtins, the benchmark class first among the script steps)."""
import subprocess
import sys

sys.path.insert(0, __file__.rsplit("/", 3)[0] + "/tests")
from program_checks import check, failures  # noqa: E402

program = sys.argv[1]
run = subprocess.run([program, "order", "--nowad", "--noloop", "--norendering"], capture_output=True, text=True,
                     timeout=60, env={"SDL_VIDEODRIVER": "dummy", "PATH": "/usr/bin:/bin"})
check("exit", run.returncode == 0, f"exit {run.returncode}\n{run.stdout}\n{run.stderr}")

table, ran = [], []
for line in run.stdout.splitlines():
    word, _, name = line.partition(" ")
    if word in ("built", "empty"):
        table.append((name, word == "built"))
    elif word == "ran":
        ran.append(name)

names = [name for name, _ in table]
built = [name for name, is_built in table if is_built]
check("table size", len(table) == 86, str(len(table)))
check("table names distinct", len(set(names)) == len(names), str(names))
for name in built:
    check(f"{name} ran once", ran.count(name) == 1, str(ran))
for name in set(ran) - set(built):
    check(f"{name} is not a built step", False, str(ran))
position = {name: i for i, name in enumerate(names)}
check("ran in table order", ran == sorted(ran, key=lambda n: position.get(n, -1)), str(ran))

# (earlier, later): both must be built and must have run in this order.
must_precede = [
    ("RegisterBenchmarkSuiteClass", "register_builtin_constants"),
    ("register_builtin_constants", "RegisterCoreEnumGroups"),
    ("RegisterCoreEnumGroups", "RegisterPathEnumGroup"),
    ("RegisterRoomResourceClass", "RegisterObjectBuiltins"),
    ("RegisterObjectBuiltins", "RegisterRoomBuiltins"),
    ("RegisterOSBuiltins", "InitIDEDebuggerLink"),
]
# The module initialisers add their archive-loaded hooks, and the loader runs those hooks, in table order.
module_initialisers = ["InitCollisionModule", "InitEffectsModule", "InitFontModule", "RegisterParticleEnumGroups",
                       "InitCameraModule", "RegisterSpriteSpeedEnumGroup", "InitTextResourceModule"]
for earlier, later in zip(module_initialisers, module_initialisers[1:]):
    must_precede.append((earlier, later))
for earlier, later in must_precede:
    check(f"{earlier} before {later}",
          earlier in ran and later in ran and ran.index(earlier) < ran.index(later), str(ran))

if failures:
    print("\n".join(failures))
    sys.exit(1)
