#!/usr/bin/env python3
"""The demo disc end to end. Boots it on psx-run (interpreted) and on psx-run-demo (the demo's
ELF translated as the game's translation) for the frames its pad script gives (the script
moves the cube, presses Cross to save and Select to end), then checks:
- each run's output names no saved record, the saved record and the frame on show;
- the screenshot equals the committed demo_expected.png, and the cube's pixels lie inside the
  screen box that the demo's transform gives for that frame through the Python GTE model;
- the WAV holds the ADPCM loop's tone and the XA track's tone at their levels (numpy FFT);
- card1.mcd holds the record, found by the independent card reader;
- both runs leave byte-identical VRAM pictures, WAVs and cards;
- a second boot with the saved card prints the loaded record.

usage: demo_check.py PSX_RUN PSX_RUN_TRANSLATED DEMO.cue SOURCE_ROOT OUT_DIR [--update]
(--update writes the screenshot as the expected picture, to be looked at before committing)
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import wave

import numpy as np

SRC = sys.argv[4]
for sub in ("tests/guest/demo", "tests/gte", "tests/ports", "tests/gpu/sw"):
    sys.path.insert(0, os.path.join(SRC, sub))
import make_demo_disc as demo  # noqa: E402
from gte_model import Gte  # noqa: E402
from memcard_reader import read_card  # noqa: E402
from png_check import decode_png  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
PAD_SCRIPT = os.path.join(HERE, "demo_pad.txt")
EXPECTED_PNG = os.path.join(HERE, "demo_expected.png")
FRAME_CYCLES = 564480
MAX_FRAMES = 260          # a safety net: the pad script ends the run before
SAVE_NAME = "BASCUS-99999CVDEMO"
RECORD_MAGIC = 0x43525643
# The demo's constants (demo_main.c).
CUBE_HALF, CUBE_Z, SCREEN_H = 64, 480, 320
BACKGROUND = tuple((c >> 3) << 3 | c >> 5 for c in (0x08, 0x10, 0x20))  # GP0 0x02201008, 5 bits widened
OVERLAY_ROWS = (32, 208)          # text above, sprites below
LEVEL = 4096                      # both tones: 1/8 of full scale after the volumes

failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(psx_run, out, card_dir, pad_script, frames):
    os.makedirs(out, exist_ok=True)
    files = {k: os.path.join(out, k) for k in ("shot.png", "vram.png", "audio.wav")}
    for p in files.values():
        if os.path.exists(p):
            os.remove(p)
    args = [psx_run, "--max-cycles", str(frames * FRAME_CYCLES), "--screenshot", files["shot.png"],
            "--vram", files["vram.png"], "--audio", files["audio.wav"], "--memcard-dir", card_dir,
            "--pad-script", pad_script, "--disc", sys.argv[3]]
    r = subprocess.run(args, capture_output=True, text=True, timeout=300)
    check(r.returncode == 0, "%s exited %d: %r" % (os.path.basename(psx_run), r.returncode, r.stderr))
    return r.stdout, files


def record_line(stdout, what):
    m = re.search(r"^%s record: saves (\d+) x (-?\d+) y (-?\d+) frame (\d+)$" % what, stdout, re.M)
    return tuple(int(v) for v in m.groups()) if m else None


def cube_box(frame_line):
    """The screen box of the cube's corners for the frame on show, by the GTE model."""
    ay, ax, tx, ty = frame_line
    sin = demo.sine_table()
    s = lambda a: sin[a & 255]  # noqa: E731
    c = lambda a: sin[(a + 64) & 255]  # noqa: E731
    sy, cy, sx, cx = s(ay), c(ay), s(ax), c(ax)
    m = [cy, (sy * sx) >> 12, (sy * cx) >> 12, 0, cx, -sx, -sy, (cy * sx) >> 12, (cy * cx) >> 12]
    g = Gte()
    pair = lambda lo, hi: (lo & 0xFFFF) | (hi & 0xFFFF) << 16  # noqa: E731
    for i, v in enumerate([pair(m[0], m[1]), pair(m[2], m[3]), pair(m[4], m[5]), pair(m[6], m[7]), m[8],
                           tx, ty, CUBE_Z]):
        g.write_ctrl(i, v)
    g.write_ctrl(24, 160 << 16)
    g.write_ctrl(25, 120 << 16)
    g.write_ctrl(26, SCREEN_H)
    xs, ys = [], []
    for k in range(8):
        v = [CUBE_HALF if k >> b & 1 else -CUBE_HALF for b in range(3)]
        g.write_data(0, pair(v[0], v[1]))
        g.write_data(1, v[2])
        g.execute(0x0180001)  # RTPS
        sxy = g.read_data(14)
        xs.append(((sxy & 0xFFFF) ^ 0x8000) - 0x8000)
        ys.append((sxy >> 16 ^ 0x8000) - 0x8000)
    return min(xs), min(ys), max(xs), max(ys)


