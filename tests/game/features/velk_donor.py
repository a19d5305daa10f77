#!/usr/bin/env python3
"""A synthetic Japanese donor disc for the Japanese media tests, written from the layouts
alone: the donor executable SLPS_991.07 (palettes at 0xE2030, six cue pointers at 0xE2384,
the cue tables they name), ARC/LOAD.ARC, the title scene archives under their rewritten
names (ST0E_00, COL0E_00; a decoy ST0E_U0 beside them), a sound archive ONPARE1, six XA
voice streams as Form 2 sectors and eleven STR movies. The US members the test puts in its
caches come out beside it (us_*.arc), with facts.json naming what the test checks.
The ISO 9660 volume is made by xorriso, made raw by disc_mkraw and cut here to 2336-byte
sector bodies (sync and header dropped): donor.2336.

Usage: velk_donor.py <disc_mkraw> <out folder> [variant]"""
import json
import os
import random
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import velk_arc  # noqa: E402

EXE_BASE = 0x8000F800
CUE_END = 0x800F1B70
VOICES = ["BOSSINT", "VOICE1", "VOICE2", "VOICE3", "VOICE4", "VOICE5"]
MOVIES = ["TOLVAN20", "OP", "X1", "X2", "X3", "VELK", "Z1", "Z2", "Z3", "Z4", "Z5"]


