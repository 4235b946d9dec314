#!/usr/bin/env python3
"""Hostile modules through the real program: each one ends with a clean script error (or runs to its end),
never a signal or a sanitizer report, and the child's peak memory, read through wait4, stays under 1 GB.

  hostile_modules_test.py TESSALUNE ZTASM [--address-space-limit | --allocation-limit]

With --address-space-limit the program also runs under an address-space limit (RLIMIT_AS), where a failed
allocation inside a script is the catchable "Out of memory" and one outside scripts the fatal end with exit
code 12. The sanitizers reserve terabytes of address space, so only builds without them can take the limit;
with --allocation-limit a sanitized program runs the cases whose failing allocation is a block of the C
allocator under AddressSanitizer's own limit on one allocation instead (its operator new ends the process
on any failure, so the other cases are left to the tests that fail one allocation on purpose:
tests/script/failing_allocations.h). Any program runs the whole table by hand, a Release build too
(cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZT_BUILD_TESTS=OFF, then cmake --build
build/bench --target tessalune): hostile_modules_test.py build/bench/tessalune ZTASM --address-space-limit.
A TESSALUNE that does not exist skips the test with exit code 77."""
import functools
import os
import resource
import signal
import subprocess
import sys
import tempfile
import threading

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import program_checks  # noqa: E402
from program_checks import check, failures  # noqa: E402

tessalune, ztasm = sys.argv[1], sys.argv[2]
with_address_space_limit = "--address-space-limit" in sys.argv[3:]
with_allocation_limit = "--allocation-limit" in sys.argv[3:]
if not os.path.exists(tessalune):
    print(f"SKIP: no program at {tessalune}")
    sys.exit(77)
assemble = functools.partial(program_checks.assemble, ztasm)

PEAK_LIMIT_KB = 1024 * 1024

# The registers every function starts with, and the names the cases reach through the global object.
PREAMBLE = """
.reg %self
.reg %other
.reg %global
.temp %f
.temp %a
.temp %b
.temp %i
.temp %n
.temp %t
.temp %undef
.const #zero int32 0
.const #one int32 1
.const #sdm name "show_debug_message"
.const #Array name "Array"
.const #Object name "Object"
.const #Error name "Error"
.const #length name "length"
.const #name name "name"
.const #message name "message"
.const #apply name "apply"
.const #null special null
"""


def module(language, body, consts="", head=""):
    return f".startup main\n.function main {language}\n{head}{PREAMBLE}{consts}\n{body}"


def function(name, language, body, consts=""):
    return f"\n.function {name} {language}\n{PREAMBLE}{consts}\n{body}"


OVERFLOW = "Maximum call stack size exceeded"

# Runs `callee` inside a protected region, shows the caught error's message and goes on to show "after".
CATCH_AND_GO_ON = """
.block
  try_enter 0
  b @body
.block @body handler @caught
  static_call %t, #callee, %self
  retv
.block @caught catch %t
  try_restore 0
  pget %a, %t, #message
  pget %f, %global, #sdm
  call %n, %f, %self, %a
  ldc %a, #after
  call %n, %f, %self, %a
  retv
"""


def catching_main(language, callee):
    consts = f'.tryslots 1\n.const #callee link "{callee}"\n.const #after string "after"'
    return module(language, CATCH_AND_GO_ON, consts)


SELF_CALL = """
.block
  static_call %t, #me, %self
  ret %t
"""

# f.call(this): every level passes through the native call builtin.
CALL_THROUGH_NATIVE = """
.block
  callee %f
  pget %b, %f, #call
  call %t, %b, %f, %self
  ret %t
"""

SHOW_LENGTH = """
  pget %n, %a, #length
  pget %f, %global, #sdm
  call %t, %f, %self, %n
  retv
"""

# A struct whose member "me" is the struct itself, copied to the depth in #depth.
CLONE_SELF_HOLDER = """
.block
  pget %f, %global, #Object
  call %a, %f, %self
  pset %a, %a, #me
  pget %f, %global, #clone
  ldc %n, #depth
  call %t, %f, %self, %a, %n
  pget %f, %global, #sdm
  ldc %a, #cloned
  call %t, %f, %self, %a
  retv
"""
CLONE_CONSTS = '.const #me name "me"\n.const #clone name "variable_clone"\n.const #cloned string "cloned"'

