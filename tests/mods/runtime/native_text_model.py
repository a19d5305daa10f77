#!/usr/bin/env python3
"""References for the native text tests, printed as one JSON object.

utf8: byte sequences with Python's strict UTF-8 verdict (NUL refused as well) and code points.
catalogs: catalogue files written by Python's json, with the verdict the loader must reach.
compose: glyph compositions computed by a numpy model of the mark pixel tables.
"""
import json
import random
import sys

import numpy as np


def utf8_cases(rng):
    seqs = [bytes([b]) for b in range(256)]
    seqs += [bytes([a, b]) for a in range(0x80, 0x100) for b in range(0x100)]
    edges = [0x00, 0x41, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF, 0xC0, 0xFF]
    for lead in range(0xE0, 0xF0):
        seqs += [bytes([lead, b, c]) for b in edges for c in edges]
    for lead in range(0xF0, 0xF8):
        seqs += [bytes([lead, b, c, d]) for b in edges for c in (0x80, 0xBF, 0x41) for d in (0x80, 0xBF, 0x41)]
    for cp in (0x80, 0x7FF, 0x800, 0xFFFF, 0x10000, 0x10FFFF, 0xD7FF, 0xE000, 0x3042):
        full = chr(cp).encode("utf-8")
        seqs += [full[:k] for k in range(1, len(full))]
        seqs += [b"a" + full[:k] for k in range(1, len(full))]
    for _ in range(4000):
        seqs.append(bytes(rng.choice(edges + [0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xE3, 0x61])
                          for _ in range(rng.randint(1, 7))))
    out = []
    for s in seqs:
        try:
            text = s.decode("utf-8", errors="strict")
            ok = "\x00" not in text
        except UnicodeDecodeError:
            ok = False
        out.append({"hex": s.hex(), "ok": ok, "cps": [ord(c) for c in text] if ok else []})
    return out


SHA = "0123456789abcdef" * 4


def entry(i, **over):
    e = {"id": f"msg.{i:03d}", "original": "こんにちは", "translation": f"Hello {i}", "source_sha256": SHA}
    e.update(over)
    return e


def catalog(entries, schema=1, language="en", ensure_ascii=True, **extra):
    root = {"schema": schema, "language": language, "entries": entries}
    root.update(extra)
    return json.dumps(root, ensure_ascii=ensure_ascii)


def catalog_cases():
    ok_entries = [entry(2), entry(1, translation=""), entry(3, id="é" * 80, original="naïve ☃ 𝄞")]
    cases = [
        ("plain", catalog(ok_entries), "en", True, None, ["msg.001", "msg.002", "é" * 80]),
        ("raw utf-8", catalog(ok_entries, ensure_ascii=False), "en", True, None, ["msg.001", "msg.002", "é" * 80]),
        ("schema float", catalog([entry(1)], schema=1.0), "en", True, None, ["msg.001"]),
        ("any language", catalog([entry(1)], language="fr"), "", True, None, ["msg.001"]),
        ("extra members", catalog([entry(1, note=7)], comment="x"), "en", True, None, ["msg.001"]),
        ("empty list", catalog([]), "en", True, None, []),
        ("id 160 bytes", catalog([entry(1, id="x" * 160)]), "en", True, None, ["x" * 160]),
    ]
    schema_msg = "Expected native-text schema 1 and the selected language"
    for name, text in [
        ("schema 2", catalog([entry(1)], schema=2)),
        ("schema text", catalog([entry(1)], schema="1")),
        ("schema bool", catalog([entry(1)], schema=True)),
        ("other language", catalog([entry(1)], language="fr")),
        ("empty language", catalog([entry(1)], language="")),
        ("entries object", catalog({"a": entry(1)})),
        ("root array", json.dumps([entry(1)])),
        ("no schema", json.dumps({"language": "en", "entries": []})),
    ]:
        cases.append((name, text, "en", False, schema_msg, []))
    dup = "Invalid or duplicate translation ID: "
    cases += [
        ("duplicate", catalog([entry(1), entry(2), entry(1)]), "en", False, dup + "msg.001", []),
        ("translation number", catalog([entry(4, translation=5)]), "en", False, dup + "msg.004", []),
        ("no translation", catalog([{"id": "m", "original": "o", "source_sha256": SHA}]), "en", False, dup + "m", []),
        ("empty original", catalog([entry(5, original="")]), "en", False, dup + "msg.005", []),
        ("empty id", catalog([entry(1, id="")]), "en", False, dup, []),
        ("id 161 bytes", catalog([entry(1, id="x" * 161)]), "en", False, dup + "x" * 161, []),
        ("id number", catalog([entry(1, id=9)]), "en", False, dup, []),
        ("item not object", catalog([entry(1), "text"]), "en", False, dup, []),
        ("upper digest", catalog([entry(6, source_sha256=SHA.upper())]), "en", False, "Missing source SHA-256: msg.006", []),
        ("short digest", catalog([entry(6, source_sha256=SHA[:63])]), "en", False, "Missing source SHA-256: msg.006", []),
        ("no digest", catalog([{"id": "d", "original": "o", "translation": "t"}]), "en", False, "Missing source SHA-256: d", []),
        ("nul translation", catalog([entry(7, translation="a\x00b")]), "en", False, "msg.007: Invalid UTF-8 text", []),
        ("nul original", catalog([entry(8, original="\x00")]), "en", False, "msg.008: Invalid UTF-8 text", []),
    ]
    return [{"name": n, "text": t, "language": l, "ok": ok, "error": e, "ids": ids}
            for n, t, l, ok, e, ids in cases]


