"""A model of the SPU's exact integer arithmetic, written from the console's rules and not
from our C++: ADPCM decoding with its filters and shift rule, the committed interpolation
table, the ADSR envelope, volume sweeps, noise, the reverb's addressing and steps and the
order in which one output frame is built. The SPU tests drive it with the same schedule of
register writes, uploads and CD audio they give the real SPU and compare every frame.

Model.write(addr, value) applies a register write between frames; Model.frame() renders one
output frame and returns (left, right).
"""
import os
import re

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(HERE)))

F0 = [0, 60, 115, 98, 122]
F1 = [0, 0, -52, -55, -60]
CD_RING = 352800


def gauss_table():
    """The committed table, read from its C++ source."""
    with open(os.path.join(ROOT, "runtime/media/spu/spu_gauss_table.cpp")) as f:
        text = f.read()
    body = text[text.index("{") + 1:text.rindex("}")]
    vals = [int(v) for v in re.findall(r"-?\d+", body)]
    assert len(vals) == 512
    return vals


def clamp16(v):
    return -0x8000 if v < -0x8000 else 0x7FFF if v > 0x7FFF else v


def s16(v):
    v &= 0xFFFF
    return v - 0x10000 if v & 0x8000 else v


def rate(r, base):
    shift = r >> 2
    step = base << (11 - shift) if r < 44 else base
    inc = 0x8000 if r < 48 else 0x8000 >> (shift - 11)
    return step, inc


def increasing(r, step, inc):
    if r <= 39:
        return step >> 2, inc
    if r <= 43:
        return step >> 1, 0x4000
    return step, inc >> 2


class Voice:
    def __init__(self):
        self.on = 0
        self.cur = 0
        self.loop = 0
        self.decoded = [0] * 28
        self.hist3 = [0, 0, 0]
        self.index = 0
        self.pitch = 0
        self.s1 = 0
        self.s2 = 0
        self.flags = 0
        self.level = 0
        self.counter = 0
        self.phase = 0
        self.sweep = [[0, 0], [0, 0]]  # [level, counter] left, right


