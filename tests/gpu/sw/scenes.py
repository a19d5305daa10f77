#!/usr/bin/env python3
# Makes the software-renderer fixtures: for each scene the GP0 words (NAME.gp0, u32
# little-endian) and the VRAM the console's rules give for them (NAME.vram, 1024 x 512 u16
# little-endian), computed by reference.py; scenes.txt lists "NAME EXACT" where EXACT 1 means
# every primitive has integer span ends at any internal scale, so scales 2-4 must match scale 1
# after nearest-neighbour downsampling. Usage: scenes.py OUT_DIR
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference import Gpu  # noqa: E402


def V(x, y):
    return (y & 0x7FF) << 16 | (x & 0x7FF)


def T(u, v, upper=0):
    return upper << 16 | v << 8 | u


def CLUT(x, y):
    return y << 6 | x // 16


def TPAGE(px, py, semi, depth):
    return px | py << 4 | semi << 5 | depth << 7


def area(x1, y1, x2, y2):
    return [0xE3000000 | y1 << 10 | x1, 0xE4000000 | y2 << 10 | x2]


def offset(x, y):
    return [0xE5000000 | (y & 0x7FF) << 11 | (x & 0x7FF)]


OPEN = area(0, 0, 1023, 511)


def upload(x, y, w, h, pixels):
    assert len(pixels) == w * h
    p = list(pixels) + ([0] if len(pixels) & 1 else [])
    return [0xA0000000, V(x, y), h << 16 | w] + [p[k] | p[k + 1] << 16 for k in range(0, len(p), 2)]


def lcg_pixels(n, seed, zero_every=7, mask_every=5):
    """Deterministic texels: some transparent (0), some with bit 15 set."""
    out, s = [], seed
    for k in range(n):
        s = (s * 1103515245 + 12345) & 0x7FFFFFFF
        p = (s >> 8) & 0x7FFF
        if k % zero_every == 3:
            p = 0
        elif k % mask_every == 1:
            p |= 0x8000
        out.append(p)
    return out


def packed(indices, bits):
    """Pack texel indices into 16-bit VRAM words, low bits first."""
    per = 16 // bits
    return [sum(indices[k + j] << (j * bits) for j in range(per)) for k in range(0, len(indices), per)]


# Texture pages used by the scenes: page 5 (x 320) holds a 4-bit, page 6 (x 384) an 8-bit and
# page 7 (x 448) a 15-bit texture, each 64 texels square; CLUTs on rows 480 and 481.
def textures():
    words = []
    idx4 = [(u * 3 + v * 5) % 16 for v in range(64) for u in range(64)]
    words += upload(320, 0, 16, 64, packed(idx4, 4))
    idx8 = [(u * 7 + v * 3) % 256 for v in range(64) for u in range(64)]
    words += upload(384, 0, 32, 64, packed(idx8, 8))
    words += upload(448, 0, 64, 64, lcg_pixels(64 * 64, 99))
    words += upload(0, 480, 16, 1, lcg_pixels(16, 7))
    words += upload(0, 481, 256, 1, lcg_pixels(256, 11))
    return words


P4, P8, P15 = TPAGE(5, 0, 0, 0), TPAGE(6, 0, 0, 1), TPAGE(7, 0, 0, 2)
C4, C8 = CLUT(0, 480), CLUT(0, 481)


def scene_flat_gouraud():
    w = OPEN + [0x02102030, V(0, 0), 200 << 16 | 256]
    w += [0x200000FF, V(10, 10), V(60, 20), V(25, 70)]                      # flat triangle
    w += [0x2800FF00, V(70, 10), V(130, 5), V(80, 60), V(140, 75)]          # flat quad
    w += [0x300000FF, V(10, 90), 0x0000FF00, V(90, 100), 0x00FF0000, V(40, 160)]
    w += [0x38FF0000, V(100, 90), 0x0000FF00, V(170, 95), 0x000000FF, V(95, 150),
          0x00FFFFFF, V(180, 170)]                                            # gouraud quad
    w += offset(-20, 5) + [0x20FFFFFF, V(5, 170), V(60, 175), V(30, 195)]     # offset, off-VRAM x
    w += offset(0, 0) + area(200, 20, 240, 60) + [0x2000FFFF, V(180, 10), V(250, 30), V(210, 80)]
    w += OPEN + [0x20FF00FF, V(0, 0), V(1023, 300), V(5, 10)]                 # long thin sliver
    return w


def scene_dither():
    # Dithering requested: the renderer still writes undithered colour.
    return OPEN + [0xE1000200, 0x300000FF, V(10, 10), 0x0000FF00, V(120, 20), 0x00FF0000,
                   V(30, 110), 0xE1000000]


