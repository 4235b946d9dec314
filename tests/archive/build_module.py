"""Shared by the program tests of archive-writing build scripts: the ZTIR text of a build function that a
test host (build_host.h) calls with the wad object."""


class Module:
    """A ZTIR function body built from Python values: objects through @@ZTL_NewObject@@, arrays through
    @@ZTL_NewArray@@, builtins called by their global names."""

    def __init__(self, name, params):
        self.name, self.params = name, params
        self.consts, self.temps, self.code = [], [], []
        self.links = {}

    def const(self, kind, value):
        name = f"#c{len(self.consts)}"
        self.consts.append(f".const {name} {kind} {value}")
        return name

    def link(self, global_name):
        if global_name not in self.links:
            self.links[global_name] = self.const("link", f'"{global_name}"')
        return self.links[global_name]

    def temp(self):
        name = f"%t{len(self.temps)}"
        self.temps.append(name)
        return name

    def value(self, v):
        if isinstance(v, str) and v.startswith("%"):
            return v
        t = self.temp()
        if isinstance(v, bool):
            self.code.append(f"ldc {t}, {self.const('bool', 'true' if v else 'false')}")
        elif isinstance(v, int):
            self.code.append(f"ldc {t}, {self.const('int32', v)}")
        elif isinstance(v, str):
            escaped = v.replace("\\", "\\\\").replace('"', '\\"')
            self.code.append(f"ldc {t}, {self.const('string', chr(34) + escaped + chr(34))}")
        elif isinstance(v, dict):
            regs = [r for key, item in v.items() for r in (self.value(key), self.value(item))]
            self.code.append(f"static_call {t}, {self.link('@@ZTL_NewObject@@')}, %self, {', '.join(regs)}")
        elif isinstance(v, list):
            regs = [self.value(item) for item in v]
            self.code.append(f"static_call {t}, {self.link('@@ZTL_NewArray@@')}, %self" +
                             "".join(f", {r}" for r in regs))
        return t

    def call(self, builtin, *args):
        regs = [self.value(a) for a in args]
        self.code.append(f"static_call %r, {self.link(builtin)}, %self, {', '.join(regs)}")

    def text(self):
        lines = [f".function {self.name} ztl", ".reg %self", ".reg %other", ".reg %global", ".temp %r"]
        lines += [f".temp %{p}" for p in self.params] + [f".temp {t}" for t in self.temps] + self.consts
        lines += [".block"] + [f"  arginit %{p}, {i}" for i, p in enumerate(self.params)]
        lines += [f"  {line}" for line in self.code] + ["  retv", ""]
        return "\n".join(lines)
