#!/usr/bin/env python3
"""Writes the list of every builtin a game's scripts can reach (docs/builtins.md) from what the runtime
registers: functions, classes and variables by the registration step that defines them, with their
arguments and argument counts (under a class with a "[[NAME]]" prototype, its accessors, methods and
statics; under the step that made them, the members of global objects that are no class, such as "GPU"),
the compiler intrinsics (the globals named "@@...@@" or "%...%" that compiled code calls) with what each
does, then the named constants with their values. Every intrinsic the registry holds needs its line in
INTRINSICS, and every line there an intrinsic the registry holds. Every function and class row of the
registry, listed or not, must name what it takes (a name for each argument, the optional ones and a rest
marker included), with as many plain names as the length it reports (a rest may stand for more); the list
is not written while one does not.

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
after its step), then the compiler intrinsics with what each does, then every named constant with its value.
"Length" is the count the builtin reports as its `length` (— where it reports none); "Arguments" names what a
caller passes, in order: `[x]` may be left out and is not counted in the length, `...x` stands for any number
of further arguments, "none" means the builtin takes no argument (— for variables). Generated from the
runtime's own registry by `tools/docs/builtins_doc.py`; a test checks that it is current. Regenerate after
adding builtins:

    python3 tools/docs/builtins_doc.py build/test/tests/app/tessalune_registration_check docs/builtins.md
"""


# What each compiler intrinsic does, by its global name. ZTIR text reaches one as any other global: a `link`
# constant and `static_call` (tools/ztasm/README.md shows `new`, arrays and structs).
INTRINSICS = {
    "@@ZTL_New@@": "`new C(a, ...)`: constructs with the constructor C (argument 0) and the rest as its arguments, "
                   "the caller's self as `other` meanwhile; a C that cannot construct raises a TypeError",
    "@@ZTL_NewObject@@": "a struct literal: a new object from (key, value) pairs, keys strings; an odd last "
                         "argument is ignored",
    "@@ZTL_NewArray@@": "an array literal: a new script-language array of the arguments, in order",
    "@@ZTL_SetOther@@": "sets `other` to argument 0 (undefined when absent)",
    "@@ZTL_ToInt32@@": "argument 0 as an int32 (NaN and the infinities give 0)",
    "@@ZTL_GetUserGlobal@@": "the object that holds the game's global variables",
    "@@ZTL_SetPrototypeOf@@": "sets an object's prototype",
    "@@ZTL_HasOwnProperty@@": "whether an object has an own property of the key",
    "@@ZTL_SimpleSwapOther@@": "sets `other` to the value and answers the one it replaces",
    "@@ZTL_WithIterator@@": "starts a `with` over the target (an instance, object, struct or `all`): the "
                            "instances to run the body for, the caller's self becoming `other`",
    "@@ZTL_WithIteratorGetNext@@": "the `with`'s next instance, undefined after the last",
    "@@ZTL_WithIteratorDelete@@": "ends the innermost `with`, giving `other` back",
    "@@ZTL_IsNullish@@": "whether the value is undefined, null or a null pointer",
    "@@typeof@@": "JavaScript `typeof`: the kind of the value as a string",
    "@@new@@": "JavaScript `new F(a, ...)`: constructs with F (argument 0) and the rest as its arguments",
    "@@delete@@": "JavaScript `delete o[k]`: whether the property of key k went (with one argument: false for NaN "
                  "and the infinities, else true)",
    "@@throw@@": "throws argument 0 unchanged",
    "@@instanceof@@": "JavaScript `v instanceof C`, through C's @@hasInstance",
    "@@This@@": "the self it was called with",
    "@@Null@@": "null",
    "@@GlobalScope@@": "the global object",
    "@@NewArray@@": "a JavaScript array literal: a new Array of the arguments",
    "@@NewObject@@": "a JavaScript object literal: a new Object from (key, value) pairs, keys strings",
    "@@DefineGetterSetter@@": "defines an accessor (getter, setter) under a key of an object",
    "@@ForInIterator@@": "starts `for (k in o)` over the enumerable string keys of o and its prototypes",
    "@@ForInIteratorGetNext@@": "the for-in's next key, undefined after the last",
    "@@ForOfIterator@@": "starts `for (v of o)`: o's iterator record",
    "@@ForOfIteratorGetNext@@": "the for-of's next value",
    "@@ForAsyncOfIterator@@": "starts `for await (v of o)`: o's async iterator record",
    "@@ForAsyncOfIteratorGetNext@@": "the for-await's next value",
    "@@IteratorRest@@": "a rest element `[a, ...rest] = it`: the iterator's remaining values appended to an array",
    "@@ObjectIteratorRest@@": "a rest property `{a, ...rest} = o`: the for-in's remaining keys and values set on "
                              "the target",
    "@@ToNumber@@": "JavaScript ToNumber of the value",
    "@@ReferenceError@@": "a new ReferenceError of the message (answered, not thrown)",
    "@@TypeError@@": "a new TypeError of the message (answered, not thrown)",
    "@@SimpleBind@@": "the function bound to a self (arrow functions)",
    "@@ClassConstructorCreate@@": "a class: the constructor (only constructible) with its prototype and its "
                                  "instance-field initialiser",
    "@@ClassExtends@@": "`class C extends S`: chains C and C.prototype to S and S.prototype",
    "@@ClassInitVars@@": "runs the instance-field initialiser of the object's class",
    "@@ClassStaticField@@": "defines a static field of a class",
    "@@ClassMethod@@": "defines a method of a class (static or on its prototype)",
    "@@ClassGetterMethod@@": "defines a getter of a class",
    "@@ClassSetterMethod@@": "defines a setter of a class",
    "@@GeneratorGetState@@": "a generator body's state object",
    "@@GeneratorYield@@": "`yield v` at a yield index of a generator body",
    "@@GeneratorComplete@@": "marks a generator body finished",
    "@@GeneratorGetYieldIndex@@": "the yield index a generator body resumes at",
    "@@GeneratorYieldStar@@": "one step of `yield* it`",
    "@@GeneratorYieldStarActive@@": "whether a `yield*` is running",
    "@@GeneratorYieldStarActivate@@": "starts `yield*` over an iterator",
    "@@GeneratorIsReturnSet@@": "whether the generator was asked to return",
    "@@GeneratorGetReturnValue@@": "the value the generator was asked to return",
    "@@GeneratorIsThrowSet@@": "whether a value was thrown into the generator",
    "@@GeneratorGetThrowValue@@": "the value thrown into the generator",
    "@@TypedArray@@": "the abstract TypedArray constructor the typed-array classes derive from",
    "%Await%": "`await v` in a body that does not suspend: v's settled value (a pending promise raises)",
    "%AsyncReturn%": "an async function's result: a promise of the value",
    "%AsyncFunctionStart%": "runs an async body compiled as a generator, each await a yield; answers its promise",
    "%GeneratorFunction%": "the GeneratorFunction constructor",
    "%AsyncGeneratorFunction%": "the AsyncGeneratorFunction constructor",
}


