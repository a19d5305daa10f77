#!/usr/bin/env python3
"""Replacement-image fixtures for the decoder test, made by outside encoders (Pillow, cwebp),
with Pillow's own decode of each as the reference.
    images.py OUT_DIR
writes OUT_DIR/NAME (the image), OUT_DIR/NAME.rgba (Pillow's RGBA decode, rows top first) and
OUT_DIR/cases.txt: one line "NAME WIDTH HEIGHT TOLERANCE" per image to decode (the largest
difference allowed per channel). Also written, without references: anim.webp (two frames),
big.png (8192 x 2048, red = x & 255, green = y & 255, blue = (x >> 8) + 32 * (y >> 8), alpha
255 - (x & 255)) and square4096.png / square4096.webp (4096 x 4096, all one colour)."""
import os
import subprocess
import sys

import numpy as np
from PIL import Image


def pattern(w, h, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:h, 0:w]
    base = np.stack([(x * 7 + y * 3) & 255, (x * 2 + y * 11) & 255, (x * y) & 255, (x * 5 + y * 13 + 40) & 255], -1)
    noise = rng.integers(0, 40, size=(h, w, 4))
    return ((base + noise) & 255).astype(np.uint8)


def smooth(w, h):
    """A photograph-like picture (slow gradients), so JPEG's loss stays small."""
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    r = 128 + 100 * np.sin(x / 9.0) * np.cos(y / 13.0)
    g = 128 + 90 * np.cos((x + y) / 17.0)
    b = 60 + 150 * (x / max(w - 1, 1))
    return np.stack([r, g, b], -1).clip(0, 255).astype(np.uint8)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    cases = []

    def keep(name, tolerance):
        path = os.path.join(out, name)
        with Image.open(path) as im:
            rgba = im.convert("RGBA")
            with open(path + ".rgba", "wb") as f:
                f.write(rgba.tobytes())
            cases.append(f"{name} {rgba.width} {rgba.height} {tolerance}")

    px = pattern(37, 23, 1)
    Image.fromarray(px, "RGBA").save(os.path.join(out, "rgba.png"))
    keep("rgba.png", 0)
    Image.fromarray(px[:, :, :3].copy(), "RGB").save(os.path.join(out, "rgb.png"))
    keep("rgb.png", 0)
    Image.fromarray(px[:, :, 0].copy(), "L").save(os.path.join(out, "grey.png"))
    keep("grey.png", 0)
    Image.fromarray(px[:, :, [0, 3]].copy(), "LA").save(os.path.join(out, "grey_alpha.png"))
    keep("grey_alpha.png", 0)
    pal = Image.fromarray(px[:, :, :3].copy(), "RGB").quantize(colors=50, method=Image.Quantize.MEDIANCUT)
    pal.save(os.path.join(out, "palette.png"))
    keep("palette.png", 0)
    # Palette entries 0 to 9 see-through to different degrees (a tRNS chunk).
    pal.save(os.path.join(out, "palette_trns.png"), transparency=bytes([0, 25, 50, 75, 100, 125, 150, 175, 200, 225]))
    keep("palette_trns.png", 0)
    # Two colours, so the file's palette has 1-bit indexes.
    two = Image.fromarray(((px[:, :, 0] > 128) * 255).astype(np.uint8), "L").convert("1")
    two.save(os.path.join(out, "bilevel.png"))
    keep("bilevel.png", 0)

    photo = smooth(64, 48)
    Image.fromarray(photo, "RGB").save(os.path.join(out, "photo.jpg"), quality=92)
    keep("photo.jpg", 3)
    Image.fromarray(photo, "RGB").save(os.path.join(out, "photo444.jpg"), quality=92, subsampling=0)
    keep("photo444.jpg", 3)
    Image.fromarray(photo[:, :, 1].copy(), "L").save(os.path.join(out, "grey.jpg"), quality=92)
    keep("grey.jpg", 3)
    # Progressive: Huffman tables between the scans.
    Image.fromarray(photo, "RGB").save(os.path.join(out, "progressive.jpg"), quality=92, progressive=True)
    keep("progressive.jpg", 3)

    # Still WebPs with alpha from cwebp: lossy (alpha kept losslessly) and lossless.
    src = os.path.join(out, "webp_source.png")
    Image.fromarray(pattern(29, 31, 2), "RGBA").save(src)
    subprocess.run(["cwebp", "-quiet", "-q", "80", "-alpha_q", "100", src, "-o", os.path.join(out, "lossy_alpha.webp")],
                   check=True)
    keep("lossy_alpha.webp", 0)
    subprocess.run(["cwebp", "-quiet", "-lossless", "-exact", src, "-o", os.path.join(out, "lossless.webp")], check=True)
    keep("lossless.webp", 0)

    frames = [Image.fromarray(pattern(16, 16, s), "RGBA") for s in (3, 4)]
    frames[0].save(os.path.join(out, "anim.webp"), save_all=True, append_images=frames[1:], duration=100, loop=0)

    y, x = np.mgrid[0:2048, 0:8192]
    big = np.stack([x & 255, y & 255, ((x >> 8) + 32 * (y >> 8)) & 255, 255 - (x & 255)], -1).astype(np.uint8)
    Image.fromarray(big, "RGBA").save(os.path.join(out, "big.png"), compress_level=1)
    square = Image.new("RGBA", (4096, 4096), (10, 20, 30, 255))
    square.save(os.path.join(out, "square4096.png"))
    square.save(os.path.join(out, "square4096.webp"), lossless=True)

    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(cases) + "\n")


if __name__ == "__main__":
    main()