# #caller(noop, a) where a is an array whose length is 2**32 - 1 without any element stored.
CALL_WITH_HUGE_ARRAY = """
.block
  pget %f, %global, #Array
  call %a, %f, %self
  ldc %n, #big
  pset %n, %a, #length
  pget %f, %global, #caller
  ldc %b, #noop
  call %t, %f, %self, %b, %a
  retv
"""
HUGE_ARRAY_CONSTS = '.const #big real 4294967295\n.const #noop link "noop"'

# (name, module text, expected exit code, text expected on standard error)
CASES = [
    ("script-language index 1e9 is refused, not zero-filled",
     module("ztl", """
.block
  rarray %a, %undef
  ldc %i, #big
  ldc %b, #seven
  isetz %b, %self, %a, %i
  retv
""", ".const #big real 1000000000\n.const #seven int32 7"),
     1, "RangeError: Invalid array length"),

    ("Array(2**31) keeps its length without a dense store",
     module("ztl", """
.block
  pget %f, %global, #Array
  ldc %n, #big
  call %a, %f, %self, %n
""" + SHOW_LENGTH, ".const #big real 2147483648"),
     0, "2147483648\n"),

    ("length = 4294967295 keeps the length without a dense store",
     module("ztl", """
.block
  pget %f, %global, #Array
  call %a, %f, %self
  ldc %n, #big
  pset %n, %a, #length
""" + SHOW_LENGTH, ".const #big real 4294967295"),
     0, "4294967295\n"),

    ("JavaScript a[1e9] = 7 grows the length, not the memory",
     module("js", """
.block
  pget %f, %global, #Array
  call %a, %f, %self
  ldc %i, #big
  ldc %b, #seven
  isetj %b, %a, %i
""" + SHOW_LENGTH, ".const #big real 1000000000\n.const #seven int32 7"),
     0, "1000000001\n"),

    ("an argument array of length 2**32 - 1 is not spread into a list",
     module("ztl", """
.block
  pget %f, %global, #Array
  call %a, %f, %self
  ldc %n, #big
  pset %n, %a, #length
  pget %f, %global, #sdmx
  ldc %n, #format
  call %t, %f, %self, %n, %a
  retv
""", '.const #big real 4294967295\n.const #sdmx name "show_debug_message_ext"\n.const #format string "args {0}"'),
     0, "args {0}\n"),

    ("30,000 nested arrays end the display with a RangeError",
     module("ztl", """
.block
  ldc %i, #zero
  ldc %f, #zero
  ldc %b, #limit
  b @loop
.block @loop
  rarray %n, %undef
  isetz %a, %self, %n, %f
  mov %a, %n
  ldc %t, #one
  add %i, %i, %t
  lt %i, %b
  bt @loop
  b @show
.block @show
  pget %f, %global, #sdm
  call %t, %f, %self, %a
  retv
""", ".const #limit int32 30000"),
     1, "Maximum call stack size exceeded"),

    ("an error whose name is itself is reported once",
     module("ztl", """
.block
  pget %f, %global, #Error
  ldc %n, #text
  call %a, %f, %self, %n
  pset %a, %a, #name
  throw %a
""", '.const #text string "named after itself"'),
     1, "Unhandled exception: [object]: named after itself"),

    ("an error whose name and message are itself is reported once",
     module("ztl", """
.block
  pget %f, %global, #Error
  ldc %n, #text
  call %a, %f, %self, %n
  pset %a, %a, #name
  pset %a, %a, #message
  throw %a
""", '.const #text string "x"'),
     1, "Unhandled exception: [object]: [object]"),

    ("apply with length 1e8 is refused before reading an element",
     module("ztl", """
.block
  pget %f, %global, #Object
  call %a, %f, %self
  ldc %n, #big
  pset %n, %a, #length
  pget %b, %f, #apply
  ldc %n, #null
  call %t, %b, %f, %n, %a
  retv
""", ".const #big real 100000000"),
     1, "RangeError: too many arguments"),

    ("endless self-recursion in the script language is a RangeError",
     module("ztl", SELF_CALL, '.const #me link "main"'),
     1, OVERFLOW),

    ("endless self-recursion in JavaScript is a RangeError",
     module("js", SELF_CALL, '.const #me link "main"'),
     1, OVERFLOW),

    ("the script catches the overflow and goes on",
     catching_main("ztl", "deep")
     + function("deep", "ztl", SELF_CALL, '.const #me link "deep"'),
     0, OVERFLOW + "\nafter\n"),

    ("recursion through frames of 60,000 registers stops at the register bound",
     catching_main("ztl", "wide")
     + function("wide", "ztl", SELF_CALL, '.const #me link "wide"\n.regs 60000'),
     0, OVERFLOW + "\nafter\n"),

    ("f.call(this) recursion in the script language",
     module("ztl", CALL_THROUGH_NATIVE, '.const #call name "call"'),
     1, OVERFLOW),

    ("f.call(this) recursion in JavaScript, caught",
     catching_main("js", "viacall")
     + function("viacall", "js", CALL_THROUGH_NATIVE, '.const #call name "call"'),
     0, OVERFLOW + "\nafter\n"),

    ("script language and JavaScript calling each other",
     module("ztl", """
.block
  static_call %t, #other_side, %self
  ret %t
""", '.const #other_side link "js_side"')
     + function("js_side", "js", """
.block
  static_call %t, #other_side, %self
  ret %t
""", '.const #other_side link "main"'),
     1, OVERFLOW),

    ("valueOf returning this + 1",
     module("js", """
.block
  pget %f, %global, #Object
  call %a, %f, %self
  ldc %b, #value_of_fn
  pset %b, %a, #valueOf
  ldc %t, #one
  add %t, %a, %t
  ret %t
""", '.const #value_of_fn link "plus_one"\n.const #valueOf name "valueOf"')
     + function("plus_one", "js", """
.block
  ldc %t, #one
  add %t, %self, %t
  ret %t
"""),
     1, OVERFLOW),

    ("a bound function calling itself",
     module("js", """
.block
  ldc %f, #target
  pget %b, %f, #bind
  ldc %n, #null
  call %a, %b, %f, %n
  pset %a, %global, #bound
  call %t, %a, %self
  ret %t
""", '.const #target link "calls_bound"\n.const #bind name "bind"\n.const #bound name "bound"')
     + function("calls_bound", "js", """
.block
  pget %f, %global, #bound
  call %t, %f, %self
  ret %t
""", '.const #bound name "bound"'),
     1, OVERFLOW),

    ("variable_clone of a struct that holds itself, max_depth 100000, is a RangeError",
     module("ztl", CLONE_SELF_HOLDER, CLONE_CONSTS + "\n.const #depth int32 100000"),
     1, OVERFLOW),

    ("variable_clone of a struct that holds itself, max_depth 1000, copies",
     module("ztl", CLONE_SELF_HOLDER, CLONE_CONSTS + "\n.const #depth int32 1000"),
     0, "cloned\n"),

    ("method_call with an argument array of length 2**32 - 1 is refused",
     module("ztl", CALL_WITH_HUGE_ARRAY, '.const #caller name "method_call"\n' + HUGE_ARRAY_CONSTS)
     + function("noop", "ztl", ".block\n  retv\n"),
     1, "RangeError: too many arguments"),

    ("script_execute_ext with an argument array of length 2**32 - 1 is refused",
     module("ztl", CALL_WITH_HUGE_ARRAY, '.const #caller name "script_execute_ext"\n' + HUGE_ARRAY_CONSTS)
     + function("noop", "ztl", ".block\n  retv\n"),
     1, "RangeError: too many arguments"),

    ("an unhandled-exception handler that throws is reported after the original error",
     module("ztl", """
.block
  pget %f, %global, #set_handler
  ldc %b, #handler
  call %t, %f, %self, %b
  ldc %a, #first
  throw %a
""", '.const #set_handler name "exception_unhandled_handler"\n.const #handler link "rethrow"\n'
     '.const #first string "first error"')
     + function("rethrow", "ztl", """
.block
  ldc %a, #second
  throw %a
""", '.const #second string "handler error"'),
     1, "first error\nUnhandled exception in the exception handler: handler error"),
] + [
    (f"wad_write_textures with Ref = {ref} is a script error",
     module("ztl", """
.block
  pget %f, %global, #Object
  call %a, %f, %self
  pget %n, %global, #ref
  pset %n, %a, #Ref
  pget %f, %global, #write
  call %t, %f, %self, %a
  retv
""", f'.const #ref name "{ref}"\n.const #Ref name "Ref"\n.const #write name "wad_write_textures"'),
     1, "wad_write_textures - invalid wad object")
    for ref in ("pointer_null", "pointer_invalid")
] + [
    (f"event_user({label}) runs no event",
     module("ztl", """
.block
  pget %f, %global, #event_user
  ldc %n, #numb
  call %t, %f, %self, %n
  pget %f, %global, #sdm
  ldc %a, #done
  call %t, %f, %self, %a
  retv
""", f'.const #event_user name "event_user"\n.const #numb real {value}\n.const #done string "done"'),
     0, "done\n")
    for label, value in (("2147483647", "2147483647"), ("inf", "inf"))
] + [
    ("a with-loop left by an exception leaves no record for the catching frame's next read",
     module("ztl", """
.block
  try_enter 0
  b @body
.block @body handler @caught
  static_call %t, #callee, %self
  retv
.block @caught catch %t
  try_restore 0
  pget %f, %global, #next
  call %a, %f, %self
  pget %f, %global, #sdm
  call %n, %f, %self, %a
  retv
""", '.tryslots 1\n.const #callee link "throws_in_with"\n.const #next name "@@ZTL_WithIteratorGetNext@@"')
     + function("throws_in_with", "ztl", """
.block
  pget %f, %global, #Object
  call %a, %f, %self
  pget %f, %global, #with
  call %t, %f, %self, %a
  throw %a
""", '.const #with name "@@ZTL_WithIterator@@"'),
     0, "undefined\n"),

    ("JavaScript string doubling ends at the string length limit",
     module("js", """
.block
  ldc %a, #x
  b @loop
.block @loop
  add %a, %a, %a
  b @loop
""", '.const #x string "xxxxxxxx"'),
     1, "RangeError: Invalid string length"),
]