class Model:
    def __init__(self):
        self.g = gauss_table()
        self.ram = bytearray(0x80000)
        self.regs = [0] * 256
        self.v = [Voice() for _ in range(24)]
        self.main = [[0, 0], [0, 0]]
        self.transfer = 0
        self.irq_flag = 0
        self.irqs = []  # byte addresses of the fired interrupts
        self.endx = 0
        self.noise = 0
        self.noise_timer = 0
        self.capture = 0
        self.rev_cur = 0
        self.rev_phase = 0
        self.hold = [0, 0]
        self.rev_out = [0, 0]
        self.cd = []
        self.cd_pushed = 0
        self.underflow = 0

    # Registers.

    def reg(self, addr):
        return self.regs[((addr & 0xFFFF) - 0x1C00) >> 1]

    def irq_check(self, addr, length):
        if not (self.regs[0xD5] & 0x40) or self.irq_flag:
            return
        unit = self.regs[0xD2]
        if addr >> 3 <= unit <= (addr + length - 1) >> 3:
            self.irq_flag = 1
            self.irqs.append(unit << 3)

    def write(self, addr, value):
        i = ((addr & 0xFFFF) - 0x1C00) >> 1
        value &= 0xFFFF
        self.regs[i] = value
        if i < 192:
            v, word = divmod(i, 8)
            if word == 7:
                self.v[v].loop = (value * 8) & 0x7FFF0
            elif word < 2:
                self.vol_written(self.v[v].sweep[word], value)
        elif i in (0xC0, 0xC1):
            self.vol_written(self.main[i - 0xC0], value)
        elif i in (0xC4, 0xC5):
            for b in range(16):
                if value >> b & 1 and (i - 0xC4) * 16 + b < 24:
                    self.key_on((i - 0xC4) * 16 + b)
        elif i in (0xC6, 0xC7):
            for b in range(16):
                if value >> b & 1 and (i - 0xC6) * 16 + b < 24:
                    vc = self.v[(i - 0xC6) * 16 + b]
                    if vc.on:
                        vc.phase, vc.counter = 3, 0
        elif i == 0xD1:
            self.rev_cur = value * 8
        elif i == 0xD2:
            self.irq_check(self.transfer, 2)
        elif i == 0xD3:
            self.transfer = value * 8
            self.irq_check(self.transfer, 1)
        elif i == 0xD4:
            self.irq_check(self.transfer, 2)
            if self.transfer + 1 <= 0x7FFFF:
                self.ram[self.transfer] = value & 0xFF
                self.ram[self.transfer + 1] = value >> 8
            self.transfer = (self.transfer + 2) & 0x7FFFF
        elif i == 0xD5:
            if not value & 0x40:
                self.irq_flag = 0
            else:
                self.irq_check(self.transfer, 2)

    def read(self, addr):
        i = ((addr & 0xFFFF) - 0x1C00) >> 1
        if i < 192 and i % 8 == 6:
            return self.v[i // 8].level & 0xFFFF
        if i == 0xD7:
            c = self.regs[0xD5]
            return (c & 0x3F) | self.irq_flag << 6 | (c & 0x20) << 2 | (self.capture & 0x200) << 2
        return self.regs[i]

    def dma_write(self, word):
        self.irq_check(self.transfer, 4)
        if self.transfer + 3 <= 0x7FFFF:
            self.ram[self.transfer:self.transfer + 4] = word.to_bytes(4, "little")
        self.transfer = (self.transfer + 4) & 0x7FFFF

    def cd_push(self, frames):
        self.cd_pushed += len(frames)
        self.cd.extend(frames[-CD_RING:])
        del self.cd[:max(0, len(self.cd) - CD_RING)]

    @staticmethod
    def vol_written(sweep, value):
        if not value & 0x8000:
            sweep[0] = s16(value << 1)
        sweep[1] = 0

    @staticmethod
    def vol_now(reg, sweep):
        return sweep[0] if reg & 0x8000 else s16(reg << 1)

    def key_on(self, v):
        vc = self.v[v]
        sweep = vc.sweep
        self.v[v] = vc = Voice()
        vc.sweep = sweep
        vc.on = 1
        vc.cur = (self.regs[8 * v + 3] & 0xFFFE) * 8
        vc.loop = (self.regs[8 * v + 7] & 0xFFFE) * 8
        vc.index = 28
        self.endx &= ~(1 << v)

    # Generators.

    def sweep_step(self, sweep, w):
        if not w & 0x8000:
            return
        r = w & 0x7F
        dec, expo, neg = w & 0x2000, w & 0x4000, w & 0x1000
        step, inc = rate(r, (w & 3) - 8 if dec else 7 - (w & 3))
        m = min(max(-sweep[0] if neg else sweep[0], 0), 0x7FFF)
        if expo:
            if dec:
                step = m * step >> 15
            elif m >= 0x6000:
                step, inc = increasing(r, step, inc)
        if inc == 0 and r != 127:
            inc = 1
        sweep[1] += inc
        if sweep[1] & 0x8000:
            sweep[1] = 0
            m = min(max(m + step, 0), 0x7FFF)
            sweep[0] = -m if neg else m

    def noise_step(self, ctrl):
        self.noise_timer -= ((ctrl >> 8) & 3) + 4
        if self.noise_timer < 0:
            n = self.noise
            bit = ((n >> 15) ^ (n >> 12) ^ (n >> 11) ^ (n >> 10) ^ 1) & 1
            self.noise = ((n << 1) | bit) & 0xFFFF
            period = 0x20000 >> ((ctrl >> 10) & 0xF)
            self.noise_timer += period
            if self.noise_timer < 0:
                self.noise_timer += period

    # One voice.

    def decode(self, vc, block):
        header = block[0]
        filt = header >> 4 if header < 0x50 else 0
        shift = min(header & 0xF, 12)
        out = []
        for k in range(28):
            nib = (block[2 + k // 2] >> (4 * (k & 1))) & 0xF
            if nib >= 8:
                nib -= 16
            s = clamp16(((nib << 12) >> shift) + ((F0[filt] * vc.s1 + F1[filt] * vc.s2 + 32) >> 6))
            vc.s2, vc.s1 = vc.s1, s
            out.append(s)
        vc.decoded = out

    def envelope(self, vc, a1, a2):
        if vc.phase == 0 and vc.level == 0x7FFF:
            vc.phase = 1
        level = vc.level
        slowest = False
        if vc.phase == 0:
            r = (a1 >> 8) & 0x7F
            step, inc = rate(r, 7 - (r & 3))
            if a1 & 0x8000 and level >= 0x6000:
                step, inc = increasing(r, step, inc)
            slowest, dec = r == 127, False
        elif vc.phase == 1:
            step, inc = rate(4 * ((a1 >> 4) & 0xF), -8)
            step = level * step >> 15
            dec = True
        elif vc.phase == 2:
            r = (a2 >> 6) & 0x7F
            dec = bool(a2 & 0x4000)
            step, inc = rate(r, (r & 3) - 8 if dec else 7 - (r & 3))
            if a2 & 0x8000:
                if dec:
                    step = level * step >> 15
                elif level >= 0x6000:
                    step, inc = increasing(r, step, inc)
            slowest = r == 127
        else:
            r = 4 * (a2 & 0x1F)
            step, inc = rate(r, -8)
            if a2 & 0x20:
                step = level * step >> 15
            slowest, dec = r == 124, True
        if inc == 0 and not slowest:
            inc = 1
        vc.counter += inc
        if vc.counter & 0x8000:
            vc.counter = 0
            new = s16(level + step)
            if new < 0:
                new = 0 if dec else 0x7FFF
            vc.level = new
            if vc.phase == 1 and new < ((a1 & 0xF) + 1) * 0x800:
                vc.phase = 2

    def voice_step(self, v, noise_mask):
        vc = self.v[v]
        r = self.regs[8 * v:8 * v + 8]
        if vc.index > 27:
            if vc.flags & 1:
                vc.cur = vc.loop & 0x7FFFF
                if not vc.flags & 2:
                    vc.phase, vc.level, vc.counter = 3, 0, 0
            addr = vc.cur & 0x7FFFF
            if addr >= 0x7FFF1:
                addr = 0
            block = self.ram[addr:addr + 16]
            self.irq_check(addr, 16)
            vc.hist3 = vc.decoded[25:28]
            self.decode(vc, block)
            if block[1] & 4:
                vc.loop = addr
                self.regs[8 * v + 7] = addr >> 3
            vc.flags = block[1]
            vc.index = 0
            vc.cur = (addr + 16) & 0x7FFFF
            if block[1] & 1:
                self.endx |= 1 << v
        if noise_mask >> v & 1:
            sample = s16(self.noise)
        else:
            i = (vc.pitch >> 4) & 0xFF
            n = vc.index

            def at(k):
                return vc.decoded[k] if k >= 0 else vc.hist3[3 + k]
            g = self.g
            total = g[255 - i] * at(n - 3) + g[511 - i] * at(n - 2) + g[256 + i] * at(n - 1) + g[i] * at(n)
            sample = s16(total >> 15)
        e = clamp16(sample * vc.level >> 15)
        self.envelope(vc, r[4], r[5])
        if vc.phase == 3 and vc.level == 0:
            vc.on = 0
        vc.pitch += r[2] & 0x3FFF
        while vc.pitch >= 4096 and vc.index < 28:
            vc.pitch -= 4096
            vc.index += 1
        return e

    # Reverb.

    def rev_addr(self, x):
        base = self.regs[0xD1] * 8
        return (base + (self.rev_cur + x - base) % (0x80000 - base)) & 0x7FFFE

    def rev_read(self, x):
        a = self.rev_addr(x)
        self.irq_check(a, 1)
        return s16(self.ram[a] | self.ram[a + 1] << 8)

    def rev_write(self, x, val, enabled):
        if enabled:
            a = self.rev_addr(x)
            self.irq_check(a, 1)
            self.ram[a] = val & 0xFF
            self.ram[a + 1] = (val >> 8) & 0xFF

    def reverb(self, in_l, in_r, enabled):
        R = [s16(w) for w in self.regs[0xE0:0x100]]
        U = self.regs[0xE0:0x100]
        (apf1_d, apf2_d, iir, c1v, c2v, c3v, c4v, wall, apf1v, apf2v) = (U[0] * 8, U[1] * 8, R[2], R[3], R[4], R[5],
                                                                          R[6], R[7], R[8], R[9])
        A = [u * 8 for u in U]
        same_l, same_r, c1l, c1r, c2l, c2r, ss_l, ss_r, diff_l, diff_r = A[10:20]
        c3l, c3r, c4l, c4r, ds_l, ds_r, a1l, a1r, a2l, a2r = A[20:30]
        rd, wr = self.rev_read, self.rev_write
        lin = R[30] * in_l >> 15
        rin = R[31] * in_r >> 15

        def reflect(dst, src, x):
            t = rd(dst - 2)
            s = wall * rd(src) >> 15
            wr(dst, clamp16(t + (iir * (x + s - t) >> 15)), enabled)
        reflect(same_l, ss_l, lin)
        reflect(same_r, ss_r, rin)
        reflect(diff_l, ds_r, lin)
        reflect(diff_r, ds_l, rin)
        cl = [rd(c1l), rd(c2l), rd(c3l), rd(c4l)]
        cr = [rd(c1r), rd(c2r), rd(c3r), rd(c4r)]
        vols = [c1v, c2v, c3v, c4v]
        lc = sum(vols[k] * cl[k] >> 15 for k in range(4))
        rc = sum(vols[k] * cr[k] >> 15 for k in range(4))
        l1 = clamp16(lc - (apf1v * rd(a1l - apf1_d) >> 15))
        wr(a1l, l1, enabled)
        y = rd(a1l - apf1_d)
        r1 = clamp16(rc - (apf1v * rd(a1r - apf1_d) >> 15))
        wr(a1r, r1, enabled)
        w = rd(a1r - apf1_d)
        la = (l1 * apf1v >> 15) + y
        l2 = clamp16(la - (apf2v * rd(a2l - apf2_d) >> 15))
        wr(a2l, l2, enabled)
        q = rd(a2l - apf2_d)
        ra = (r1 * apf1v >> 15) + w
        r2 = clamp16(ra - (apf2v * rd(a2r - apf2_d) >> 15))
        wr(a2r, r2, enabled)
        s = rd(a2r - apf2_d)
        self.rev_out = [clamp16(q + (apf2v * l2 >> 15)) * s16(self.regs[0xC2]) >> 15,
                        clamp16(s + (apf2v * r2 >> 15)) * s16(self.regs[0xC3]) >> 15]
        base = self.regs[0xD1] * 8
        self.rev_cur = max(base, (self.rev_cur + 2) & 0x7FFFE)

    # One output frame.

    def frame(self):
        regs = self.regs
        ctrl = regs[0xD5]
        if not ctrl & 0x8000:
            return (0, 0)
        main = [self.vol_now(regs[0xC0], self.main[0]), self.vol_now(regs[0xC1], self.main[1])]
        self.sweep_step(self.main[0], regs[0xC0])
        self.sweep_step(self.main[1], regs[0xC1])
        noise_mask = regs[0xCA] | regs[0xCB] << 16
        rev_mask = regs[0xCC] | regs[0xCD] << 16
        dry = [0, 0]
        rev = [0, 0]
        e1 = e3 = 0
        if any(vc.on for vc in self.v):
            for v, vc in enumerate(self.v):
                self.sweep_step(vc.sweep[0], regs[8 * v])
                self.sweep_step(vc.sweep[1], regs[8 * v + 1])
                if not vc.on:
                    continue
                e = self.voice_step(v, noise_mask)
                terms = [self.vol_now(regs[8 * v + k], vc.sweep[k]) * e >> 15 for k in (0, 1)]
                for k in (0, 1):
                    dry[k] += terms[k]
                    if rev_mask >> v & 1:
                        rev[k] += terms[k]
                if v == 1:
                    e1 = e
                elif v == 3:
                    e3 = e
        if self.cd:
            cd = self.cd.pop(0)
        else:
            cd = (0, 0)
            if ctrl & 1 and self.cd_pushed:
                self.underflow += 1
        cd_terms = [s16(regs[0xD8]) * cd[0] >> 15, s16(regs[0xD9]) * cd[1] >> 15]
        if ctrl & 1 and ctrl & 4:
            rev = [rev[0] + cd_terms[0], rev[1] + cd_terms[1]]
        for off, val in ((0, cd[0]), (0x400, cd[1]), (0x800, e1), (0xC00, e3)):
            a = off + self.capture
            self.irq_check(a, 2)
            self.ram[a] = val & 0xFF
            self.ram[a + 1] = (val >> 8) & 0xFF
        self.capture = (self.capture + 2) & 0x3FF
        self.noise_step(ctrl)
        if self.rev_phase == 0:
            self.hold = rev
            rout = list(self.rev_out)
            self.rev_phase = 1
        else:
            old = list(self.rev_out)
            self.reverb(clamp16((rev[0] + self.hold[0]) >> 1), clamp16((rev[1] + self.hold[1]) >> 1), ctrl & 0x80)
            rout = [(old[k] + self.rev_out[k]) >> 1 for k in (0, 1)]
            self.rev_phase = 0
        out = []
        for k in (0, 1):
            s = clamp16(rout[k] + dry[k] + (cd_terms[k] if ctrl & 1 else 0))
            p = s * main[k]
            out.append(0x7FFF if p > 0x3FFF7FFF else p >> 15)
        return tuple(out)
