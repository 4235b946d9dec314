#!/usr/bin/env python3
"""Writes the list of every builtin a game's scripts can reach (docs/builtins.md) from what the runtime
registers: functions, classes and variables by the registration step that defines them, with their argument
counts (under a class with a "[[NAME]]" prototype, its accessors, methods and statics; under the step that
made them, the members of global objects that are no class, such as "GPU"), then the named constants with
their values.

usage: builtins_doc.py REGISTRATION_CHECK [OUTPUT]
       builtins_doc.py REGISTRATION_CHECK --check DOC

REGISTRATION_CHECK is the test build's tessalune_registration_check (build/test/tests/app/), which starts
the runtime without a game and walks the global object. Without OUTPUT the list goes to standard output;
with --check, DOC is compared with what would be written and the first difference is reported."""
import subprocess
import sys

HEADER = """# Builtins

Every builtin function, class and variable a game's scripts can reach, in the order the runtime registers
them, grouped by the registration step that defines them (a class with a named prototype lists its members
after its step), then every named constant with its value.
"Arguments" is the count the builtin reports as its `length` (— where it takes a variable list or reports
none). Generated from the runtime's own registry by `tools/docs/builtins_doc.py`; a test checks that it is
current. Regenerate after adding builtins:

    python3 tools/docs/builtins_doc.py build/test/tests/app/tessalune_registration_check docs/builtins.md
"""


def walk(program):
    run = subprocess.run([program, "registry", "--nowad", "--noloop", "--norendering"], capture_output=True,
                         text=True, timeout=120, env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy",
                                                      "PATH": "/usr/bin:/bin"})
    if run.returncode != 0:
        sys.exit(f"builtins_doc: {program} ended with {run.returncode}\n{run.stderr[-2000:]}")
    return run.stdout.splitlines()


def document(lines):
    steps, constants, members, objects = {}, [], {}, {}
    for line in lines:
        words = line.split(" ")
        if words[0] == "object":
            step, holder, kind, name, length = words[1:6]
            arguments = "—" if kind == "accessor" or int(length) < 0 else length
            objects.setdefault(step, {}).setdefault(holder, []).append((name, kind, arguments))
            continue
        if words[0] == "member":
            cls, kind, name, length = words[1], words[2], words[3], words[4]
            members.setdefault(cls, []).append((name, kind, "—" if kind == "accessor" or int(length) < 0 else length))
            continue
        words = line.split(" ")
        if words[0] == "global":
            step, kind, name, length = words[1], words[2], words[3], words[4]
            # Names the script compiler uses internally, not for games.
            if name.startswith("@@"):
                continue
            kind = "variable" if kind == "indexed" else kind
            arguments = "—" if kind == "variable" or int(length) < 0 else length
            steps.setdefault("(set-up)" if step == "none" else step, []).append((name, kind, arguments))
        elif words[0] == "constant":
            constants.append((words[1], " ".join(words[2:])))
    out = [HEADER]
    total = sum(len(rows) for rows in steps.values())
    out.append(f"{total} builtins in {len(steps)} steps, {len(constants)} constants.\n")
    for step in objects:
        steps.setdefault(step, [])
    for step, rows in steps.items():
        out.append(f"\n## {step}\n")
        if rows:
            out.append("| Name | Kind | Arguments |\n|---|---|---|")
            out.extend(f"| `{name}` | {kind} | {arguments} |" for name, kind, arguments in rows)
        for holder, entries in objects.get(step, {}).items():
            out.append(f"\n### `{holder}` members\n\n| Member | Kind | Arguments |\n|---|---|---|")
            out.extend(f"| `{member}` | {how} | {arguments} |" for member, how, arguments in entries)
        for name, kind, _ in rows:
            if kind == "class" and name in members:
                out.append(f"\n### `{name}` members\n\n| Member | Kind | Arguments |\n|---|---|---|")
                out.extend(f"| `{member}` | {how} | {arguments} |" for member, how, arguments in members[name])
    out.append("\n## Constants\n\n| Name | Value |\n|---|---|")
    out.extend(f"| `{name}` | {value} |" for name, value in constants)
    return "\n".join(out) + "\n"


def check(doc, text):
    with open(doc, encoding="utf-8") as f:
        written = f.read()
    if written == text:
        print(f"{doc} is current")
        return
    old, new = written.splitlines(), text.splitlines()
    at = next((i for i, (a, b) in enumerate(zip(old, new)) if a != b), min(len(old), len(new)))
    sys.exit(f"{doc} is out of date at line {at + 1}:\n  written:   {old[at] if at < len(old) else '(end)'}\n"
             f"  registry:  {new[at] if at < len(new) else '(end)'}\nRegenerate it with: python3 "
             f"tools/docs/builtins_doc.py build/test/tests/app/tessalune_registration_check docs/builtins.md")


def main():
    if len(sys.argv) not in (2, 3, 4) or (len(sys.argv) == 4 and sys.argv[2] != "--check"):
        sys.exit(__doc__)
    text = document(walk(sys.argv[1]))
    if len(sys.argv) == 4:
        check(sys.argv[3], text)
    elif len(sys.argv) == 3:
        with open(sys.argv[2], "w", encoding="utf-8") as f:
            f.write(text)
    else:
        sys.stdout.write(text)


if __name__ == "__main__":
    main()
