#!/usr/bin/env python3
"""Builds the demo disc from the demo program and assets made here by the tests' own tools:
- ASSETS.BIN: a 64x64 15-bit texture, an 8x8 font (the host's font8x8 glyphs for characters
  32 to 95, read from host/host_font8x8.cpp) as a 4-bit page with its palette, the sine
  table the demo's rotation uses, and a looping ADPCM tone (tests/media/spu/adpcm_encode.py);
- CLIP.MDC: a short clip of generated pictures encoded by tests/media/mdec/mdec_encoder.py
  (the decoder's tables as commands, then one decode command and stream per frame);
- MUSIC.XA: a sox tone as XA-ADPCM sectors (tests/media/cdrom/xa_encode.py), file 1
  channel 0, interleaved one in eight with silent channel-1 sectors as a real-time stream;
- SYSTEM.CNF booting DEMO.EXE; the ISO (xorriso) wrapped by disc_mkraw into demo.bin with a
  cue sheet.

Usage: make_demo_disc.py <disc_mkraw> <demo.exe> <source root> <output folder>
The checks import this module for the constants and the sine table.
"""
import math
import os
import re
import shutil
import struct
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", "..", ".."))
for sub in ("tests/media/spu", "tests/media/cdrom", "tests/media/mdec"):
    sys.path.insert(0, os.path.join(ROOT, sub))
import adpcm_encode  # noqa: E402
import make_cdrom_discs  # noqa: E402
import xa_encode  # noqa: E402
from make_fixtures import quant_halfwords, words_of  # noqa: E402
from mdec_encoder import QUANT_CHROMA, QUANT_LUMA, SCALE_TABLE, encode_color, pad_words  # noqa: E402

ASSETS_MAGIC = 0x4F4D4544
HEADER_WORDS = 8
TEX_SIZE = 64
ADPCM_TONE = 630          # Hz: 70 samples a period at 44,100 Hz
ADPCM_LOOP = 280          # samples: four periods, ten blocks
ADPCM_AMPLITUDE = 0x2000
XA_TONE = 1500            # Hz
XA_SECONDS = 2.0
XA_RATE = 37800
XA_VOLUME = 0.25          # sox's vol, of full scale
XA_INTERLEAVE = 8
XA_FILE = 1
SUB_AUDIO = 0x64
SUB_EOF = 0x80
CLIP_W, CLIP_H, CLIP_FRAMES, CLIP_Q = 96, 96, 4, 2


def sine_table():
    return [int(round(4096 * math.sin(2 * math.pi * i / 256))) for i in range(256)]


