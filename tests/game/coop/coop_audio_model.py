#!/usr/bin/env python3
"""The SPU model's output for one sound bank played on a voice.

  coop_audio_model.py BANK FRAMES R0 .. R7   prints FRAMES output frames [left, right] (JSON)

BANK is the ADPCM data; R0..R7 the voice's eight register words as a private voice takes
them (the start and repeat words relative to the bank). The model holds the bank in sound
RAM at 0x1000 and plays it on voice 0 with the main volume at 0x3FFF and the SPU on.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "media", "spu"))
import spu_model  # noqa: E402

BASE = 0x1000


def main():
    with open(sys.argv[1], "rb") as f:
        bank = f.read()
    frames = int(sys.argv[2])
    regs = [int(x, 0) for x in sys.argv[3:11]]
    m = spu_model.Model()
    m.ram[BASE:BASE + len(bank)] = bank
    regs[3] += BASE // 8
    regs[7] += BASE // 8
    for k, w in enumerate(regs):
        m.write(0x1F801C00 + 2 * k, w)
    m.write(0x1F801D80, 0x3FFF)
    m.write(0x1F801D82, 0x3FFF)
    m.write(0x1F801DAA, 0xC000)
    m.write(0x1F801D88, 1)
    json.dump([list(m.frame()) for _ in range(frames)], sys.stdout)


if __name__ == "__main__":
    main()
