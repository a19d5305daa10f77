#!/usr/bin/env python3
"""Inputs of the translation tests: the synthetic font (velk_font.py), three dialogue banks
(velk_bank.py's layout; banks 0 and 2 share their first ten messages, the key word being
the same) and catalogues written with json whose source digests come from hashlib.

Usage: velk_translation.py OUT. Writes font.bin, bank0..2.bin and catalog_<name>.json."""
import hashlib
import json
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_bank  # noqa: E402
import velk_font  # noqa: E402


def message(rng, units, kept):
    # Glyphs of the game's own cells (never 0xD0..0xEF); bit 11 on the first unit when kept.
    out = []
    for k in range(units):
        u = rng.randrange(0x40, 0x8C) | (0x0800 if kept and k == 0 else 0)
        out.append(u | (0xA000 if k == units - 1 else 0))
    return b"".join(struct.pack("<H", u) for u in out)


def banks():
    rng = random.Random(119)
    shared = [message(rng, rng.randrange(1, 9), k == 1) for k in range(10)]
    b0 = shared + [message(rng, 4, False) for _ in range(5)]
    b1 = [message(rng, rng.randrange(1, 9), k == 2) for k in range(12)]
    b2 = shared + [message(rng, 3, False) for _ in range(3)]
    return [b0, b1, b2]


def sha(b):
    return hashlib.sha256(b).hexdigest()


def entry(id_, translation, source):
    return {"id": id_, "original": "x", "translation": translation, "source_sha256": sha(source)}


def catalogs(bs):
    b0, b1, _ = bs
    base = [
        entry("dialogue.corrick.000", "Hola", b0[0]),
        entry("dialogue.corrick.001", "Hola", b0[1]),  # first unit has bit 11
        entry("dialogue.corrick.002", "uno dos tres cuatro cinco seis siete ocho nueve diez once doce trece",
              b0[2]),
        entry("dialogue.corrick.004", "Adi\u00f3s", b0[4]),  # banks 0 and 2
        entry("dialogue.corrick.014", "\u00bfQu\u00e9 pasa, se\u00f1or? \u00a1Ya!", b0[14]),
        entry("dialogue.tavish.003", "Buenos d\u00edas", b1[3]),
        {"id": "dialogue.corrick.007", "original": "x", "translation": "", "source_sha256": "0" * 64},
        entry("dialogue.corrick.999", "Nunca", b0[0]),
        entry("menu.start", "Empezar", b0[0]),
    ]
    out = {
        "main": {"schema": 1, "language": "es", "entries": base},
        "none": {"schema": 1, "language": "es", "entries": [entry("menu.start", "Empezar", b0[0])]},
        "pt": {"schema": 1, "language": "pt-br", "entries": [entry("dialogue.tavish.000", "Ol\u00e1", b1[0])]},
        "stale": {"schema": 1, "language": "es", "entries": [entry("dialogue.tavish.004", "Hola", b1[5])]},
        "word21": {"schema": 1, "language": "es", "entries": [entry("dialogue.corrick.003", "a" * 21, b0[3])]},
        "glyph": {"schema": 1, "language": "es", "entries": [entry("dialogue.corrick.003", "caf\u00e8", b0[3])]},
        "language": {"schema": 1, "language": "pt", "entries": []},
    }
    return out


# Bytes Python's strict decoder refuses, put raw into a translation.
BAD_UTF8 = {"overlong": b"\xc0\xaf", "surrogate": b"\xed\xa0\x80", "truncated": b"\xe2\x82"}


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "font.bin"), "wb") as f:
        f.write(velk_font.font())
    bs = banks()
    for i, b in enumerate(bs):
        bank = velk_bank.join(b)
        assert velk_bank.split(bank) == b
        with open(os.path.join(out, "bank%d.bin" % i), "wb") as f:
            f.write(bank)
    for name, cat in catalogs(bs).items():
        with open(os.path.join(out, "catalog_%s.json" % name), "w", encoding="utf-8") as f:
            json.dump(cat, f, ensure_ascii=False)
    for name, raw in BAD_UTF8.items():
        try:
            raw.decode("utf-8")
            sys.exit("strict decoder accepted " + name)
        except UnicodeDecodeError:
            pass
        text = json.dumps({"schema": 1, "language": "es",
                           "entries": [entry("dialogue.corrick.003", "@@", bs[0][3])]}).encode()
        with open(os.path.join(out, "catalog_utf8_%s.json" % name), "wb") as f:
            f.write(text.replace(b"@@", b"a" + raw + b"b"))


if __name__ == "__main__":
    main()
