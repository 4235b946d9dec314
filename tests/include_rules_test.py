"""Keeps the subsystem boundaries: reads every #include under src/, tests/, bench/ and tools/, the forward
declarations under src/, and the declared layer order and dependencies, and fails, naming file and line, when

  - a library file of subsystem A includes a header of a subsystem above A in the layer order;
  - a library file of A declares a class, struct or enum ahead that only a subsystem above A defines (the
    lower layer names the higher one's type: it should own an interface that the higher one fills);
  - a subsystem declares a dependency on one above it, or the declared dependencies form a cycle;
  - the layer order differs from the README's quote of it ("Layers, lowest first: `...`"), or does not name
    exactly the subsystems CMake made (the runtime's world slots are generated from it);
  - a file of A includes a header of B (B != A) that is not one of B's public headers;
  - a library file of A includes a header of B while B is neither a dependency of A nor a PUBLIC dependency
    of one, transitively: reaching B only through some C's PRIVATE dependency on it does not count, since C's
    private dependencies are not part of what C promises its users (tests, benchmarks and tools link what
    they like);
  - a public header of A includes a header of B while B is only a PRIVATE dependency of A: whoever includes
    the public header needs B's headers too;
  - a public header includes anything but the standard library and other project headers (no third-party
    header: fmt, SDL, FlatBuffers ... stay in the .cpp files behind it);
  - a library file outside the platform layer includes SDL;
  - a subsystem's main header <sub>/<sub>.h includes a private header of its own subsystem (it is the table of
    contents, not an include-everything header).

Files under tests/A/ and bench/A/ may include A's private headers, and the test fixtures of other suites
(tests/B/*.h). The layer order, the public headers and the dependencies come from CMake (ZT_LAYER_ORDER,
zt_subsystem's PUBLIC_HEADERS, PUBLIC_DEPS and PRIVATE_DEPS), which writes them into the manifest this script
reads. Each problem line ends with its kind in brackets.

usage: include_rules_test.py <source dir> <manifest>
"""
import os
import re
import sys

# (including file, included header): why a test needs another subsystem's private header. Keep it short.
ALLOWED = {
    ("tests/particles/particle_draw_test.cpp", "sprites/skeletal_sprites.h"):
        "gives a particle type a skeleton sprite loaded from its text",
    ("tests/objects/instance_sprite_test.cpp", "sprites/skeletal_sprites.h"):
        "gives an instance a skeleton sprite loaded from its text",
    ("tests/physics/physics_test_support.h", "objects/collision.h"):
        "builds the collision pairs of the objects a test made, as loading does",
    ("tests/debugger/debugger_link_test.cpp", "script/interpreter.h"):
        "reads which link the interpreter's debugger state holds",
    ("tests/debugger/fuzz/debugger_fuzz.cpp", "script/interpreter.h"): "reaches the debugger state the requests drive",
    ("tests/debugger/debug_requests_test.cpp", "script/interpreter.h"):
        "pauses a script call to read its frame through the requests",
    ("tests/objects/instance_variable_builtins_test.cpp", "script/vm_builtins.h"):
        "calls the instance-variable builtin bodies over the objects layer's target source",
    ("tests/archive/script_resource_test.cpp", "script/vm_builtins.h"):
        "calls static_get's body on script resource references",
    ("tests/ecmascript/function_test.cpp", "script/bytecode.h"): "builds compiled functions by hand",
    ("tests/ecmascript/function_test.cpp", "script/function_objects.h"): "builds compiled functions by hand",
    ("tests/ecmascript/function_test.cpp", "script/interpreter.h"): "runs compiled functions built by hand",
    ("tests/ecmascript/generators_test.cpp", "script/function_objects.h"): "builds compiled generators by hand",
    ("tests/ecmascript/generators_test.cpp", "script/interpreter.h"): "runs compiled generators built by hand",
    ("tests/ecmascript/strings_test.cpp", "script/slow_paths.h"): "reads string primitives through the property slow paths",
    ("tests/ecmascript/strings_test.cpp", "script/bytecode.h"): "gives those reads their property cache",
    ("tests/ecmascript/node_tables_test.cpp", "script/operators.h"): "adds node's operands with the + operation",
    ("tests/ecmascript/array_object_test.cpp", "script/slow_paths.h"):
        "stores and reads array keys through the indexed slow paths",
    ("tests/script/fuzz/module_run_fuzz.cpp", "app/program.h"): "starts the core as the program does",
    ("tests/input/input_handlers_test.cpp", "rooms/room_drawing.h"):
        "reads where the rooms draw the cursor sprite, which device 0's motion sets",
    ("tests/draw/batch_recorder.h", "gfx/render_device.h"): "runs frames on the recording device",
    ("tests/draw/shape_frames_test.cpp", "gfx/render_device.h"): "draws into a lavapipe target and reads it back",
    ("bench/draw/shapes_bench.cpp", "gfx/render_device.h"): "times whole frames on the device",
    ("tests/sprites/sprite_frames_test.cpp", "gfx/render_device.h"): "draws into a lavapipe target and reads it back",
    ("tests/sequences/sequence_batching_test.cpp", "gfx/render_device.h"): "runs a frame on the recording device",
    ("bench/sprites/sprites_bench.cpp", "gfx/render_device.h"): "times whole frames on the device",
    ("bench/gpuapi/compute_bench.cpp", "gfx/render_device.h"): "opens the device on lavapipe, as the tests do",
    ("bench/sprites/vector_bench.cpp", "gfx/render_device.h"): "times whole vector-sprite frames on the Null device",
    ("tests/scene3d/mesh_drawing_test.cpp", "gfx/render_device.h"): "runs frames on the recording device",
    ("tests/scene3d/mesh_frames_test.cpp", "gfx/render_device.h"): "draws into a lavapipe target and reads it back",
    ("bench/scene3d/mesh_draw_bench.cpp", "gfx/render_device.h"): "times whole frames on the device",
    ("tests/sprites/fuzz/vector_block_fuzz.cpp", "gfx/render_device.h"): "draws each loaded block on the Null device",
    ("bench/sprites/skeleton_bench.cpp", "gfx/render_device.h"): "times whole skeleton frames on the Null device",
    ("tests/sprites/fuzz/skeleton_fuzz.cpp", "gfx/render_device.h"): "draws each loaded skeleton on the fake device",
    ("bench/rooms/room_drawing_bench.cpp", "gfx/render_device.h"): "times whole room frames on the Null device",
    ("bench/video/video_bench.cpp", "gfx/render_device.h"): "times whole video frames on the Null device",
    ("tests/rooms/room_frame_copies_test.cpp", "gfx/render_device.h"): "draws room frames with and without copies",
    ("bench/particles/draw_bench.cpp", "gfx/render_device.h"): "times whole particle frames on the device",
    ("bench/sequences/draw_bench.cpp", "gfx/render_device.h"): "times whole sequence frames on the device",
    ("tests/gfx/lavapipe_device.h", "gfx/render_device.h"): "opens the device on lavapipe for the pixel tests",
    ("tests/fonts/text_frames_test.cpp", "gfx/render_device.h"): "draws text into a lavapipe target and reads it back",
    ("bench/fonts/text_bench.cpp", "gfx/render_device.h"): "times whole frames of text on the device",
}