def scene_textured():
    w = OPEN + textures()
    w += [0x24808080, V(10, 100), T(0, 0, C4), V(70, 105), T(63, 0, P4), V(20, 160), T(0, 63)]
    w += [0x2C606090, V(100, 100), T(0, 0, C8), V(160, 95), T(63, 0, P8), V(105, 165),
          T(0, 63), V(170, 160), T(63, 63)]                                  # modulated 8-bit quad
    w += [0x25808080, V(190, 100), T(0, 0), V(250, 110), T(63, 5, P15), V(200, 160), T(5, 63)]
    w += [0x34FF8040, V(10, 180), T(0, 0, C4), 0x00408080, V(80, 185), T(63, 0, P4),
          0x00808080, V(15, 250), T(0, 63)]                                  # shaded textured
    w += [0x35FFFFFF, V(100, 180), T(0, 0, C8), 0x00000000, V(170, 190), T(63, 0, P8),
          0x00808080, V(110, 250), T(0, 63)]                                 # shaded, raw
    return w


def scene_texture_window():
    w = OPEN + textures()
    w += [0xE2000000 | 2 << 15 | 1 << 10 | 0x1C << 5 | 0x18]  # masks 0x18 / 0x1C, offsets 1 / 2
    w += [0x2C808080, V(10, 100), T(0, 0, C4), V(80, 98), T(63, 0, P4), V(12, 170), T(0, 63),
          V(85, 172), T(63, 63)]
    w += [0x65808080, V(100, 100), T(3, 5, C8), 48 << 16 | 48]  # raw sprite, 15-bit page via E1
    w += [0xE2000000]
    return [0xE1000000 | P15] + w


def scene_semi():
    w = OPEN + textures()
    w += [0x02404040, V(0, 200), 100 << 16 | 512]
    for mode in range(4):
        x = 10 + mode * 60
        w += [0xE1000000 | mode << 5]
        w += [0x6200F0F0, V(x, 210), 30 << 16 | 40]                                 # flat rect
        w += [0x2280F020, V(x, 250), V(x + 40, 252), V(x + 5, 290)]                 # flat tri
        w += [0x2E808080, V(x + 20, 220), T(0, 0, C4), V(x + 55, 221), T(34, 0, TPAGE(5, 0, mode, 0)),
              V(x + 22, 280), T(0, 60), V(x + 57, 283), T(34, 60)]                  # texels with bit 15
        w += [0x4200FFFF, V(x, 295), V(x + 50, 298)]                                # semi line
    return w


def scene_mask():
    w = OPEN + [0x02000000, V(0, 300), 100 << 16 | 256]
    w += [0xE6000001, 0x600000FF, V(10, 310), 30 << 16 | 30]          # set mask on drawn pixels
    w += [0xE6000002, 0x6000FF00, V(20, 320), 30 << 16 | 30]          # check: red block kept
    w += [0xE6000003, 0x20FF0000, V(0, 300), V(60, 300), V(0, 360)]   # both
    w += [0xE6000000, 0x6200FFFF, V(35, 340), 10 << 16 | 40]           # neither, semi over mask
    w += [0xE6000002, 0x80000000, V(0, 300), V(100, 300), 40 << 16 | 40]  # copy honours check
    w += [0xE6000001] + upload(150, 300, 4, 2, [1, 2, 3, 4, 5, 6, 7, 8]) + [0xE6000000]
    return w


def scene_rects():
    w = OPEN + textures() + [0xE1000000 | P8]
    w += [0x6000FF00, V(10, 300), 1 << 16 | 1]            # 1 x 1 variable
    w += [0x600000FF, V(20, 300), 7 << 16 | 13]           # variable
    w += [0x68FF0000, V(40, 300)]                          # dot
    w += [0x70FFFF00, V(50, 300)]                          # 8 x 8
    w += [0x7800FFFF, V(70, 300)]                          # 16 x 16
    w += [0x6000FFFF, V(90, 300), 0 << 16 | 5]              # empty
    w += [0x64808080, V(10, 330), T(4, 8, C8), 20 << 16 | 30]
    w += [0x6C604080, V(50, 330), T(10, 10, C8)]           # 1 x 1 textured
    w += [0x74808080, V(60, 330), T(16, 16, C8)]           # 8 x 8 textured
    w += [0x7D808080, V(80, 330), T(32, 0, C8)]            # 16 x 16 raw
    w += [0xE1000000 | P4, 0x64808080, V(100, 330), T(250, 0, C4), 16 << 16 | 40]  # u wraps 255->0
    w += area(120, 300, 200, 350) + [0x64808080, V(110, 310), T(0, 0, C4), 64 << 16 | 64] + OPEN
    # Flipped sprites: textured quads with mirrored texture coordinates.
    w += [0x2C808080, V(10, 380), T(31, 0, C8), V(42, 380), T(0, 0, P8), V(10, 412), T(31, 31),
          V(42, 412), T(0, 31)]
    w += [0x2C808080, V(50, 380), T(0, 31, C8), V(82, 380), T(31, 31, P8), V(50, 412), T(0, 0),
          V(82, 412), T(31, 0)]
    w += [0x2C808080, V(90, 380), T(0, 0, C4), V(154, 380), T(32, 0, P4), V(90, 412), T(0, 32),
          V(154, 412), T(32, 32)]                          # stretched 2x
    w += offset(1000, 0) + [0x7CFFFFFF, V(20, 420), T(0, 0, C4)] + offset(0, 0)  # right edge clip
    return w


