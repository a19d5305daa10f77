"""Independent VRAM words for the OpenGL and Vulkan coherence tests.

    coherence_ops.py OUT [SEED] [--fills]

Writes to OUT a base VRAM image (restaged whole), then a sequence of CPU writes into VRAM
(image transfers, some wrapping at the right and bottom edges, then with --fills VRAM fills,
some wrapping too, and single-pixel writes), then the VRAM image those writes must leave,
computed here with plain lists. Layout (little-endian): u32 op count; per op u32 kind (1
transfer, 2 pixel, 3 fill), u32 x, y, w, h, then w*h u16 words for a transfer, one for a pixel
or a fill's colour; 1024*512 u16 base words; 1024*512 u16 final words.
"""
import random
import struct
import sys

W, H = 1024, 512


def main():
    args = [a for a in sys.argv[1:] if a != "--fills"]
    rng = random.Random(int(args[1]) if len(args) > 1 else 7)
    base = [rng.getrandbits(16) for _ in range(W * H)]
    vram = list(base)
    ops = []
    shapes = [
        (1000, 500, 64, 64),  # wraps right and bottom
        (1020, 10, 9, 5),  # wraps right
        (3, 509, 17, 6),  # wraps bottom
        (0, 0, 1024, 1),
        (100, 200, 320, 240),
        (513, 7, 1, 1),
        (1023, 511, 2, 2),
        (640, 0, 384, 512),
    ]
    for _ in range(6):
        shapes.append((rng.randrange(W), rng.randrange(H), rng.randrange(1, 80), rng.randrange(1, 60)))
    for (x, y, w, h) in shapes:
        words = [rng.getrandbits(16) for _ in range(w * h)]
        ops.append((1, x, y, w, h, words))
        for j in range(h):
            for i in range(w):
                vram[((y + j) % H) * W + (x + i) % W] = words[j * w + i]
    if "--fills" in sys.argv:
        fills = [
            (1008, 20, 32, 8),  # wraps right: columns 1008-1023 and 0-15
            (40, 505, 16, 12),  # wraps bottom
            (1020, 508, 9, 9),  # wraps both
            (0, 0, 1024, 2),
            (300, 100, 1, 1),
            (rng.randrange(W), rng.randrange(H), rng.randrange(1, 300), rng.randrange(1, 200)),
        ]
        for (x, y, w, h) in fills:
            colour = rng.getrandbits(16)
            ops.append((3, x, y, w, h, [colour]))
            for j in range(h):
                for i in range(w):
                    vram[((y + j) % H) * W + (x + i) % W] = colour
    for _ in range(40):
        x, y, v = rng.randrange(W), rng.randrange(H), rng.getrandbits(16)
        ops.append((2, x, y, 1, 1, [v]))
        vram[y * W + x] = v
    with open(args[0], "wb") as f:
        f.write(struct.pack("<I", len(ops)))
        for kind, x, y, w, h, words in ops:
            f.write(struct.pack("<5I", kind, x, y, w, h))
            f.write(struct.pack("<%dH" % len(words), *words))
        f.write(struct.pack("<%dH" % (W * H), *base))
        f.write(struct.pack("<%dH" % (W * H), *vram))


main()
