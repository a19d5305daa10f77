#!/usr/bin/env python3
# Expected VRAM of the GP0 scenes drawn through the OpenGL renderer, with the tolerance each
# pixel is held to. Fills, copies, uploads, rectangles and lines are the console's rules from
# the software renderer's reference model (tests/gpu/sw/reference.py). Triangles follow the
# OpenGL renderer's own rules, where they differ from the software renderer's:
#   - coverage: a pixel is drawn when its sample point (x + 1/64, y + 1/64) lies inside the
#     triangle (the snap offset puts GL's pixel centres there), where the console's edge walker
#     takes integer points with a top-left rule;
#   - attributes over the triangle's plane at that sample point: texture coordinates (nearest:
#     their floor), sampling limits per triangle with decreasing coordinates shifted by one, and
#     Gouraud colours, where the software renderer interpolates between its rounded span ends;
#   - colour arithmetic in floats into an 8-bit surface whose top five bits are VRAM: with
#     accurate blending (the renderer's default) a 5-bit channel k is 8k/255 and the constant
#     blend factors 128/255 and 64/255 (the textured batch of mixed modes blends per primitive
#     with 0.5 and 0.25), modulation m is m/128 (128 neutral), a shaded primitive's vertex
#     colours carry half a 5-bit step so the surface rounds them to the nearest step.
# Where the float arithmetic of the GPU may fall either side of a texel or a 5-bit step (the
# exact value within a small distance of the boundary), or a sample point lies exactly on an
# edge, both results are allowed: NAME.alt lists the other values of such pixels.
# Classes of the pixels: 0 exact; 1 within one 5-bit step per channel (a semi-transparent
# texel or a blend over a surface value off the 5-bit grid: the console blends 5-bit words,
# the GPU the 8-bit surface; modulated sprites); 3 line pixel or neighbour (each may show a
# neighbour's value, the line one pixel off; the line's number is in NAME.lid); 4 not
# compared (rows of an overlapping copy moving down, which the console copies row by row and
# the GPU reads whole first).
# One rule differs from the software renderer's model: a drawn texel keeps its bit 15 (STP)
# as the pixel's mask bit, as on the console.
# Writes NAME.gp0, NAME.vram, NAME.cls (u8 per pixel), NAME.lid (u16 per pixel), NAME.alt
# (u32 pixel index, u16 value, u16 0 per allowed alternative) and scenes.txt ("NAME LINES"
# with LINES 1 when the scene draws lines) into OUT_DIR.
# Usage: gl_scenes.py SW_SCENES_DIR OUT_DIR
import math
import os
import struct
import sys

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else ".")
import reference  # noqa: E402
import scenes as sw  # noqa: E402
from scenes import OPEN, P4, P15, C4, C8, V, T, TPAGE, CLUT, area, upload, lcg_pixels, packed, textures  # noqa: E402,F401

W, H = reference.W, reference.H
EXACT, STEP, LINE, IGNORE = 0, 1, 3, 4
# Severity order for pixels blended over: the larger keeps.
RANK = {EXACT: 0, STEP: 1, LINE: 2, IGNORE: 3}
# How close to a boundary an exact value may lie before the GPU's float arithmetic may fall on
# the other side: texel units for texture coordinates, 8-bit surface steps for colours.
UV_EPS = 1.0 / 256
C8_EPS = 0.02
MAX_STATES = 16


def floors(v, eps):
    """The floors a value computed with an error below eps may have."""
    f = math.floor(v)
    out = [f]
    if v - f < eps:
        out.append(f - 1)
    elif f + 1 - v < eps:
        out.append(f + 1)
    return out


def unorm8(v):
    """The 8-bit values a surface channel takes for v (in 8-bit units, before clamping)."""
    v = min(max(v, 0.0), 255.0)
    return sorted({min(max(f, 0), 255) for f in floors(v + 0.5, C8_EPS)})