# Run under an address-space limit: a failed allocation inside a script is the catchable RangeError "Out of
# memory", after which the script goes on; the two ways to it are a builtin's or array store's growth and an
# operator's result. (name, module text, expected exit code, expected text on standard error, whether the
# failing allocation is the C allocator's, so that a sanitized program can run the case too)
ADDRESS_SPACE_LIMIT = 256 << 20
# The largest block AddressSanitizer hands out under --allocation-limit: the array stores ask for more.
ALLOCATION_LIMIT_MB = 256

CAUGHT_MESSAGE = """
.block @caught catch %t
  try_restore 0
  pget %n, %t, #message
  pget %f, %global, #sdm
  call %t, %f, %self, %n
  ldc %n, #after
  call %t, %f, %self, %n
  retv
"""

LIMITED_CASES = [
    ("a script-language array store of 480 MB fails with a catchable error",
     module("ztl", """
.block
  rarray %a, %undef
  ldc %i, #big
  ldc %b, #one
  try_enter 0
  b @grow
.block @grow handler @caught
  isetz %b, %self, %a, %i
  retv
""" + CAUGHT_MESSAGE, '.const #big int32 60000000\n.const #after string "still running"', ".tryslots 1\n"),
     0, "Out of memory\nstill running\n", True),

    ("JavaScript string doubling fails with a catchable error before its length limit",
     module("js", """
.block
  ldc %a, #x
  try_enter 0
  b @loop
.block @loop handler @caught
  add %a, %a, %a
  b @loop
""" + CAUGHT_MESSAGE, '.const #x string "xxxxxxxx"\n.const #after string "still running"', ".tryslots 1\n"),
     0, "Out of memory\nstill running\n", False),

    ("ds_map_create and ds_map_add until memory runs out fail with a catchable error",
     module("ztl", """
.block
  rarray %a, %undef
  ldc %i, #zero
  try_enter 0
  b @grow
.block @grow handler @caught
  static_call %n, #create, %self
  static_call %t, #add, %self, %n, %i, %i
  isetz %n, %self, %a, %i
  ldc %b, #one
  add %i, %i, %b
  b @grow
""" + CAUGHT_MESSAGE, '.const #create link "ds_map_create"\n.const #add link "ds_map_add"\n'
        '.const #after string "still running"', ".tryslots 1\n"),
     0, "Out of memory\nstill running\n", False),

    ("an uncaught out-of-memory error is an unhandled exception",
     module("ztl", """
.block
  rarray %a, %undef
  ldc %i, #big
  ldc %b, #one
  isetz %b, %self, %a, %i
  retv
""", ".const #big int32 60000000"),
     1, "Unhandled exception: RangeError: Out of memory", True),
]