def texture():
    """15-bit texels, none zero (zero is transparent): a checkerboard with a gradient."""
    out = []
    for y in range(TEX_SIZE):
        for x in range(TEX_SIZE):
            if x < 2 or y < 2 or x >= TEX_SIZE - 2 or y >= TEX_SIZE - 2:
                r, g, b = 31, 31, 31
            elif (x // 8 + y // 8) % 2:
                r, g, b = 8 + x // 4, 4 + y // 4, 24
            else:
                r, g, b = 28, 20 + x // 8, 4 + y // 8
            out.append(r | g << 5 | b << 10)
    return out


def font_glyphs(path):
    """The glyphs of characters 32 to 95 from the host font's table (rows, bit 0 leftmost)."""
    with open(path) as f:
        rows = re.findall(r"\{((?:\s*0x[0-9A-Fa-f]{2},?){8})\s*\}", f.read())
    glyphs = [[int(v, 16) for v in re.findall(r"0x([0-9A-Fa-f]{2})", r)] for r in rows]
    assert len(glyphs) == 95, len(glyphs)
    return glyphs[:64]


def font_page(glyphs):
    """A 128x32 4-bit page, 16 glyphs a row: halfwords of four pixels, the first lowest."""
    pix = [[0] * 128 for _ in range(32)]
    for i, g in enumerate(glyphs):
        ox, oy = i % 16 * 8, i // 16 * 8
        for y in range(8):
            for x in range(8):
                pix[oy + y][ox + x] = 1 if g[y] >> x & 1 else 0
    return [sum(pix[y][x + k] << 4 * k for k in range(4)) for y in range(32) for x in range(0, 128, 4)]


def adpcm_loop():
    samples = [int(round(ADPCM_AMPLITUDE * math.sin(2 * math.pi * ADPCM_TONE * n / 44100)))
               for n in range(ADPCM_LOOP)]
    flags = lambda k, count: 3 if k == count - 1 else 4 if k == 0 else 0  # noqa: E731
    return adpcm_encode.encode(samples, flags, filters=[0])


def halfwords_bytes(hw):
    return struct.pack("<%dH" % len(hw), *hw)


def assets(source_root):
    parts = [halfwords_bytes(texture()),
             halfwords_bytes(font_page(font_glyphs(os.path.join(source_root, "host", "host_font8x8.cpp")))),
             halfwords_bytes([0, 0x7FFF] + [0] * 14),
             struct.pack("<256h", *sine_table())]
    adpcm = adpcm_loop()
    offsets, at = [], HEADER_WORDS
    for p in parts + [adpcm]:
        offsets.append(at)
        at += (len(p) + 3) // 4
    header = [ASSETS_MAGIC] + offsets + [len(adpcm)]
    header += [0] * (HEADER_WORDS - len(header))
    body = b"".join(p + bytes(-len(p) % 4) for p in parts + [adpcm])
    return struct.pack("<%dI" % HEADER_WORDS, *header) + body


def clip_frame(k):
    """A generated picture: a moving gradient with a bright disc crossing it."""
    import numpy as np
    yy, xx = np.mgrid[0:CLIP_H, 0:CLIP_W].astype(np.float64)
    rgb = np.zeros((CLIP_H, CLIP_W, 3))
    rgb[..., 0] = 40 + 150 * xx / CLIP_W
    rgb[..., 1] = 60 + 120 * ((yy + 12 * k) % CLIP_H) / CLIP_H
    rgb[..., 2] = 160 - 100 * yy / CLIP_H
    cx, cy = 20 + 18 * k, 48
    rgb[(xx - cx) ** 2 + (yy - cy) ** 2 < 14 ** 2] = (240, 230, 120)
    return rgb.round().clip(0, 255).astype(np.uint8)


def clip():
    tables = [0x40000001] + words_of(quant_halfwords(QUANT_LUMA, QUANT_CHROMA)) + [0x60000000] + words_of(SCALE_TABLE)
    words = [CLIP_FRAMES, CLIP_W, CLIP_H, len(tables)] + tables
    for k in range(CLIP_FRAMES):
        stream = pad_words(encode_color(clip_frame(k), CLIP_Q))
        frame = [1 << 29 | 3 << 27 | len(stream) // 2] + words_of(stream)  # 15-bit output
        words += [len(frame)] + frame
    return struct.pack("<%dI" % len(words), *words)


def xa_records(out):
    pcm = make_cdrom_discs.sox_tone(os.path.join(out, "tone.raw"), XA_RATE, 2, XA_TONE, XA_SECONDS)
    audio = xa_encode.encode([int(v * XA_VOLUME / 0.5) for v in pcm], True)
    silent = xa_encode.encode([0] * (2 * 2016), True)[0]
    records = []
    for k, data in enumerate(audio):
        sub = SUB_AUDIO | (SUB_EOF if k == len(audio) - 1 else 0)
        records.append(bytes([XA_FILE, 0, sub, 1]) + data)
        records += [bytes([XA_FILE, 1, SUB_AUDIO, 1]) + silent] * (XA_INTERLEAVE - 1)
    return records


def main():
    mkraw, exe, source_root, out = sys.argv[1:5]
    if os.path.isdir(out):
        shutil.rmtree(out)
    root = os.path.join(out, "root")
    put = make_cdrom_discs.put
    put(root, "SYSTEM.CNF", b"BOOT = cdrom:\\DEMO.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n")
    with open(exe, "rb") as f:
        put(root, "DEMO.EXE", f.read())
    put(root, "ASSETS.BIN", assets(source_root))
    put(root, "CLIP.MDC", clip())
    records = xa_records(out)
    put(root, "MUSIC.XA", bytes(2048 * len(records)))
    iso = os.path.join(out, "demo.iso")
    make_cdrom_discs.make_iso(root, iso, "CORVANE DEMO")
    lba, _ = make_cdrom_discs.iso_find(iso, "MUSIC.XA")
    rec_file = os.path.join(out, "music.records")
    with open(rec_file, "wb") as f:
        f.write(b"".join(records))
    subprocess.run([mkraw, iso, os.path.join(out, "demo.bin"), "--form2", str(lba), rec_file], check=True)
    with open(os.path.join(out, "demo.cue"), "w") as f:
        f.write('FILE "demo.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
    shutil.rmtree(root)
    for name in ("demo.iso", "music.records", "tone.raw"):
        os.remove(os.path.join(out, name))


if __name__ == "__main__":
    main()
