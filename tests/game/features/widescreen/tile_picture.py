"""The widescreen plugin's background tiles as a picture: the tile grid tile_model.py draws from
the same tables, each tile a 16 x 16 raw 4-bit texture from a texture page at VRAM (512, 0)
through its palette, over a wide surface of the given margin cleared to 0 (colour 0 is not
drawn). The palettes stay in rows 484..511, below the display the sprites are drawn into in
VRAM. Writes the random VRAM it samples to VRAM_FILE (1024 x 512 halfwords, little-endian; the
palette rows with bit 15 clear, so semi-transparent tiles draw as opaque ones) and prints the
tables and the picture (15-bit colours, row by row) as JSON.

usage: tile_picture.py SEED PX PY MARGIN WIDTH HEIGHT VRAM_FILE"""
import json
import random
import struct
import sys

from tile_model import cells, clut_id, ram_regions, tables


def main():
    seed, px, py, margin, width, height = map(int, sys.argv[1:7])
    rng = random.Random(seed)
    vram = [rng.getrandbits(16) for _ in range(1024 * 512)]
    for y in range(484, 512):
        for x in range(256):
            vram[1024 * y + x] &= 0x7FFF
    with open(sys.argv[7], "wb") as f:
        f.write(struct.pack("<%dH" % len(vram), *vram))
    screens, blocks, texture = tables(seed)
    texture = [t & ~(1 << 30) if t >> 12 & 15 > 11 else t for t in texture]
    view = [margin, margin, 0, 0, 0]
    wide = width + 2 * margin
    picture = [0] * (wide * height)
    for x0, y0, _tile, t in cells(screens, blocks, texture, 0, px, py, view, 0, 255):
        clut = clut_id(t)
        cx, cy = (clut & 63) * 16, clut >> 6 & 0x1FF
        u0, v0 = (t >> 16 & 15) * 16, (t >> 20 & 15) * 16
        for dy in range(16):
            for dx in range(16):
                x, y = x0 + dx, y0 + dy
                if not (-margin <= x < width + margin and 0 <= y < height):
                    continue
                u, v = u0 + dx, v0 + dy
                index = vram[1024 * v + 512 + u // 4] >> 4 * (u % 4) & 15
                colour = vram[1024 * cy + cx + index]
                if colour:
                    picture[wide * y + x + margin] = colour
    print(json.dumps({"ram": ram_regions(screens, blocks, texture, 0x7F808080), "picture": picture}))


main()