STANDARD_HEADERS = set("""
algorithm any array atomic barrier bit bitset cassert cctype cerrno cfenv cfloat charconv chrono cinttypes
climits clocale cmath codecvt compare complex concepts condition_variable coroutine csetjmp csignal cstdarg
cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution expected
filesystem format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional ostream queue
random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location span sstream stack
stdexcept stop_token streambuf string string_view syncstream system_error thread tuple type_traits typeindex
typeinfo unordered_map unordered_set utility valarray variant vector version
""".split())

# The subsystem whose sources alone may include the desktop library's headers.
PLATFORM = "platform"
PLATFORM_HEADER_PREFIX = "SDL2/"

# The README quotes the layer order on one line, for readers who do not open CMakeLists.txt.
README = "README.md"
README_ORDER = re.compile(r"Layers, lowest first: `([^`]*)`")

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
COMMENT_OR_TEXT = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'', re.S)
TYPE_KEY = r"(?:class|struct|union|enum\s+class|enum\s+struct|enum)"
# A declaration ahead: `class X;`, `enum class X : int;`, `template <...> struct X;`, `friend class X;`.
FORWARD_DECLARATION = re.compile(
    r"(?:^|(?<=[;{}]))\s*(?:template\s*<[^<>;{}]*>\s*)?(?:friend\s+)?" + TYPE_KEY +
    r"\s+([A-Za-z_]\w*)\s*(?::\s*[\w:\s]+)?;", re.M)
# A definition: the type's name (maybe qualified, maybe a specialization) followed, after any base clause or
# underlying type, by its body.
DEFINITION = re.compile(
    r"\b" + TYPE_KEY + r"\s+(?:\[\[[^\]]*\]\]\s*)?(?:alignas\s*\([^)]*\)\s*)?(?:\w+::)*([A-Za-z_]\w*)\s*"
    r"(?:<[^;{}]*>\s*)?(?:final\s*)?(?::[^;{}()]*)?\{")


