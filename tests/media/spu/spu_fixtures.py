#!/usr/bin/env python3
"""Writes the SPU model fixtures: for each schedule of spu_cases.py (main, cd) NAME.steps
(u32 words, four a step), NAME.blob (the data the steps upload or push) and NAME.expected
(the model's frames, s16 left and right, little-endian), and cases.txt ("NAME FIRST END
case name" per case). Usage: spu_fixtures.py OUT_DIR
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import spu_cases  # noqa: E402


def main(out):
    os.makedirs(out, exist_ok=True)
    lines = []
    for name, make in (("main", spu_cases.main_schedule), ("cd", spu_cases.cd_schedule)):
        b, frames = make()
        words, blob = spu_cases.serialise(b, frames)
        expected = spu_cases.run_model(b, frames)
        with open(os.path.join(out, name + ".steps"), "wb") as f:
            f.write(struct.pack("<%dI" % len(words), *words))
        with open(os.path.join(out, name + ".blob"), "wb") as f:
            f.write(blob)
        with open(os.path.join(out, name + ".expected"), "wb") as f:
            f.write(b"".join(struct.pack("<hh", l, r) for l, r in expected))
        lines += ["%s %d %d %s" % (name, s, e, case) for case, s, e in b.cases]
    with open(os.path.join(out, "cases.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