def word_of(state):
    r, g, b, m = state
    return (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10 | m


def grid_state(word):
    return ((word & 31) * 8, (word >> 5 & 31) * 8, (word >> 10 & 31) * 8, word & 0x8000)


class Classified(reference.Gpu):
    """The reference model with the OpenGL renderer's triangle rules and its 8-bit surface:
    each pixel's possible surface states (r8, g8, b8, mask), the first the one its VRAM word
    holds; None where a line may or may not have drawn (its value is the reference's)."""

    def __init__(self):
        super().__init__()
        self.cls = bytearray(W * H)
        self.lid = [0] * (W * H)
        self.surf = {}  # pixel -> list of states or None; absent: the VRAM word on the 5-bit grid
        self.cur = EXACT
        self.line_id = 0
        self.lines_drawn = 0
        self.poly = []  # the polygon being drawn: (x, y, u, v, 24-bit colour) per vertex
        self.prim_word = 0  # the command word of the rectangle or polygon being drawn

    def mark(self, i, c):
        if RANK[c] > RANK[self.cls[i]]:
            self.cls[i] = c
            if c == LINE:
                self.lid[i] = self.line_id

    def put_states(self, i, states):
        unique = []
        for st in states:
            if st not in unique:
                unique.append(st)
        unique = unique[:MAX_STATES]
        self.vram[i] = word_of(unique[0])
        if len(unique) == 1 and unique[0] == grid_state(self.vram[i]):
            self.surf.pop(i, None)
        else:
            self.surf[i] = unique

    def alternatives(self, i):
        st = self.surf.get(i)
        return {word_of(x) for x in st} - {self.vram[i]} if st else set()

    # ---- the pixel pipeline of the 8-bit surface ------------------------------------------

    def blended(self, src, dst, per_primitive):
        """The 8-bit results of the semi-transparency mode with a source colour (three floats
        0..1) over a destination state. A batch blends with constant factors (accurate
        blending: 128/255 both sides, one and one, reverse subtract, 64/255 and one); the
        textured batch of mixed modes (no mask check, not mode 2) per primitive with 0.5 and 0.25."""
        half, quarter = (0.5, 0.25) if per_primitive else (128 / 255.0, 64 / 255.0)
        chans = []
        for c, d in zip(src, dst[:3]):
            s8, m = c * 255.0, self.semi_mode
            v = half * (s8 + d) if m == 0 else s8 + d if m == 1 else d - s8 if m == 2 else quarter * s8 + d
            chans.append(unorm8(v))
        return [(r, g, b) for r in chans[0] for g in chans[1] for b in chans[2]]

    def write(self, i, sources):
        """Pixel i takes one of the sources, each (colour triple 0..1 or None for not drawn,
        mask bit, blended), under the mask rules."""
        old = self.surf.get(i, 0)
        unknown = old is None
        dsts = old if old else [grid_state(self.vram[i])]
        out = []
        for dst in dsts:
            for colour, mask, blend in sources:
                if colour is None or (self.mask_check and dst[3]):
                    out.append(dst)
                    continue
                m = 0x8000 if (mask or self.mask_set) else 0
                if blend:
                    out += [rgb + (m,) for rgb in self.blended(colour, dst, blend == "texel")]
                else:
                    chans = [unorm8(c * 255.0) for c in colour]
                    out += [(r, g, b, m) for r in chans[0] for g in chans[1] for b in chans[2]]
        self.put_states(i, out)
        drawn = [b for c, m, b in sources if c is not None]
        kept = len(drawn) < len(sources) or self.mask_check
        if any(drawn):
            # Blended: the class the pixel had stays; over an unknown value within a step.
            if unknown:
                self.surf[i] = None
                self.mark(i, STEP)
            else:
                self.mark(i, self.cur)
        elif unknown and kept:
            self.surf[i] = None
        elif drawn:
            self.cls[i] = self.cur
            self.lid[i] = 0

    def store(self, x, y, f, blend):
        # The flat pixels of rectangles and lines: the colour on the 5-bit grid.
        i = y * W + x
        if self.cur == LINE:
            super().store(x, y, f, blend)
            self.surf[i] = None
            self.cls[i] = LINE
            self.lid[i] = self.line_id
            return
        self.write(i, [(tuple((f >> sh & 31) * 8 / 255.0 for sh in (0, 5, 10)), 0, bool(blend))])

    def put_tex(self, x, y, texel, fr, fg, fb, raw):
        raise AssertionError("textured pixels go through the triangle rules")

    # ---- triangles ---------------------------------------------------------------------------

    def polygon(self, words, i):
        w = words[i]
        op = w >> 24
        textured, gouraud, n = op >> 2 & 1, op >> 4 & 1, 4 if op & 8 else 3
        stride = 1 + gouraud + textured
        self.poly, self.prim_word = [], w
        for k in range(n):
            pi = i + 1 + k * stride
            x = reference.sext11(words[pi]) + self.off_x
            y = reference.sext11(words[pi] >> 16) + self.off_y
            u, v = (words[pi + 1] & 0xFF, words[pi + 1] >> 8 & 0xFF) if textured else (0, 0)
            self.poly.append((x, y, u, v, (words[i + k * stride] if gouraud else w) & 0xFFFFFF))
        return super().polygon(words, i)

    def colour_of(self, x, y, u, v):
        """The 24-bit colour of the polygon's vertex at (x, y) with these texture coordinates."""
        for px, py, pu, pv, c in self.poly:
            if (px, py, pu, pv) == (x, y, u, v):
                return c
        raise AssertionError("no polygon vertex at %d, %d" % (x, y))

    def triangle(self, verts, kind, tex=None):
        pts = [(v[0], v[1]) for v in verts]
        if kind == "flat":
            c = tuple((tex >> sh & 31) * 8 / 255.0 for sh in (0, 5, 10))
            self.gl_triangle(pts, lambda wts: [(c, 0, bool(self.semi))])
        elif kind == "gouraud":
            cols = [[a * 8 for a in v[2]] for v in verts]
            half = 4 if any(c != cols[0] for c in cols) else 0
            self.gl_triangle(pts, lambda wts: [(tuple(
                (sum(wt * c[k] for wt, c in zip(wts, cols)) + half) / 255.0 for k in range(3)), 0, bool(self.semi))])
        else:
            tpage, cx, cy, raw = tex
            if kind == "stex":
                colours = [self.colour_of(v[0], v[1], v[2][0], v[2][1]) for v in verts]
            else:
                colours = [self.prim_word & 0xFFFFFF] * 3
            us, vs = [v[2][0] for v in verts], [v[2][1] for v in verts]
            self.gl_textured(pts, us, vs, colours, tpage, cx, cy, raw, None)

    def gl_triangle(self, pts, sources):
        """Draws the pixels whose sample point (x + 1/64, y + 1/64) the triangle covers (one
        exactly on an edge may or may not be); sources(weights) gives the write's possible
        sources (Classified.write) at a sample point from its barycentric weights."""
        (x0, y0), (x1, y1), (x2, y2) = pts
        area = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        if area == 0:
            return
        ar = self.area
        # Edge functions at the sample point in 1/64 pixel units, e[k] the edge opposite
        # vertex k, positive inside.
        p = [(64 * x, 64 * y) for x, y in pts]
        sign = 1 if area > 0 else -1
        edges = [(p[(k + 1) % 3], p[(k + 2) % 3]) for k in range(3)]
        for y in range(max(min(y0, y1, y2), ar[1], 0), min(max(y0, y1, y2), ar[3], H - 1) + 1):
            qy = 64 * y + 1
            for x in range(max(min(x0, x1, x2), ar[0], 0), min(max(x0, x1, x2), ar[2], W - 1) + 1):
                qx = 64 * x + 1
                e = [sign * ((bx - ax) * (qy - ay) - (by - ay) * (qx - ax)) for (ax, ay), (bx, by) in edges]
                if min(e) < 0:
                    continue
                total = e[0] + e[1] + e[2]
                srcs = sources([ek / total for ek in e])
                self.write(y * W + x, srcs + ([(None, 0, False)] if min(e) == 0 else []))

    def gl_textured(self, pts, us, vs, colours, tpage, cx, cy, raw, limits):
        """A textured triangle: coordinates over the plane, the sampling limits (given, or the
        triangle's own with decreasing coordinates shifted by one), wrap and window or clamp,
        the texel k/31 modulated by the vertex colours m/128 over the plane unless raw."""
        us, vs = list(us), list(vs)
        if limits is None:
            limits = [0, 0, 0, 0]
            for axis, t in ((0, us), (1, vs)):
                lo, hi, shift = self.triangle_limits(pts, t)
                if shift:
                    t[:] = [a + 1 for a in t]
                limits[axis], limits[2 + axis] = lo, hi
        mods = [[(c >> sh & 0xFF) / 128.0 for sh in (0, 8, 16)] for c in colours]
        mx, my = self.tw[0], self.tw[1]
        window = mx != 0 or my != 0

        def texel_at(tu, tv):
            tu &= 255
            tv &= 255
            if not window:
                tu = min(max(tu, limits[0]), limits[2])
                tv = min(max(tv, limits[1]), limits[3])
            return self.texel(tu, tv, tpage, cx, cy)

        def textured(wts):
            u = sum(wt * a for wt, a in zip(wts, us))
            v = sum(wt * a for wt, a in zip(wts, vs))
            mod = [sum(wt * m[k] for wt, m in zip(wts, mods)) for k in range(3)]
            out = []
            for tu in floors(u, UV_EPS):
                for tv in floors(v, UV_EPS):
                    word = texel_at(tu, tv)
                    if word == 0:
                        out.append((None, 0, False))
                        continue
                    c = [(word >> sh & 31) * 8 / 255.0 for sh in (0, 5, 10)]
                    if not raw:
                        c = [min(max(a * b, 0.0), 1.0) for a, b in zip(c, mod)]
                    stp = word & 0x8000
                    per_primitive = not self.mask_check and self.semi_mode != 2
                    blend = ("texel" if per_primitive else True) if self.semi and stp else False
                    out.append((tuple(c), stp, blend))
            return out

        self.gl_triangle(pts, textured)

    @staticmethod
    def triangle_limits(pts, t):
        """The Part's sampling limits of one coordinate; shift when the coordinates are to be
        raised by one (the coordinate decreases along the one screen axis it follows)."""
        (x0, y0), (x1, y1), (x2, y2) = pts
        a = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
        nx = t[0] * (y1 - y2) + t[1] * (y2 - y0) + t[2] * (y0 - y1)
        ny = t[0] * (x2 - x1) + t[1] * (x0 - x2) + t[2] * (x1 - x0)
        g = ny if nx == 0 else nx if ny == 0 else 0
        g = 0 if a == 0 else (g if a > 0 else -g)
        lo, hi = min(t), max(t)
        if g > 0 and lo < hi:
            hi -= 1
        if g < 0 and lo < hi:
            lo += 1
        if lo ^ hi > 255:
            lo, hi = 0, 255
        else:
            lo, hi = lo % 256, hi % 256
        return lo, hi, g < 0

    def tex_rect(self, x, y, w, h, u0, v0, u1, v1, tpage, cx, cy, scaled):
        """A sprite as the renderer draws it: two triangles with the rectangle's limits (a
        mirrored axis samples u0 down to u1 + 1, its coordinates raised by one)."""
        if w < 1 or h < 1:
            return
        t0, t1, lim = [u0, v0], [u1, v1], [0, 0, 0, 0]
        for a in range(2):
            if t1[a] > t0[a]:
                lo, hi = t0[a], t1[a] - 1
            elif t1[a] < t0[a]:
                lo, hi = t1[a] + 1, t0[a]
                t0[a] += 1
                t1[a] += 1
            else:
                lo = hi = t0[a]
            if lo ^ hi > 255:
                lo, hi = 0, 255
            lim[a], lim[2 + a] = lo, hi
        colour = [self.prim_word & 0xFFFFFF] * 3
        self.gl_textured([(x, y), (x + w, y), (x, y + h)], [t0[0], t1[0], t0[0]], [t0[1], t0[1], t1[1]], colour,
                         tpage, cx, cy, self.raw, lim)
        self.gl_textured([(x + w, y), (x, y + h), (x + w, y + h)], [t1[0], t0[0], t1[0]], [t0[1], t1[1], t1[1]],
                         colour, tpage, cx, cy, self.raw, lim)

    def rect(self, words, i):
        self.prim_word = words[i]
        return super().rect(words, i)

    def line(self, x0, y0, c0, x1, y1, c1):
        self.lines_drawn += 1
        self.line_id = self.lines_drawn
        self.cur = LINE
        super().line(x0, y0, c0, x1, y1, c1)
        # The neighbours of the line's pixels count towards its budget too.
        dx, dy = abs(x1 - x0), abs(y1 - y0)
        n = max(dx, dy) or 1
        ar = self.area
        for k in range(n + 1):
            px = x0 + round((x1 - x0) * k / n)
            py = y0 + round((y1 - y0) * k / n)
            for oy in (-1, 0, 1):
                for ox in (-1, 0, 1):
                    qx, qy = px + ox, py + oy
                    if 0 <= qx < W and 0 <= qy < H and ar[0] <= qx <= ar[2] and ar[1] <= qy <= ar[3]:
                        self.mark(qy * W + qx, LINE)
                        self.surf[qy * W + qx] = None
        self.cur = EXACT

    def fill(self, x, y, w, h, colour):
        super().fill(x, y, w, h, colour)
        for i in range(h):
            for k in range(w):
                j = ((y + i) & 511) * W + ((x + k) & 1023)
                self.cls[j] = EXACT
                self.surf.pop(j, None)

    def upload(self, words, i):
        a, b = words[i + 1], words[i + 2]
        x, y = a & 1023, a >> 16 & 511
        w, h = (b & 1023) or 1024, (b >> 16 & 511) or 512
        for k in range(w * h):
            self.surf.pop(((y + k // w) & 511) * W + ((x + k % w) & 1023), None)
        return super().upload(words, i)

    def copy(self, sx, sy, dx, dy, w, h):
        src = [[self.cls[((sy + i) & 511) * W + ((sx + k) & 1023)] for k in range(w)] for i in range(h)]
        states = [[self.surf.get(((sy + i) & 511) * W + ((sx + k) & 1023), 0) for k in range(w)] for i in range(h)]
        keep = [[self.mask_check and self.vram[((dy + i) & 511) * W + ((dx + k) & 1023)] & 0x8000
                 for k in range(w)] for i in range(h)]
        super().copy(sx, sy, dx, dy, w, h)
        written = set()
        for i in range(h):
            stale = [((sy + i) & 511) * W + ((sx + k) & 1023) in written for k in range(w)]
            for k in range(w):
                j = ((dy + i) & 511) * W + ((dx + k) & 1023)
                if not keep[i][k]:
                    self.cls[j] = IGNORE if stale[k] else src[i][k]
                    st = states[i][k]
                    if st == 0 or stale[k]:
                        self.surf.pop(j, None)
                    elif st is None:
                        self.surf[j] = None
                    else:
                        # The copy moves the surface values; the mask set applies to each.
                        self.surf[j] = [s[:3] + (s[3] | (0x8000 if self.mask_set else 0),) for s in st]
                    written.add(j)


# ---- Scenes of the OpenGL renderer's own --------------------------------------------------

def scene_sampled_after_draw():
    """A 4-bit texture and its CLUT drawn on the GPU, then sampled at once."""
    w = OPEN + textures()
    w += [0x02000000 | 0x112233 & 0xF8F8F8, V(512, 256), 64 << 16 | 32]   # texels by fill
    w += [0x62012345, V(520, 260), 4 << 16 | 20]                             # texels by a rectangle
    w += [0x6200FF00, V(0, 500), 16 << 16 | 1]                               # a CLUT drawn green
    w += [0x60FF0000, V(3, 500), 2 << 16 | 1]
    w += [0xE1000000 | TPAGE(8, 1, 0, 0), 0x65808080, V(600, 300), T(0, 0, CLUT(0, 500)), 100 << 16 | 40]
    return w


def scene_mask_textured():
    """STP texels drawn with mask set and check off leave bit 15 in VRAM; a later check
    must protect exactly those pixels."""
    w = OPEN + textures() + [0x02000000, V(0, 300), 100 << 16 | 256]
    w += [0xE1000000 | TPAGE(7, 0, 0, 2), 0x65808080, V(10, 310), T(0, 0), 64 << 16 | 32]   # raw STP texels
    w += [0xE6000002, 0x6000FF00, V(0, 305), 90 << 16 | 40]                                  # check protects them
    w += [0xE6000001, 0x65808080, V(100, 310), T(0, 0), 32 << 16 | 32]                       # set bit 15
    w += [0xE6000002, 0x620000FF, V(96, 306), 40 << 16 | 40, 0xE6000000]                     # semi under check
    w += [0xE6000003, 0x2C808080, V(150, 300), T(0, 0, C4), V(200, 300), T(40, 0, P4), V(150, 340),
          T(0, 40), V(200, 340), T(40, 40), 0xE6000000]
    return w


def scene_semi_sprites():
    """The four modes on textured sprites with STP and plain texels, raw and neutral."""
    w = OPEN + textures() + [0x02406080, V(0, 200), 120 << 16 | 512]
    for mode in range(4):
        x = 10 + mode * 70
        w += [0xE1000000 | TPAGE(7, 0, mode, 2), 0x67808080, V(x, 210), T(0, 0), 40 << 16 | 60]
        w += [0xE1000000 | TPAGE(6, 0, mode, 1), 0x66808080, V(x, 260), T(0, 0, C8), 40 << 16 | 60]
    w += [0xE1000000]
    return w


def scene_copies():
    """Copies that wrap both edges and overlap moving up and sideways."""
    w = OPEN + upload(600, 100, 40, 30, lcg_pixels(1200, 17, 100, 9))
    w += [0x80000000, V(600, 100), V(1010, 500), 40 << 16 | 30]   # both edges
    w += [0x80000000, V(600, 100), V(590, 100), 40 << 16 | 30]    # left, overlapping
    w += [0x80000000, V(590, 100), V(590, 92), 40 << 16 | 30]     # up, overlapping
    w += [0x80000000, V(1000, 490), V(700, 300), 40 << 16 | 30]   # source wraps
    w += [0xE6000002, 0x80000000, V(600, 100), V(610, 200), 40 << 16 | 30, 0xE6000000]
    return w


def scene_triangle_texels():
    """Textured triangles on the 15-bit texture (no two texels alike) where the renderer's
    sampling rules show: coordinates decreasing along one screen axis (limits and vertex
    coordinates shifted by one), along a diagonal (no shift), one coordinate constant, a
    texture window masking and offsetting both axes, and modulated semi-transparent texels over
    shaded ones."""
    w = OPEN + textures()
    P15S = TPAGE(7, 0, 1, 2)
    w += [0x24808080, V(10, 10), T(40, 0), V(50, 10), T(0, 0, P15), V(10, 40), T(40, 30)]      # u falls with x
    w += [0x24808080, V(60, 10), T(0, 30), V(100, 10), T(40, 30, P15), V(60, 40), T(0, 0)]     # v falls with y
    w += [0x24808080, V(110, 10), T(0, 0), V(150, 30), T(40, 20, P15), V(120, 60), T(10, 50)]  # diagonal
    w += [0x24808080, V(160, 10), T(40, 0), V(200, 10), T(40, 40, P15), V(160, 50), T(0, 0)]     # u falls with y
    w += [0x24808080, V(10, 120), T(20, 0), V(50, 120), T(40, 10, P15), V(10, 150), T(0, 30)]    # largest u second
    w += [0x24808080, V(60, 120), T(40, 0), V(100, 120), T(10, 20, P15), V(60, 150), T(20, 30)]  # largest u first
    w += [0x2C808080, V(10, 70), T(5, 7), V(70, 70), T(45, 7, P15), V(10, 110), T(5, 7), V(70, 110), T(45, 7)]
    w += [0xE2000000 | 3 << 15 | 2 << 10 | 0x06 << 5 | 0x03]  # masks 3 and 6, offsets 2 and 3
    w += [0x24808080, V(80, 70), T(0, 0), V(150, 75), T(63, 0, P15), V(85, 130), T(0, 63)]
    w += [0xE2000000]
    w += [0x34FF8040, V(160, 70), T(0, 0), 0x00408080, V(230, 75), T(60, 0, P15), 0x00808080, V(165, 140), T(0, 60)]
    w += [0x2680C0FF, V(170, 80), T(0, 0), V(240, 90), T(60, 10, P15S), V(180, 150), T(10, 60)]  # semi over it
    return w


GL_SCENES = [
    ("triangle_texels", scene_triangle_texels),
    ("sampled_after_draw", scene_sampled_after_draw),
    ("mask_textured", scene_mask_textured),
    ("semi_sprites", scene_semi_sprites),
    ("copies", scene_copies),
]


def main():
    out = sys.argv[2]
    os.makedirs(out, exist_ok=True)
    listing = []
    for name, make in [(n, f) for n, f, _ in sw.SCENES] + GL_SCENES:
        words = make()
        g = Classified()
        g.run(words)
        with open(os.path.join(out, name + ".gp0"), "wb") as f:
            f.write(struct.pack("<%dI" % len(words), *words))
        with open(os.path.join(out, name + ".vram"), "wb") as f:
            f.write(struct.pack("<%dH" % len(g.vram), *g.vram))
        with open(os.path.join(out, name + ".cls"), "wb") as f:
            f.write(bytes(g.cls))
        with open(os.path.join(out, name + ".lid"), "wb") as f:
            f.write(struct.pack("<%dH" % len(g.lid), *g.lid))
        with open(os.path.join(out, name + ".alt"), "wb") as f:
            for i in sorted(g.surf):
                for a in sorted(g.alternatives(i)):
                    f.write(struct.pack("<IHH", i, a, 0))
        listing.append("%s %d\n" % (name, 1 if g.lines_drawn else 0))
    with open(os.path.join(out, "scenes.txt"), "w") as f:
        f.writelines(listing)


if __name__ == "__main__":
    main()