def is_intrinsic(name):
    return name.startswith("@@") or (len(name) > 1 and name.startswith("%") and name.endswith("%"))


def walk(program):
    run = subprocess.run([program, "registry", "--nowad", "--noloop", "--norendering"], capture_output=True,
                         text=True, timeout=120, env={"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy",
                                                      "PATH": "/usr/bin:/bin"})
    if run.returncode != 0:
        sys.exit(f"builtins_doc: {program} ended with {run.returncode}\n{run.stderr[-2000:]}")
    return run.stdout.splitlines()


def arguments_cell(arguments):
    if arguments == "-":
        return "—"
    if arguments == "none":
        return "none"
    return "`" + ", ".join(arguments.split(",")) + "`"


def length_cell(kind, length):
    return "—" if kind in ("accessor", "variable") or int(length) < 0 else length


# Rows whose length counts more arguments than their bodies read: the generator state intrinsics report 2
# and read the state carrier only.
LENGTH_PAST_ARGUMENTS = {"@@GeneratorIsReturnSet@@", "@@GeneratorGetReturnValue@@", "@@GeneratorIsThrowSet@@",
                         "@@GeneratorGetThrowValue@@"}
# Rows whose length counts fewer arguments than their bodies require: the positional sound builtins report 0
# and require 3, 4 and 9.
LENGTH_SHORT_OF_ARGUMENTS = {"audio_play_sound", "audio_play_sound_on", "audio_play_sound_at"}


