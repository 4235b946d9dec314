"""Keeps the subsystem boundaries: reads every #include under src/, tests/, bench/ and tools/ and fails, naming
file and line, when

  - a file of subsystem A includes a header of subsystem B (B != A) that is not one of B's public headers;
  - a library file of A includes a header of B while B is not among A's dependencies, directly or through
    other subsystems (tests, benchmarks and tools link what they like);
  - a public header of A includes a header of B while B is only a PRIVATE dependency of A: whoever includes
    the public header needs B's headers too;
  - a public header includes anything but the standard library and other project headers (no third-party
    header: fmt, SDL, FlatBuffers ... stay in the .cpp files behind it);
  - a subsystem's main header <sub>/<sub>.h includes a private header of its own subsystem (it is the table of
    contents, not an include-everything header).

Files under tests/A/ and bench/A/ may include A's private headers, and the test fixtures of other suites
(tests/B/*.h). The public headers and dependencies come from CMake (zt_subsystem's PUBLIC_HEADERS,
PUBLIC_DEPS and PRIVATE_DEPS), which writes them into the manifest this script reads.

usage: include_rules_test.py <source dir> <manifest>
"""
import os
import re
import sys

# (including file, included header): why a test needs another subsystem's private header. Keep it short.
ALLOWED = {
    ("tests/shell/debugger_link_test.cpp", "script/interpreter.h"):
        "reads which link the interpreter's debugger state holds",
    ("tests/objects/instance_variable_builtins_test.cpp", "script/vm_builtins.h"):
        "calls the instance-variable builtin bodies over the objects layer's target source",
    ("tests/archive/script_resource_test.cpp", "script/vm_builtins.h"):
        "calls static_get's body on script resource references",
    ("tests/ecmascript/function_test.cpp", "script/bytecode.h"): "builds compiled functions by hand",
    ("tests/ecmascript/function_test.cpp", "script/function_objects.h"): "builds compiled functions by hand",
    ("tests/ecmascript/function_test.cpp", "script/interpreter.h"): "runs compiled functions built by hand",
    ("tests/ecmascript/generators_test.cpp", "script/function_objects.h"): "builds compiled generators by hand",
    ("tests/ecmascript/generators_test.cpp", "script/interpreter.h"): "runs compiled generators built by hand",
    ("tests/script/fuzz/module_run_fuzz.cpp", "app/program.h"): "starts the core as the program does",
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

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def read_manifest(path):
    subsystems = {}
    for line in open(path):
        words = line.split()
        if not words:
            continue
        kind, name, rest = words[0], words[1], words[2:]
        entry = subsystems.setdefault(name, {"public": set(), "deps": {}})
        if kind == "public":
            entry["public"].update(rest)
        elif kind == "dep":
            entry["deps"][rest[0]] = rest[1]  # PUBLIC or PRIVATE
    return subsystems


def reachable(subsystems, name):
    seen, stack = set(), [name]
    while stack:
        for dep in subsystems.get(stack.pop(), {"deps": {}})["deps"]:
            if dep not in seen:
                seen.add(dep)
                stack.append(dep)
    return seen


def includes(path):
    with open(path, errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1) == "<", m.group(2)


def main():
    root, manifest = sys.argv[1], sys.argv[2]
    subsystems = read_manifest(manifest)
    problems = []
    for name, entry in subsystems.items():
        for header in entry["public"]:
            if not os.path.isfile(os.path.join(root, "src", header)):
                problems.append(f"CMake: {name} declares the public header {header}, which does not exist")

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
                    where = f"{rel}:{number}: #include {'<' if angled else chr(34)}{header}{'>' if angled else chr(34)}"
                    if angled:
                        if public and header not in STANDARD_HEADERS:
                            problems.append(f"{where}: a public header includes only the standard library")
                        continue
                    target = header.split("/")[0]
                    if target not in subsystems:
                        continue
                    if top == "tests" and not os.path.isfile(os.path.join(root, "src", header)):
                        continue  # a test fixture of another suite, tests/<B>/...
                    if target == owner:
                        if main_header and header not in subsystems[owner]["public"]:
                            problems.append(f"{where}: the main header includes a private header of its own subsystem")
                        continue
                    if (rel, header) in ALLOWED:
                        continue
                    if header not in subsystems[target]["public"]:
                        problems.append(f"{where}: {header} is private to {target}")
                    if library:
                        if target not in reachable(subsystems, owner):
                            problems.append(f"{where}: {owner} does not depend on {target}")
                        elif public and subsystems[owner]["deps"].get(target) != "PUBLIC":
                            problems.append(f"{where}: a public header of {owner} needs {target} as a PUBLIC dependency")
    for allowed in ALLOWED:
        if not os.path.isfile(os.path.join(root, allowed[0])):
            problems.append(f"allow-list: {allowed[0]} does not exist")
    for problem in problems:
        print(problem)
    print(f"include rules: {len(problems)} problem(s)")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