def limit_address_space():
    resource.setrlimit(resource.RLIMIT_AS, (ADDRESS_SPACE_LIMIT, ADDRESS_SPACE_LIMIT))


def run_measured(args, limited=False, stack_limit=None):
    """Runs the program (under the address-space or allocation limit and the given stack size limit, if any),
    answering (exit status from wait4, stderr text, peak RSS in KB)."""
    def set_limits():
        if limited and with_address_space_limit:
            limit_address_space()
        if stack_limit is not None:
            resource.setrlimit(resource.RLIMIT_STACK, (stack_limit, stack_limit))

    env = None
    if limited and with_allocation_limit:
        env = dict(os.environ, ASAN_OPTIONS=os.environ.get("ASAN_OPTIONS", "") +
                   f":allocator_may_return_null=1:max_allocation_size_mb={ALLOCATION_LIMIT_MB}")
    with tempfile.TemporaryFile() as err:
        child = subprocess.Popen([tessalune, "--nowad", *args], stdout=subprocess.DEVNULL, stderr=err,
                                 preexec_fn=set_limits, env=env)
        timer = threading.Timer(300, lambda: os.kill(child.pid, signal.SIGKILL))
        timer.start()
        _, status, usage = os.wait4(child.pid, 0)
        timer.cancel()
        child.returncode = os.waitstatus_to_exitcode(status)  # reaped here, not by Popen
        err.seek(0)
        return child.returncode, err.read().decode(errors="replace"), usage.ru_maxrss


