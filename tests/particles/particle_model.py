#!/usr/bin/env python3
"""A model of running particle systems in numpy float32, written from the description of particle types,
systems, emitters and their update (not from the runtime), drawing its random numbers from the WELL512a
oracle of the standard library's tests. Each scenario is a list of builtin calls; the model runs them and
writes, after every "check", the particles it holds.

  particle_model.py cases OUT     the scenarios with the model's particles, for the C++ tests
  particle_model.py program       the count of particles after each of 60 steps of the packed game's stream
  particle_model.py bench N U     N particles of the bench's type over U updates: the count at the end

Case file lines: "case <name>", "call <into|-> <builtin> <args...>" (args: numbers, or $name for a value
stored by an earlier call), "update <$system>", "error <builtin text...>" (the next call or update raises
this text), "check <$system> <count>" followed by one line per particle: x y speed direction angle colour
alpha size_x size_y age lifetime, "end"."""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "stdlib"))
from well512a_oracle import Well512a  # noqa: E402

f32 = np.float32
DEG = 0.017453292519943295
RAD = 57.29577951308232


class Random:
    def __init__(self, seed):
        self.g = Well512a()
        self.g.seed_legacy(seed)

    def real(self, x=1.0):
        return self.g.next() * 2.0 ** -32 * x

    def int(self, n):
        out = self.g.next()
        m = abs(n)
        return 0 if m == 0 else out % m


def trunc_i32(v):
    v = float(v)
    if math.isnan(v):
        return 0
    if v >= 2147483647.0:
        return 2147483647
    if v <= -2147483648.0:
        return -2147483648
    return int(math.trunc(v))


# Single-precision libm: the double result rounded once, as a correctly rounded float function gives it.
def cos32(x):
    return f32(math.cos(float(x)))


def sin32(x):
    return f32(math.sin(float(x)))


def radians(deg):
    return f32(float(f32(deg)) * DEG)


def float_range(r, a, b):
    a, b = float(a), float(b)
    if not (b - a > 0):
        return f32(a)
    return f32(a + (b - a) * r.real())


def mix(c1, c2, amount):
    w = trunc_i32(amount)
    a = 255 if w > 255 else w & 0xFF
    out = 0
    for shift in (0, 8, 16):
        x, y = (c1 >> shift) & 0xFF, (c2 >> shift) & 0xFF
        v = (((256 - a) * x) >> 8) + (((a + 1) * y) >> 8)
        out |= min(v, 255) << shift
    return out


def component(v):
    v = f32(v)
    if not (v < f32(256)):
        return 0 if math.isnan(v) else 255
    return trunc_i32(v) & 0xFF


def hsv_to_rgb(h, s, v):
    h, s, v = f32(h), f32(s), f32(v)
    h = f32(math.fmod(float(f32(math.fmod(float(h), 360.0)) + f32(360)), 360.0))
    if s == 0:
        r = g = b = v
    else:
        e = f32(h / f32(60))
        i = int(math.trunc(float(e)))
        f = f32(e - f32(i))
        p = f32((f32(1) - s) * v)
        q = f32((f32(1) - s * f) * v)
        t = f32((f32(1) - s * (f32(1) - f)) * v)
        r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v)][i] if i in range(5) else (v, p, q)
    return [min(255, max(0, trunc_i32(f32(c * f32(255))))) for c in (r, g, b)]


TYPE_DEFAULTS = dict(sprite=-1, frame=0, animate=True, stretch=False, random=False, shape=0,
                     size_xmin=1, size_xmax=1, size_ymin=1, size_ymax=1, size_xincr=0, size_yincr=0,
                     size_xwiggle=0, size_ywiggle=0, xscale=1, yscale=1, life_min=100, life_max=100,
                     death_type=-1, death_number=0, step_type=-1, step_number=0, speed_min=0, speed_max=0,
                     speed_incr=0, speed_wiggle=0, dir_min=0, dir_max=0, dir_incr=0, dir_wiggle=0, grav_amount=0,
                     grav_dir=270, ang_min=0, ang_max=0, ang_incr=0, ang_wiggle=0, ang_relative=False, color_mode=0,
                     color1=0xFFFFFF, color2=0xFFFFFF, color3=0xFFFFFF, color4=0, color5=0, color6=0, alpha1=1,
                     alpha2=1, alpha3=1, additive=False)
