"""Independent VRAM words for the Vulkan coherence tests.

Writes to argv[1] a base VRAM image (restaged whole), then a sequence of CPU writes into VRAM
(fills and image transfers, some wrapping at the right and bottom edges, and single-pixel
writes), then the VRAM image those writes must leave, computed here with plain lists.
Layout (little-endian): u32 op count; per op u32 kind (1 transfer, 2 pixel, 3 fill), u32 x, y,
w, h, then w*h u16 words for a transfer, one for a pixel or a fill's colour; 1024*512 u16
base words; 1024*512 u16 final words.
"""
import random
import struct
import sys

W, H = 1024, 512


def main():
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 11)
    base = [rng.getrandbits(16) for _ in range(W * H)]
    vram = list(base)
    ops = []
    fills = [
        (1008, 20, 32, 8),  # wraps right: columns 1008-1023 and 0-15
        (40, 505, 16, 12),  # wraps bottom
        (1020, 508, 9, 9),  # wraps both
        (0, 0, 1024, 2),
        (300, 100, 1, 1),
    ]
    transfers = [
        (1000, 500, 64, 64),  # wraps right and bottom
        (1000, 40, 48, 5),  # wraps right: (1000..1023) and (0..23)
        (3, 509, 17, 6),  # wraps bottom
        (100, 200, 320, 240),
        (513, 7, 1, 1),
        (1023, 511, 2, 2),
        (640, 0, 384, 512),
    ]
    for _ in range(6):
        transfers.append((rng.randrange(W), rng.randrange(H), rng.randrange(1, 80), rng.randrange(1, 60)))
    shapes = [(3, f) for f in fills] + [(1, t) for t in transfers]
    rng.shuffle(shapes)
    for kind, (x, y, w, h) in shapes:
        if kind == 3:
            colour = rng.getrandbits(16)
            ops.append((3, x, y, w, h, [colour]))
            words = [colour] * (w * h)
        else:
            words = [rng.getrandbits(16) for _ in range(w * h)]
            ops.append((1, x, y, w, h, words))
        for j in range(h):
            for i in range(w):
                vram[((y + j) % H) * W + (x + i) % W] = words[j * w + i]
    for _ in range(40):
        x, y, v = rng.randrange(W), rng.randrange(H), rng.getrandbits(16)
        ops.append((2, x, y, 1, 1, [v]))
        vram[y * W + x] = v
    with open(sys.argv[1], "wb") as f:
        f.write(struct.pack("<I", len(ops)))
        for kind, x, y, w, h, words in ops:
            f.write(struct.pack("<5I", kind, x, y, w, h))
            f.write(struct.pack("<%dH" % len(words), *words))
        f.write(struct.pack("<%dH" % (W * H), *base))
        f.write(struct.pack("<%dH" % (W * H), *vram))


main()