class Problem:
    def __init__(self, where, text, kind):
        self.where, self.text, self.kind = where, text, kind

    def __str__(self):
        return f"{self.where}: {self.text} [{self.kind}]"


def read_manifest(path):
    order, subsystems = [], {}
    with open(path) as f:
        lines = f.readlines()
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == "order":
            order = words[1:]
            continue
        kind, name, rest = words[0], words[1], words[2:]
        entry = subsystems.setdefault(name, {"public": set(), "deps": {}})
        if kind == "public":
            entry["public"].update(rest)
        elif kind == "dep":
            entry["deps"][rest[0]] = rest[1]  # PUBLIC or PRIVATE
    return order, subsystems


def reachable(subsystems, name):
    seen, stack = set(), [name]
    while stack:
        for dep in subsystems.get(stack.pop(), {"deps": {}})["deps"]:
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def usable(subsystems, name):
    """The subsystems whose headers name's files may include: its own dependencies, then whatever those
    depend on PUBLICly, transitively."""
    deps = lambda n: subsystems.get(n, {"deps": {}})["deps"]
    seen = set(deps(name))
    stack = list(seen)
    while stack:
        for dep, visibility in deps(stack.pop()).items():
            if visibility == "PUBLIC" and dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def private_link(subsystems, name, target):
    """(B, C) when name reaches target only through B's PRIVATE dependency on C (C may be target itself)."""
    deps = lambda n: subsystems.get(n, {"deps": {}})["deps"]
    for via in sorted(usable(subsystems, name)):
        for dep, visibility in sorted(deps(via).items()):
            if visibility == "PRIVATE" and (dep == target or target in reachable(subsystems, dep)):
                return via, dep
    return None


def cycles(subsystems):
    """The cycles a depth-first walk of the dependency graph closes, each as a tuple of names starting at its
    smallest; every group of subsystems that depend on each other shows at least one."""
    found, state, path = [], {}, []

    def visit(name):
        state[name] = "open"
        path.append(name)
        for dep in sorted(subsystems.get(name, {"deps": {}})["deps"]):
            if state.get(dep) == "open":
                loop = path[path.index(dep):]
                start = loop.index(min(loop))
                found.append(loop[start:] + loop[:start])
            elif dep not in state:
                visit(dep)
        path.pop()
        state[name] = "done"

    for name in sorted(subsystems):
        if name not in state:
            visit(name)
    return sorted(set(tuple(c) for c in found))


def line_of(text, index):
    return text.count("\n", 0, index) + 1


def code_text(path):
    """The file with comments and literals blanked out, newlines kept so that offsets keep their lines."""
    with open(path, errors="replace") as f:
        text = f.read()
    blank = lambda m: "".join("\n" if c == "\n" else " " for c in m.group(0))
    return COMMENT_OR_TEXT.sub(blank, text)


