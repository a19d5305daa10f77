#!/usr/bin/env python3
# Outside references for the present tests.
#   present_model.py smooth FRAMES OUT W H   60 FPS smoothing of the frames in FRAMES (raw
#                                            little-endian u32 pixels, one frame after another)
#                                            against what OUT holds, frame by frame
#   present_model.py blend FRAMES OUT W H    the PSX_FRAME_BLEND half-and-half mean
#   present_model.py json FILE...            each file parses as JSON; prints them as one list
# Exit status 0 when everything matches; what differs is printed.
import json
import struct
import sys

FNV_OFFSET = 0x14650FB0739D0383
FNV_PRIME = 0x100000001B3
MASK64 = (1 << 64) - 1


def frames_of(path, n):
    data = open(path, "rb").read()
    count = len(data) // (4 * n)
    return [list(struct.unpack_from("<%dI" % n, data, 4 * n * i)) for i in range(count)]


def half(a, b):
    return 0xFF000000 | (((a >> 1) & 0x7F7F7F) + ((b >> 1) & 0x7F7F7F))


def smooth(frames):
    """What the smoothing shows for each frame."""
    shown = []
    stored, stored_hash, repeat = None, None, False
    for f in frames:
        n = len(f)
        stride = max(n // 4096, 1)
        h = FNV_OFFSET
        for i in range(0, n, stride):
            h = ((h ^ f[i]) * FNV_PRIME) & MASK64
        h = ((h ^ n) * FNV_PRIME) & MASK64
        if stored is None:
            stored, stored_hash, repeat = list(f), h, False
            shown.append(list(f))
            continue
        if h == stored_hash and f == stored:
            repeat = True
            shown.append(list(f))
            continue
        if not repeat:
            stored, stored_hash = list(f), h
            shown.append(list(f))
            continue
        samples = total = big = 0
        for i in range(0, n, stride):
            a, b = f[i], stored[i]
            d = sum(abs(((a >> s) & 0xFF) - ((b >> s) & 0xFF)) for s in (0, 8, 16))
            samples += 1
            total += d
            big += d > 320
        repeat, stored_hash = False, h
        if big * 4 > samples * 3 and total > 360 * samples:
            stored = list(f)
            shown.append(list(f))
            continue
        out = [half(f[i], stored[i]) for i in range(n)]
        stored = list(f)
        shown.append(out)
    return shown


def blend(frames):
    shown, prev = [], None
    for f in frames:
        if prev is None:
            shown.append(list(f))
        else:
            shown.append([half(f[i], prev[i]) for i in range(len(f))])
        prev = list(f)
    return shown


def compare(kind, args):
    frames_path, out_path, w, h = args[0], args[1], int(args[2]), int(args[3])
    frames = frames_of(frames_path, w * h)
    got = frames_of(out_path, w * h)
    want = smooth(frames) if kind == "smooth" else blend(frames)
    if len(got) != len(want):
        print(f"{len(got)} frames shown, the model has {len(want)}")
        return 1
    bad = [i for i in range(len(want)) if got[i] != want[i]]
    for i in bad:
        j = next(k for k in range(len(want[i])) if got[i][k] != want[i][k])
        print(f"frame {i}: pixel {j} is {got[i][j]:08X}, the model's {want[i][j]:08X}")
    return 1 if bad else 0


def main():
    kind, args = sys.argv[1], sys.argv[2:]
    if kind in ("smooth", "blend"):
        return compare(kind, args)
    if kind == "json":
        print(json.dumps([json.load(open(p)) for p in args]))
        return 0
    print("unknown check " + kind)
    return 2


if __name__ == "__main__":
    sys.exit(main())
