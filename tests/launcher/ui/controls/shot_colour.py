"""What a rectangle of a screenshot holds of a colour.

usage: shot_colour.py PNG X0 Y0 X1 Y1 R G B   (X1 and Y1 exclusive)
Prints how many pixels lie within 8 of the colour in every channel, then the sum of the
channels of the rectangle's brightest pixel (text drawn dimmed never reaches its colour's).
"""
import sys

import numpy as np
from PIL import Image

img = np.asarray(Image.open(sys.argv[1]).convert("RGB")).astype(int)
x0, y0, x1, y1 = (int(v) for v in sys.argv[2:6])
part = img[y0:y1, x0:x1]
near = np.all(np.abs(part - np.array([int(v) for v in sys.argv[6:9]])) <= 8, axis=2)
print(int(near.sum()), int(part.sum(axis=2).max()) if part.size else 0)