FLOATS = {k for k, v in TYPE_DEFAULTS.items() if k.startswith(("size_", "speed_", "dir_", "grav_", "ang_", "alpha"))
          or k in ("xscale", "yscale")} - {"ang_relative"}


class ModelError(Exception):
    pass


class Particle:
    __slots__ = ("alive", "type", "age", "lifetime", "x", "y", "speed", "direction", "angle", "mode", "colors",
                 "colour", "alpha", "size_x", "size_y", "seed")


class Emitter:
    def __init__(self):
        self.particles = []
        self.reset()
        self.flags = 5

    def reset(self):
        self.mode, self.number, self.flags = -1, 0, 4
        self.delay_min = self.delay_max = self.delay = 0.0
        self.interval_min = self.interval_max = self.interval = 0.0
        self.delay_unit = self.interval_unit = 1
        self.xmin = self.xmax = self.ymin = self.ymax = f32(0)
        self.distribution = self.shape = self.parttype = 0


class Model:
    def __init__(self, seed):
        self.r = Random(seed)
        self.types = []
        self.systems = []

    # ---- the builtins the scenarios use
    def type_get(self, i):
        i = int(i)
        return self.types[i] if 0 <= i < len(self.types) else None

    def call(self, name, args):
        r = self.r
        if name == "part_system_create":
            self.systems.append([])
            return len(self.systems) - 1
        if name == "part_type_create":
            self.types.append(dict(TYPE_DEFAULTS))
            return len(self.types) - 1
        if name.startswith("part_type_"):
            t = self.types[int(args[0])]
            a = args[1:]
            setters = {
                "part_type_life": lambda: t.update(life_min=trunc_i32(a[0]), life_max=trunc_i32(a[1])),
                "part_type_speed": lambda: t.update(speed_min=a[0], speed_max=a[1], speed_incr=a[2], speed_wiggle=a[3]),
                "part_type_direction": lambda: t.update(dir_min=a[0], dir_max=a[1], dir_incr=a[2], dir_wiggle=a[3]),
                "part_type_orientation": lambda: t.update(ang_min=a[0], ang_max=a[1], ang_incr=a[2], ang_wiggle=a[3]),
                "part_type_gravity": lambda: t.update(grav_amount=a[0], grav_dir=a[1]),
                "part_type_size": lambda: t.update(size_xmin=a[0], size_ymin=a[0], size_xmax=a[1], size_ymax=a[1],
                                                   size_xincr=a[2], size_yincr=a[2], size_xwiggle=a[3],
                                                   size_ywiggle=a[3]),
                "part_type_alpha3": lambda: t.update(alpha1=a[0], alpha2=a[1], alpha3=a[2]),
                "part_type_colour1": lambda: t.update(color_mode=0, color1=int(a[0])),
                "part_type_colour2": lambda: t.update(color_mode=1, color1=int(a[0]), color2=int(a[1])),
                "part_type_colour3": lambda: t.update(color_mode=2, color1=int(a[0]), color2=int(a[1]),
                                                      color3=int(a[2])),
                "part_type_colour_mix": lambda: t.update(color_mode=5, color1=int(a[0]), color2=int(a[1])),
                "part_type_colour_rgb": lambda: t.update(color_mode=3, **{"color%d" % (k + 1): int(a[k]) for k in range(6)}),
                "part_type_colour_hsv": lambda: t.update(color_mode=4, **{"color%d" % (k + 1): int(a[k]) for k in range(6)}),
                "part_type_step": lambda: t.update(step_number=int(a[0]), step_type=int(a[1])),
                "part_type_death": lambda: t.update(death_number=int(a[0]), death_type=int(a[1])),
            }
            setters[name]()
            for k in FLOATS:
                t[k] = f32(t[k])
            return None
        system = self.systems[int(args[0])]
        if name == "part_emitter_create":
            for i, e in enumerate(system):
                if not e.flags & 1:
                    e.reset()
                    e.flags = 5
                    return i
            system.append(Emitter())
            return len(system) - 1
        if name == "part_particles_create":
            if not system:
                system.append(Emitter())
            self.spawn(system[0], f32(args[1]), f32(args[2]), int(args[3]), int(args[4]))
            return None
        if name == "part_particles_count":
            return sum(len(e.particles) for e in system)
        e = system[int(args[1])]
        a = args[2:]
        if name == "part_emitter_region":
            e.xmin, e.xmax, e.ymin, e.ymax = (f32(v) for v in a[:4])
            e.shape, e.distribution = int(a[4]), int(a[5])
        elif name == "part_emitter_stream":
            e.parttype, e.number = int(a[0]), trunc_i32(a[1])
        elif name == "part_emitter_burst":
            if e.flags & 4:
                self.emit(e, e.xmin, e.ymin, f32(e.xmax - e.xmin), f32(e.ymax - e.ymin), e.shape, e.distribution,
                          int(a[0]), f32(trunc_i32(a[1])))
        elif name in ("part_emitter_delay", "part_emitter_interval"):
            lo, hi, unit = float(f32(a[0])), float(f32(a[1])), int(a[2])
            if name == "part_emitter_delay":
                e.delay_min, e.delay_max, e.delay_unit = lo, hi, unit
                e.delay = self.timer(lo, hi, unit)
            else:
                e.interval_min, e.interval_max, e.interval_unit = lo, hi, unit
                e.interval = self.timer(lo, hi, unit)
        elif name == "part_emitter_enable":
            e.flags = e.flags | 4 if a[0] else e.flags & ~4
        elif name == "part_emitter_relative":
            e.flags = e.flags | 8 if a[0] else e.flags & ~8
        else:
            raise KeyError(name)
        return None

    def timer(self, a, b, unit):
        lo, hi = min(a, b), max(a, b)
        if hi - lo == 0:
            return lo
        if unit == 1:
            return lo + self.r.int(trunc_i32(hi - lo))
        return lo + self.r.real(hi - lo)

    # ---- birth and emission
    def colour_at_birth(self, p):
        r = self.r
        if p.mode in (0, 1, 2):
            p.colour = p.colors[0]
        elif p.mode in (3, 4):
            c = [float(x & 0xFFFFFFFF) for x in p.colors]
            a, b, d = (component(float_range(r, c[k], c[k + 1])) for k in (0, 2, 4))
            if p.mode == 3:
                p.colour = a | b << 8 | d << 16
            else:
                rgb = hsv_to_rgb(f32(f32(a) * f32(360)) / f32(255), f32(b) / f32(255), f32(d) / f32(255))
                p.colour = rgb[0] | rgb[1] << 8 | rgb[2] << 16
        elif p.mode == 5:
            p.colour = mix(p.colors[0], p.colors[1], f32(r.real() * 255))

    def colour_over_life(self, p):
        if not (p.age > 0 and p.lifetime > 0):
            return self.colour_at_birth(p)
        share = f32(f32(p.age) / f32(p.lifetime))
        if p.mode == 0:
            p.colour = p.colors[0]
        elif p.mode == 1:
            p.colour = mix(p.colors[0], p.colors[1], f32(min(f32(1), share) * f32(255)))
        elif p.mode == 2:
            u = min(f32(2), f32(f32(2) * share))
            if u < 1:
                p.colour = mix(p.colors[0], p.colors[1], f32(u * f32(255)))
            else:
                p.colour = mix(p.colors[1], p.colors[2], f32((u - f32(1)) * f32(255)))

    def spawn(self, emitter, x, y, type_id, count):
        t = self.type_get(type_id)
        r = self.r
        for _ in range(max(0, count)):
            p = Particle()
            p.alive, p.type, p.age, p.x, p.y = 1, type_id, 0, f32(x), f32(y)
            p.speed = float_range(r, t["speed_min"], t["speed_max"])
            p.direction = float_range(r, t["dir_min"], t["dir_max"])
            p.angle = float_range(r, t["ang_min"], t["ang_max"])
            p.lifetime = trunc_i32(float_range(r, t["life_min"], t["life_max"]))
            p.mode = t["color_mode"]
            p.colors = [t["color%d" % k] for k in range(1, 7)]
            self.colour_at_birth(p)
            p.alpha = t["alpha1"]
            s = f32(r.real())
            p.size_x = f32(t["size_xmin"] + s * f32(t["size_xmax"] - t["size_xmin"]))
            p.size_y = f32(t["size_ymin"] + s * f32(t["size_ymax"] - t["size_ymin"]))
            if t["random"]:
                r.int(10000)
            p.seed = r.int(100000)
            emitter.particles.append(p)

    def gaussian(self):
        while True:
            g = f32((self.r.real() - 0.5) * 6)
            if float(f32(math.exp(float(f32(g * g * f32(-0.5)))))) > self.r.real():
                return g

    def emit(self, emitter, x, y, w, h, shape, distribution, type_id, number):
        number = f32(number)
        if emitter.flags & 8:
            number = f32(f32(f32(w * h) * number) * f32(0.00003))
        if number < 0:
            k = -math.trunc(float(number))
            if self.r.int(trunc_i32(k) if k >= 2 else 1) != 0:
                return
            number = f32(1)
        n = trunc_i32(number)
        frac = f32(number - f32(n))
        if frac > 0 and float(frac) >= self.r.real():
            n += 1
        sixth = f32(0.16666667)
        for _ in range(n):
            while True:
                if distribution == 1:
                    g1, g2 = self.gaussian(), self.gaussian()
                    fx, fy = f32((g1 + f32(3)) * sixth), f32((g2 + f32(3)) * sixth)
                elif distribution == 2:
                    g1, g2 = self.gaussian(), self.gaussian()
                    f1 = f32((g1 + f32(6) if g1 < 0 else g1) * sixth)
                    if shape == 3:
                        fx = fy = f1
                    else:
                        f2 = f32((g2 + f32(6) if g2 < 0 else g2) * sixth)
                        m, q = self.r.real(), f32(self.r.real())
                        fx, fy = (q, f2) if m < 0.5 else (f1, q)
                else:
                    fx, fy = f32(self.r.real()), f32(self.r.real())
                if shape == 1:
                    dx, dy = f32(fx - f32(0.5)), f32(fy - f32(0.5))
                    if f32(dx * dx + dy * dy) <= f32(0.25):
                        break
                elif shape == 2:
                    if f32(abs(f32(fx - f32(0.5))) + abs(f32(fy - f32(0.5)))) <= f32(0.5):
                        break
                else:
                    if shape == 3:
                        fy = fx
                    break
            self.spawn(emitter, f32(x + f32(fx * w)), f32(y + f32(fy * h)), type_id, 1)

    # ---- the update
    def chance(self, n):
        if n >= 0:
            return n
        return 1 if -float(n) * self.r.real() < 1 else 0

    def update(self, sid):
        system = self.systems[sid]
        e_index = 0
        while e_index < len(system):
            e = system[e_index]
            e_index += 1
            if not (e.flags & 1 and e.flags & 4):
                continue
            lst = e.particles
            # Particles spawned in this update wait for the next one.
            present = len(lst)
            i = 0
            while i < present:
                p = lst[i]
                t = self.type_get(p.type)
                p.age += 1
                if p.age >= p.lifetime:
                    p.alive = 0
                    if t is not None and self.type_get(t["death_type"]) is not None:
                        n = self.chance(t["death_number"])
                        if n > 0:
                            self.spawn(system[0], p.x, p.y, t["death_type"], n)
                if t is not None and p.alive and self.type_get(t["step_type"]) is not None:
                    n = self.chance(t["step_number"])
                    if n > 0:
                        if t["step_type"] == p.type:
                            raise ModelError("Error: a particle cannot spawn another of the same type")
                        self.spawn(system[0], p.x, p.y, t["step_type"], n)
                i += 1
            older = [p for p in lst[:present] if p.alive]
            for p in older:
                t = self.type_get(p.type)
                if t is not None:
                    self.move(p, t)
            for p in older:
                t = self.type_get(p.type)
                if t is not None:
                    self.look(p, t)
            e.particles = lst = older + lst[present:]
            if e.delay > 0:
                e.delay -= 1 if e.delay_unit == 1 else 0
                if e.delay <= 0:
                    self.emit_once(e)
            elif e.mode != 1:
                e.interval -= 1 if e.interval_unit == 1 else 0
                if e.interval <= 0:
                    self.emit_once(e)
                    e.interval = self.timer(e.interval_min, e.interval_max, e.interval_unit)

    def emit_once(self, e):
        if self.type_get(e.parttype) is None or not e.flags & 4:
            return
        self.emit(e, e.xmin, e.ymin, f32(e.xmax - e.xmin), f32(e.ymax - e.ymin), e.shape, e.distribution,
                  e.parttype, f32(e.number))

    @staticmethod
    def tri(u):
        return u if u <= 2 else f32(4) - u

    def move(self, p, t):
        p.speed = max(f32(0), f32(p.speed + t["speed_incr"]))
        p.direction = f32(p.direction + t["dir_incr"])
        p.angle = f32(p.angle + t["ang_incr"])
        g = t["grav_amount"]
        if g != 0:
            d, e = radians(p.direction), radians(t["grav_dir"])
            vx = f32(f32(p.speed * cos32(d)) + f32(g * cos32(e)))
            vy = f32(-f32(g * sin32(e)) - f32(p.speed * sin32(d)))
            if vx != 0:
                a = f32(float(f32(math.atan2(float(vy), float(vx)))) * RAD)
                turned = f32(f32(360) - a) if a > 0 else -a
            else:
                turned = f32(270) if vy > 0 else f32(90)
            p.direction = f32(turned - f32(360) * f32(math.floor(float(f32(turned / f32(360))))))
            p.speed = f32(np.sqrt(f32(vx * vx + vy * vy)))
        ws = f32(self.tri(f32(f32((p.age + 4 * p.seed) % 20) / f32(5))) - f32(1))
        wd = f32(self.tri(f32(f32((p.age + 3 * p.seed) % 24) / f32(6))) - f32(1))
        v = f32(f32(ws * t["speed_wiggle"]) + p.speed)
        theta = radians(f32(f32(wd * t["dir_wiggle"]) + p.direction))
        p.x = f32(p.x + f32(v * cos32(theta)))
        p.y = f32(p.y - f32(v * sin32(theta)))

    def look(self, p, t):
        p.size_x = max(f32(0), f32(p.size_x + t["size_xincr"]))
        p.size_y = max(f32(0), f32(p.size_y + t["size_yincr"]))
        self.colour_over_life(p)
        if p.lifetime <= 0:
            p.alpha = t["alpha2"]
        else:
            u = f32(f32(f32(2) * f32(p.age)) / f32(p.lifetime))
            if u < 1:
                p.alpha = f32(f32((f32(1) - u) * t["alpha1"]) + f32(u * t["alpha2"]))
            else:
                p.alpha = f32(f32((f32(2) - u) * t["alpha2"]) + f32((u - f32(1)) * t["alpha3"]))

    def particles(self, sid):
        return [p for e in self.systems[sid] for p in e.particles]


