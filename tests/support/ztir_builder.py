"""The one builder of ZTIR function text for the program tests: calls, protected calls with handlers, property
reads and writes, printed lines and the lines a test expects, assembled into the text that ztasm and ztpack
read."""
import json

# The script language's null, as a value to load (Python's None loads undefined).
NULL = object()

# What `expected` holds when a printed line has no expectation.
_UNSET = object()


def display(v):
    """How show_debug_message prints a value: undefined, bools as 1/0, whole reals without a fraction, others
    to two places."""
    if v is None:
        return "undefined"
    if isinstance(v, bool):
        return "1" if v else "0"
    if isinstance(v, str):
        return v
    v = float(v)
    return str(int(v)) if v == int(v) else "%.2f" % v


class ZtirFunction:
    """One ZTIR event or script function being written: its constant pool, its registers and its lines.

    Values given to load, call and the rest are a register ("%r"), a global variable ("@name"), a link to a
    module function or resource ("&name"), a string (bytes for a text that is not UTF-8), a bool, None
    (undefined), NULL, a number (an int is an int32 unless `reals`, a float a real), or a dict or list, built as
    an object or array of its items.

    Registers: %self, %other, %global, then the named `registers` (given without %), the `params` (the registers
    that take the function's arguments), the temporaries made along the way (each value one of its own, or with
    a `pool` that many reused round-robin), and with `arguments` the argument registers %a0, %a1 and on. With
    argument registers, a call's arguments are loaded into them, its result goes in %r, a printed line's in %u,
    and a protected call leaves the caught value in %r; without, every operand and result is a temporary.

    Constants are named prefix0, prefix1 and on; with shared_consts equal constants are one, with shared_links
    a builtin's link is one constant however often it is called. With a location, a (file, line) pair, the
    code is told to come from that line of that file; with an entry, the first block is labelled @entry; with
    tryslots, the function has the one slot that try_enter 0 uses even before any handler; with ends, it ends
    the game (exit code 0) after its body. `expected` collects the lines print_value was told to expect."""

    def __init__(self, name="on_create", registers=(), arguments=None, params=(), pool=None, reals=False,
                 shared_consts=False, shared_links=False, prefix="#k", location=None, entry=None, tryslots=False,
                 ends=False):
        self.name, self.location, self.entry, self.tryslots, self.ends = name, location, entry, tryslots, ends
        self.registers, self.params, self.arguments = list(registers), list(params), arguments
        self.pool, self.reals, self.prefix = pool, reals, prefix
        self.consts, self.temps, self.body, self.expected = [], [], [], []
        self.handlers = self.next_temp = 0
        self.named = {} if shared_consts else None
        self.links = {} if shared_links else None

    # Constants.
    def const(self, kind, value):
        if self.named is not None and (kind, value) in self.named:
            return self.named[(kind, value)]
        symbol = f"{self.prefix}{len(self.consts)}"
        self.consts.append(f".const {symbol} {kind} {value}")
        if self.named is not None:
            self.named[(kind, value)] = symbol
        return symbol

    def name_const(self, text):
        """The constant of a property or variable name."""
        return self.const("name", json.dumps(text))

    def link(self, target):
        if self.links is None:
            return self.const("link", json.dumps(target))
        if target not in self.links:
            self.links[target] = self.const("link", json.dumps(target))
        return self.links[target]

    # Lines and blocks.
    def block(self, name):
        """Starts the block @name."""
        self.body.append(".block @" + name)

    def emit(self, line):
        """An instruction line of the current block."""
        self.body.append("  " + line)

    def take_body(self):
        """The lines written so far, for a block of their own; the body starts afresh."""
        taken, self.body = self.body, []
        return taken

    def when(self, condition, label, body):
        """Runs body() when the condition register is true (None: the flag a comparison set), in the blocks
        @do_label and @skip_label."""
        if condition is not None:
            self.emit(f"tocc {condition}")
        self.emit(f"bf @skip_{label}")
        self.emit(f"b @do_{label}")
        self.block("do_" + label)
        body()
        self.emit(f"b @skip_{label}")
        self.block("skip_" + label)

    # Registers and values.
    def temp(self):
        if self.pool is None:
            register = f"%t{len(self.temps)}"
            self.temps.append(register)
            return register
        register = f"%t{self.next_temp % self.pool}"
        self.next_temp += 1
        if register not in self.temps:
            self.temps.append(register)
        return register

    def keep(self, value):
        """The value copied into a register of its own."""
        register = f"%k{len(self.temps)}"
        self.temps.append(register)
        self.emit(f"mov {register}, {value}")
        return register

    def literal(self, value):
        """The constant of a literal value."""
        if value is None:
            return self.const("special", "undefined")
        if value is NULL:
            return self.const("special", "null")
        if isinstance(value, bool):
            return self.const("bool", "true" if value else "false")
        if isinstance(value, int) and not self.reals:
            return self.const("int32", value)
        if isinstance(value, (int, float)):
            return self.const("real", repr(float(value)))
        if isinstance(value, bytes):
            text = "".join(chr(b) if 32 <= b < 127 and b not in b'"\\' else "\\x%02x" % b for b in value)
            return self.const("string", f'"{text}"')
        if value.startswith("&"):
            return self.link(value[1:])
        return self.const("string", json.dumps(value, ensure_ascii=False))

    def load(self, register, value):
        """The value into the register."""
        if isinstance(value, str) and value.startswith("%"):
            if value != register:
                self.emit(f"mov {register}, {value}")
        elif isinstance(value, str) and value.startswith("@"):
            self.get("%global", value[1:], into=register)
        elif isinstance(value, dict):
            items = [r for key, item in value.items() for r in (self.operand(key), self.operand(item))]
            self.emit(f"static_call {register}, {self.link('@@ZTL_NewObject@@')}, %self, {', '.join(items)}")
        elif isinstance(value, list):
            items = "".join(f", {self.operand(item)}" for item in value)
            self.emit(f"static_call {register}, {self.link('@@ZTL_NewArray@@')}, %self{items}")
        else:
            self.emit(f"ldc {register}, {self.literal(value)}")

    def operand(self, value):
        """A register stays one; anything else is loaded into a fresh temporary."""
        if isinstance(value, str) and value.startswith("%"):
            return value
        if isinstance(value, str) and value.startswith("@"):
            return self.get("%global", value[1:])
        temp = self.temp()
        self.load(temp, value)
        return temp

    def _arguments(self, args, direct=False):
        """The registers that carry the arguments: with argument registers each is loaded into the %a of its
        place (with direct, a register is passed as it is); without, each is an operand."""
        if self.arguments is None:
            return [self.operand(a) for a in args]
        self.arguments = max(self.arguments, len(args))
        registers = []
        for i, a in enumerate(args):
            if direct and isinstance(a, str) and a.startswith("%"):
                registers.append(a)
            else:
                self.load(f"%a{i}", a)
                registers.append(f"%a{i}")
        return registers

    def _result(self, into):
        return into or ("%r" if self.arguments is not None else self.temp())

    # Calls.
    def call(self, builtin, *args, into=None, this="%self", direct=False):
        """Calls the builtin; the register of its result."""
        args = self._arguments(args, direct)
        dst = self._result(into)
        self.emit(f"static_call {dst}, {self.link(builtin)}, {this}" + "".join(f", {a}" for a in args))
        return dst

    def call_on(self, function, this, *args, into=None):
        """Calls a function value with `this` as its receiver."""
        args = self._arguments(args)
        dst = self._result(into)
        self.emit(f"call {dst}, {function}, {this}" + "".join(f", {a}" for a in args))
        return dst

    def call_global(self, name, *args, into=None):
        """Calls the function in the global variable `name`, read into %f."""
        return self.call_on(self.get("%global", name, into="%f"), "%self", *args, into=into)

    def method(self, obj, name, *args, read_first=False):
        """obj.name(args...): its arguments loaded, then the method read (with read_first, the other way)."""
        function = self.get(obj, name) if read_first else None
        args = [self.operand(a) for a in args]
        return self.call_on(function or self.get(obj, name), obj, *args)

    def new(self, cls, *args):
        """`new cls(args...)` of the global constructor named cls."""
        args = [self.operand(a) for a in args]
        dst = self.temp()
        constructor = self.get("%global", cls)
        link = self.link("@@ZTL_New@@")
        self.emit(f"static_call {dst}, {link}, %self, {constructor}" + "".join(f", {a}" for a in args))
        return dst

    def array(self, *values, into=None):
        """A new script-language array of the values."""
        return self.call("@@ZTL_NewArray@@", *values, into=into)

    def json(self, value):
        """The value, written as JSON text and parsed by json_parse."""
        return self.call("json_parse", json.dumps(value))

    def record(self, value, **members):
        """json(value) with the members set to registers (values that cannot go through JSON)."""
        obj = self.json(value)
        for name, register in members.items():
            self.set(obj, name, register)
        return obj

    def function_value(self, name):
        """The module's function of that name, as a value."""
        return self.operand("&" + name)

    def arithmetic(self, op, a, b):
        """`op` (add, sub, mul, …) of two operands into a fresh temporary."""
        dst = self.temp()
        self.emit(f"{op} {dst}, {self.operand(a)}, {self.operand(b)}")
        return dst

    # Properties.
    def get(self, owner, name, into=None):
        """Reads the property `name` of owner; the register it is in."""
        dst = into or self.temp()
        self.emit(f"pget {dst}, {owner}, {self.name_const(name)}")
        return dst

    def set(self, owner, name, value):
        self.emit(f"pset {self.operand(value)}, {owner}, {self.name_const(name)}")

    # Printed lines.
    def show(self, label, *values):
        """Prints "m: <label> <values...>" through show_debug_message."""
        places = " ".join("{%d}" % i for i in range(len(values)))
        self.call("show_debug_message", f"m: {label} {places}", *values,
                  into="%u" if self.arguments is not None else None)

    def labelled(self, label, value):
        """Prints "<label>: <value>" through show_debug_message."""
        self.call("show_debug_message", label + ": {0}", value)

    def log(self, label, register):
        """Prints "<label>=<value of register>" through the global show_debug_message, its result in %t."""
        self.call_global("show_debug_message", label + "={0}", register, into="%t")

    def print_value(self, label, register="%r", expected=_UNSET):
        """Prints "m: <label> <value of register>" with the text in %t and the result in %u, so the argument
        registers keep their values; with `expected`, the line that should be printed is kept in `expected`."""
        template = self.const("string", json.dumps("m: %s {0}" % label, ensure_ascii=False))
        self.emit(f"ldc %t, {template}")
        self.emit(f"static_call %u, {self.link('show_debug_message')}, %self, %t, {register}")
        if expected is not _UNSET:
            self.expected.append("m: %s %s" % (label, display(expected)))

    def show_array(self, label, register, expected):
        """Prints the length and the items of the array in the register, each expected as given."""
        self.call("array_length", register, into="%s")
        self.print_value(label + " length", "%s", len(expected))
        for i, want in enumerate(expected):
            self.call("array_get", register, i, into="%s")
            self.print_value("%s[%d]" % (label, i), "%s", want)

    # Handlers.
    def caught(self, label, act, field=None, expected=_UNSET):
        """Runs act(self) under a handler and prints "m: <label> <what was thrown>" (its `field` when given).
        With argument registers, one line is printed either way: %r's value, the result of act when nothing was
        thrown; without, "m: <label> no error" when nothing was."""
        n = self.handlers
        self.handlers += 1
        if self.arguments is not None:
            key = self.name_const(field or "message")
            self.body += ["  try_enter 0", f"  b @try{n}", f".block @try{n} handler @catch{n}"]
            act(self)
            self.body += [f"  b @done{n}", f".block @catch{n} catch %r", "  try_restore 0"]
            if field:
                self.emit(f"pget %r, %r, {key}")
            self.body += [f"  b @done{n}", f".block @done{n}"]
            self.print_value(label, "%r", expected)
            return
        self.body += ["  try_enter 0", f"  b @try{n}", f".block @try{n} handler @catch{n}"]
        act(self)
        self.show(label, "no error")
        self.body += [f"  b @done{n}", f".block @catch{n} catch %caught", "  try_restore 0"]
        self.show(label, self.get("%caught", field) if field else "%caught")
        self.body += [f"  b @done{n}", f".block @done{n}"]

    # Instances.
    def sum_over_instances(self, obj, name):
        """Counts the instances of the object named `obj` and sums their variable `name`, visiting them once
        each through a with-iterator; answers the registers of the count and the sum."""
        count, total, one = self.operand(0), self.operand(0), self.operand(1)
        n = self.handlers + len(self.temps)  # a label of its own
        self.call("@@ZTL_WithIterator@@", self.get("%global", obj))
        self.body += [f"  b @each{n}", f".block @each{n}"]
        found = self.call("@@ZTL_WithIteratorGetNext@@")
        self.body += [f"  tocc {found}", f"  bf @summed{n}", ".block"]
        self.emit(f"add {total}, {total}, {self.get(found, name)}")
        self.body += [f"  add {count}, {count}, {one}", f"  b @each{n}", f".block @summed{n}"]
        self.call("@@ZTL_WithIteratorDelete@@")
        return count, total

    # The text.
    def end_game(self, register="%s"):
        """Ends the game with exit code 0, loaded into register."""
        end, zero = self.link("game_end"), self.const("int32", 0)
        self.emit(f"ldc {register}, {zero}")
        self.emit(f"static_call %u, {end}, %self, {register}")

    def text(self, blocks=None):
        """The function's text; its body is one block ending in retv, or the blocks given."""
        if self.ends:  # the closing game_end goes in once, however often the text is asked for
            self.ends = False
            self.end_game()
        lines = [f".function {self.name} ztl"]
        lines += [f'.location "{self.location[0]}" {self.location[1]}'] if self.location else []
        lines += [".tryslots 1"] if self.handlers or self.tryslots else []
        lines += [".reg %self", ".reg %other", ".reg %global"] + [f".temp %{r}" for r in self.registers]
        lines += [f".temp %{p}" for p in self.params] + [f".temp {t}" for t in self.temps]
        lines += [".temp %caught"] if self.handlers and self.arguments is None else []
        lines += [f".temp %a{i}" for i in range(self.arguments or 0)]
        if blocks is None:
            blocks = [".block" + (f" @{self.entry}" if self.entry else "")]
            blocks += [f"  arginit %{p}, {i}" for i, p in enumerate(self.params)] + self.body + ["  retv"]
        return "\n".join(lines + self.consts + blocks) + "\n"
