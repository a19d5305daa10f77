"""Reference model of the geometry coprocessor in exact integers.

Written apart from the C++ so that the two can check each other: it works on
the 64 backing words directly (no unpacked record) and computes every result
with unbounded Python integers, wrapping and clamping only where the hardware
does.  gte_compare.py feeds the same random programs to this model and to the
C++ driver and diffs the register files.
"""

M32 = 0xFFFFFFFF


def u32(x):
    return x & M32


def s32(x):
    x &= M32
    return x - (1 << 32) if x & 0x80000000 else x


def s16(x):
    x &= 0xFFFF
    return x - 0x10000 if x & 0x8000 else x


def u16(x):
    return x & 0xFFFF


def wrap44(x):
    x &= (1 << 44) - 1
    return x - (1 << 44) if x & (1 << 43) else x


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def leading_count(x):
    x = u32(x)
    if x in (0, M32):
        return 32
    top = x >> 31
    n = 0
    for bit in range(31, -1, -1):
        if (x >> bit) & 1 != top:
            break
        n += 1
    return n


def packed_colour(ir1, ir2, ir3):
    out = 0
    for i, v in enumerate((ir1, ir2, ir3)):
        v = s16(v)
        part = 0 if v <= 0 else 0x1F if v >= 0xF80 else v >> 7
        out |= part << (5 * i)
    return out


