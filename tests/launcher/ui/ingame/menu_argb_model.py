"""Model of the in-game menu's software renderer: its three primitives, the 5 x 7 font and the
layout, drawn with numpy from a description of the menu, then compared byte for byte with
the buffer our renderer drew.

usage: menu_argb_model.py DIR
DIR/case.json describes the buffer, the theme colours (as float32 bit patterns), the menu's
state and the rows of its current list; DIR/in.raw is the buffer before drawing and
DIR/out.raw after ours drew. Writes DIR/model.bgra and DIR/ours.bgra (rows packed, for
ImageMagick) and exits 1 with the first differing pixel.
"""
import json
import pathlib
import struct
import sys

import numpy as np

# Seven rows per character, top to bottom; 16 is the leftmost of five pixels.
REPLACEMENT = (14, 17, 2, 4, 4, 0, 4)
GLYPHS = {
    " ": (0, 0, 0, 0, 0, 0, 0), "!": (4, 4, 4, 4, 4, 0, 4), "#": (10, 31, 10, 10, 31, 10, 0),
    "%": (17, 2, 4, 4, 8, 16, 17), "'": (4, 4, 2, 0, 0, 0, 0), "(": (2, 4, 8, 8, 8, 4, 2),
    ")": (8, 4, 2, 2, 2, 4, 8), "+": (0, 4, 4, 31, 4, 4, 0), ",": (0, 0, 0, 0, 6, 6, 4),
    "-": (0, 0, 0, 31, 0, 0, 0), ".": (0, 0, 0, 0, 0, 6, 6), "/": (1, 2, 2, 4, 8, 8, 16),
    "0": (14, 17, 19, 21, 25, 17, 14), "1": (4, 12, 4, 4, 4, 4, 14), "2": (14, 17, 1, 2, 4, 8, 31),
    "3": (30, 1, 1, 14, 1, 1, 30), "4": (2, 6, 10, 18, 31, 2, 2), "5": (31, 16, 16, 30, 1, 1, 30),
    "6": (14, 16, 16, 30, 17, 17, 14), "7": (31, 1, 2, 4, 8, 8, 8), "8": (14, 17, 17, 14, 17, 17, 14),
    "9": (14, 17, 17, 15, 1, 1, 14), ":": (0, 4, 4, 0, 4, 4, 0), "<": (2, 4, 8, 16, 8, 4, 2),
    "=": (0, 0, 31, 0, 31, 0, 0), ">": (8, 4, 2, 1, 2, 4, 8), "?": (14, 17, 1, 2, 4, 0, 4),
    "A": (14, 17, 17, 31, 17, 17, 17), "B": (30, 17, 17, 30, 17, 17, 30), "C": (14, 17, 16, 16, 16, 17, 14),
    "D": (30, 17, 17, 17, 17, 17, 30), "E": (31, 16, 16, 30, 16, 16, 31), "F": (31, 16, 16, 30, 16, 16, 16),
    "G": (14, 17, 16, 23, 17, 17, 15), "H": (17, 17, 17, 31, 17, 17, 17), "I": (14, 4, 4, 4, 4, 4, 14),
    "J": (7, 2, 2, 2, 18, 18, 12), "K": (17, 18, 20, 24, 20, 18, 17), "L": (16, 16, 16, 16, 16, 16, 31),
    "M": (17, 27, 21, 21, 17, 17, 17), "N": (17, 25, 21, 19, 17, 17, 17), "O": (14, 17, 17, 17, 17, 17, 14),
    "P": (30, 17, 17, 30, 16, 16, 16), "Q": (14, 17, 17, 17, 21, 18, 13), "R": (30, 17, 17, 30, 20, 18, 17),
    "S": (15, 16, 16, 14, 1, 1, 30), "T": (31, 4, 4, 4, 4, 4, 4), "U": (17, 17, 17, 17, 17, 17, 14),
    "V": (17, 17, 17, 17, 17, 10, 4), "W": (17, 17, 17, 21, 21, 21, 10), "X": (17, 17, 10, 4, 10, 17, 17),
    "Y": (17, 17, 10, 4, 4, 4, 4), "Z": (31, 1, 2, 4, 8, 16, 31), "[": (14, 8, 8, 8, 8, 8, 14),
    "]": (14, 2, 2, 2, 2, 2, 14), "_": (0, 0, 0, 0, 0, 0, 31),
}
HINT = b"UP/DOWN SELECT  LEFT/RIGHT CHANGE  ENTER ACCEPT"


