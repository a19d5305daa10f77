#!/usr/bin/env python3
"""Independent reference for render passes: the records as ctypes structures, the state
hash over chunks of bytes, a VRAM image made from a seed, and the planning and
image-choice formulas. Subcommands:
  records              print "Record.field offset" lines and "Record size" lines
  hash FILE            FNV-1a of FILE's chunks (u32 length, bytes), as 16 hex digits
  image FILE SEED      write a 1024x512 16-bit image made from SEED
  check FILE           recompute every line of FILE (cases and the C++ results); print
                       each mismatch and exit 1 when there is one
"""
import ctypes as C
import math
import random
import struct
import sys

u8, u16, u32, u64, s32, f64 = C.c_uint8, C.c_uint16, C.c_uint32, C.c_uint64, C.c_int32, C.c_double
ptr = C.c_void_p


class ZUDIvaRenderRect(C.Structure):
    _fields_ = [("struct_size", u32), ("word", u32), ("x", u16), ("y", u16), ("w", u16), ("h", u16)]


class ZUDIvaRenderPassFrame(C.Structure):
    _fields_ = [("struct_size", u32), ("period", u32), ("offset", u32),
                ("x", u16), ("y", u16), ("w", u16), ("h", u16)]


class ZUDIvaRenderView(C.Structure):
    _fields_ = [("struct_size", u32), ("rotation", s32 * 9), ("translation", s32 * 3), ("mode", u32),
                ("reference_distance", u32), ("x_scale", s32), ("y_scale", s32),
                ("x_offset", s32), ("y_offset", s32)]


class RenderPassBeginDiag(C.Structure):
    _fields_ = [("reason", ptr), ("resource", ptr), ("status", u32)] + \
        [(n, C.c_int) for n in ("active", "open_gen", "generation", "valid", "promoted", "hr_scale",
                                 "out_scale", "source_path", "wide", "requested_w", "requested_h",
                                 "capture_w", "capture_h")] + \
        [("generation_rect", C.c_int * 4), ("fbo_status", u32), ("gl_error_before", u32), ("gl_error", u32)]


class RenderPassAttempt(C.Structure):
    _fields_ = [("reason", ptr), ("attempt", u64), ("plan", u64), ("guest_cycle", u64), ("status", u32),
                ("alpha_q16", u32), ("struct_size", u32), ("rect", u16 * 4), ("gl", RenderPassBeginDiag)]


class RenderPassStats(C.Structure):
    _fields_ = [(n, u64) for n in ("plans", "planned", "wanted", "refused", "pass_attempts",
                                   "argument_refused", "status_refused", "begin_refused",
                                   "checkpoint_refused")] + \
        [("last_failure", RenderPassAttempt)] + \
        [(n, u64) for n in ("passes", "local_views", "local_attempts", "aborted", "discarded", "watchdog",
                            "vram_leaks", "device_reads")] + \
        [("last_device_read", u32), ("last_device_read_width", u32), ("nesting_repairs", u64),
         ("last_abort_detail", C.c_char * 192)] + \
        [(n, u64) for n in ("verify_checks", "verify_mismatch", "spans", "span_failures")] + \
        [("dropped", u64 * 6)] + \
        [(n, f64) for n in ("last_pass_ms", "avg_pass_ms", "avg_begin_ms", "avg_guest_ms", "avg_end_ms",
                            "avg_restore_ms")] + \
        [("guest_cycles_last", u64), ("disabled", s32), ("watchdog_flag", s32)]


RECORDS = [ZUDIvaRenderRect, ZUDIvaRenderPassFrame, ZUDIvaRenderView, RenderPassAttempt, RenderPassStats]


def records():
    for rec in RECORDS:
        print(f"{rec.__name__} {C.sizeof(rec)}")
        for name, _ in rec._fields_:
            print(f"{rec.__name__}.{name} {getattr(rec, name).offset}")


MULT = 0x100000001B3
MASK = (1 << 64) - 1