# ---- scenarios: (name, seed, steps); a step is ("call", into, builtin, args), ("update", system),
# ("check", system) or ("error", text) before the step that raises.
RED, BLUE, GREEN, WHITE = 0x0000FF, 0xFF0000, 0x00FF00, 0xFFFFFF


def c(name, *args, into="-"):
    return ("call", into, name, list(args))


def scenario_shapes():
    steps = [c("part_system_create", into="s")]
    kinds = [("part_type_speed", 0.5, 3, -0.01, 0.4), ("part_type_direction", 0, 360, 0.5, 7),
             ("part_type_orientation", 0, 90, 2, 1, 0), ("part_type_size", 0.5, 2, 0.01, 0.1),
             ("part_type_alpha3", 1, 0.5, 0), ("part_type_life", 30, 90.7)]
    colours = [("part_type_colour2", RED, BLUE), ("part_type_colour3", RED, GREEN, BLUE),
               ("part_type_colour_rgb", 10, 200, 0, 255, 300, 40), ("part_type_colour_hsv", 0, 255, 100, 200, 50, 255),
               ("part_type_colour_mix", RED, GREEN), ("part_type_colour1", 0x123456)]
    for k, colour in enumerate(colours):
        steps.append(c("part_type_create", into="t%d" % k))
        for setter in kinds:
            steps.append(c(setter[0], "$t%d" % k, *setter[1:]))
        if k % 2:
            # Shrinking sizes reach 0 and stay there.
            steps.append(c("part_type_size", "$t%d" % k, 0.5, 2, -0.03, 0.1))
        steps.append(c("part_type_gravity", "$t%d" % k, 0.05 * k, 180 + 30 * k))
        steps.append(c(colour[0], "$t%d" % k, *colour[1:]))
    n = 0
    for shape in range(4):
        for distribution in range(3):
            e = "e%d_%d" % (shape, distribution)
            steps.append(c("part_emitter_create", "$s", into=e))
            steps.append(c("part_emitter_region", "$s", "$" + e, 10 * shape, 10 * shape + 80, -20, 60 + 5 * distribution,
                           shape, distribution))
            steps.append(c("part_emitter_burst", "$s", "$" + e, "$t%d" % (n % 6), 83 + (n % 3)))
            n += 1
    steps.append(("check", "s"))
    for u in range(100):
        steps.append(("update", "s"))
        if u in (0, 49, 99):
            steps.append(("check", "s"))
    return ("every_shape_and_distribution", 12345, steps)


