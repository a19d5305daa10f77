"""Independent VRAM words for the OpenGL coherence tests.

Writes to argv[1] a base VRAM image (restaged whole), then a sequence of CPU writes into
VRAM (image transfers, some wrapping at the right and bottom edges, and single-pixel
writes), then the VRAM image those writes must leave, computed here with plain lists.
Layout (little-endian): u32 op count; per op u32 kind (1 transfer, 2 pixel), u32 x, y, w, h,
then w*h u16 words (one for a pixel); 1024*512 u16 base words; 1024*512 u16 final words.
"""
import random
import struct
import sys

W, H = 1024, 512


def main():
    rng = random.Random(int(sys.argv[2]) if len(sys.argv) > 2 else 7)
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