def fnv(chunks):
    h = 0x14650FB0739D0383
    for c in chunks:
        n = len(c) // 8 * 8
        for (w,) in struct.iter_unpack("<Q", c[:n]):
            h = ((h ^ w) * MULT) & MASK
        for b in c[n:]:
            h = ((h ^ b) * MULT) & MASK
    return h


def read_chunks(path):
    data = open(path, "rb").read()
    at, out = 0, []
    while at < len(data):
        (n,) = struct.unpack_from("<I", data, at)
        out.append(data[at + 4:at + 4 + n])
        at += 4 + n
    return out


def make_image(seed):
    rng = random.Random(seed)
    return [rng.getrandbits(16) for _ in range(1024 * 512)]


# Planning and image choice, as the formulas read.
def plan_phases(nxt, period, start, length, cost, budget, most):
    if most == 0 or not length > 0 or not period > 0 or math.isinf(length) or math.isinf(period) \
            or not math.isfinite(nxt) or not math.isfinite(start):
        return [], 0
    ev = nxt
    if ev <= start:
        ev += (math.floor((start - ev) / period) + 1) * period
    if not ev < start + length:
        return [], 0
    phases = []
    while ev < start + length and len(phases) < 64:
        ph = (ev - start) / length
        if ph >= 1:
            break
        if ph >= 1 / 64:
            phases.append(ph)
        ev += period
    n = len(phases)
    if not n:
        return [], 0
    k = min(n, most, 16)
    if not budget < 0:
        aff = math.floor(budget / cost) if cost > 0 else (1 if budget > 0 else 0)
        k = max(0, min(k, aff))
    if k == 0:
        return [], n

    def alpha(p):
        return int(min(65535, max(1, math.floor(p * 65536 + 0.5))))
    if k == n:
        return [alpha(p) for p in phases], n
    out, prev = [], -1
    for i in range(k):
        idx = min(math.floor((i + 0.5) * n / k), n - 1)
        if idx == prev:
            continue
        prev = idx
        out.append(alpha(phases[idx]))
    return out, n


def budget(idle, prior, window, fraction):
    if not window > 0 or not fraction > 0:
        return 0.0
    return min((max(prior, 0) + max(idle, 0)) * min(fraction, 1), window)


def ema(avg, sample):
    if math.isnan(sample) or sample < 0:
        return avg
    return 0.75 * avg + 0.25 * sample if avg > 0 else sample


class Cost:
    def __init__(self):
        self.estimate, self.samples, self.count, self.skipped, self.plans, self.interval, self.baseline = \
            0.0, [0.0] * 3, 0, 0, 0, 0, 0.0

    def add(self, t, allocated):
        if math.isnan(t) or t < 0:
            return
        if allocated and self.skipped < 8:
            self.skipped += 1
            return
        self.skipped = self.plans = 0
        if self.count >= 3:
            self.estimate = 0.25 * t + 0.75 * self.estimate if self.estimate != 0 else t
            return
        self.samples[self.count] = t
        self.count += 1
        if self.count < 3:
            return
        self.estimate = sorted(self.samples)[1]
        if self.baseline > 0:
            if self.estimate <= 0.75 * self.baseline:
                self.interval = 0
            elif self.interval == 0:
                self.interval = 60
            else:
                self.interval = 2 * min(self.interval, 480)
            self.baseline = 0.0

    def note_plan(self):
        if self.count < 3:
            return 0
        self.plans += 1
        if self.plans < (self.interval or 30):
            return 0
        self.baseline, self.count, self.plans = self.estimate, 0, 0
        return 1

    def est(self):
        return self.estimate if self.count >= 3 else 0.0


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def select(alphas, p, gen=False, hold=False):
    if not alphas or (gen and not p <= 4):
        return None
    q = p * 65536
    if q <= alphas[0]:
        r = (0, 0, 0.0)
    else:
        r = (len(alphas) - 1, len(alphas) - 1, 0.0)
        for i in range(1, len(alphas)):
            if alphas[i] <= q:
                continue
            prev, nxt = alphas[i - 1], alphas[i]
            f = 0.0 if nxt == prev else (q - prev) / (nxt - prev)
            if f <= 1 / 256:
                r = (i - 1, i - 1, 0.0)
            elif f >= 255 / 256:
                r = (i, i, 0.0)
            else:
                r = (i - 1, i, f32(f))
            break
    if hold:
        r = (r[0], r[0], 0.0)
    return r