def scenario_type_changes():
    """Particles in flight while their types change: gravity added, removed, increments set and cleared."""
    steps = [c("part_system_create", into="s")]
    kinds = [("fall", [("part_type_speed", 1, 4, 0, 0), ("part_type_direction", 0, 360, 0, 0),
                       ("part_type_gravity", 0.2, 250), ("part_type_orientation", 0, 30, 1.5, 0, 0)]),
             # Negative speeds at birth stop at 0 on the first update.
             ("drift", [("part_type_speed", -2, 3, 0, 0), ("part_type_direction", 0, 360, 0, 0)]),
             ("rise", [("part_type_gravity", 0.5, 90)])]
    for name, setters in kinds:
        steps += [c("part_type_create", into=name), c("part_type_life", "$" + name, 300, 300)]
        steps += [c(setter[0], "$" + name, *setter[1:]) for setter in setters]
        steps.append(c("part_particles_create", "$s", 100, 200, "$" + name, 300))

    def run_for(n):
        for u in range(n):
            steps.append(("update", "s"))
            if u in (0, n - 1):
                steps.append(("check", "s"))
    run_for(60)
    steps += [c("part_type_gravity", "$drift", 0.3, 0), c("part_type_speed", "$fall", 1, 4, 0.02, 0),
              c("part_type_gravity", "$rise", 0, 0)]
    run_for(60)
    steps.append(c("part_type_speed", "$fall", 1, 4, 0, 0))
    run_for(30)
    return ("types_change_under_moving_particles", 8, steps)


