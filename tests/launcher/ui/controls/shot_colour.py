"""What a rectangle of a screenshot holds of a colour, or how many lines of text it holds.

usage: shot_colour.py PNG X0 Y0 X1 Y1 R G B   (X1 and Y1 exclusive)
Prints how many pixels lie within 8 of the colour in every channel, then the sum of the
channels of the rectangle's brightest pixel (text drawn dimmed never reaches its colour's).
usage: shot_colour.py --lines PNG X0 Y0 X1 Y1 LEVEL
Prints the [top, bottom) of each run of rows whose brightest pixel's channel sum passes LEVEL.
"""
import json
import sys

import numpy as np
from PIL import Image

lines = sys.argv[1] == "--lines"
args = sys.argv[2:] if lines else sys.argv[1:]
img = np.asarray(Image.open(args[0]).convert("RGB")).astype(int)
x0, y0, x1, y1 = (int(v) for v in args[1:5])
part = img[y0:y1, x0:x1]
if lines:
    lit = part.sum(axis=2).max(axis=1) > int(args[5])
    runs, top = [], None
    for y, on in enumerate(list(lit) + [False]):
        if on and top is None:
            top = y
        elif not on and top is not None:
            runs.append([y0 + top, y0 + y])
            top = None
    print(json.dumps(runs))
else:
    near = np.all(np.abs(part - np.array([int(v) for v in args[5:8]])) <= 8, axis=2)
    print(int(near.sum()), int(part.sum(axis=2).max()) if part.size else 0)