def iso_files(iso):
    """{path: (lba, size)} of the volume's files, one directory level deep."""
    def records(lba, size):
        at, end = lba * 2048, lba * 2048 + size
        while at < end:
            n = iso[at]
            if n == 0:
                at = (at // 2048 + 1) * 2048
                continue
            yield iso[at:at + n]
            at += n
    root = iso[16 * 2048 + 156:16 * 2048 + 190]
    out = {}
    for d in records(struct.unpack_from("<I", root, 2)[0], struct.unpack_from("<I", root, 10)[0]):
        name = d[33:33 + d[32]].decode(errors="replace")
        if d[25] & 2 and name not in ("\0", "\1"):
            for f in records(struct.unpack_from("<I", d, 2)[0], struct.unpack_from("<I", d, 10)[0]):
                fname = f[33:33 + f[32]].decode(errors="replace").split(";")[0]
                if not f[25] & 2:
                    out[name + "/" + fname] = (struct.unpack_from("<I", f, 2)[0], struct.unpack_from("<I", f, 10)[0])
    return out


def atlas(rng, first_clear, clear=True):
    """A 256 x 256 4-bit atlas whose cells before first_clear all have a pixel set."""
    a = bytearray(rng.randbytes(32768))
    for c in range(256):
        for r in range(16):
            at = (c // 16) * 2048 + r * 128 + (c % 16) * 8
            if clear and c == first_clear:
                a[at:at + 8] = bytes(8)
            elif r == 5:
                a[at + 3] |= 0x10
    return bytes(a)


def sprite_table(frames):
    out = bytearray(4 * len(frames))
    for i, f in enumerate(frames):
        struct.pack_into("<HH", out, 4 * i, len(f) // 4, len(out) // 4)
        out += f
    return bytes(out)


def main():
    mkraw, out = sys.argv[1], sys.argv[2]
    variant = sys.argv[3] if len(sys.argv) > 3 else ""
    rng = random.Random(132)
    tree = os.path.join(out, "tree")
    for d in ("ARC", "XA", "STR"):
        os.makedirs(os.path.join(tree, d), exist_ok=True)
    facts = {}

    def put(path, data):
        with open(os.path.join(tree, path), "wb") as f:
            f.write(data)

    # The executable: cue tables of 16..64 bytes ending where the last one must.
    sizes = [16, 32, 48, 40, 24, 64]
    if variant == "cue65":
        sizes[5] = 65
    starts = [CUE_END - sum(sizes[i:]) for i in range(6)]
    exe = bytearray(b"PS-X EXE" + bytes(0xE2400 - 8))
    palettes = [rng.getrandbits(32) for _ in range(16)]
    struct.pack_into("<16I", exe, 0xE2030, *palettes)
    cues = []
    for s, n in zip(starts, sizes):
        cues.append(rng.randbytes(n))
        exe[s - EXE_BASE:s - EXE_BASE + n] = cues[-1]
    struct.pack_into("<6I", exe, 0xE2384, *starts)
    if variant == "cue-below":
        struct.pack_into("<I", exe, 0xE2384, 0x8000FFFC)
    cut = {"exe-palettes": 0xE2070 - 1, "exe-palettes-end": 0xE2070, "exe-cues": 0xE239C - 1}.get(variant)
    put("SLPS_991.07", bytes(exe[:cut]))
    facts["palettes"] = palettes
    facts["cue_sizes"] = sizes
    facts["cues"] = [c.hex() for c in cues]

    # LOAD.ARC: the title atlas 0x10008 the US LOAD_U.ARC gets.
    us_title = rng.randbytes(6000)
    jp_title = rng.randbytes(6000 + (1 if variant == "title-size" else 0))
    if variant != "no-load":
        put("ARC/LOAD.ARC", velk_arc.pack([(3, rng.randbytes(100)), (0x10008, jp_title)]))
    with open(os.path.join(out, "us_LOAD_U.arc"), "wb") as f:
        f.write(velk_arc.pack([(0x10001, rng.randbytes(32768)), (0x10008, us_title), (3, rng.randbytes(2048))]))
    facts["title"] = jp_title.hex()

    # The title scene: a sprite table of 31 frames, its atlas, a sound bank pair.
    frames = [rng.randbytes(4 * (1 + rng.randrange(6))) for _ in range(30 if variant == "frames30" else 31)]
    frames[28] = bytes([1, 2, 41, 4, 5, 6, 42, 8, 9, 10, 200, 12])
    clear = {"cell0": 0, "no-clear": -1}.get(variant, 37)
    jp_atlas = atlas(rng, clear, clear >= 0)
    if variant == "atlas-short":
        jp_atlas = jp_atlas[:32767]
    us_stage = [(0x15, rng.randbytes(900)), (18, rng.randbytes(64)), (0x10002, rng.randbytes(32768)),
                (0x20001, rng.randbytes(300)), (4, rng.randbytes(5000))]
    jp_stage = [(0x15, rng.randbytes(700)), (18, sprite_table(frames)), (0x10002, jp_atlas),
                (0x20001, rng.randbytes(310)), (4, rng.randbytes(4000))]
    put("ARC/ST0E_00.ARC", velk_arc.pack(jp_stage))
    put("ARC/ST0E_U0.ARC", velk_arc.pack([(m, rng.randbytes(len(d))) for m, d in jp_stage]))  # the decoy
    us_col = [(0x15, rng.randbytes(1000)), (0x133, rng.randbytes(100)), (7, rng.randbytes(50))]
    jp_col = [(0x15, rng.randbytes(1100)), (0x133, rng.randbytes(90)), (7, rng.randbytes(60))]
    if variant == "col-member":
        jp_col = jp_col[:1] + jp_col[2:]
    if variant != "no-col":
        put("ARC/COL0E_00.ARC", velk_arc.pack(jp_col))
    for name, members in (("ST0E_U0", us_stage), ("COL0E_U0", us_col)):
        with open(os.path.join(out, "us_%s.arc" % name), "wb") as f:
            f.write(velk_arc.pack(members))
    facts["frames"] = [f.hex() for f in frames]
    # Member 18 as the activation must leave it: frame 28's third bytes less 42, and four
    # frames naming the first transparent cell.
    moved = list(frames)
    moved[28] = bytes((b - 42) % 256 if k % 4 == 2 else b for k, b in enumerate(frames[28]))
    facts["sprite_expected"] = sprite_table(moved + [struct.pack("<I", max(clear, 0) * 256)] * 4).hex()
    facts["clear_cell"] = clear
    facts["stage"] = {str(m): d.hex() for m, d in jp_stage}
    facts["col"] = {str(m): d.hex() for m, d in jp_col}

    # A sound archive with two pairs; ONPARE1 keeps its name on the donor disc.
    us_sound = [(0x20000, rng.randbytes(200)), (0x11, rng.randbytes(30)), (0x20003, rng.randbytes(210)),
                (6, rng.randbytes(3000)), (8, rng.randbytes(2500))]
    jp_sound = [(0x20000, rng.randbytes(220)), (0x11, rng.randbytes(40)), (0x20003, rng.randbytes(230)),
                (6, rng.randbytes(3100)), (8, rng.randbytes(2600))]
    if variant == "sound-extra":
        jp_sound.append((7, rng.randbytes(10)))
    if variant == "sound-pair":
        jp_sound[4] = (7, jp_sound[4][1])
    if variant != "no-sound":
        put("ARC/ONPARE1.ARC", velk_arc.pack(jp_sound))
    with open(os.path.join(out, "us_ONPARE1.arc"), "wb") as f:
        f.write(velk_arc.pack(us_sound))
    facts["sound"] = {str(m): d.hex() for m, d in jp_sound}

    # Streams: voices of 1..6 sectors (Form 2 XA sectors), movies of 1..3 (Form 1).
    streams = {}
    for i, v in enumerate(VOICES):
        n = i + 1
        size = n * 2048 + (100 if variant == "voice-size" and v == "VOICE3" else 0)
        put("XA/%s.XA" % v, bytes(size))
        streams["XA/%s.XA" % v] = n
    for i, m in enumerate(MOVIES):
        put("STR/%s.STR" % m, bytes([i + 1]) * (2048 * (1 + i % 3)))
    iso = os.path.join(out, "donor.iso")
    subprocess.run(["xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", "VELKJP", "-o", iso, tree],
                   check=True)
    with open(iso, "rb") as f:
        image = f.read()
    files = iso_files(image)
    argv = [mkraw, iso, os.path.join(out, "donor.bin")]
    for k, (path, n) in enumerate(streams.items()):
        lba, _ = files[path]
        rec = bytearray()
        for s in range(n):
            rec += bytes([1, k + 1, 0x64, 1]) + bytes([k + 1, s]) * 1162
        with open(os.path.join(out, "xa%d.bin" % k), "wb") as f:
            f.write(rec)
        argv += ["--form2", str(lba), os.path.join(out, "xa%d.bin" % k)]
    subprocess.run(argv, check=True)
    with open(os.path.join(out, "donor.bin"), "rb") as f:
        raw = f.read()
    with open(os.path.join(out, "donor.2336"), "wb") as f:
        for at in range(0, len(raw), 2352):
            f.write(raw[at + 16:at + 2352])
    facts["files"] = {p: list(v) for p, v in files.items()}
    with open(os.path.join(out, "facts.json"), "w") as f:
        json.dump(facts, f)


if __name__ == "__main__":
    main()
