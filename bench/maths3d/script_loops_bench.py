#!/usr/bin/env python3
"""Script calls of the maths classes timed in the runtime and in lua5.4 with one command, each loop packed
with ztpack and played by `tessalune --norendering`:

  chain   COUNT rounds of v.add(w).multiplyScalar(0.5).normalize() on two ZT3D_Vec3 values (each call looked
          up on the receiver and called through its row), beside vector_chain.lua's loop over table vectors
          with methods; both print v.x, which must agree.
  matrix  COUNT products m.multiply(r) of ZT3D_Matrix4 values (r a small turn about y), then COUNT / 10
          m.invert(), beside matrix_ops.lua's same arithmetic on 16-element tables; both print m's first element
          (within 0.05: a million single-precision turns drift from Lua's double-precision ones).
  slerp   PASSES passes of ZT3D_Quaternion.slerpFlat over 100,000 quaternion pairs kept in one flat array
          (the pairs of slerp_flat.lua, built by the script first), beside slerp_flat.lua's loop over a table.

The CPU time (user + system of the child) of each run is reported with the ratio ours / lua5.4, the median of
--rounds runs; beside it the same game without the timed loop (start-up and set-up) and, for slerp, Lua's
set-up alone (0 passes), so that the loops can be compared on their own.

usage: script_loops_bench.py TESSALUNE ZTPACK [--loop chain|matrix|slerp] [--count N] [--passes N] [--rounds N]"""
import argparse
import os
import resource
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tests"))
from program_checks import pack_project  # noqa: E402


def game(count):
    return f"""
.function room_start ztl
.reg %self
.reg %other
.reg %global
.temp %i
.temp %n
.temp %one
.temp %half
.temp %v
.temp %w
.temp %f
.temp %t
.temp %a
.temp %b
.temp %c
.temp %cls
.const #new link "@@ZTL_New@@"
.const #vec3 name "ZT3D_Vec3"
.const #add name "add"
.const #mul name "multiplyScalar"
.const #norm name "normalize"
.const #x name "x"
.const #zero int32 0
.const #one int32 1
.const #count int32 {count}
.const #half real 0.5
.const #k1 real 1
.const #k2 real 2
.const #k3 real 3
.const #m1 real 0.5
.const #m2 real -0.25
.const #m3 real 2
.const #five int32 5
.const #fmt link "string_format"
.const #show link "show_debug_message"
.const #end link "game_end"
.block
  pget %cls, %global, #vec3
  ldc %a, #k1
  ldc %b, #k2
  ldc %c, #k3
  static_call %v, #new, %self, %cls, %a, %b, %c
  ldc %a, #m1
  ldc %b, #m2
  ldc %c, #m3
  static_call %w, #new, %self, %cls, %a, %b, %c
  ldc %i, #zero
  ldc %n, #count
  ldc %one, #one
  ldc %half, #half
.block @loop
  lt %i, %n
  bf @done
.block @body
  pget %f, %v, #add
  call %t, %f, %v, %w
  pget %f, %t, #mul
  call %t, %f, %t, %half
  pget %f, %t, #norm
  call %t, %f, %t
  add %i, %i, %one
  b @loop
.block @done
  pget %t, %v, #x
  ldc %a, #zero
  ldc %b, #five
  static_call %t, #fmt, %self, %t, %a, %b
  static_call %t, #show, %self, %t
  ldc %a, #zero
  static_call %t, #end, %self, %a
  retv
"""


