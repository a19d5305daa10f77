#!/usr/bin/env python3
# Makes the MDEC test fixtures (usage: make_fixtures.py OUT_DIR):
# - guest jobs: test images encoded by mdec_encoder.py, each as NAME.job (the words a guest
#   program reads from RAM: a 16-word header, then the set-quant, set-scale and decode
#   commands with their parameters), NAME.out (the MDEC output mdec_model.py computes) and
#   NAME.src (the source pixels, for the picture's PSNR);
# - streams.json: malformed and unusual streams fed straight to the decoder, with the
#   output and counters the model gives;
# - bt601.bin: BT.601 full-range RGB (rounded, not clamped; int16 R, G, B per entry) over a
#   grid of Y, Cb and Cr;
# - cases.json: the guest jobs and the BT.601 grid.
import json
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mdec_encoder import (QUANT_CHROMA, QUANT_LUMA, SCALE_TABLE, encode_color,  # noqa: E402
                          encode_mono, pad_words)
from mdec_model import END_OF_BLOCK, Model  # noqa: E402

IN_DMA, OUT_DMA = 1, 2
HEADER_WORDS = 16


def quant_halfwords(luma, chroma):
    data = bytes(luma) + bytes(chroma)
    return [data[i] | data[i + 1] << 8 for i in range(0, 128, 2)]


def words_of(halfwords):
    assert len(halfwords) % 2 == 0
    return [halfwords[i] | halfwords[i + 1] << 16 for i in range(0, len(halfwords), 2)]