def check_run(name, args, expected_code, expected_text, limited=False, stack_limit=None):
    code, stderr, peak_kb = run_measured(args, limited, stack_limit)
    tail = stderr[-600:]
    check(f"{name}: exit code", code == expected_code, f"exit {code} (want {expected_code}): {tail}")
    check(f"{name}: message", expected_text in stderr, f"wanted {expected_text!r} in: {tail}")
    # Under the allocation limit the sanitizer notes each block it refuses; any other report is a fault.
    reported = stderr.replace("WARNING: AddressSanitizer failed to allocate", "") if limited else stderr
    check(f"{name}: no sanitizer report", "Sanitizer" not in reported and "runtime error:" not in stderr, tail)
    check(f"{name}: peak memory", peak_kb < PEAK_LIMIT_KB, f"{peak_kb} KB")
    print(f"{name}: exit {code}, peak {peak_kb // 1024} MB")


with tempfile.TemporaryDirectory() as folder:
    for index, (name, text, expected_code, expected_text) in enumerate(CASES):
        path = assemble(folder, f"case{index}", text)
        check_run(name, ["--interpret", path], expected_code, expected_text)

    # The native stack guard measures the thread's own stack: a small one and an unlimited one alike.
    through_native = assemble(folder, "through_native", module("ztl", CALL_THROUGH_NATIVE, '.const #call name "call"'))
    for label, limit in (("a 1 MiB", 1 << 20), ("an unlimited", resource.RLIM_INFINITY)):
        check_run(f"f.call(this) recursion under {label} stack", ["--interpret", through_native], 1, OVERFLOW,
                  stack_limit=limit)

    # Module files that are no modules: an endless device and a directory are refused, not read whole.
    check_run("/dev/zero as a module", ["--interpret", "/dev/zero"], 1, "is larger than 256 MiB")
    check_run("a directory as a module", ["--interpret", folder], 1, f"Could not open IR file '{folder}'.")

    if with_address_space_limit or with_allocation_limit:
        for index, (name, text, expected_code, expected_text, c_allocator) in enumerate(LIMITED_CASES):
            if with_allocation_limit and not c_allocator:
                continue
            path = assemble(folder, f"limited{index}", text)
            check_run(name, ["--interpret", path], expected_code, expected_text, limited=True)

    if with_address_space_limit:
        # Outside scripts there is nothing to catch: reading a module file of 255 MiB (sparse, so it costs
        # no disk) fails before any script runs and ends the process with the one fatal line.
        big = os.path.join(folder, "big.ztir")
        with open(big, "wb") as f:
            f.truncate(255 << 20)
        check_run("a module file larger than the memory left is fatal", ["--interpret", big], 12,
                  "Fatal error: out of memory", limited=True)

for f in failures:
    print("FAIL", f)
sys.exit(1 if failures else 0)
