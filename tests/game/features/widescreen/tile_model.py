"""The widescreen plugin's background tiles, modelled from the game's tables: builds a screen
map, block table and tile table from a seed and prints them with the packets each of the
layer's drawing lists should hold, as JSON.

usage: tile_model.py SEED LAYER BUFFER PX PY MODE BASE FIRST LAST P0 VIEW(5) VIEW0(5 or -)"""
import json
import random
import struct
import sys

MAP, BLOCKS, TEXTURES, FIRST_PACKET = 0x80100000, 0x80104000, 0x80108000, 0x8010A000
WIDTH, HEIGHT, STRIDE = 7, 2, 16


def fdiv(v, d):
    return v // d  # Python floors


def tdiv(v, d):
    q = abs(v) // d
    return q if v >= 0 else -q


def tmod(v, d):
    return v - d * tdiv(v, d)


def parallax(mode, h):
    return {1: fdiv(h, 2), 4: fdiv(h, 2), 2: h, 3: fdiv(h, 4), 6: fdiv(h, 2) + fdiv(h, 4),
            7: h + fdiv(h, 4), 8: h + fdiv(h, 2)}[mode]


def tables(seed):
    rng = random.Random(seed)
    screens = bytes(rng.randrange(6) for _ in range(3 * STRIDE))
    blocks = b"".join(struct.pack("<H", 0 if rng.random() < 0.15 else
                                  (rng.randrange(64) | (rng.random() < 0.3) << 14 | (rng.random() < 0.4) << 15))
                      for _ in range(6 * 256))
    texture = []
    for _ in range(64):
        sub = 8 + rng.randrange(56) if rng.random() < 0.1 else rng.randrange(8)
        texture.append(rng.getrandbits(32) & ~(0x3F << 24) | sub << 24)
    return screens, blocks, texture


def widened(layer, px, mode, base, p0, view, view0):
    """The layer's view: its own, or layer 0's followed by the parallax."""
    if layer >= 1 and view0 and 1 <= mode <= 8 and mode != 5 and px == parallax(mode, p0) + base:
        e = parallax(mode, p0) - parallax(mode, p0 - view0[0]) + view0[3]
        half = int((view0[0] + view0[1] + view0[3] + view0[4]) / 2)
        return [max(e, 0), max(2 * half - e, 0), e - half, view0[3], view0[4]]
    return view


def cells(screens, blocks, texture, layer, px, py, view, first, last):
    """Every drawn cell of the layer: screen x, y, the tile word and its texture word."""
    left, right = view[0], view[1]
    fine = px % 16
    cl, cr = -(-left // 16), -(-right // 16)
    wraps = layer >= 1 and first <= last < WIDTH
    for r in range(16):
        for c in range(cl + cr + 21):
            h = tdiv(py, 16) + r
            m = 16 * tdiv(px, 16) - 16 * cl + 16 * c
            if wraps:
                period = (last - first + 1) * 256
                m = first * 256 + (m - first * 256) % period
            if m < 0 or h < 0 or not (first <= m // 256 <= last) or m // 256 >= WIDTH or h // 16 >= HEIGHT:
                continue
            block = screens[layer * STRIDE + (h // 16) * WIDTH + m // 256]
            tile = struct.unpack_from("<H", blocks, block * 512 + 32 * (h % 16) + 2 * ((m // 16) % 16))[0]
            if tile == 0:
                continue
            t = texture[tile & 0x3FFF]
            if t >> 24 & 0x3F > 7:
                continue
            yield 16 * c - fine - 16 * cl, 16 * r - tmod(py, 16), tile, t


def clut_id(t):
    return 0x7900 + (t >> 8 & 15) + 64 * (t >> 12 & 15) + 1024 * (t >> 30 & 1)


def ram_regions(screens, blocks, texture, command):
    return [[MAP, screens.hex()], [BLOCKS, blocks.hex()], [TEXTURES, struct.pack("<64I", *texture).hex()],
            [FIRST_PACKET, struct.pack("<II", 0x04000000, command | 1 << 25).hex()]]


def main():
    a = sys.argv[1:]
    seed, layer, buffer, px, py, mode, base, first, last, p0 = map(int, a[:10])
    view = list(map(int, a[10:15]))
    view0 = None if a[15] == "-" else list(map(int, a[15:20]))
    screens, blocks, texture = tables(seed)
    view = widened(layer, px, mode, base, p0, view, view0)
    command = 0x7F402010  # the first packet's word, bit 25 set
    lists = {}
    for x, y, tile, t in cells(screens, blocks, texture, layer, px, py, view, first, last):
        w1 = (command & ~(1 << 25)) | ((tile >> 14 & 1) << 25)
        packet = [w1, (y & 0xFFFF) << 16 | (x & 0xFFFF), clut_id(t) << 16 | (t >> 20 & 15) * 16 << 8 | (t >> 16 & 15) * 16,
                  view[2] & 0xFFFFFFFF, view[3] & 0xFFFFFFFF, view[4] & 0xFFFFFFFF]
        key = buffer * 192 + (tile >> 15) * 96 + layer * 32 + (t >> 24 & 0x3F) * 4
        lists.setdefault(str(key), []).append(packet)
    print(json.dumps({"ram": ram_regions(screens, blocks, texture, command), "lists": lists, "width": WIDTH,
                      "stride": STRIDE, "count": sum(len(v) for v in lists.values())}))


if __name__ == "__main__":
    main()