def scenarios():
    out = []
    out.append(("gravity_pulls_down", 1, [
        c("part_system_create", into="s"), c("part_type_create", into="t"), c("part_type_gravity", "$t", 1, 270),
        c("part_particles_create", "$s", 50, 50, "$t", 1), ("update", "s"), ("check", "s"), ("update", "s"),
        ("check", "s"), ("update", "s"), ("check", "s")]))
    out.append(("colours_over_life", 2, [
        c("part_system_create", into="s"), c("part_type_create", into="a"), c("part_type_life", "$a", 10, 10),
        c("part_type_colour2", "$a", RED, BLUE), c("part_type_create", into="b"), c("part_type_life", "$b", 10, 10),
        c("part_type_colour3", "$b", RED, GREEN, BLUE), c("part_particles_create", "$s", 0, 0, "$a", 1),
        c("part_particles_create", "$s", 0, 0, "$b", 1)] + [("update", "s")] * 5 + [("check", "s")]))
    steps = [c("part_system_create", into="s")]
    for k, (setter, args) in enumerate([("part_type_colour_rgb", (0, 255, 10, 20, 300, 400)),
                                        ("part_type_colour_hsv", (0, 255, 0, 255, 128, 255)),
                                        ("part_type_colour_mix", (RED, WHITE))]):
        steps += [c("part_type_create", into="t%d" % k), c(setter, "$t%d" % k, *args),
                  c("part_particles_create", "$s", 0, 0, "$t%d" % k, 5)]
    out.append(("colours_drawn_at_birth", 3, steps + [("check", "s"), ("update", "s"), ("check", "s")]))
    out.append(scenario_shapes())
    out.append(("stream_delay_and_chances", 4, [
        c("part_system_create", into="s"), c("part_type_create", into="t"), c("part_type_life", "$t", 50, 50),
        c("part_emitter_create", "$s", into="a"), c("part_emitter_region", "$s", "$a", 0, 10, 0, 10, 0, 0),
        c("part_emitter_stream", "$s", "$a", "$t", 2.5),
        c("part_emitter_create", "$s", into="b"), c("part_emitter_region", "$s", "$b", 0, 10, 0, 10, 1, 1),
        c("part_emitter_stream", "$s", "$b", "$t", -3),
        c("part_emitter_create", "$s", into="d"), c("part_emitter_region", "$s", "$d", 0, 100, 0, 100, 2, 2),
        c("part_emitter_relative", "$s", "$d", 1), c("part_emitter_stream", "$s", "$d", "$t", 10),
        c("part_emitter_delay", "$s", "$d", 3, 6, 1), c("part_emitter_interval", "$s", "$d", 1, 3, 1)]
        + [("update", "s"), ("check", "s")] * 12))
    out.append(("death_and_step_spawns", 5, [
        c("part_system_create", into="s"), c("part_type_create", into="spark"), c("part_type_life", "$spark", 3, 6),
        c("part_type_speed", "$spark", 1, 2, 0, 0), c("part_type_direction", "$spark", 0, 360, 0, 0),
        c("part_type_create", into="t"), c("part_type_life", "$t", 1, 1), c("part_type_death", "$t", 2, "$spark"),
        c("part_type_create", into="u"), c("part_type_life", "$u", 8, 8), c("part_type_step", "$u", -4, "$spark"),
        c("part_type_death", "$u", -1, "$t"), c("part_particles_create", "$s", 5, 5, "$t", 1),
        c("part_particles_create", "$s", 20, 20, "$u", 3)] + [("update", "s"), ("check", "s")] * 10))
    # Spawns that feed on each other: a one-update type whose death spawns its own kind, and two types that
    # spawn each other every step. What a life step spawns waits for the next update, so each update ends.
    out.append(("own_kind_at_death_waits_an_update", 10, [
        c("part_system_create", into="s"), c("part_type_create", into="t"), c("part_type_life", "$t", 1, 1),
        c("part_type_speed", "$t", 1, 1, 0, 0), c("part_type_death", "$t", 1, "$t"),
        c("part_particles_create", "$s", 5, 5, "$t", 3)] + [("update", "s"), ("check", "s")] * 4))
    out.append(("step_spawns_of_each_other_wait_an_update", 11, [
        c("part_system_create", into="s"), c("part_type_create", into="a"), c("part_type_create", into="b"),
        c("part_type_life", "$a", 2, 2), c("part_type_life", "$b", 2, 2), c("part_type_step", "$a", 1, "$b"),
        c("part_type_step", "$b", 1, "$a"), c("part_type_speed", "$b", 1, 1, 0, 0),
        c("part_particles_create", "$s", 0, 0, "$a", 1)] + [("update", "s"), ("check", "s")] * 5))
    out.append(("own_step_type_raises", 6, [
        c("part_system_create", into="s"), c("part_type_create", into="t"), c("part_type_step", "$t", 0, "$t"),
        c("part_particles_create", "$s", 0, 0, "$t", 2), ("update", "s"), ("check", "s"),
        c("part_type_step", "$t", 1, "$t"), ("error", "Error: a particle cannot spawn another of the same type"),
        ("update", "s"), ("check", "s")]))
    # The error stops the update in its life pass: no particle has moved, the one before it included.
    out.append(("own_step_type_raises_before_any_motion", 9, [
        c("part_system_create", into="s"), c("part_type_create", into="m"), c("part_type_speed", "$m", 1, 1, 0, 0),
        c("part_type_gravity", "$m", 0.5, 270), c("part_type_create", into="t"), c("part_type_step", "$t", 1, "$t"),
        c("part_particles_create", "$s", 0, 0, "$m", 2), c("part_particles_create", "$s", 5, 5, "$t", 1),
        ("error", "Error: a particle cannot spawn another of the same type"), ("update", "s"), ("check", "s")]))
    out.append(scenario_type_changes())
    out.append(("disabled_emitters_freeze", 7, [
        c("part_system_create", into="s"), c("part_type_create", into="t"), c("part_type_speed", "$t", 1, 1, 0, 0),
        c("part_type_life", "$t", 20, 20), c("part_emitter_create", "$s", into="e"),
        c("part_emitter_burst", "$s", "$e", "$t", 3), ("update", "s"), ("check", "s"),
        c("part_emitter_enable", "$s", "$e", 0), ("update", "s"), ("update", "s"), ("check", "s"),
        c("part_emitter_burst", "$s", "$e", "$t", 3), ("check", "s"),
        c("part_emitter_enable", "$s", "$e", 1), ("update", "s"), ("check", "s")]))
    return out