# Newton-Raphson seed table: entry i is the rounded reciprocal of (0x100 + i)
# scaled to 9 bits, minus its implicit top bit.
UNR = [max(0, (0x40000 // (0x100 + i) + 1) // 2 - 0x101) for i in range(256)] + [0]


def unr_divide(h, sz3):
    """Returns (quotient, overflowed)."""
    if h >= 2 * sz3:
        return 0x1FFFF, True
    z = 16 - sz3.bit_length()
    d = sz3 << z
    u = UNR[((d & 0x7FC0) + 0x40) >> 7] + 0x101
    d2 = (0x2000080 - d * u) >> 8
    d3 = (0x80 + d2 * u) >> 8
    return min(0x1FFFF, ((h << z) * d3 + 0x8000) >> 16), False


S16_CTRL = (4, 12, 20, 26, 27, 29, 30)


class Gte:
    def __init__(self):
        self.d = [0] * 32
        self.c = [0] * 32
        self.flag = 0

    # ---- register moves -------------------------------------------------
    def _fix_colour(self):
        self.d[28] = self.d[29] = packed_colour(self.d[9], self.d[10], self.d[11])

    def canonical(self):
        d, c = self.d, self.c
        for i in (1, 3, 5, 8, 9, 10, 11):
            d[i] = u32(s16(d[i]))
        for i in (7, 16, 17, 18, 19):
            d[i] = u16(d[i])
        d[15] = d[14]
        self._fix_colour()
        d[31] = leading_count(d[30])
        for i in S16_CTRL:
            c[i] = u32(s16(c[i]))

    def read_data(self, i):
        d = self.d
        if i >= 32:
            return 0
        if i == 15:
            return d[14]
        if i in (28, 29):
            return packed_colour(d[9], d[10], d[11])
        if i == 31:
            return leading_count(d[30])
        return d[i]

    def write_data(self, i, v):
        self.canonical()
        d = self.d
        v = u32(v)
        if i >= 32:
            return
        if i in (1, 3, 5, 8):
            d[i] = u32(s16(v))
        elif i in (9, 10, 11):
            d[i] = u32(s16(v))
            self._fix_colour()
        elif i in (7, 16, 17, 18, 19):
            d[i] = u16(v)
        elif i == 14:
            d[14] = d[15] = v
        elif i == 15:
            d[12], d[13] = d[13], d[14]
            d[14] = d[15] = v
        elif i == 28:
            d[9] = (v & 0x1F) * 0x80
            d[10] = ((v >> 5) & 0x1F) * 0x80
            d[11] = ((v >> 10) & 0x1F) * 0x80
            d[28] = d[29] = v & 0x7FFF
        elif i == 29:
            self._fix_colour()
        elif i == 30:
            d[30] = v
            d[31] = leading_count(v)
        elif i == 31:
            d[31] = leading_count(d[30])
        else:
            d[i] = v

    def read_ctrl(self, i):
        if i >= 32:
            return 0
        if i in S16_CTRL:
            return u32(s16(self.c[i]))
        return self.c[i]

    def write_ctrl(self, i, v):
        self.canonical()
        v = u32(v)
        if i >= 32:
            return
        if i in S16_CTRL:
            self.c[i] = u32(s16(v))
        elif i == 31:
            self.c[31] = (v & 0x7FFFF000) | (0x80000000 if v & 0x7F87E000 else 0)
        else:
            self.c[i] = v

    # ---- register views -------------------------------------------------
    def vec(self, n):
        """n = 0..2: V0..V2; n = 3: IR1..IR3."""
        if n == 3:
            return [self.ir(1), self.ir(2), self.ir(3)]
        xy = self.d[2 * n]
        return [s16(xy), s16(xy >> 16), s16(self.d[2 * n + 1])]

    def matrix(self, base):
        """3x3 matrix from five control words starting at base (RT 0, LLM 8, LCM 16)."""
        c = self.c
        vals = []
        for w in range(4):
            vals += [s16(c[base + w]), s16(c[base + w] >> 16)]
        vals.append(s16(c[base + 4]))
        return [vals[0:3], vals[3:6], vals[6:9]]

    def ctrl_vec(self, base):
        return [s32(self.c[base + k]) for k in range(3)]

    def ir(self, k):
        return s16(self.d[8 + k])

    def set_ir(self, k, v):
        self.d[8 + k] = u32(v)

    def mac(self, k):
        return s32(self.d[24 + k])

    def set_mac(self, k, v):
        self.d[24 + k] = u32(v)

    def rgbc(self):
        w = self.d[6]
        return [w & 0xFF, (w >> 8) & 0xFF, (w >> 16) & 0xFF]

    # ---- shared pieces --------------------------------------------------
    def chk44(self, v, k):
        """k = 1..3"""
        if v > (1 << 43) - 1:
            self.flag |= 1 << (31 - k)
        elif v < -(1 << 43):
            self.flag |= 1 << (28 - k)

    def chk_mac0(self, v):
        if v > 0x7FFFFFFF:
            self.flag |= 1 << 16
        elif v < -0x80000000:
            self.flag |= 1 << 15

    def sat_ir(self, k, v, lo):
        r = clamp(v, lo, 0x7FFF)
        if r != v:
            self.flag |= 1 << (25 - k)
        self.set_ir(k, r)

    def mac_ir(self, k, s, shift, lo):
        self.chk44(s, k)
        m = s32(wrap44(s) >> shift)
        self.set_mac(k, m)
        self.sat_ir(k, m, lo)

    def row(self, k, t, m, v):
        acc = t * 0x1000 + m[0] * v[0]
        self.chk44(acc, k)
        acc = wrap44(acc) + m[1] * v[1]
        self.chk44(acc, k)
        return wrap44(acc) + m[2] * v[2]

    def push_colour(self):
        out = []
        for k in (1, 2, 3):
            m = self.mac(k)
            if m < 0:
                self.flag |= 1 << (22 - k)
                out.append(0)
            elif m > 0xFFF:
                self.flag |= 1 << (22 - k)
                out.append(0xFF)
            else:
                out.append(m >> 4)
        d = self.d
        entry = out[0] | out[1] << 8 | out[2] << 16 | (d[6] & 0xFF000000)
        d[20], d[21], d[22] = d[21], d[22], entry

    # ---- geometry -------------------------------------------------------
    def camera_space(self, n):
        """TR * 0x1000 + RT * Vn per row (44-bit checked), before the MAC shift."""
        rt = self.matrix(0)
        tr = self.ctrl_vec(5)
        return [self.row(k + 1, tr[k], rt[k], self.vec(n)) for k in range(3)]

    def rtp(self, n, last, shift, lo):
        s = self.camera_space(n)
        for k in range(3):
            self.chk44(s[k], k + 1)
        mac = [s32(x >> shift) for x in s]
        for k in range(3):
            self.set_mac(k + 1, mac[k])
        self.sat_ir(1, mac[0], lo)
        self.sat_ir(2, mac[1], lo)
        self.set_ir(3, clamp(mac[2], lo, 0x7FFF))
        z = s32(s[2] >> 12)
        if not -0x8000 <= z <= 0x7FFF:
            self.flag |= 1 << 22
        d = self.d
        d[16], d[17], d[18] = d[17], d[18], d[19]
        if z < 0 or z > 0xFFFF:
            self.flag |= 1 << 18
        d[19] = clamp(z, 0, 0xFFFF)
        q, over = unr_divide(u16(self.c[26]), d[19])
        if over:
            self.flag |= 1 << 17
        X = self.ir(1) * q + s32(self.c[24])
        Y = self.ir(2) * q + s32(self.c[25])
        self.chk_mac0(X)
        self.chk_mac0(Y)
        self.screen16 = (X, Y)
        sx, sy = X >> 16, Y >> 16
        if not -0x400 <= sx <= 0x3FF:
            self.flag |= 1 << 14
        if not -0x400 <= sy <= 0x3FF:
            self.flag |= 1 << 13
        sx, sy = clamp(sx, -0x400, 0x3FF), clamp(sy, -0x400, 0x3FF)
        d[12], d[13] = d[13], d[14]
        d[14] = d[15] = u32((sy << 16) | (sx & 0xFFFF))
        if last:
            v = q * s16(self.c[27]) + s32(self.c[28])
            self.chk_mac0(v)
            d[24] = u32(v)
            i0 = s32(v >> 12)
            if not 0 <= i0 <= 0x1000:
                self.flag |= 1 << 12
            self.set_ir(0, clamp(i0, 0, 0x1000))

    def avsz(self, four):
        d = self.d
        if four:
            v = s16(self.c[30]) * (d[16] + d[17] + d[18] + d[19])
        else:
            v = s16(self.c[29]) * (d[17] + d[18] + d[19])
        self.chk_mac0(v)
        d[24] = u32(v)
        if v < 0:
            self.flag |= 1 << 18
            d[7] = 0
        elif v >> 12 > 0xFFFF:
            self.flag |= 1 << 18
            d[7] = 0xFFFF
        else:
            d[7] = v >> 12

    def nclip(self):
        d = self.d
        sx = [s16(d[12 + i]) for i in range(3)]
        sy = [s16(d[12 + i] >> 16) for i in range(3)]
        m = sx[0] * (sy[1] - sy[2]) + sx[1] * (sy[2] - sy[0]) + sx[2] * (sy[0] - sy[1])
        self.chk_mac0(m)
        d[24] = u32(m)

    def op(self, shift, lo):
        rt = self.matrix(0)
        d1, d2, d3 = rt[0][0], rt[1][1], rt[2][2]
        i1, i2, i3 = self.ir(1), self.ir(2), self.ir(3)
        vals = [i3 * d2 - i2 * d3, i1 * d3 - i3 * d1, i2 * d1 - i1 * d2]
        for k in range(3):
            m = s32(vals[k] >> shift)
            self.set_mac(k + 1, m)
            self.sat_ir(k + 1, m, lo)

    def sqr(self, shift, lo):
        for k in (1, 2, 3):
            m = s32(self.ir(k) ** 2 >> shift)
            self.set_mac(k, m)
            self.sat_ir(k, m, lo)

    def gpf(self, shift, lo, base):
        ir0 = self.ir(0)
        for k in (1, 2, 3):
            prod = self.ir(k) * ir0
            if base:
                m = s32((self.mac(k) * 0x1000 + prod) >> 12) if shift else s32(self.mac(k) + prod)
            else:
                m = s32(prod >> shift)
            self.set_mac(k, m)
            self.sat_ir(k, m, lo)
        self.push_colour()

    def mvmva(self, cmd, shift, lo):
        mx, vn, cv = (cmd >> 17) & 3, (cmd >> 15) & 3, (cmd >> 13) & 3
        if mx == 3:
            r = self.d[6] & 0xFF
            rt = self.matrix(0)
            m = [[-0x10 * r, 0x10 * r, self.ir(0)], [rt[0][2]] * 3, [rt[1][1]] * 3]
        else:
            m = self.matrix((0, 8, 16)[mx])
        v = self.vec(vn)
        t = [0, 0, 0] if cv == 3 else self.ctrl_vec((5, 13, 21)[cv])
        if cv != 2:
            for k in range(3):
                self.mac_ir(k + 1, self.row(k + 1, t[k], m[k], v), shift, lo)
            return
        for k in range(3):
            first = t[k] * 0x1000 + m[k][0] * v[0]
            self.chk44(first, k + 1)
            if not -0x8000 <= wrap44(first) >> shift <= 0x7FFF:
                self.flag |= 1 << (25 - (k + 1))
            mk = s32(wrap44(m[k][1] * v[1] + m[k][2] * v[2]) >> shift)
            self.set_mac(k + 1, mk)
            self.sat_ir(k + 1, mk, lo)

    # ---- lighting -------------------------------------------------------
    def light(self, n, shift, lo):
        llm = self.matrix(8)
        v = self.vec(n)
        for k in range(3):
            self.mac_ir(k + 1, sum(llm[k][j] * v[j] for j in range(3)), shift, lo)

    def light_colour(self, shift, lo):
        lcm = self.matrix(16)
        bk = self.ctrl_vec(13)
        ir = self.vec(3)
        sums = [self.row(k + 1, bk[k], lcm[k], ir) for k in range(3)]
        for k in range(3):
            self.mac_ir(k + 1, sums[k], shift, lo)

    def colour_mul(self):
        rgb = self.rgbc()
        return [rgb[k] * self.ir(k + 1) * 16 for k in range(3)]

    def colour_out(self, shift, lo):
        vals = self.colour_mul()
        for k in range(3):
            m = s32(vals[k] >> shift)
            self.set_mac(k + 1, m)
            self.sat_ir(k + 1, m, lo)
        self.push_colour()

    def depth_cue(self, ins, shift, lo):
        fc = self.ctrl_vec(21)
        for k in range(3):
            t = fc[k] * 0x1000 - ins[k]
            self.chk44(t, k + 1)
            m = s32(wrap44(t) >> shift)
            self.set_mac(k + 1, m)
            self.sat_ir(k + 1, m, -0x8000)
        ir0 = self.ir(0)
        for k in range(3):
            m = s32(wrap44(ins[k] + self.ir(k + 1) * ir0) >> shift)
            self.set_mac(k + 1, m)
            self.sat_ir(k + 1, m, lo)
        self.push_colour()

    def rgb_ins(self, word):
        return [((word >> (8 * k)) & 0xFF) * 0x10000 for k in range(3)]

    # ---- dispatch -------------------------------------------------------
    def execute(self, cmd):
        """Runs one command word; returns False for an unknown number."""
        self.canonical()
        op = cmd & 0x3F
        sh = 12 if cmd & (1 << 19) else 0
        lo = 0 if cmd & (1 << 10) else -0x8000
        self.flag = 0
        if op == 0x01:
            self.rtp(0, True, sh, lo)
        elif op == 0x30:
            for n in range(3):
                self.rtp(n, n == 2, sh, lo)
        elif op == 0x06:
            self.nclip()
        elif op == 0x0C:
            self.op(sh, lo)
        elif op == 0x12:
            self.mvmva(cmd, sh, lo)
        elif op == 0x28:
            self.sqr(sh, lo)
        elif op == 0x2D:
            self.avsz(False)
        elif op == 0x2E:
            self.avsz(True)
        elif op == 0x3D:
            self.gpf(sh, lo, False)
        elif op == 0x3E:
            self.gpf(sh, lo, True)
        elif op in (0x1E, 0x20, 0x1B, 0x3F, 0x13, 0x16):
            count = 3 if op in (0x20, 0x3F, 0x16) else 1
            for n in range(count):
                self.light(n, sh, lo)
                self.light_colour(sh, lo)
                if op in (0x1E, 0x20):
                    self.push_colour()
                elif op in (0x1B, 0x3F):
                    self.colour_out(sh, lo)
                else:
                    self.depth_cue(self.colour_mul(), sh, lo)
        elif op == 0x1C:
            self.light_colour(sh, lo)
            self.colour_out(sh, lo)
        elif op == 0x14:
            self.light_colour(sh, lo)
            self.depth_cue(self.colour_mul(), sh, lo)
        elif op == 0x10:
            self.depth_cue(self.rgb_ins(self.d[6]), sh, lo)
        elif op == 0x2A:
            for _ in range(3):
                self.depth_cue(self.rgb_ins(self.d[20]), sh, lo)
        elif op == 0x29:
            self.depth_cue(self.colour_mul(), sh, lo)
        elif op == 0x11:
            self.depth_cue([self.ir(k) * 0x1000 for k in (1, 2, 3)], sh, lo)
        else:
            return False
        if self.flag & 0x7F87E000:
            self.flag |= 0x80000000
        self.c[31] = self.flag
        self.canonical()
        return True