def image(kind, w, h):
    """Deterministic test pictures: smooth ones for the PSNR check, a harsh one for clamps."""
    yy, xx = np.mgrid[0:h, 0:w].astype(np.float64)
    if kind == "gradient":
        r = 30 + 190 * xx / w
        g = 40 + 170 * yy / h
        b = 128 + 90 * np.sin(xx / 9.0) * np.cos(yy / 7.0)
    elif kind == "scene":
        d = np.hypot(xx - w * 0.6, yy - h * 0.4)
        disc = 1 / (1 + np.exp((d - h * 0.3) / 2.0))
        r = 60 + 150 * disc + 20 * np.sin(yy / 5.0)
        g = 90 + 60 * np.cos(xx / 6.0) * (1 - disc)
        b = 200 - 140 * disc + 25 * np.sin((xx + yy) / 8.0)
    else:
        rng = np.random.default_rng(7)
        rgb = rng.integers(0, 256, size=(h, w, 3)).astype(np.float64)
        rgb[::16, :, :] = 255
        rgb[:, ::3, 0] = 0
        checker = ((xx // 4 + yy // 4) % 2) * 255
        rgb[h // 2:, :, 1] = checker[h // 2:, :]
        return rgb.astype(np.uint8)
    return np.clip(np.stack([r, g, b], axis=-1).round(), 0, 255).astype(np.uint8)


def gray(kind, w, h):
    if kind == "harsh":
        return image("harsh", w, h)[..., 1]
    rgb = image(kind, w, h).astype(np.float64)
    return np.clip((0.299 * rgb[..., 0] + 0.587 * rgb[..., 1] + 0.114 * rgb[..., 2]).round(), 0, 255).astype(np.uint8)


# name, picture, width, height, depth, signed, bit15, quantiser scale, ways, PSNR checked
GUEST_CASES = [
    ("c24_dma", "gradient", 64, 48, 2, 0, 0, 1, IN_DMA | OUT_DMA, True),
    ("c24_signed_reg", "scene", 48, 32, 2, 1, 0, 1, 0, True),
    ("c24_harsh_dma_reg", "harsh", 32, 32, 2, 0, 0, 9, IN_DMA, False),
    ("c15_signed_bit15_reg", "gradient", 48, 32, 3, 1, 1, 1, 0, True),
    ("c15_dma_reg", "scene", 48, 32, 3, 0, 0, 1, IN_DMA, True),
    ("c15_harsh_reg_dma", "harsh", 32, 32, 3, 0, 1, 31, OUT_DMA, False),
    ("m8_reg_dma", "scene", 32, 24, 1, 0, 0, 1, OUT_DMA, True),
    ("m8_signed_dma_reg", "gradient", 32, 24, 1, 1, 0, 1, IN_DMA, True),
    ("m4_dma", "gradient", 32, 24, 0, 0, 0, 1, IN_DMA | OUT_DMA, True),
    ("m4_signed_harsh_reg", "harsh", 24, 16, 0, 1, 0, 6, 0, False),
]


def guest_job(out_dir, case):
    name, kind, w, h, depth, signed, bit15, q, ways, psnr = case
    colour = depth >= 2
    pixels = image(kind, w, h) if colour else gray(kind, w, h)
    stream = pad_words(encode_color(pixels, q) if colour else encode_mono(pixels, q))
    quant = quant_halfwords(QUANT_LUMA, QUANT_CHROMA)
    model = Model()
    model.set_quant(quant, True)
    model.set_scale(SCALE_TABLE)
    out, stats = model.decode(stream, depth, signed, bit15)
    units = stats["units"]
    size = 16 if colour else 8
    # A unit's rectangle in VRAM halfwords: 16x16 pixels of 3 or 2 bytes, 8x8 of 1 byte or half.
    unit_w = {2: 24, 3: 16, 1: 4, 0: 2}[depth]
    unit_bytes = unit_w * size * 2
    # Monochrome padding decodes as one more block (its last end marker taken as a DC word).
    assert len(out) == units * unit_bytes and units >= (w // size) * (h // size), (name, stats)
    decode_cmd = 1 << 29 | depth << 27 | signed << 26 | bit15 << 25 | len(stream) // 2
    words = [0x40000001] + words_of(quant) + [0x60000000] + words_of(SCALE_TABLE) + [decode_cmd] + words_of(stream)
    header = [ways, len(words), len(out) // 4, unit_w, size, h // size, 0, 0, units]
    header += [0] * (HEADER_WORDS - len(header))
    with open(os.path.join(out_dir, name + ".job"), "wb") as f:
        f.write(np.array(header + words, dtype="<u4").tobytes())
    with open(os.path.join(out_dir, name + ".out"), "wb") as f:
        f.write(out)
    with open(os.path.join(out_dir, name + ".src"), "wb") as f:
        f.write(pixels.tobytes())
    return {"name": name, "width": w, "height": h, "depth": depth, "signed": signed, "bit15": bit15,
            "psnr": psnr, "units": units, "result": stats["result"]}


def stream_cases():
    """Streams fed straight to the decoder: edges of the run-length code and malformed data."""
    rng = np.random.default_rng(20)
    quant = quant_halfwords(QUANT_LUMA, QUANT_CHROMA)
    odd_luma = [int(v) for v in rng.integers(0, 256, 64)]
    odd_luma[0] = 0
    for k in (5, 17, 40):
        odd_luma[k] = 0
    odd = quant_halfwords(odd_luma, [int(v) for v in rng.integers(0, 256, 64)])
    wild_scale = [int(v) for v in rng.integers(0, 0x10000, 64)]
    good = encode_color(image("scene", 32, 16), 1)  # two macroblocks: twelve blocks
    ends = [i + 1 for i, h in enumerate(good) if h == END_OF_BLOCK]  # block boundaries
    cases = []

    def add(name, stream, depth=2, signed=0, bit15=0, q=quant, both=True, scale=SCALE_TABLE, result=None):
        stream = [int(h) for h in stream]
        if len(stream) % 2:
            stream.insert(0, END_OF_BLOCK)  # whole words; padding before the first block is skipped
        cases.append({"name": name, "stream": stream, "depth": depth, "signed": signed, "bit15": bit15,
                      "quant": q, "both": both, "scale": list(scale), "want_result": result})

    # The second macroblock cut after each of its first five blocks: codes 3 (no Cb) to 7 (no Y4).
    for b in range(1, 6):
        add("cut_after_block_%d" % b, good[:ends[6 + b - 1]], result=2 + b)
    add("cut_mid_block", good[:ends[8] - 3])
    add("one_and_a_half", good[:ends[8]] + [END_OF_BLOCK, END_OF_BLOCK], result=6)
    add("trailing_padding", good + [END_OF_BLOCK] * 6, result=3)
    add("padding_only", [END_OF_BLOCK] * 10)
    add("run_past_63", [0x0400 | 5, 0x0001, 62 << 10 | 0x1FF, 0x0002] + good[:ends[5]], depth=3)
    add("index_63_then_end_marker", [0x0800 | 9, 62 << 10 | 0x101, END_OF_BLOCK] + good[:ends[4]], depth=3,
        signed=1, bit15=1)
    add("big_values_saturate", ([0xFC00 | 0x1FF] + [0x01FF, 0x0200] * 20 + [END_OF_BLOCK]) * 6, q=odd,
        scale=wild_scale)
    # Q[0] = 0 and zero entries at 5 and 17: DC 3 gives 96 and an AC -2 there gives -64 at any scale.
    add("zero_multipliers_mono", [0x0003, 0x03FE, END_OF_BLOCK, 0x0403, 4 << 10 | 0x3FE, 11 << 10 | 7, 0x0005,
                                  END_OF_BLOCK] * 2, depth=1, q=odd, both=False)
    add("mono_4bit_signed", good[:ends[3]], depth=0, signed=1)
    for depth in range(4):
        add("garbage_depth_%d" % depth, rng.integers(0, 0x10000, 600), depth=depth, signed=depth & 1,
            bit15=depth >> 1, q=odd, scale=wild_scale)
    add("garbage_sparse_runs", rng.integers(0, 0x10000, 800) | 0xF800, depth=2, scale=wild_scale)
    for c in cases:
        model = Model()
        model.set_quant(c["quant"], c["both"])
        model.set_scale(c["scale"])
        out, stats = model.decode(c["stream"], c["depth"], c["signed"], c["bit15"])
        assert c.pop("want_result") in (None, stats["result"]), (c["name"], stats)
        c["out"] = out.hex()
        c.update(stats)
    return cases


def bt601(out_dir):
    ys, cs = np.arange(-128, 128, 5), np.arange(-128, 128, 3)
    y, cb, cr = np.meshgrid(ys, cs, cs, indexing="ij")
    r = y + 1.402 * cr
    g = y - 0.344136 * cb - 0.714136 * cr
    b = y + 1.772 * cb
    rgb = np.stack([r, g, b], axis=-1).round().astype("<i2")
    with open(os.path.join(out_dir, "bt601.bin"), "wb") as f:
        f.write(rgb.tobytes())
    return {"y_first": -128, "y_step": 5, "y_count": len(ys), "c_first": -128, "c_step": 3, "c_count": len(cs)}


def main():
    out_dir = sys.argv[1]
    os.makedirs(out_dir, exist_ok=True)
    jobs = [guest_job(out_dir, c) for c in GUEST_CASES]
    with open(os.path.join(out_dir, "streams.json"), "w") as f:
        json.dump(stream_cases(), f)
    grid = bt601(out_dir)
    with open(os.path.join(out_dir, "cases.json"), "w") as f:
        json.dump({"jobs": jobs, "bt601": grid}, f, indent=1)


if __name__ == "__main__":
    main()
