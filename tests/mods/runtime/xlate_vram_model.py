#!/usr/bin/env python3
# numpy model of the VRAM patches of game-text translation. Makes three pictures (seeded),
# the patches a translation holds for them, and replays the uploads on a 1024 x 512 VRAM of
# zeros: after each upload, every patch whose rectangle lies inside the upload's and whose
# pixels there equal its source pixels is replaced by its own. Prints the uploads, the
# patches and the final VRAM (hexadecimal, 16-bit pixels low byte first) as JSON.
import json
import numpy as np

rng = np.random.default_rng(90)
W, H = 1024, 512
vram = np.zeros((H, W), dtype=np.uint16)


def picture(x, y, w, h):
    return {"x": x, "y": y, "w": w, "h": h, "px": rng.integers(0, 0x10000, (h, w), dtype=np.uint16)}


a = picture(0, 0, 64, 64)
b = picture(0, 0, 128, 128)
c = picture(1000, 500, 24, 12)
uploads = [a, b, a, c]


def patch(pic, x, y, w, h, match=True):
    src = pic["px"][y - pic["y"]:y - pic["y"] + h, x - pic["x"]:x - pic["x"] + w].copy()
    if not match:
        src ^= 1
    return {"x": x, "y": y, "w": w, "h": h, "src": src, "dst": rng.integers(0, 0x10000, (h, w), dtype=np.uint16),
            "applied": 0}


patches = [
    patch(a, 16, 16, 8, 8),          # inside a: applied at both uploads of a
    patch(b, 60, 60, 8, 8),          # crosses a's edge: only b's upload applies it
    patch(b, 100, 10, 4, 4, False),  # pixels that never match
    patch(c, 1016, 508, 8, 4),       # at the VRAM's corner
]

for u in uploads:
    x, y, w, h = u["x"], u["y"], u["w"], u["h"]
    vram[y:y + h, x:x + w] = u["px"]
    for p in patches:
        if not (p["x"] >= x and p["y"] >= y and x + w >= p["x"] + p["w"] and y + h >= p["y"] + p["h"]):
            continue
        area = vram[p["y"]:p["y"] + p["h"], p["x"]:p["x"] + p["w"]]
        if np.array_equal(area, p["src"]):
            area[:, :] = p["dst"]
            p["applied"] += 1


def hexed(px):
    return px.astype("<u2").tobytes().hex()


print(json.dumps({
    "uploads": [{"x": u["x"], "y": u["y"], "w": u["w"], "h": u["h"], "hex": hexed(u["px"])} for u in uploads],
    "patches": [{"x": p["x"], "y": p["y"], "w": p["w"], "h": p["h"], "src_hex": hexed(p["src"]),
                 "en_hex": hexed(p["dst"]), "applied": p["applied"]} for p in patches],
    "vram": hexed(vram),
}))