def unnamed(lines):
    """The rows that do not say what they take, or whose plain names are not as many as their length."""
    faults = []
    for line in lines:
        if not line.startswith("row "):
            continue
        _, step, kind, name, length, arguments = line.split(" ", 5)
        if arguments == "?":
            faults.append(f"{name} ({kind}, {step}): no names for its arguments")
        elif "...?" in arguments.split(","):
            faults.append(f"{name} ({kind}, {step}): no name for its rest arguments")
        else:
            listed = [] if arguments == "none" else arguments.split(",")
            counted = [a for a in listed if not a.startswith(("[", "..."))]
            rest = any(a.startswith("...") for a in listed)
            # A length may count some of the rest words too (ECMAScript's Math.max reports 2).
            short = len(counted) < int(length) and not rest and name not in LENGTH_PAST_ARGUMENTS
            long = len(counted) > int(length) and name not in LENGTH_SHORT_OF_ARGUMENTS
            if long or short:
                faults.append(f"{name} ({kind}, {step}): length {length}, but {len(counted)} plain names "
                              f"({arguments})")
    return faults


def document(lines):
    faults = unnamed(lines)
    if faults:
        sys.exit("builtins_doc: every builtin names its arguments in its registration row (\"[x]\" an optional "
                 "one, \"...x\" the rest, .TakesNoArguments() a class constructed with none):\n  "
                 + "\n  ".join(faults))
    steps, constants, members, objects, intrinsics = {}, [], {}, {}, []
    for line in lines:
        words = line.split(" ")
        if words[0] == "object":
            step, holder, kind, name, length, arguments = line.split(" ", 6)[1:]
            objects.setdefault(step, {}).setdefault(holder, []).append(
                (name, kind, length_cell(kind, length), arguments_cell(arguments)))
            continue
        if words[0] == "member":
            cls, kind, name, length, arguments = line.split(" ", 5)[1:]
            members.setdefault(cls, []).append((name, kind, length_cell(kind, length), arguments_cell(arguments)))
            continue
        if words[0] == "global":
            step, kind, name, length, arguments = line.split(" ", 5)[1:]
            if is_intrinsic(name):
                intrinsics.append((name, length_cell(kind, length), arguments_cell(arguments)))
                continue
            kind = "variable" if kind == "indexed" else kind
            steps.setdefault("(set-up)" if step == "none" else step, []).append(
                (name, kind, length_cell(kind, length), arguments_cell(arguments)))
        elif words[0] == "constant":
            constants.append((words[1], " ".join(words[2:])))
    out = [HEADER]
    total = sum(len(rows) for rows in steps.values())
    out.append(f"{total} builtins in {len(steps)} steps, {len(intrinsics)} compiler intrinsics, "
               f"{len(constants)} constants.\n")
    for step in objects:
        steps.setdefault(step, [])
    table = "| Name | Kind | Length | Arguments |\n|---|---|---|---|"
    members_table = "| Member | Kind | Length | Arguments |\n|---|---|---|---|"
    for step, rows in steps.items():
        out.append(f"\n## {step}\n")
        if rows:
            out.append(table)
            out.extend(f"| `{name}` | {kind} | {length} | {arguments} |" for name, kind, length, arguments in rows)
        for holder, entries in objects.get(step, {}).items():
            out.append(f"\n### `{holder}` members\n\n{members_table}")
            out.extend(f"| `{member}` | {how} | {length} | {arguments} |" for member, how, length, arguments in entries)
        for name, kind, _, _ in rows:
            if kind == "class" and name in members:
                out.append(f"\n### `{name}` members\n\n{members_table}")
                out.extend(f"| `{member}` | {how} | {length} | {arguments} |"
                           for member, how, length, arguments in members[name])
    unknown = [name for name, _, _ in intrinsics if name not in INTRINSICS]
    gone = sorted(set(INTRINSICS) - {name for name, _, _ in intrinsics})
    if unknown or gone:
        sys.exit(f"builtins_doc: say what these intrinsics do in INTRINSICS: {unknown}; these are no longer "
                 f"registered: {gone}")
    out.append("\n## Compiler intrinsics\n\nGlobals that compiled code calls, in registration order; ZTIR text "
               "calls them as any other global, through a `link` constant and `static_call` "
               "([tools/ztasm/README.md](../tools/ztasm/README.md) shows objects, arrays and structs).\n\n"
               "| Name | Length | Arguments | What it does |\n|---|---|---|---|")
    out.extend(f"| `{name}` | {length} | {arguments} | {INTRINSICS[name]} |" for name, length, arguments in intrinsics)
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
