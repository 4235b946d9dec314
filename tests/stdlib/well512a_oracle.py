#!/usr/bin/env python3
"""WELL512a as Panneton, L'Ecuyer and Matsumoto publish it (the compact form with state_i walking down from
0 and the MAT0/MAT3/MAT4 transforms, the tempering mask 0xDA442D24), seeded by the two rules, and the
derived draws of the random builtins. Written from the paper, not from the runtime.

  well512a_oracle.py streams OUT      digests of 10^6 outputs per seed and rule, one line each:
                                      "<rule> <seed> <fnv1a64 of the outputs> <first 4 outputs> <last output>"
"""
import sys

MASK32 = 0xFFFFFFFF


class Well512a:
    def __init__(self):
        self.state = [0] * 16
        self.i = 0

    def seed_fixed(self, seed):
        s = seed
        for k in range(16):
            s = (s * 214013 + 2531011) & MASK32
            self.state[k] = s & 0x7FFFFFFF
        self.i = 0

    def seed_legacy(self, seed):
        x = seed
        for k in range(16):
            x = ((x * 214013 + 2531011) & MASK32) >> 16
            self.state[k] = x
        self.i = 0

    def next(self):
        st, i = self.state, self.i
        v0 = st[i]
        vm1 = st[(i + 13) & 15]
        vm2 = st[(i + 9) & 15]
        z0 = st[(i + 15) & 15]
        z1 = (v0 ^ (v0 << 16)) ^ (vm1 ^ (vm1 << 15))
        z1 &= MASK32
        z2 = vm2 ^ (vm2 >> 11)
        new_v1 = z1 ^ z2
        st[i] = new_v1
        new_v0 = ((z0 ^ (z0 << 2)) ^ (z1 ^ (z1 << 18)) ^ (z2 << 28) ^ (new_v1 ^ ((new_v1 << 5) & 0xDA442D24))) & MASK32
        st[(i + 15) & 15] = new_v0
        self.i = (i + 15) & 15
        return new_v0


def fnv1a64(words):
    h = 0xCBF29CE484222325
    for w in words:
        for shift in (0, 8, 16, 24):
            h ^= (w >> shift) & 0xFF
            h = (h * 0x100000001B3) & 0xFFFFFFFFFFFFFFFF
    return h


def streams(path, count=1000000):
    with open(path, "w") as out:
        for rule in ("fixed", "legacy"):
            for seed in (0, 1, 12345):
                g = Well512a()
                (g.seed_fixed if rule == "fixed" else g.seed_legacy)(seed)
                words = [g.next() for _ in range(count)]
                out.write("%s %d %d %s %d\n" % (rule, seed, fnv1a64(words), " ".join(map(str, words[:4])), words[-1]))


if __name__ == "__main__":
    if sys.argv[1] == "streams":
        streams(sys.argv[2], int(sys.argv[3]) if len(sys.argv) > 3 else 1000000)
