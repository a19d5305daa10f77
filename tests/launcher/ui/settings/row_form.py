"""Where a settings row's label ends and its control starts and ends, read from a screenshot.

usage: row_form.py PNG ROW...   each ROW is X,Y0,Y1,X1: the label's left edge, the row's band
and the first column past the card
Prints one "label_end control_start control_end" line per row (pixels, ends exclusive): the
background is the colour just left of the label; the label ends at the first run of 8 or more
background columns, the control is what follows up to the band's last non-background column.
Prints "none" for a row with nothing after its label.
"""
import sys

import numpy as np
from PIL import Image

img = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
for spec in sys.argv[2:]:
    x, y0, y1, x1 = (int(v) for v in spec.split(","))
    band = img[y0:y1, :x1]
    bg = img[(y0 + y1) // 2, x - 3]
    busy = np.any(np.abs(band - bg).max(axis=2) > 24, axis=0)  # per column
    col = x
    while col < len(busy) and not busy[col]:
        col += 1
    gap = 0
    while col < len(busy):
        gap = gap + 1 if not busy[col] else 0
        if gap >= 8:
            break
        col += 1
    label_end = col - gap + 1
    rest = np.nonzero(busy[col:])[0]
    if len(rest) == 0:
        print("none")
        continue
    start = col + int(rest[0])
    end = col + int(rest[-1]) + 1
    print(label_end, start, end)