ACCENTS = {
    0: [(0, 0), (1, 0), (-1, 1), (0, 1)],
    4: [(-2, 0), (-1, 0), (-1, 1), (0, 1)],
    5: [(0, 0), (1, 0), (-1, 1), (2, 1)],
    1: [(-2, 1), (-1, 0), (0, 0), (1, 1), (2, 1), (3, 0)],
    2: [(-2, 0), (-1, 0), (2, 0), (3, 0)],
}
CEDILLA = [(0, 1), (1, 2), (0, 3), (-1, 3)]


def unpack(w, h, data):
    b = np.frombuffer(bytes(data), dtype=np.uint8)
    px = np.empty(b.size * 2, dtype=np.uint8)
    px[0::2] = b & 0x0F
    px[1::2] = b >> 4
    return px.reshape(h, w)


def pack(img):
    flat = img.reshape(-1)
    return (flat[0::2] | (flat[1::2] << 4)).astype(np.uint8).tobytes()


def compose_model(w, h, cw, ch, data, src, dst, mark, strip):
    if (min(w, h, cw, ch) == 0 or w % cw or h % ch or w % 2 or cw > 64 or ch > 64
            or len(data) != w * h // 2):
        return "Invalid native font atlas", None
    cols = w // cw
    if src >= cols * (h // ch) or dst >= cols * (h // ch) or src == dst or strip >= ch:
        return "Glyph cell outside native atlas", None
    img = unpack(w, h, data)
    def cell_of(g):
        return (g // cols) * ch, (g % cols) * cw
    sy, sx = cell_of(src)
    dy, dx = cell_of(dst)
    cell = img[sy:sy + ch, sx:sx + cw].copy()
    if img[dy:dy + ch, dx:dx + cw].any():
        return "Destination glyph cell is occupied", None
    counts = np.bincount(cell.reshape(-1), minlength=16)
    cell[:strip, :] = 0
    rows = np.nonzero(cell.any(axis=1))[0]
    if rows.size == 0:
        return "Source font glyph is blank", None
    colour = int(np.argmax(counts[1:])) + 1
    top, bottom = int(rows[0]), int(rows[-1])
    cx = cw // 2
    if mark == 3:
        cell = cell[::-1, ::-1].copy()
    elif mark == 6:
        if cw < 8 or ch < 12 or bottom + 3 >= ch:
            return "No native-font room for cedilla", None
        for x, y in CEDILLA:
            cell[bottom + y, cx + x] = colour
    else:
        if cw < 8 or ch < 12:
            return "Native cell too small for an accent", None
        shift = 3 - top if top < 3 else 0
        if bottom + shift >= ch:
            return "No native-font headroom for accent", None
        if shift:
            cell = np.vstack([np.zeros((shift, cw), np.uint8), cell[:ch - shift]])
            top += shift
        for x, y in ACCENTS.get(mark, ACCENTS[2]):
            cell[top - 3 + y, cx + x] = colour
    img[dy:dy + ch, dx:dx + cw] = cell
    return None, pack(img)


def random_glyph(rng, cw, ch, y0, y1, colours):
    g = np.zeros((ch, cw), np.uint8)
    for y in range(y0, y1 + 1):
        for x in range(1, cw - 1):
            if rng.random() < 0.5:
                g[y, x] = rng.choice(colours)
    g[y0, cw // 2] = colours[0]
    g[y1, cw // 2 - 1] = colours[-1]
    return g


def compose_cases(rng):
    cases = []
    def add(name, w, h, cw, ch, img_bytes, src, dst, mark, strip):
        err, out = compose_model(w, h, cw, ch, img_bytes, src, dst, mark, strip)
        cases.append({"name": name, "w": w, "h": h, "cw": cw, "ch": ch, "pixels": bytes(img_bytes).hex(),
                      "src": src, "dst": dst, "mark": mark, "strip": strip,
                      "error": err, "result": out.hex() if out else None})
    for cw, ch in ((8, 12), (16, 16), (12, 16), (8, 8), (6, 12), (64, 64)):
        cols, rows = 4, 2
        w, h = cw * cols, ch * rows
        for trial in range(12):
            img = np.zeros((h, w), np.uint8)
            y0 = rng.randint(0, ch - 1)
            y1 = rng.randint(y0, ch - 1)
            colours = rng.sample(range(1, 16), rng.randint(1, 3))
            img[0:ch, 0:cw] = random_glyph(rng, cw, ch, y0, y1, colours)
            if trial % 4 == 0:
                img[0:ch, cw:2 * cw] = random_glyph(rng, cw, ch, 0, ch - 1, [9])
            data = pack(img)
            for mark in range(8):
                for strip in (0, min(y0 + 1, ch - 1)) if trial % 3 == 0 else (0,):
                    add(f"{cw}x{ch} trial {trial} mark {mark} strip {strip}", w, h, cw, ch, data, 0, 5, mark, strip)
            add(f"{cw}x{ch} trial {trial} occupied", w, h, cw, ch, data, 1, 0, 2, 0)
    # The cedilla's room at the bottom, and ink ties for the mark colour.
    for bottom in (8, 9):
        img = np.zeros((12, 16), np.uint8)
        img[2:bottom + 1, 3] = 4
        img[2:bottom + 1, 5] = 2
        add(f"cedilla bottom {bottom}", 16, 12, 8, 12, pack(img), 0, 1, 6, 0)
    img = np.zeros((12, 16), np.uint8)
    img[4, 2:6] = 0xF
    img[5, 9] = 1
    add("one lit destination pixel", 16, 12, 8, 12, pack(img), 0, 1, 0, 0)
    # A width that is even but not a multiple of four.
    img = np.zeros((12, 30), np.uint8)
    img[3:10, 3:7] = 5
    add("width 30", 30, 12, 10, 12, pack(img), 0, 2, 0, 0)
    base = pack(np.pad(np.full((4, 4), 3, np.uint8), ((4, 4), (2, 10))))
    for name, geom in [("odd width", (15, 12, 5, 12)), ("cell too wide", (130, 12, 65, 12)),
                       ("cell too tall", (16, 130, 8, 65)), ("width not a multiple", (16, 12, 6, 12)),
                       ("zero cell", (16, 12, 0, 12))]:
        w, h, cw, ch = geom
        add(name, w, h, cw, ch, bytes(w * h // 2), 0, 1, 0, 0)
    add("short pixels", 16, 12, 8, 12, base[:-1], 0, 1, 0, 0)
    add("same cell", 16, 12, 8, 12, base, 0, 0, 0, 0)
    add("dst outside", 16, 12, 8, 12, base, 0, 2, 0, 0)
    add("strip whole cell", 16, 12, 8, 12, base, 0, 1, 0, 12)
    add("strip ink away", 16, 12, 8, 12, base, 0, 1, 0, 8)
    add("blank source", 16, 12, 8, 12, bytes(96), 0, 1, 0, 0)
    return cases


def main():
    rng = random.Random(int(sys.argv[1]) if len(sys.argv) > 1 else 1)
    json.dump({"utf8": utf8_cases(rng), "catalogs": catalog_cases(), "compose": compose_cases(rng)}, sys.stdout)


if __name__ == "__main__":
    main()