def scene_lines():
    w = OPEN + [0x02101010, V(0, 0), 100 << 16 | 320]
    w += [0x4000FFFF, V(5, 5), V(200, 40)]
    w += [0x40FF00FF, V(200, 90), V(5, 50)]
    w += [0x40FFFF00, V(50, 5), V(52, 95)]
    w += [0x5000FF00, V(10, 60), 0x00FF0000, V(150, 70)]                      # shaded
    w += [0x48FFFFFF, V(220, 10), V(300, 40), V(250, 90), V(310, 95), 0x55555555]  # polyline
    w += [0x580000FF, V(220, 50), 0x0000FF00, V(260, 80), 0x00FF0000, V(300, 52), 0x50005000]
    w += [0xE1000000 | 1 << 5, 0x4A808080, V(0, 20), V(319, 25), V(0, 30), 0x55555555]  # semi
    w += offset(1000, 0) + [0x40FFFFFF, V(10, 60), V(40, 62)] + offset(0, 0)  # runs off the right
    return w


def scene_fill_copy():
    w = OPEN + [0x020000FF, V(1008, 10), 8 << 16 | 32]     # wraps right edge
    w += [0x0200FF00, V(100, 500), 20 << 16 | 17]           # width rounds up to 32, wraps bottom
    w += area(0, 0, 10, 10) + [0xE6000002, 0x02FF0000, V(0, 100), 4 << 16 | 16] + OPEN  # ignores both
    w += [0xE6000000] + upload(500, 200, 8, 8, lcg_pixels(64, 5, 100, 100))
    w += [0x80000000, V(500, 200), V(1020, 508), 8 << 16 | 8]  # copy wrapping both edges
    w += [0x80000000, V(500, 200), V(502, 200), 8 << 16 | 8]   # overlap inside rows
    w += [0x80000000, V(500, 200), V(500, 203), 8 << 16 | 8]   # overlap downwards
    w += [0xE6000001, 0x80000000, V(500, 200), V(600, 200), 8 << 16 | 8, 0xE6000000]
    w += upload(1020, 300, 8, 2, lcg_pixels(16, 3, 100, 100))  # upload wraps
    return w


def scene_scale_exact():
    """Only primitives whose span ends are integers at any scale."""
    w = OPEN + textures()
    w += [0x200000FF, V(10, 100), V(60, 120), V(25, 170)]           # flat, any shape
    w += [0x300000FF, V(100, 100), 0x0000FF00, V(150, 100), 0x00FF0000, V(100, 150)]
    w += [0x300000FF, V(160, 100), 0x0000FF00, V(200, 140), 0x00FF0000, V(160, 180)]
    w += [0x24808080, V(10, 200), T(0, 0, C4), V(60, 200), T(50, 0, P4), V(10, 250), T(0, 50)]
    w += [0x34FF8040, V(70, 200), T(0, 0, C8), 0x00408080, V(110, 240), T(40, 40, P8),
          0x00808080, V(70, 280), T(0, 63)]
    w += [0xE1000000 | TPAGE(5, 0, 1, 0), 0x66808080, V(130, 200), T(0, 0, C4), 20 << 16 | 30]
    w += [0x2C808080, V(160, 200), T(31, 0, C8), V(192, 200), T(0, 0, P8), V(160, 232),
          T(31, 31), V(192, 232), T(0, 31)]
    w += [0x2C808080, V(200, 200), T(0, 0, C4), V(264, 200), T(32, 0, P4), V(200, 264), T(0, 32),
          V(264, 264), T(32, 32)]
    w += [0x4000FFFF, V(5, 300), V(200, 340), 0x5000FF00, V(10, 360), 0x00FF0000, V(150, 370)]
    w += [0xE6000001, 0x6200FFFF, V(210, 300), 20 << 16 | 20, 0xE6000002,
          0x6000FF00, V(215, 305), 20 << 16 | 20, 0xE6000000]
    w += [0x80000000, V(0, 100), V(1016, 400), 64 << 16 | 64]       # copy across the right edge
    w += [0x02FF00FF, V(1008, 500), 16 << 16 | 32]                  # fill across both edges
    return w


SCENES = [
    ("flat_gouraud", scene_flat_gouraud, 0),
    ("dither", scene_dither, 0),
    ("textured", scene_textured, 0),
    ("texture_window", scene_texture_window, 0),
    ("semi", scene_semi, 0),
    ("mask", scene_mask, 1),
    ("rects", scene_rects, 1),
    ("lines", scene_lines, 1),
    ("fill_copy", scene_fill_copy, 1),
    ("scale_exact", scene_scale_exact, 1),
]


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    listing = []
    for name, make, exact in SCENES:
        words = make()
        g = Gpu()
        g.run(words)
        with open(os.path.join(out, name + ".gp0"), "wb") as f:
            f.write(struct.pack("<%dI" % len(words), *words))
        with open(os.path.join(out, name + ".vram"), "wb") as f:
            f.write(struct.pack("<%dH" % len(g.vram), *g.vram))
        listing.append("%s %d\n" % (name, exact))
    with open(os.path.join(out, "scenes.txt"), "w") as f:
        f.writelines(listing)


if __name__ == "__main__":
    main()