def fmt(v):
    return repr(float(v))


def run(name, seed, steps, write):
    m = Model(seed)
    values = {}
    pending_error = None
    write("case %s %d" % (name, seed))
    for step in steps:
        kind = step[0]
        if kind == "error":
            pending_error = step[1]
            write("error %s" % step[1])
            continue
        if kind == "call":
            _, into, builtin, args = step
            resolved = [values[a[1:]] if isinstance(a, str) else a for a in args]
            write("call %s %s %s" % (into, builtin, " ".join(a if isinstance(a, str) else fmt(a) for a in args)))
            result = m.call(builtin, resolved)
            if into != "-":
                values[into] = result
        elif kind == "update":
            write("update $%s" % step[1])
            try:
                m.update(values[step[1]])
                assert pending_error is None, "the model did not raise"
            except ModelError as e:
                assert str(e) == pending_error, str(e)
            pending_error = None
        elif kind == "check":
            ps = m.particles(values[step[1]])
            write("check $%s %d" % (step[1], len(ps)))
            for p in ps:
                write(" ".join([fmt(p.x), fmt(p.y), fmt(p.speed), fmt(p.direction), fmt(p.angle), str(p.colour),
                                fmt(p.alpha), fmt(p.size_x), fmt(p.size_y), str(p.age), str(p.lifetime)]))
    write("end")


def program_counts(seed=7, steps=60):
    """The packed game: life 30, speed 1 to 3, gravity 0.1; a relative stream emitter over 100 x 100 with
    number 25; one update per step."""
    m = Model(seed)
    s = m.call("part_system_create", [])
    t = m.call("part_type_create", [])
    m.call("part_type_life", [t, 30, 30])
    m.call("part_type_speed", [t, 1, 3, 0, 0])
    m.call("part_type_gravity", [t, 0.1, 270])
    e = m.call("part_emitter_create", [s])
    m.call("part_emitter_region", [s, e, 0, 100, 0, 100, 0, 0])
    m.call("part_emitter_relative", [s, e, 1])
    m.call("part_emitter_stream", [s, e, t, 25])
    counts = []
    for _ in range(steps):
        m.update(s)
        counts.append(m.call("part_particles_count", [s]))
    return counts


if __name__ == "__main__":
    if sys.argv[1] == "cases":
        with open(sys.argv[2], "w") as out:
            for name, seed, steps in scenarios():
                run(name, seed, steps, lambda line: out.write(line + "\n"))
    elif sys.argv[1] == "program":
        for k, n in enumerate(program_counts()):
            print("step %d particles %d" % (k + 1, n))