def f32(bits):
    return np.frombuffer(struct.pack("<I", bits), dtype=np.float32)[0]


def text(s):
    return s.encode("latin-1") if s is not None else None


class Canvas:
    def __init__(self, rows, w, h):
        self.w, self.h = w, h
        self.px = rows[:, : 4 * w].view("<u4")

    def rect(self, x, y, w, h, color, alpha):
        x0, y0 = max(x, 0), max(y, 0)
        x1, y1 = min(x + w, self.w), min(y + h, self.h)
        if x0 >= x1 or y0 >= y1:
            return
        area = self.px[y0:y1, x0:x1]
        if alpha >= 255:
            area[:] = 0xFF000000 | color
            return
        out = np.full(area.shape, 0xFF000000, dtype=np.uint32)
        for shift in (16, 8, 0):
            c = (color >> shift) & 0xFF
            old = (area >> shift) & 0xFF
            out |= ((alpha * c + (255 - alpha) * old) // 255).astype(np.uint32) << shift
        area[:] = out

    def outline(self, x, y, w, h, t, color):
        self.rect(x, y, w, t, color, 255)
        self.rect(x, y + h - t, w, t, color, 255)
        self.rect(x, y, t, h, color, 255)
        self.rect(x + w - t, y, t, h, color, 255)

    def text(self, x, y, scale, color, s, right):
        for b in s:
            if b >= 128:
                continue
            if x + 5 * scale > right:
                return
            ch = chr(b).upper() if ord("a") <= b <= ord("z") else chr(b)
            rows = GLYPHS.get(ch, REPLACEMENT)
            for r, bits in enumerate(rows):
                for col in range(5):
                    if bits & (16 >> col):
                        self.rect(x + col * scale, y + r * scale, scale, scale, color, 255)
            x += 6 * scale


def width(s, scale):
    return sum(1 for b in s if b < 128) * 6 * scale


def value_text(row):
    if row["kind"] == 3:
        return b">"
    v = row["value"]
    if v is None:
        return b"?"
    if row["kind"] == 0:
        return b"On" if v else b"Off"
    if row["kind"] == 2 and row["labels"] is not None:
        labels, values = row["labels"], row["values"]
        n = row["count"] or row["max"] - row["min"] + 1
        at = None
        if values is not None:
            at = next((i for i in range(n) if values[i] == v), None)
        elif 0 <= v - row["min"] < n:
            at = v - row["min"]
        return text(labels[at]) if at is not None else b"?"
    return b"%d" % v


def toast(cv, c, colors, d):
    lines, titled = [], False
    if c["toast_title"]:
        lines.append(text(c["toast_title"]))
        titled = True
    rest = text(c["toast_text"])
    while rest and len(lines) < 8:
        line, sep, rest = rest.partition(b"\n")
        lines.append(line)
    longest = max([width(s, d) for s in lines] + [0])
    tw = min(longest + 8 * d, cv.w - 2 * d)
    th = 6 * d + 9 * d * len(lines)
    x, y = (cv.w - tw) // 2, 4 * d
    cv.rect(x, y, tw, th, colors["panel"], int(f32(c["opacity"]) * np.float32(230)))
    cv.outline(x, y, tw, th, max(2, d) // 2, colors["link"])
    for i, s in enumerate(lines):
        color = colors["link"] if i == 0 and titled else colors["text"]
        cv.text(x + 4 * d, 8 * d + 9 * d * i, d, color, s, x + tw - 4 * d)


def draw(cv, c, colors):
    W, H = cv.w, cv.h
    S = max(1, H // 224)
    if not c["open"]:
        if c["toast_title"] or c["toast_text"]:
            toast(cv, c, colors, S)
        return
    A = int(f32(c["dim"]) * np.float32(130) / np.float32(0.5882353))
    keep = 255 - A
    out = np.full(cv.px.shape, 0xFF000000, dtype=np.uint32)
    for shift in (16, 8, 0):
        out |= ((((cv.px >> shift) & 0xFF) * keep) // 255).astype(np.uint32) << shift
    cv.px[:] = out

    PW = min(244 * S, W - 12 * S)
    PX, PH, B = (W - PW) // 2, H - 12 * S, H - 6 * S
    cv.rect(PX, 6 * S, PW, PH, colors["panel"], int(f32(c["opacity"]) * np.float32(238)))
    cv.outline(PX, 6 * S, PW, PH, S, colors["link"])
    L, R = PX + 8 * S, PX + PW - 8 * S
    title = text(c["title"]) if c["title"] is not None else b"Settings"
    cv.text(L, 14 * S, S, colors["link"], title, R)
    O = 0
    sub = text(c["subtitle"])
    if sub:
        sw = width(sub, S)
        if width(title, S) + sw + 4 * S > PW - 16 * S:
            O = 10 * S
        cv.text(max(L, R - sw), 14 * S + O, S, colors["text_dim"], sub, R)
    cv.rect(L, 30 * S + O, R - L, S, colors["border"], 255)

    y0 = 38 * S + O
    visible = max(1, (B - 28 * S - y0) // (15 * S))
    rows = c["rows"]
    cursor = c["item"] if c["in_section"] else c["section"]
    first = 0 if cursor < visible else cursor - visible + 1
    for pos in range(visible):
        index = first + pos
        if index >= len(rows):
            break
        y = y0 + 15 * S * pos
        here = index == cursor
        if here:
            cv.rect(PX + 4 * S, y - 3 * S, PW - 8 * S, 15 * S, colors["frame_hover"], 255)
        row = rows[index]
        if not c["in_section"]:
            cv.text(L, y, S, colors["text" if here else "text_dim"], text(row), R - 12 * S)
            cv.text(R - 5 * S, y, S, colors["link" if here else "text_dim"], b">", R)
            continue
        value = value_text(row)
        lit = here and row["enabled"]
        vw = width(value, S)
        cv.text(L, y, S, colors["text" if lit else "text_dim"], text(row["label"]), R - vw - 8 * S)
        cv.text(R - vw, y, S, colors["link" if lit else "text_dim"], value, R)

    cv.rect(L, B - 32 * S, R - L, S, colors["border"], 255)
    footer = HINT
    if c["in_section"] and 0 <= c["item"] < len(rows) and rows[c["item"]]["help"]:
        footer = text(rows[c["item"]]["help"])
    cv.text(L, B - 25 * S, S, colors["text_dim"], footer, R)
    if c["status_frames"] > 0:
        status = text(c["status"])
        cv.text(R - width(status, S), B - 12 * S, S, colors["link"], status, R)
    if c["toast_title"] or c["toast_text"]:
        toast(cv, c, colors, S)


def main():
    folder = pathlib.Path(sys.argv[1])
    c = json.loads((folder / "case.json").read_text())
    w, h, stride = c["w"], c["h"], c["stride"]
    colors = {}
    for name, bits in c["theme"].items():
        r, g, b = (int(f32(x) * np.float32(255)) for x in bits)
        colors[name] = r << 16 | g << 8 | b
    rows = np.fromfile(folder / "in.raw", dtype=np.uint8).reshape(h, stride).copy()
    draw(Canvas(rows, w, h), c, colors)
    ours = np.fromfile(folder / "out.raw", dtype=np.uint8).reshape(h, stride)
    rows[:, : 4 * w].tofile(folder / "model.bgra")
    np.ascontiguousarray(ours[:, : 4 * w]).tofile(folder / "ours.bgra")
    if not np.array_equal(rows, ours):
        y, x = np.argwhere(rows != ours)[0]
        sys.exit(f"pixel ({x // 4}, {y}) byte {x % 4}: ours {ours[y, x]}, model {rows[y, x]}")
    print("equal")


if __name__ == "__main__":
    main()
