"""The placement scan's strips along a camera path: for each step (layer 0's x, y and the
margin) the widened view and the strips of it not covered by the previous view, as JSON.

usage: strip_model.py PATH_JSON"""
import json
import sys


def view(px, py, g):
    return [max(px - g - 48, -32768), min(px + g + 368, 32767), max(py, -32720) - 48, min(py, 32479) + 288]


def strips(prev, new):
    if prev is None or not (prev[0] < new[1] and new[0] < prev[1] and prev[2] < new[3] and new[2] < prev[3]):
        return [new]
    out = []
    l, r, t, b = new
    pl, pr, pt, pb = prev
    if l < pl:
        out.append([l, pl + 1, t, b])
    if pr < r:
        out.append([pr - 1, r, t, b])
    x0, x1 = max(l, pl), min(r, pr)
    if t < pt:
        out.append([x0, x1, t, pt + 1])
    if pb < b:
        out.append([x0, x1, pb - 1, b])
    return out


prev, steps = None, []
for px, py, g in json.loads(sys.argv[1]):
    v = view(px, py, g)
    steps.append(strips(prev, v))
    prev = v
print(json.dumps(steps))