def oldest(mask, stamps):
    best = -1
    for i in range(min(len(stamps), 32)):
        if mask >> i & 1 and (best < 0 or stamps[i] < stamps[best]):
            best = i
    return best


def gen_write(current, occupied, stamps):
    if not stamps:
        return -1
    n = min(len(stamps), 32)
    for i in range(n):
        if i != current and not occupied >> i & 1:
            return i
    mask = ((1 << n) - 1) & ~(1 << current if current < 32 else 0)
    return oldest(mask, stamps[:n])


def fmt(v):
    return repr(float(v)) if isinstance(v, float) else str(v)


def same_tokens(want, got):
    a, b = want.split(), got.split()
    if len(a) != len(b):
        return False
    for x, y in zip(a, b):
        if x != y:
            try:
                if float(x) != float(y):
                    return False
            except ValueError:
                return False
    return True


def check(path):
    bad = 0
    cost = Cost()
    for no, line in enumerate(open(path), 1):
        case, _, got = line.rstrip("\n").partition(" => ")
        f = case.split()
        op, a = f[0], f[1:]
        if op == "phases":
            vals = [float(x) for x in a[:6]] + [int(a[6])]
            alphas, wanted = plan_phases(*vals)
            want = " ".join(map(str, [wanted, len(alphas)] + alphas))
        elif op == "budget":
            want = fmt(budget(*map(float, a)))
        elif op == "ema":
            want = fmt(ema(*map(float, a)))
        elif op == "cost_reset":
            cost = Cost()
            want = ""
        elif op == "cost_add":
            cost.add(float(a[0]), int(a[1]))
            want = f"{fmt(cost.est())} {cost.interval}"
        elif op == "cost_plan":
            r = cost.note_plan()
            want = f"{r} {fmt(cost.est())} {cost.count}"
        elif op in ("select", "gen_select", "gen_hold"):
            p, alphas = float(a[0]), [int(x) for x in a[1:]]
            r = select(alphas, p, gen=op != "select", hold=op == "gen_hold")
            want = "0" if r is None else f"1 {r[0]} {r[1]} {fmt(r[2])}"
        elif op == "oldest":
            want = str(oldest(int(a[0]), [int(x) for x in a[1:]]))
        elif op == "gen_write":
            want = str(gen_write(int(a[0]), int(a[1]), [int(x) for x in a[2:]]))
        elif op == "flip":
            v = list(map(int, a))
            flip, p0, p1 = v[0], v[1:6], v[6:11]
            same = p0[2:] == p1[2:]
            origin = p0[:2] == p1[:2]
            want = str(int(same and (not origin if flip else origin)))
        elif op == "fresh":
            pc, cc, fc = map(int, a)
            want = str(int(cc >= pc and cc - pc <= 24 * fc))
        else:
            want = "?"
        if not same_tokens(want, got):
            bad += 1
            if bad <= 20:
                print(f"line {no}: {case} => {got} (model {want})")
    return 1 if bad else 0


def main():
    cmd = sys.argv[1]
    if cmd == "records":
        records()
    elif cmd == "hash":
        print("%016x" % fnv(read_chunks(sys.argv[2])))
    elif cmd == "image":
        img = make_image(int(sys.argv[3]))
        open(sys.argv[2], "wb").write(struct.pack("<%dH" % len(img), *img))
    elif cmd == "check":
        sys.exit(check(sys.argv[2]))


if __name__ == "__main__":
    main()