def check_picture(files, shown):
    w, h, rows = decode_png(files["shot.png"])
    check((w, h) == (320, 240), "screenshot is %dx%d" % (w, h))
    x0, y0, x1, y1 = cube_box(shown[1:])
    inside = outside = 0
    colours = set()
    for y in range(OVERLAY_ROWS[0], OVERLAY_ROWS[1]):
        for x in range(w):
            px = tuple(rows[y][3 * x:3 * x + 3])
            if px == BACKGROUND:
                continue
            if x0 - 1 <= x <= x1 + 1 and y0 - 1 <= y <= y1 + 1:
                inside += 1
                colours.add(px)
            else:
                outside += 1
    area = (x1 - x0 + 1) * (y1 - y0 + 1)
    print("cube box", (x0, y0, x1, y1), "pixels inside", inside, "outside", outside, "colours", len(colours))
    check(outside == 0, "%d cube pixels outside the box the GTE model gives" % outside)
    check(inside >= area // 3, "only %d cube pixels in a box of %d" % (inside, area))
    check(len(colours) >= 64, "the cube has only %d colours (texture and shading)" % len(colours))


def tone_level(samples, freq):
    """The amplitude of the strongest component within 10 Hz of freq, and its frequency."""
    n = len(samples)
    spec = np.abs(np.fft.rfft(samples * np.hanning(n))) * 4 / n
    bins = np.fft.rfftfreq(n, 1 / 44100)
    near = np.where(np.abs(bins - freq) <= 10)[0]
    k = near[np.argmax(spec[near])]
    return spec[k], bins[k]


def check_sound(files):
    with wave.open(files["audio.wav"]) as wf:
        check((wf.getframerate(), wf.getnchannels()) == (44100, 2), "WAV format")
        data = np.frombuffer(wf.readframes(wf.getnframes()), dtype="<i2").reshape(-1, 2).astype(np.float64)
    tail = data[-22050:]  # the last half second: the loop and the track both play
    for name, freq in (("ADPCM loop", demo.ADPCM_TONE), ("XA track", demo.XA_TONE)):
        for ch in (0, 1):
            level, at = tone_level(tail[:, ch], freq)
            print("%s channel %d: %.0f at %.1f Hz" % (name, ch, level, at))
            check(abs(at - freq) <= 3, "%s at %.1f Hz, not %d" % (name, at, freq))
            check(abs(20 * np.log10(level / LEVEL)) <= 1.5, "%s level %.0f, not about %d" % (name, level, LEVEL))


def check_card(card_dir, saved):
    with open(os.path.join(card_dir, "card1.mcd"), "rb") as f:
        img = f.read()
    card = read_card(img)
    check(card["errors"] == [], "card reader: %s" % card["errors"])
    files = [f for f in card.get("files", []) if f["name"] == SAVE_NAME]
    check(len(files) == 1 and files[0]["size"] == 8192, "card files: %s" % card.get("files"))
    if files:
        block = files[0]["first_block"] * 8192
        want = struct.pack("<IIiiI", RECORD_MAGIC, *saved)
        check(img[block:block + len(want)] == want, "the record's bytes on the card")
        check(img[block + 128:block + 8192] == b"\xff" * (8192 - 128), "the rest of the block is untouched")


def main():
    psx_run, psx_run_tr, _, _, out = sys.argv[1:6]
    update = "--update" in sys.argv[6:]
    if os.path.isdir(out):
        shutil.rmtree(out)
    results = {}
    for name, prog in (("interpreted", psx_run), ("translated", psx_run_tr)):
        d = os.path.join(out, name)
        cards = os.path.join(d, "cards")
        stdout, files = run(prog, d, cards, PAD_SCRIPT, MAX_FRAMES)
        print("%s:\n%s" % (name, stdout))
        saved = record_line(stdout, "saved")
        m = re.search(r"^shown frame (\d+) angles (\d+) (\d+) at (-?\d+) (-?\d+)$", stdout, re.M)
        check("no saved record" in stdout and saved and m, name + ": output lines")
        if not (saved and m):
            continue
        shown = tuple(int(v) for v in m.groups())
        check(saved[1:3] != (0, 0), name + ": the pad moved the cube before the save")
        check_picture(files, shown)
        check_sound(files)
        check_card(cards, saved)
        results[name] = (files, cards, saved, stdout)
    if len(results) == 2:
        (fa, ca, sa, oa), (fb, cb, _, ob) = results["interpreted"], results["translated"]
        check(oa == ob, "the runs print the same")
        for k in ("vram.png", "audio.wav", "shot.png"):
            check(open(fa[k], "rb").read() == open(fb[k], "rb").read(), "the runs' %s differ" % k)
        for k in ("card1.mcd", "card2.mcd"):
            check(open(os.path.join(ca, k), "rb").read() == open(os.path.join(cb, k), "rb").read(),
                  "the runs' %s differ" % k)
        if update:
            shutil.copy(fa["shot.png"], EXPECTED_PNG)
        else:
            check(decode_png(fa["shot.png"]) == decode_png(EXPECTED_PNG), "the screenshot is not demo_expected.png")
        # The next start reads the card back.
        again = os.path.join(out, "again")
        shutil.copytree(ca, os.path.join(again, "cards"))
        script = os.path.join(again, "pad.txt")
        with open(script, "w") as f:
            f.write("0 0 FFFF\n70 0 FFFE\n")
        stdout, _ = run(psx_run, again, os.path.join(again, "cards"), script, MAX_FRAMES)
        check(record_line(stdout, "loaded") == sa, "the second boot prints %r" % stdout)
    if failures:
        sys.exit("%d checks failed" % len(failures))
    print("demo checks passed")


if __name__ == "__main__":
    main()