def includes(path):
    with open(path, errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == "<", m.group(2)


def library_files(root, subsystems):
    """(subsystem, path relative to root, path) of every source and header under src/<subsystem>/."""
    for name in sorted(subsystems):
        for folder, _, files in os.walk(os.path.join(root, "src", name)):
            for file in sorted(files):
                if file.endswith((".h", ".cpp", ".def")):
                    path = os.path.join(folder, file)
                    yield name, os.path.relpath(path, root), path


def check_layers(root, order, subsystems, problems):
    rank = {name: i for i, name in enumerate(order)}
    if len(rank) != len(order):
        problems.append(Problem("CMake", f"the layer order names a subsystem twice: {' '.join(order)}", "layer-order"))
    for name in sorted(set(subsystems) - set(rank)):
        problems.append(Problem("CMake", f"{name} is not in the layer order", "layer-order"))
    for name in sorted(set(rank) - set(subsystems)):
        problems.append(Problem("CMake", f"the layer order names {name}, which is no subsystem", "layer-order"))

    readme = os.path.join(root, README)
    text = open(readme, errors="replace").read() if os.path.isfile(readme) else ""
    m = README_ORDER.search(text)
    if not m:
        problems.append(Problem(README, "no line \"Layers, lowest first: `...`\" quoting the layer order",
                                "layer-order"))
    elif m.group(1).split() != list(order):
        problems.append(Problem(f"{README}:{line_of(text, m.start())}",
                                f"the README's layer order ({m.group(1)}) is not CMake's ({' '.join(order)})",
                                "layer-order"))

    for name in sorted(subsystems):
        for dep in sorted(subsystems[name]["deps"]):
            if name in rank and dep in rank and rank[dep] > rank[name]:
                problems.append(Problem("CMake", f"{name} depends on {dep}, which is above it in the layer order",
                                        "upward-dependency"))
    for loop in cycles(subsystems):
        problems.append(Problem("CMake", "dependency cycle " + " -> ".join(loop + (loop[0],)), "dependency-cycle"))
    return rank


def check_forward_declarations(root, subsystems, rank, problems):
    definers, declarations = {}, []
    for name, rel, path in library_files(root, subsystems):
        text = code_text(path)
        for m in DEFINITION.finditer(text):
            definers.setdefault(m.group(1), set()).add(name)
        for m in FORWARD_DECLARATION.finditer(text):
            declarations.append((name, rel, line_of(text, m.start(1)), m.group(1)))
    for name, rel, line, type_name in declarations:
        owners = definers.get(type_name, set())
        if name not in rank or not owners or any(rank.get(o, -1) <= rank[name] for o in owners):
            continue
        owner = min(owners, key=rank.get)
        problems.append(Problem(f"{rel}:{line}", f"declares {type_name} ahead, a type of {owner}, which is above "
                                f"{name} in the layer order", "forward-declaration"))


def check_includes(root, subsystems, rank, allowed, problems):
    for top in ("src", "tests", "bench", "tools"):
        for folder, _, files in os.walk(os.path.join(root, top)):
            for file in sorted(files):
                if not file.endswith((".h", ".cpp", ".def")):
                    continue
                path = os.path.join(folder, file)
                rel = os.path.relpath(path, root)
                parts = rel.split(os.sep)
                owner = parts[1] if len(parts) > 2 else None
                library = top == "src" and owner in subsystems
                own_header = "/".join(parts[1:]) if library else None
                public = library and own_header in subsystems[owner]["public"]
                main_header = library and own_header == f"{owner}/{owner}.h"
                for number, angled, header in includes(path):
                    where = f"{rel}:{number}"
                    shown = f"#include {'<' if angled else chr(34)}{header}{'>' if angled else chr(34)}"
                    if angled:
                        if public and header not in STANDARD_HEADERS:
                            problems.append(Problem(where, f"{shown}: a public header includes only the standard "
                                                    "library", "third-party-in-public-header"))
                        elif library and owner != PLATFORM and header.startswith(PLATFORM_HEADER_PREFIX):
                            problems.append(Problem(where, f"{shown}: only the {PLATFORM} layer includes SDL",
                                                    "platform-header"))
                        continue
                    target = header.split("/")[0]
                    if target not in subsystems:
                        continue
                    if top == "tests" and not os.path.isfile(os.path.join(root, "src", header)):
                        continue  # a test fixture of another suite, tests/<B>/...
                    if target == owner:
                        if main_header and header not in subsystems[owner]["public"]:
                            problems.append(Problem(where, f"{shown}: the main header includes a private header of "
                                                    "its own subsystem", "main-header"))
                        continue
                    if (rel, header) in allowed:
                        continue
                    if header not in subsystems[target]["public"]:
                        problems.append(Problem(where, f"{shown}: {header} is private to {target}", "private-header"))
                    if not library:
                        continue
                    if owner in rank and target in rank and rank[target] > rank[owner]:
                        problems.append(Problem(where, f"{shown}: {target} is above {owner} in the layer order",
                                                "upward-include"))
                    elif target not in usable(subsystems, owner):
                        link = private_link(subsystems, owner, target)
                        if link:
                            problems.append(Problem(where, f"{shown}: {owner} reaches {target} only through "
                                                    f"{link[0]}'s PRIVATE dependency on {link[1]}; declare it",
                                                    "private-dependency-path"))
                        else:
                            problems.append(Problem(where, f"{shown}: {owner} does not depend on {target}",
                                                    "undeclared-dependency"))
                    elif public and subsystems[owner]["deps"].get(target) != "PUBLIC":
                        problems.append(Problem(where, f"{shown}: a public header of {owner} needs {target} as a "
                                                "PUBLIC dependency", "public-header-dependency"))


def check(root, manifest, allowed=ALLOWED):
    order, subsystems = read_manifest(manifest)
    problems = []
    for name, entry in sorted(subsystems.items()):
        for header in sorted(entry["public"]):
            if not os.path.isfile(os.path.join(root, "src", header)):
                problems.append(Problem("CMake", f"{name} declares the public header {header}, which does not "
                                        "exist", "missing-file"))
    rank = check_layers(root, order, subsystems, problems)
    check_forward_declarations(root, subsystems, rank, problems)
    check_includes(root, subsystems, rank, allowed, problems)
    for file, _ in sorted(allowed):
        if not os.path.isfile(os.path.join(root, file)):
            problems.append(Problem("allow-list", f"{file} does not exist", "missing-file"))
    return problems


def main(argv):
    problems = check(argv[1], argv[2])
    for problem in problems:
        print(problem)
    print(f"include rules: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
