#!/usr/bin/env python3
# Expected VRAM of the GP0 scenes drawn through the OpenGL renderer, with the tolerance each
# pixel is held to. The VRAM is the console's rules from the software renderer's reference
# model (tests/gpu/sw/reference.py); the class of a pixel says how closely the GPU's
# rasterisation must follow them:
#   0 exact; 1 within one 5-bit step per channel (modulated texels); 2 textured-triangle
#   interior (a share may differ); 3 line pixel or neighbour (each may show a neighbour's
#   value, the line one pixel off; the line's number is in NAME.lid); 5 gouraud (the model truncates twice per pixel, on the edge
#   and on the span, so its colour may lie two steps from the plane); 4 not compared (within a pixel of a
#   triangle's edge, where GL's sample point and the console's rule may disagree, and rows of
#   an overlapping copy moving down, which the console copies row by row and the GPU reads
#   whole first).
# One rule differs from the software renderer's model: a drawn texel keeps its bit 15 (STP)
# as the pixel's mask bit, as on the console.
# Writes NAME.gp0, NAME.vram, NAME.cls (u8 per pixel), NAME.lid (u16 per pixel) and
# scenes.txt ("NAME LINES" with LINES 1 when the scene draws lines) into OUT_DIR.
# Usage: gl_scenes.py SW_SCENES_DIR OUT_DIR
import os
import struct
import sys

sys.path.insert(0, sys.argv[1] if len(sys.argv) > 1 else ".")
import reference  # noqa: E402
import scenes as sw  # noqa: E402
from scenes import OPEN, P4, C4, C8, V, T, TPAGE, CLUT, area, upload, lcg_pixels, packed, textures  # noqa: E402,F401

W, H = reference.W, reference.H
EXACT, STEP, BUDGET, LINE, IGNORE, SHADED = 0, 1, 2, 3, 4, 5
# Severity order for pixels blended over: the larger keeps.
RANK = {EXACT: 0, STEP: 1, SHADED: 2, BUDGET: 3, LINE: 4, IGNORE: 5}


def inside_tests(verts):
    (x0, y0), (x1, y1), (x2, y2) = verts
    a = (x1 - x0) * (y2 - y0) - (x2 - x0) * (y1 - y0)
    s = 1 if a > 0 else -1
    edges = [((x0, y0), (x1, y1)), ((x1, y1), (x2, y2)), ((x2, y2), (x0, y0))]

    def side(e, px, py):
        (ax, ay), (bx, by) = e
        return s * ((bx - ax) * (py - ay) - (by - ay) * (px - ax))
    return a, edges, side


class Classified(reference.Gpu):
    def __init__(self):
        super().__init__()
        self.cls = bytearray(W * H)
        self.lid = [0] * (W * H)
        self.cur = EXACT
        self.line_id = 0
        self.lines_drawn = 0

    def mark(self, i, c):
        if RANK[c] > RANK[self.cls[i]]:
            self.cls[i] = c
            if c == LINE:
                self.lid[i] = self.line_id

    def store(self, x, y, f, blend):
        i = y * W + x
        if self.mask_check and self.vram[i] & 0x8000:
            return
        super().store(x, y, f, blend)
        if blend:
            self.mark(i, self.cur)
        else:
            self.cls[i] = self.cur
            self.lid[i] = self.line_id if self.cur == LINE else 0

    def triangle(self, verts, kind, tex=None):
        pts = [(v[0], v[1]) for v in verts]
        a, edges, side = inside_tests(pts)
        deep_class = {"flat": EXACT, "gouraud": SHADED}.get(kind, BUDGET)
        self.cur = deep_class
        super().triangle(verts, kind, tex)
        self.cur = EXACT
        if a == 0:
            return
        xs, ys = [p[0] for p in pts], [p[1] for p in pts]
        ar = self.area
        for y in range(max(min(ys) - 2, ar[1], 0), min(max(ys) + 2, ar[3], H - 1) + 1):
            for x in range(max(min(xs) - 2, ar[0], 0), min(max(xs) + 2, ar[2], W - 1) + 1):
                corners = [(x - 1, y - 1), (x + 2, y - 1), (x - 1, y + 2), (x + 2, y + 2)]
                if all(any(side(e, cx, cy) >= 0 for cx, cy in corners) for e in edges):
                    deep = all(side(e, cx, cy) >= 0 for e in edges for cx, cy in corners)
                    self.mark(y * W + x, deep_class if deep else IGNORE)

    def put_tex(self, x, y, texel, fr, fg, fb, raw):
        if not self.inside(x, y) or texel == 0:
            return
        i = y * W + x
        protected = self.mask_check and self.vram[i] & 0x8000
        super().put_tex(x, y, texel, fr, fg, fb, raw)
        if not protected and texel & 0x8000:
            self.vram[i] |= 0x8000

    def tex_rect(self, x, y, w, h, u0, v0, u1, v1, tpage, cx, cy, scaled):
        self.cur = EXACT if self.raw or self.mod == (16, 16, 16) else STEP
        super().tex_rect(x, y, w, h, u0, v0, u1, v1, tpage, cx, cy, scaled)
        self.cur = EXACT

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
        self.cur = EXACT

    def fill(self, x, y, w, h, colour):
        super().fill(x, y, w, h, colour)
        for i in range(h):
            for k in range(w):
                self.cls[((y + i) & 511) * W + ((x + k) & 1023)] = EXACT

    def copy(self, sx, sy, dx, dy, w, h):
        src = [[self.cls[((sy + i) & 511) * W + ((sx + k) & 1023)] for k in range(w)] for i in range(h)]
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


GL_SCENES = [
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
        listing.append("%s %d\n" % (name, 1 if g.lines_drawn else 0))
    with open(os.path.join(out, "scenes.txt"), "w") as f:
        f.writelines(listing)


if __name__ == "__main__":
    main()
