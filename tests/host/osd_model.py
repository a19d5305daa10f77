#!/usr/bin/env python3
# A model of the on-screen display's images, compared pixel for pixel with what the
# runtime drew. The font comes from the runtime's table; its "A" is checked against the
# published glyph, which fixes the bit order (bit 0 is the leftmost pixel). Texts are UTF-8:
# Python's decoder (one U+FFFD per ill-formed run) and Unicode's decompositions give what a
# character outside the font is drawn as.
# Usage: osd_model.py CASES.json   (written by tests/host/test_host_osd.cpp)
import json
import struct
import sys
import unicodedata

PANEL, INK, FRAME = 0xFF202020, 0xFFFFFFFF, 0xFFE0E0E0
GLYPH_A = [0x0C, 0x1E, 0x33, 0x33, 0x3F, 0x33, 0x33, 0x00]


# What a reader takes these for: dashes, quotes, the ellipsis, spaces, a few signs.
STANDS = {"\u2013": "-", "\u2014": "-", "\u2010": "-", "\u2212": "-", "\u00ad": "-",
          "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"', "\u201e": '"', "\u00ab": '"',
          "\u00bb": '"', "\u2026": "...", "\u00a0": " ", "\u2009": " ", "\u2192": "->", "\u2190": "<-",
          "\u00d7": "x", "\u2022": "*", "\u00b7": ".", "\u00a9": "(c)", "\u2122": "TM"}
# Latin-1 letters with no decomposition to a base letter.
LETTERS = {"\u00c6": "A", "\u00d0": "D", "\u00d8": "O", "\u00de": "T", "\u00df": "s", "\u00e6": "a",
           "\u00f0": "d", "\u00f8": "o", "\u00fe": "t"}


def fold(ch):
    if ch == "\n" or " " <= ch <= "~":
        return ch
    if ch in STANDS:
        return STANDS[ch]
    if "\u00c0" <= ch <= "\u00ff":
        base = unicodedata.normalize("NFKD", ch)[0]
        return LETTERS.get(ch, base if " " <= base <= "~" else "?")
    return "?"


def clip(b):
    text = "".join(fold(ch) for ch in bytes(b or []).decode("utf-8", "replace"))
    return text.encode("ascii")[:63]


def text_image(font, toast, status, d1, d2):
    first = toast if toast else status
    text = first
    if first and d1:
        text += b"\n"
    text += d1
    if d2 and (first or d1):
        text += b"\n"
    text += d2
    lines = text.split(b"\n")[:3]  # a fourth line and beyond are neither counted nor drawn
    w = min(max(max(min(len(line), 64) for line in lines) * 16 + 8, 1), 1032)
    h = len(lines) * 16 + 8
    img = [PANEL] * (w * h)
    for l, line in enumerate(lines):
        for c, ch in enumerate(line[:64]):
            glyph = font[(ch if 32 <= ch <= 126 else ord("?")) - 32]
            for row in range(8):
                for bit in range(8):
                    if glyph[row] >> bit & 1:
                        for dy in range(2):
                            for dx in range(2):
                                x, y = 4 + 16 * c + 2 * bit + dx, 4 + 16 * l + 2 * row + dy
                                if x < w and y < h:
                                    img[y * w + x] = INK
    return w, h, img


def volume_image(pct):
    w, h = 32, 240
    img = [FRAME if x < 4 or x >= 28 or y < 4 or y >= 236 else PANEL for y in range(h) for x in range(w)]
    n = (min(pct, 100) * 232 + 50) // 100
    if pct > 0:
        for y in range(236 - n, 236):
            for x in range(4, 28):
                img[y * w + x] = INK
    return img


def read_argb(path, count):
    data = open(path, "rb").read()
    assert len(data) == count * 4, f"{path}: {len(data)} bytes for {count} pixels"
    return list(struct.unpack(f"<{count}I", data))


def first_difference(got, want, w):
    for i, (g, e) in enumerate(zip(got, want)):
        if g != e:
            return f"pixel ({i % w}, {i // w}) is {g:08X}, the model says {e:08X}"
    return None


def main():
    doc = json.load(open(sys.argv[1]))
    raw = open(doc["font"], "rb").read()
    font = [list(raw[i * 8:i * 8 + 8]) for i in range(95)]
    failures = []
    if font[ord("A") - 32] != GLYPH_A:
        failures.append("the font's A is not the published glyph")
    for n, case in enumerate(doc["texts"]):
        toast, status, d1, d2 = (clip(case[k]) for k in ("toast", "status", "d1", "d2"))
        w, h, want = text_image(font, toast, status, d1, d2)
        if (w, h) != (case["w"], case["h"]):
            failures.append(f"text {n}: {case['w']}x{case['h']}, the model says {w}x{h}")
            continue
        diff = first_difference(read_argb(case["file"], w * h), want, w)
        if diff:
            failures.append(f"text {n}: {diff}")
    for case in doc["volumes"]:
        diff = first_difference(read_argb(case["file"], 32 * 240), volume_image(case["pct"]), 32)
        if diff:
            failures.append(f"volume {case['pct']}: {diff}")
    for f in failures:
        print(f)
    print(f"{len(doc['texts'])} text images and {len(doc['volumes'])} volume bars checked")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