def slerp_game(passes):
    """ZTIR: the 100,000 pairs pushed into one array, then `passes` passes of slerpFlat over them."""
    return f"""
.function room_start ztl
.reg %self
.reg %other
.reg %global
.temp %i
.temp %n
.temp %p
.temp %passes
.temp %one
.temp %four
.temp %eight
.temp %src
.temp %dst
.temp %a
.temp %b
.temp %t
.temp %zero
.temp %angle
.temp %milli
.temp %cls
.temp %f
.temp %o4
.temp %o8
.temp %o84
.temp %tt
.const #pairs int32 100000
.const #passes int32 {passes}
.const #zero int32 0
.const #one int32 1
.const #four int32 4
.const #eight int32 8
.const #milli real 0.001
.const #t real 0.3
.const #quaternion name "ZT3D_Quaternion"
.const #slerp name "slerpFlat"
.const #create link "array_create"
.const #push link "array_push"
.const #sin link "sin"
.const #cos link "cos"
.const #fmt link "string_format"
.const #show link "show_debug_message"
.const #get link "array_get"
.const #end link "game_end"
.block
  ldc %zero, #zero
  ldc %one, #one
  ldc %four, #four
  ldc %eight, #eight
  ldc %milli, #milli
  ldc %n, #pairs
  static_call %src, #create, %self, %zero
  ldc %i, #zero
.block @fill
  lt %i, %n
  bf @filled
.block @push
  mul %angle, %i, %milli
  static_call %a, #sin, %self, %angle
  static_call %b, #cos, %self, %angle
  static_call %t, #push, %self, %src, %zero, %a, %zero, %b
  add %angle, %angle, %one
  static_call %a, #sin, %self, %angle
  static_call %b, #cos, %self, %angle
  static_call %t, #push, %self, %src, %a, %zero, %zero, %b
  add %i, %i, %one
  b @fill
.block @filled
  mul %t, %n, %four
  static_call %dst, #create, %self, %t
  pget %cls, %global, #quaternion
  pget %f, %cls, #slerp
  ldc %tt, #t
  ldc %p, #zero
  ldc %passes, #passes
.block @pass
  lt %p, %passes
  bf @done
.block @start
  ldc %i, #zero
.block @loop
  lt %i, %n
  bf @next
.block @body
  mul %o4, %i, %four
  mul %o8, %i, %eight
  add %o84, %o8, %four
  call %t, %f, %cls, %dst, %o4, %src, %o8, %src, %o84, %tt
  add %i, %i, %one
  b @loop
.block @next
  add %p, %p, %one
  b @pass
.block @done
  static_call %t, #get, %self, %dst, %zero
  ldc %a, #four
  static_call %t, #fmt, %self, %t, %zero, %a
  static_call %t, #show, %self, %t
  static_call %t, #end, %self, %zero
  retv
"""


def matrix_game(count):
    """ZTIR: `count` products m.multiply(r) with r a small turn about y, then count / 10 m.invert()."""
    return f"""
.function room_start ztl
.reg %self
.reg %other
.reg %global
.temp %i
.temp %n
.temp %one
.temp %m
.temp %r
.temp %f
.temp %t
.temp %a
.temp %cls
.temp %zero
.temp %three
.const #new link "@@ZTL_New@@"
.const #matrix name "ZT3D_Matrix4"
.const #multiply name "multiply"
.const #invert name "invert"
.const #turn name "makeRotationY"
.const #elements name "elements"
.const #zero int32 0
.const #one int32 1
.const #three int32 3
.const #count int32 {count}
.const #inversions int32 {count // 10}
.const #angle real 0.001
.const #get link "array_get"
.const #fmt link "string_format"
.const #show link "show_debug_message"
.const #end link "game_end"
.block
  pget %cls, %global, #matrix
  static_call %m, #new, %self, %cls
  static_call %r, #new, %self, %cls
  pget %f, %r, #turn
  ldc %a, #angle
  call %t, %f, %r, %a
  ldc %zero, #zero
  ldc %one, #one
  ldc %i, #zero
  ldc %n, #count
  pget %f, %m, #multiply
.block @products
  lt %i, %n
  bf @invert
.block @product
  call %t, %f, %m, %r
  add %i, %i, %one
  b @products
.block @invert
  ldc %i, #zero
  ldc %n, #inversions
  pget %f, %m, #invert
.block @inversions
  lt %i, %n
  bf @done
.block @inversion
  call %t, %f, %m
  add %i, %i, %one
  b @inversions
.block @done
  pget %t, %m, #elements
  static_call %t, #get, %self, %t, %zero
  ldc %three, #three
  static_call %t, #fmt, %self, %t, %zero, %three
  static_call %t, #show, %self, %t
  static_call %t, #end, %self, %zero
  retv
"""


