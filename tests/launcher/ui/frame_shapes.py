"""The boxes a colour covers in a screenshot, for the launcher frame's tests.

usage: frame_shapes.py PNG R G B [TOLERANCE]
Prints a JSON list of [x0, y0, x1, y1] (x1 and y1 exclusive), one per 4-connected region of
pixels within TOLERANCE (default 2) of the colour in every channel, largest first. Also
usage: frame_shapes.py --column PNG X   (prints the [r, g, b] of every row of column X).
"""
import json
import sys

import numpy as np
from PIL import Image


def boxes(path, rgb, tol):
    img = np.asarray(Image.open(path).convert("RGB")).astype(int)
    mask = np.all(np.abs(img - np.array(rgb)) <= tol, axis=2)
    seen = np.zeros_like(mask)
    h, w = mask.shape
    found = []
    for y, x in zip(*np.nonzero(mask)):
        if seen[y, x]:
            continue
        stack = [(y, x)]
        seen[y, x] = True
        x0 = x1 = x
        y0 = y1 = y
        count = 0
        while stack:
            cy, cx = stack.pop()
            count += 1
            x0, x1, y0, y1 = min(x0, cx), max(x1, cx), min(y0, cy), max(y1, cy)
            for ny, nx in ((cy - 1, cx), (cy + 1, cx), (cy, cx - 1), (cy, cx + 1)):
                if 0 <= ny < h and 0 <= nx < w and mask[ny, nx] and not seen[ny, nx]:
                    seen[ny, nx] = True
                    stack.append((ny, nx))
        found.append((count, [int(x0), int(y0), int(x1) + 1, int(y1) + 1]))
    found.sort(key=lambda f: -f[0])
    return [b for _, b in found]


if __name__ == "__main__":
    if sys.argv[1] == "--column":
        img = np.asarray(Image.open(sys.argv[2]).convert("RGB")).astype(int)
        print(json.dumps(img[:, int(sys.argv[3])].tolist()))
    else:
        tol = int(sys.argv[5]) if len(sys.argv) > 5 else 2
        print(json.dumps(boxes(sys.argv[1], [int(v) for v in sys.argv[2:5]], tol)))
