#!/usr/bin/env python3
# Reference model of the console's GPU drawing, written from the documented rules and kept
# independent of the C++ renderer: it interprets a list of GP0 words into a 1024 x 512 VRAM
# image. f32 arithmetic is reproduced by rounding every float operation through struct.
# Used by scenes.py to make the expected images the software renderer is compared with.
import struct

W, H = 1024, 512


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def tdiv(a, b):
    """Integer division truncating towards zero."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def sext11(v):
    v &= 0x7FF
    return v - 0x800 if v & 0x400 else v


def rgb15(word):
    return ((word >> 3) & 0x1F) | ((word >> 6) & 0x3E0) | ((word >> 9) & 0x7C00)


class Gpu:
    def __init__(self):
        self.vram = [0] * (W * H)
        self.tpage_x = self.tpage_y = self.semi_mode = self.depth = 0
        self.tw = (0, 0, 0, 0)  # mask x, mask y, offset x, offset y
        self.area = [0, 0, 0, 0]  # the GPU core's reset area; scenes open it explicitly
        self.off_x = self.off_y = 0
        self.mask_set = self.mask_check = 0
        # per-draw state
        self.semi = 0
        self.mod = (16, 16, 16)
        self.raw = 0

    # ---- pixel pipeline -------------------------------------------------------------------

    def blend(self, b, f):
        out = 0
        for sh in (0, 5, 10):
            cb, cf = b >> sh & 31, f >> sh & 31
            m = self.semi_mode
            if m == 0:
                c = (cb + cf) >> 1
            elif m == 1:
                c = min(cb + cf, 31)
            elif m == 2:
                c = max(cb - cf, 0)
            else:
                c = min(cb + (cf >> 2), 31)
            out |= c << sh
        return out

    def inside(self, x, y):
        a = self.area
        return 0 <= x < W and 0 <= y < H and a[0] <= x <= a[2] and a[1] <= y <= a[3]

    def store(self, x, y, f, blend):
        i = y * W + x
        d = self.vram[i]
        if self.mask_check and d & 0x8000:
            return
        if blend:
            f = self.blend(d, f)
        if self.mask_set:
            f |= 0x8000
        self.vram[i] = f

    def put_flat(self, x, y, colour):
        if self.inside(x, y):
            self.store(x, y, colour, self.semi)

    def put_tex(self, x, y, texel, fr, fg, fb, raw):
        if not self.inside(x, y) or texel == 0:
            return
        if self.mask_check and self.vram[y * W + x] & 0x8000:
            return
        if raw:
            f = texel & 0x7FFF
        else:
            r = min((fr * (texel & 31)) >> 4, 31)
            g = min((fg * (texel >> 5 & 31)) >> 4, 31)
            b = min((fb * (texel >> 10 & 31)) >> 4, 31)
            f = r | g << 5 | b << 10
        self.store(x, y, f, self.semi and texel & 0x8000)

    def texel(self, u, v, tpage, cx, cy):
        mx, my, ox, oy = self.tw
        u = (u & ~(mx * 8) & 0xFF) | ((ox & mx) * 8)
        v = (v & ~(my * 8) & 0xFF) | ((oy & my) * 8)
        row = ((v + 256 * (tpage >> 4 & 1)) & 511) * W
        px = (tpage & 15) * 64
        if tpage & 0x100:
            return self.vram[row + ((px + u) & 1023)]
        if tpage & 0x80:
            idx = self.vram[row + ((px + u // 2) & 1023)] >> ((u & 1) * 8) & 0xFF
        else:
            idx = self.vram[row + ((px + u // 4) & 1023)] >> ((u & 3) * 4) & 0xF
        return self.vram[(cy & 511) * W + ((cx + idx) & 1023)]

    # ---- triangles -------------------------------------------------------------------------

    def triangle(self, verts, kind, tex=None):
        """verts: (x, y, attrs). kind: 'flat' (attrs = []), 'gouraud' (r, g, b),
        'tex' (u, v), 'stex' (u, v, fr, fg, fb)."""
        if kind in ("tex", "stex"):
            (x0, y0, _), (x1, y1, _), (x2, y2, _) = verts
            if (x1 - x0) * (y2 - y0) == (x2 - x0) * (y1 - y0):
                return
        v = sorted(verts, key=lambda p: p[1])
        T, M, B = v
        if T[1] == B[1]:
            return

        def edge(a, b):
            h = b[1] - a[1]
            dx = b[0] - a[0]
            if h <= 0:
                return (a, b, 1, 0)
            bias = -(h - 1) if dx < 0 else (h - 1 if dx > 0 else 0)
            return (a, b, h, tdiv(dx * (1 << 32) + bias, h))

        def x_at(e, y):
            a = e[0]
            return a[0] + ((e[3] * (y - a[1]) + 0xFFFFF800) >> 32)

        def attrs_at(e, y):
            a, b, h = e[0], e[1], e[2]
            t = f32((y - a[1]) / h)
            if kind == "gouraud":
                return [a[2][k] + int(f32(t * (b[2][k] - a[2][k]))) for k in range(3)]
            return [f32(a[2][k] + f32((b[2][k] - a[2][k]) * t)) for k in range(len(a[2]))]

        lng, up, lo = edge(T, B), edge(T, M), edge(M, B)
        a = self.area
        for y in range(max(T[1], a[1], 0), min(B[1] - 1, a[3], H - 1) + 1):
            sh = up if y < M[1] else lo
            xa, xb = x_at(lng, y), x_at(sh, y)
            xl, xr = min(xa, xb), max(xa, xb)
            x_from, x_to = max(xl, a[0], 0), min(xr, a[2] + 1, W) - 1
            if x_from > x_to:
                continue
            if kind == "flat":
                for x in range(x_from, x_to + 1):
                    self.put_flat(x, y, tex)
                continue
            left, right = (sh, lng) if xb < xa else (lng, sh)
            al, ar = attrs_at(left, y), attrs_at(right, y)
            span = 1.0 if xa == xb else float(xr - xl)
            for x in range(x_from, x_to + 1):
                tx = f32((x - xl) / span)
                if kind == "gouraud":
                    c = [max(0, min(31, al[k] + int(f32(tx * (ar[k] - al[k]))))) for k in range(3)]
                    self.put_flat(x, y, c[0] | c[1] << 5 | c[2] << 10)
                    continue
                val = [f32(al[k] + f32(f32(ar[k] - al[k]) * tx)) for k in range(len(al))]
                u, vv = int(val[0]) & 0xFF, int(val[1]) & 0xFF
                tpage, cx, cy, raw = tex
                if kind == "stex":
                    fr, fg, fb = (max(0, min(31, int(val[k]))) for k in (2, 3, 4))
                else:
                    fr, fg, fb = self.mod
                self.put_tex(x, y, self.texel(u, vv, tpage, cx, cy), fr, fg, fb, raw)

    # ---- rectangles and lines ------------------------------------------------------------

    def flat_rect(self, x, y, w, h, colour):
        for i in range(h):
            for j in range(w):
                self.put_flat(x + j, y + i, colour)

    def tex_rect(self, x, y, w, h, u0, v0, u1, v1, tpage, cx, cy, scaled):
        for i in range(h):
            for j in range(w):
                if scaled:
                    u = (u0 + tdiv(j * (u1 - u0), w)) & 0xFF
                    v = (v0 + tdiv((v1 - v0) * i, h)) & 0xFF
                else:
                    u, v = (u0 + j) & 0xFF, (v0 + i) & 0xFF
                fr, fg, fb = self.mod
                self.put_tex(x + j, y + i, self.texel(u, v, tpage, cx, cy), fr, fg, fb, self.raw)

    def line(self, x0, y0, c0, x1, y1, c1):
        dx, dy = abs(x1 - x0), abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err, x, y, k = dx - dy, x0, y0, 0
        n = max(dx, dy) or 1
        while True:
            c = 0
            for sh in (0, 5, 10):
                a, b = c0 >> sh & 31, c1 >> sh & 31
                c |= (a + tdiv(k * (b - a), n)) << sh
            self.put_flat(x, y, c)
            if x == x1 and y == y1:
                break
            e2 = 2 * err
            if e2 >= -dy:
                err -= dy
                x += sx
            if e2 <= dx:
                err += dx
                y += sy
            k += 1

    # ---- VRAM operations -----------------------------------------------------------------

    def fill(self, x, y, w, h, colour):
        for i in range(h):
            for k in range(w):
                self.vram[((y + i) & 511) * W + ((x + k) & 1023)] = colour

    def copy(self, sx, sy, dx, dy, w, h):
        for i in range(h):
            row = [self.vram[((sy + i) & 511) * W + ((sx + k) & 1023)] for k in range(w)]
            for k in range(w):
                j = ((dy + i) & 511) * W + ((dx + k) & 1023)
                if self.mask_check and self.vram[j] & 0x8000:
                    continue
                self.vram[j] = row[k] | (0x8000 if self.mask_set else 0)

    # ---- GP0 -----------------------------------------------------------------------------

    def vertex(self, word):
        return sext11(word) + self.off_x, sext11(word >> 16) + self.off_y

    def run(self, words):
        i = 0
        while i < len(words):
            w = words[i]
            op = w >> 24
            if op == 0x02:
                a, b = words[i + 1], words[i + 2]
                self.fill(a & 0x3F0, a >> 16 & 511, ((b & 1023) + 15) & ~15, b >> 16 & 511,
                          rgb15(w))
                i += 3
            elif 0x20 <= op <= 0x3F:
                i = self.polygon(words, i)
            elif 0x40 <= op <= 0x5F:
                i = self.lines(words, i)
            elif 0x60 <= op <= 0x7F:
                i = self.rect(words, i)
            elif 0x80 <= op <= 0x9F:
                a, b, c = words[i + 1], words[i + 2], words[i + 3]
                self.copy(a & 1023, a >> 16 & 511, b & 1023, b >> 16 & 511,
                          (c & 1023) or 1024, (c >> 16 & 511) or 512)
                i += 4
            elif 0xA0 <= op <= 0xBF:
                i = self.upload(words, i)
            elif op == 0xE1:
                self.draw_mode(w)
                i += 1
            elif op == 0xE2:
                self.tw = (w & 31, w >> 5 & 31, w >> 10 & 31, w >> 15 & 31)
                i += 1
            elif op == 0xE3:
                self.area[0], self.area[1] = min(w & 1023, 1023), min(w >> 10 & 1023, 511)
                i += 1
            elif op == 0xE4:
                self.area[2], self.area[3] = min(w & 1023, 1023), min(w >> 10 & 1023, 511)
                i += 1
            elif op == 0xE5:
                self.off_x, self.off_y = sext11(w), sext11(w >> 11)
                i += 1
            elif op == 0xE6:
                self.mask_set, self.mask_check = w & 1, w >> 1 & 1
                i += 1
            else:
                i += 1  # nop and cache commands

    def draw_mode(self, w):
        # Bit 9 (dithering) is accepted; the renderer draws undithered 15-bit colour.
        self.tpage_x, self.tpage_y = w & 15, w >> 4 & 1
        self.semi_mode, self.depth = w >> 5 & 3, w >> 7 & 3

    def rect_tpage(self):
        return self.tpage_x | self.tpage_y << 4 | self.semi_mode << 5 | self.depth << 7

    def upload(self, words, i):
        a, b = words[i + 1], words[i + 2]
        x, y = a & 1023, a >> 16 & 511
        w, h = (b & 1023) or 1024, (b >> 16 & 511) or 512
        n = w * h
        data = words[i + 3:i + 3 + (n + 1) // 2]
        for k in range(n):
            px = data[k // 2] >> (16 * (k & 1)) & 0xFFFF
            j = ((y + k // w) & 511) * W + ((x + k % w) & 1023)
            if self.mask_check and self.vram[j] & 0x8000:
                continue
            self.vram[j] = px | (0x8000 if self.mask_set else 0)
        return i + 3 + (n + 1) // 2

    def polygon(self, words, i):
        w = words[i]
        op = w >> 24
        textured, gouraud, n = op >> 2 & 1, op >> 4 & 1, 4 if op & 8 else 3
        stride = 1 + gouraud + textured
        xs, ys, cs, us, vs = [], [], [], [], []
        for k in range(n):
            pi = i + 1 + k * stride
            x, y = sext11(words[pi]), sext11(words[pi] >> 16)
            xs.append(x)
            ys.append(y)
            cs.append((words[i + k * stride] if gouraud else w) & 0xFFFFFF)
            if textured:
                us.append(words[pi + 1] & 0xFF)
                vs.append(words[pi + 1] >> 8 & 0xFF)
        end = i + 1 + n * stride - gouraud  # the first colour rides in the command word
        tex = None
        if textured:
            t0, t1 = words[i + 2], words[i + 1 + stride + 1]
            cx, cy = t0 >> 12 & 0x3F0, t0 >> 22 & 0x1FF
            tpage = t1 >> 16 & 0x1FF
            self.draw_mode(tpage)
            tex = (tpage, cx, cy)
            self.mod = ((w & 0xFF) >> 3, (w >> 8 & 0xFF) >> 3, (w >> 16 & 0xFF) >> 3)
            self.raw = w >> 24 & 1
        self.semi = w >> 25 & 1

        def too_big(idx):
            bx = [xs[k] for k in idx]
            by = [ys[k] for k in idx]
            return max(bx) - min(bx) > 1023 or max(by) - min(by) >= 512

        xs = [x + self.off_x for x in xs]
        ys = [y + self.off_y for y in ys]
        # A screen-aligned textured quad with aligned texture coordinates is one sprite.
        if (n == 4 and textured and not gouraud and xs[0] == xs[2] and xs[1] == xs[3]
                and ys[0] == ys[1] and ys[2] == ys[3] and us[0] == us[2] and us[1] == us[3]
                and vs[0] == vs[1] and vs[2] == vs[3] and xs[0] != xs[1] and ys[0] != ys[2]):
            x, y = min(xs[0], xs[1]), min(ys[0], ys[2])
            rw, rh = abs(xs[1] - xs[0]), abs(ys[2] - ys[0])
            ua, ub = (us[0], us[1]) if xs[0] < xs[1] else (us[1], us[0])
            va, vb = (vs[0], vs[2]) if ys[0] < ys[2] else (vs[2], vs[0])
            scaled = not (ub - ua == rw and vb - va == rh)
            self.tex_rect(x, y, rw, rh, ua, va, ub, vb, tpage, cx, cy, scaled)
            return end
        for idx in ([0, 1, 2], [2, 1, 3])[: n - 2]:
            if too_big(idx):
                continue
            verts = []
            for k in idx:
                if textured and gouraud:
                    c = cs[k]
                    attrs = [us[k], vs[k], c >> 3 & 31, c >> 11 & 31, c >> 19 & 31]
                elif textured:
                    attrs = [us[k], vs[k]]
                elif gouraud:
                    c = rgb15(cs[k])
                    attrs = [c & 31, c >> 5 & 31, c >> 10 & 31]
                else:
                    attrs = []
                verts.append((xs[k], ys[k], attrs))
            if textured:
                raw = self.raw if not gouraud else w >> 24 & 1
                self.triangle(verts, "stex" if gouraud else "tex", (tpage, cx, cy, raw))
            elif gouraud:
                self.triangle(verts, "gouraud")
            else:
                self.triangle(verts, "flat", rgb15(w))
        return end

    def lines(self, words, i):
        w = words[i]
        op = w >> 24
        shaded, poly = op >> 4 & 1, op >> 3 & 1
        self.semi = w >> 25 & 1
        pts = []  # (x, y, colour15)
        j = i + 1
        colour = rgb15(w)
        first = True
        while j < len(words):
            if shaded and not first:
                if poly and (words[j] & 0xF000F000) == 0x50005000:
                    j += 1
                    break
                colour = rgb15(words[j])
                j += 1
            if poly and not first and not shaded and (words[j] & 0xF000F000) == 0x50005000:
                j += 1
                break
            x, y = self.vertex(words[j])
            pts.append((x, y, colour))
            j += 1
            first = False
            if not poly and len(pts) == 2:
                break
        for a, b in zip(pts, pts[1:]):
            if abs(b[0] - a[0]) > 1023 or abs(b[1] - a[1]) > 511:
                continue
            self.line(a[0], a[1], a[2], b[0], b[1], b[2] if shaded else a[2])
        return j

    def rect(self, words, i):
        w = words[i]
        op = w >> 24
        textured, size = op >> 2 & 1, (0, 1, 8, 16)[op >> 3 & 3]
        x, y = self.vertex(words[i + 1])
        j = i + 2
        u = v = cx = cy = 0
        if textured:
            t = words[j]
            u, v, cx, cy = t & 0xFF, t >> 8 & 0xFF, t >> 12 & 0x3F0, t >> 22 & 0x1FF
            self.mod = ((w & 0xFF) >> 3, (w >> 8 & 0xFF) >> 3, (w >> 16 & 0xFF) >> 3)
            self.raw = w >> 24 & 1
            j += 1
        if size == 0:
            s = words[j]
            j += 1
            if textured:
                rw, rh = s & 1023, s >> 16 & 511
            else:
                rw, rh = min(s & 0xFFFF, 1023), min(s >> 16, 511)
        else:
            rw = rh = size
        self.semi = w >> 25 & 1
        if rw >= 1 and rh >= 1:
            if textured:
                self.tex_rect(x, y, rw, rh, u, v, u + rw, v + rh, self.rect_tpage(), cx, cy, False)
            else:
                self.flat_rect(x, y, rw, rh, rgb15(w))
        return j
