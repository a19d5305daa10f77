#!/usr/bin/env python3
"""Runs psx-run with --screenshot and --vram on a picture program and checks both PNGs
pixel for pixel against the VRAM its GP0 fills must leave (computed here from the fill
rules: colours to 5 bits a channel, nothing else in VRAM).
usage: psx_run_picture.py PSX_RUN PROGRAM.exe PNG_CHECK.py OUT_DIR DEPTH24"""
import os
import struct
import subprocess
import sys

FILLS = [(0x0000FF, 0, 0, 320, 240), (0x00FF00, 64, 32, 128, 64), (0xFF8040, 192, 160, 96, 48),
         (0xFFFFFF, 512, 256, 64, 16)]


def expected_vram():
    vram = [0] * (1024 * 512)
    for rgb, x0, y0, w, h in FILLS:
        r, g, b = rgb & 255, rgb >> 8 & 255, rgb >> 16 & 255
        pixel = (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10
        for y in range(y0, y0 + h):
            vram[y * 1024 + x0:y * 1024 + x0 + w] = [pixel] * w
    return vram


def main():
    psx_run, program, png_check, out_dir, d24 = sys.argv[1:6]
    os.makedirs(out_dir, exist_ok=True)
    shot, whole, ref = (os.path.join(out_dir, n) for n in ("screenshot.png", "vram.png", "expected.vram"))
    for p in (shot, whole):
        if os.path.exists(p):
            os.remove(p)
    run = subprocess.run([psx_run, "--screenshot", shot, "--vram", whole, program], capture_output=True,
                         text=True, timeout=120)
    if run.returncode != 0 or run.stdout != "picture drawn\n":
        sys.exit("psx-run exited %d: %r %r" % (run.returncode, run.stdout, run.stderr))
    with open(ref, "wb") as f:
        f.write(struct.pack("<524288H", *expected_vram()))
    for args in ([whole, ref, "vram"], [shot, ref, "display", "0", "0", "320", "240", d24]):
        check = subprocess.run([sys.executable, png_check] + args, timeout=120)
        if check.returncode != 0:
            sys.exit("%s does not match" % args[0])


if __name__ == "__main__":
    main()
