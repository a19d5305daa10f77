"""Compares the C++ coprocessor with the Python model on random programs.

Usage: gte_compare.py DRIVER [CASES] [SEED]

Each case starts from a cleared register file, writes registers through the
move functions, runs one command and reads every register back (through the
reads and as raw backing words).  The driver speaks one line per case:
  in:  CMD {d|c IDX VALUE}...        (hex)
  out: 64 reads then 64 raw words    (hex)
Any difference is printed with the case and the run fails.
"""

import random
import subprocess
import sys

from gte_model import Gte, UNR, unr_divide

COMMANDS = [0x01, 0x30, 0x06, 0x0C, 0x10, 0x11, 0x12, 0x13, 0x14, 0x16, 0x1B,
            0x1C, 0x1E, 0x20, 0x28, 0x29, 0x2A, 0x2D, 0x2E, 0x3D, 0x3E, 0x3F]


def rand_word(rng):
    kind = rng.randrange(6)
    if kind == 0:
        return rng.getrandbits(32)
    if kind == 1:
        return rng.choice([0, 1, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0x1000, 0xF80])
    if kind == 2:
        return rng.randrange(-0x1000, 0x1000) & 0xFFFFFFFF
    if kind == 3:
        lo = rng.randrange(-0x1000, 0x1000) & 0xFFFF
        hi = rng.randrange(-0x1000, 0x1000) & 0xFFFF
        return lo | hi << 16
    if kind == 4:
        return rng.randrange(-0x100000, 0x100000) & 0xFFFFFFFF
    return rng.getrandbits(rng.randrange(1, 33))


def rand_command(rng):
    op = rng.choice(COMMANDS)
    return op | rng.getrandbits(25) & ~0x3F


def rand_writes(rng):
    writes = [("d", i, rand_word(rng)) for i in range(32) if i not in (15, 28, 29, 31)]
    writes += [("c", i, rand_word(rng)) for i in range(32)]
    rng.shuffle(writes)
    for _ in range(rng.randrange(4)):
        writes.append((rng.choice("dc"), rng.choice([15, 28, 29, 30, 31, 32, 40]), rand_word(rng)))
    return writes


def scene_writes(rng):
    """Values of a plausible 3D scene, so divisions, colours and depths stay in range."""
    def pair(lo, hi):
        return (rng.randrange(lo, hi) & 0xFFFF) | (rng.randrange(lo, hi) & 0xFFFF) << 16
    writes = []
    for i in (0, 2, 4):
        writes += [("d", i, pair(-0x400, 0x400)), ("d", i + 1, rng.randrange(-0x400, 0x400))]
    writes += [("d", 6, rng.getrandbits(32)), ("d", 8, rng.randrange(0, 0x1001))]
    writes += [("d", i, rng.randrange(-0x1000, 0x1000)) for i in (9, 10, 11)]
    writes += [("d", i, pair(-0x300, 0x300)) for i in (12, 13, 14)]
    writes += [("d", i, rng.randrange(0, 0x8000)) for i in (16, 17, 18, 19)]
    writes += [("d", i, rng.getrandbits(32)) for i in (20, 21, 22)]
    writes += [("d", i, rng.randrange(-0x10000, 0x10000)) for i in (24, 25, 26, 27)]
    for base in (0, 8, 16):
        writes += [("c", base + k, pair(-0x1000, 0x1001)) for k in range(4)]
        writes.append(("c", base + 4, rng.randrange(-0x1000, 0x1001)))
    writes += [("c", 5, rng.randrange(-0x2000, 0x2000)), ("c", 6, rng.randrange(-0x2000, 0x2000)),
               ("c", 7, rng.randrange(0x100, 0x4000))]
    writes += [("c", i, rng.randrange(0, 0x100) << 4) for i in (13, 14, 15, 21, 22, 23)]
    writes += [("c", 24, rng.randrange(-0x2000000, 0x2000000)), ("c", 25, rng.randrange(-0x2000000, 0x2000000)),
               ("c", 26, rng.randrange(0x80, 0x800)), ("c", 27, rng.randrange(-0x200, 0x200)),
               ("c", 28, rng.randrange(-0x2000000, 0x2000000)), ("c", 29, rng.randrange(0, 0x800)),
               ("c", 30, rng.randrange(0, 0x800))]
    return writes


def division_case(h, z):
    """RTPS of V0 = (0, 0, z) through the identity: SZ3 = z, MAC0 = quotient."""
    writes = [("c", 0, 0x1000), ("c", 2, 0x1000), ("c", 4, 0x1000), ("c", 26, h),
              ("c", 27, 1), ("d", 1, z)]
    return 0x80001, writes


def run_model(cmd, writes):
    g = Gte()
    for space, idx, val in writes:
        (g.write_data if space == "d" else g.write_ctrl)(idx, val)
    assert g.execute(cmd)
    reads = [g.read_data(i) for i in range(32)] + [g.read_ctrl(i) for i in range(32)]
    return reads + g.d + g.c


def self_check():
    # Known console results the model itself must give before it judges anything.
    assert UNR[:3] == [0xFF, 0xFD, 0xFB] and UNR[255] == 0 and UNR[256] == 0
    assert unr_divide(0x1000, 0x1000) == (0x10000, False)
    assert unr_divide(300, 1000) == (0x4CCD, False)
    assert unr_divide(0x1000, 0x800) == (0x1FFFF, True)
    assert unr_divide(5, 0) == (0x1FFFF, True)
    q, over = unr_divide(0x1000, 0x801)
    assert not over and 0x1FF00 < q < 0x20000


def main():
    driver = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 20000
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 8
    self_check()
    rng = random.Random(seed)
    cases = [division_case(h, z) for h, z in
             [(0x1000, 0x1000), (300, 1000), (0x1000, 0x800), (0x1000, 0x801), (0xFFFF, 1), (7, 0)]]
    for i in range(count):
        cases.append((rand_command(rng), scene_writes(rng) if i % 2 else rand_writes(rng)))
    lines = []
    for cmd, writes in cases:
        toks = ["%x" % cmd] + ["%s %x %x" % w for w in writes]
        lines.append(" ".join(toks))
    proc = subprocess.run([driver], input="\n".join(lines) + "\n", capture_output=True, text=True, check=True)
    outs = proc.stdout.splitlines()
    if len(outs) != len(cases):
        print("driver answered %d of %d cases" % (len(outs), len(cases)))
        return 1
    bad = 0
    for (cmd, writes), line, text in zip(cases, outs, lines):
        got = [int(t, 16) for t in line.split()]
        want = run_model(cmd, writes)
        if got != want:
            bad += 1
            if bad <= 5:
                names = ["read d%d" % i for i in range(32)] + ["read c%d" % i for i in range(32)]
                names += ["raw d%d" % i for i in range(32)] + ["raw c%d" % i for i in range(32)]
                diffs = ["%s: c++ %08x model %08x" % (n, g, w) for n, g, w in zip(names, got, want) if g != w]
                print("MISMATCH cmd %08x (op %02x)\n  case: %s\n  %s" % (cmd, cmd & 0x3F, text, "\n  ".join(diffs)))
    # The division cases also have to give the quotients the hardware gives.
    for (cmd, writes), line in zip(cases[:4], outs[:4]):
        mac0 = int(line.split()[24], 16)
        h, z = writes[3][2], writes[5][2]
        if mac0 != unr_divide(h, z)[0]:
            bad += 1
            print("division %x/%x gave %x" % (h, z, mac0))
    print("%d cases, %d mismatches" % (len(cases), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