def cpu(command):
    """CPU seconds of the child (user + system) and its standard output."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    run = subprocess.run(command, capture_output=True, text=True,
                         env=dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy"))
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    if run.returncode != 0:
        sys.exit(f"{' '.join(command)} failed:\n{run.stdout}{run.stderr}")
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime), run.stdout + run.stderr


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("tessalune")
    parser.add_argument("ztpack")
    parser.add_argument("--loop", choices=["chain", "slerp", "matrix"], default="chain")
    parser.add_argument("--count", type=int, default=1000000)
    parser.add_argument("--passes", type=int, default=10)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    chain = args.loop != "slerp"  # the loops whose printed values must agree, with no set-up to take off
    if args.loop == "chain":
        timed, empty, lua_timed = game(args.count), game(0), ["vector_chain.lua", str(args.count)]
    elif args.loop == "matrix":
        timed, empty, lua_timed = matrix_game(args.count), matrix_game(0), ["matrix_ops.lua", str(args.count)]
    else:
        timed, empty, lua_timed = slerp_game(args.passes), slerp_game(0), ["slerp_flat.lua", str(args.passes)]
    lua_timed = ["lua5.4", os.path.join(HERE, lua_timed[0]), lua_timed[1]]
    lua_empty = lua_timed[:2] + ["0"]
    with tempfile.TemporaryDirectory() as folder:
        wads = {}
        for name, text in (("timed", timed), ("empty", empty)):
            sub = os.path.join(folder, name)
            os.makedirs(sub)
            with open(os.path.join(sub, "loop.zasm"), "w") as f:
                f.write(text)
            project = {"name": "Maths Loop", "scripts": [{"source": "loop.zasm"}],
                       "rooms": [{"name": "rm_main", "width": 64, "height": 64, "creationCode": "room_start"}]}
            wads[name] = pack_project(args.ztpack, sub, project, "loop.wad")
            if not wads[name]:
                sys.exit("ztpack refused the project")
        ours, ours_empty, lua, lua_base = [], [], [], []
        printed = None
        for _ in range(args.rounds):
            seconds, text = cpu([args.tessalune, "--norendering", f"--wad={wads['timed']}"])
            ours.append(seconds)
            printed = [line for line in text.splitlines() if line[:1] in "-0123456789"][-1]
            ours_empty.append(cpu([args.tessalune, "--norendering", f"--wad={wads['empty']}"])[0])
            seconds, lua_text = cpu(lua_timed)
            lua.append(seconds)
            lua_base.append(cpu(lua_empty)[0] if not chain else 0.0)
        if chain and abs(float(printed) - float(lua_text.split()[-1])) > (1e-4 if args.loop == "chain" else 0.05):
            sys.exit(f"the loops disagree: {printed} against {lua_text.split()[-1]}")
        o, e, l, b = (statistics.median(x) for x in (ours, ours_empty, lua, lua_base))
        what = {"chain": f"{args.count} rounds of the vector chain",
                "matrix": f"{args.count} Matrix4 products and {args.count // 10} inversions",
                "slerp": f"{args.passes} passes of slerpFlat over 100,000 pairs"}[args.loop]
        print(f"{what}; the game printed {printed}")
        print(f"tessalune {o:.3f} s CPU (without the loop {e:.3f} s), lua5.4 {l:.3f} s CPU"
              + ("" if chain else f" (set-up alone {b:.3f} s)"))
        print(f"ratio ours / lua5.4: {o / l:.2f} whole runs, {(o - e) / (l - b):.2f} the loops alone")


if __name__ == "__main__":
    main()
