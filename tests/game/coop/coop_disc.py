#!/usr/bin/env python3
"""Builder of the co-op tests' disc files and model of what hero preparation makes of them.

  coop_disc.py build DIR FAULT   writes DIR/files/SLUS_990.01 and DIR/files/ARC/PL0{0,1,2}_U.ARC
                                 with one fault (or "none"), and DIR/model.json: the sprite
                                 frames of each sprite entry, and the retained VRAM image of
                                 each hero as DIR/vram{0,1}.bin
  coop_disc.py banks DIR CASES   prints the pixels of each sprite or UI bank case (JSON)

The executable carries the layout table at guest 0x800F1614 of its text; each archive has
16 entries in the container the co-op layer reads.
"""
import json
import os
import random
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import coop_sprites  # noqa: E402

TEXT = 0x800F0000
LAYOUT = 0x800F1614
# Eleven VRAM places; hero 0's entry 1 uses place 3 (mode 1 from row 128), entry 5 place 5
# (mode 2 from row 384); hero 1's entry 1 place 7 (mode 0), entry 5 place 9 (mode 2).
PLACES = [(0, 0), (64, 0), (128, 0), (128, 128), (256, 0), (512, 384), (640, 0), (768, 224), (832, 0),
          (896, 256), (960, 496)]
# Frames of each sprite entry: tile counts (226: a second atlas half of one tile).
FRAMES = [[5, 16, 17, 226], [1, 40, 225]]
PARAGON_FRAMES = [12, 226]


def frame_bytes(rng, tiles):
    """A frame in runs of a few pixel values (compressible, but not uniform)."""
    out = bytearray()
    while len(out) < tiles * 128:
        out += bytes([rng.randrange(256)]) * rng.randrange(1, 24)
    return bytes(out[:tiles * 128])


def sprite_entry(rng, counts):
    """A frame table (one u32 per frame: tile count << 20 | start from the table) then the
    compressed frames."""
    data, frames = b"", []
    first = 4 * len(counts)
    for tiles in counts:
        raw = frame_bytes(rng, tiles)
        frames.append({"offset": first + len(data), "tiles": tiles, "frame": raw.hex()})
        data += coop_sprites.encode(list(struct.unpack("<%dH" % (len(raw) // 2), raw)))
    table = b"".join(struct.pack("<I", f["tiles"] << 20 | f["offset"]) for f in frames)
    return table + data, frames


def hero_entries(rng, hero, fault):
    e = [None] * 16
    e[0] = (9, bytes(rng.randrange(256) for _ in range(4096)))
    e[1] = ((0x100 | 3) if hero == 0 else 7, bytes(rng.randrange(256) for _ in range(5 * 2048)))
    e[5] = ((0x200 | 5) if hero == 0 else (0x200 | 9), bytes(rng.randrange(256) for _ in range(32768)))
    e[9] = (3, bytes(rng.randrange(256) for _ in range(0xC000 - 16)))
    for k, n in [(3, 100), (4, 300), (6, 4096), (7, 2000), (8, 64), (10, 96), (11, 512), (12, 96), (13, 1024),
                 (14, 4096), (15, 40960)]:
        e[k] = (rng.randrange(1, 50), bytes(rng.randrange(256) for _ in range(n)))
    sprites, frames = sprite_entry(rng, FRAMES[hero])
    e[2] = (2, sprites)
    sound_banks(e, hero, fault)
    if hero == 0:
        if fault == "sprite-kind":
            e[2] = (3, sprites)
        if fault == "entry14-long":
            e[14] = (e[14][0], e[14][1] + b"\0")
        if fault == "portrait-short":
            e[5] = (e[5][0], e[5][1][:30720])
        if fault in ("ui-index", "ui-mode"):
            e[1] = (11 if fault == "ui-index" else 0x300, e[1][1])
    return e, frames


# Sound entries: per bank A (10, 11) and B (12, 13) a header of 8 sound entries, the VAB
# header at t = 40 and a sample entry of looping ADPCM blocks (one tone of its own per bank).
SOUND_KINDS = [(10, 11, 0x20101), (12, 13, 0x20301)]
SOUND_TABLE = 40


def sample_blocks(seed, blocks):
    """Filter-0 blocks of a square wave of the seed's period, the last repeating from the
    voice's repeat address (no block names a loop start)."""
    out = bytearray()
    for k in range(blocks):
        flags = 3 if k == blocks - 1 else 0
        nibs = [(7 if (28 * k + i) // (3 + seed) % 2 else 9) for i in range(28)]
        out += bytes([4, flags]) + bytes(nibs[2 * i] | nibs[2 * i + 1] << 4 for i in range(14))
    return bytes(out)


def sound_banks(e, hero, fault):
    rng = random.Random(1000 + hero)
    for b, (head, body, kind) in enumerate(SOUND_KINDS):
        samples = sample_blocks(2 * hero + b, 8 + 4 * b)
        t = SOUND_TABLE
        header = bytearray(struct.pack("<II", t | rng.randrange(256) << 24, len(samples)))
        header += bytes(rng.randrange(256) for _ in range(t - 8)) + b"pBAV" + bytes(60)
        if hero == 0 and b == 0 and fault == "sound-minimal":
            header = header[:8] + b"pBAV" + bytes(28)
            struct.pack_into("<I", header, 0, 8)
        if hero == 0 and b == 1:
            if fault == "sound-table":
                struct.pack_into("<I", header, 0, len(header) - 28)
            if fault == "sound-magic":
                header[t + 3] = ord("W")
            if fault == "sound-length":
                struct.pack_into("<I", header, 4, len(samples) + 16)
            if fault == "sound-odd":
                samples += b"\0"
                struct.pack_into("<I", header, 4, len(samples))
            if fault == "sound-long":
                header += bytes(8193 - len(header))
            if fault == "sound-kind":
                kind += 1
        e[head] = (6, bytes(header))
        e[body] = (kind, samples)


def retain(image, layout, kind, data):
    n, m = kind & 0xFF, kind >> 8 & 0xFF
    x, y = layout[n]
    y0 = y
    for b in range(len(data) // 2048):
        block = struct.unpack_from("<1024H", data, 2048 * b)
        for r in range(16):
            image[(y + r) * 1024 + x:(y + r) * 1024 + x + 64] = block[r * 64:(r + 1) * 64]
        if y == (160 if m == 1 else 240) + (y0 & 256):
            x += 64
            y = 176 if m == 2 else (y0 & 256)
        else:
            y += 16


def build(out, fault):
    rng = random.Random(128)
    files = os.path.join(out, "files")
    os.makedirs(os.path.join(files, "ARC"), exist_ok=True)
    places = list(PLACES)
    if fault == "layout-x":
        places[4] = (961, 0)
    text = bytearray(rng.randrange(256) for _ in range(0x2000))
    text[LAYOUT - TEXT:LAYOUT - TEXT + 44] = struct.pack("<22H", *[v for p in places for v in p])
    header = bytearray(2048)
    header[0:8] = b"PS-X EXE" if fault != "exe-magic" else b"PS-X EXF"
    struct.pack_into("<II", header, 24, TEXT, len(text))
    with open(os.path.join(files, "SLUS_990.01"), "wb") as f:
        f.write(header + text)
    model = {"frames": [], "paragon_frames": []}
    heroes = []
    for hero in range(2):
        entries, frames = hero_entries(rng, hero, fault)
        heroes.append(entries)
        model["frames"].append(frames)
        image = [0] * (1024 * 512)
        for k in (1, 5):
            if (entries[k][0] & 0xFF) <= 10 and (entries[k][0] >> 8 & 0xFF) <= 2 and len(entries[k][1]) % 2048 == 0:
                retain(image, PLACES, entries[k][0], entries[k][1])
        with open(os.path.join(out, "vram%d.bin" % hero), "wb") as f:
            f.write(struct.pack("<%dH" % len(image), *image))
        if fault == "missing-hero1" and hero == 1:
            continue
        arc = coop_sprites.pack(entries)
        if fault == "archive-short" and hero == 1:
            arc = arc[:-1]
        with open(os.path.join(files, "ARC", "PL0%d_U.ARC" % hero), "wb") as f:
            f.write(arc)
    armour = list(heroes[0])
    sprites, model["paragon_frames"] = sprite_entry(rng, PARAGON_FRAMES)
    armour[2] = (2, sprites)
    armour[0] = (9, bytes(rng.randrange(256) for _ in range(4096)))
    armour[9] = (3, bytes(rng.randrange(256) for _ in range(0x800)))
    if fault == "paragon-byte":
        data = bytearray(armour[7][1])
        data[1999] ^= 1
        armour[7] = (armour[7][0], bytes(data))
    with open(os.path.join(files, "ARC", "PL02_U.ARC"), "wb") as f:
        f.write(coop_sprites.pack(armour))
    model["arena"] = {"hero0": {str(k): heroes[0][k][1].hex() for k in (2, 9, 0, 6, 7, 8, 14, 15, 5)},
                      "paragon": {str(k): armour[k][1].hex() for k in (2, 9, 0)}}
    # Stage palettes (entry 0, kind 5, 4,096 bytes) of a few stages and sections for both
    # letters; stage 0x21 holds the broken ones: section 0 a byte short, 1 a byte long, 2 its
    # entry of kind 4, 3 its entry of 4,095 bytes.
    model["palettes"] = {}
    for stage in (0, 3, 5, 6, 12):
        for section in (0, 1):
            for letter in "XZ":
                name = "COL%02X_%u%s.ARC" % (stage, section, letter)
                colours = bytes(rng.randrange(256) for _ in range(4096))
                model["palettes"][name] = colours.hex()
                with open(os.path.join(files, "ARC", name), "wb") as f:
                    f.write(coop_sprites.pack([(5, colours)]))
    broken = [coop_sprites.pack([(5, bytes(4096))])[:-1], coop_sprites.pack([(5, bytes(4096))]) + b"\0",
              coop_sprites.pack([(4, bytes(4096))]), coop_sprites.pack([(5, bytes(4095))])]
    for section, data in enumerate(broken):
        with open(os.path.join(files, "ARC", "COL21_%uZ.ARC" % section), "wb") as f:
            f.write(data)
    with open(os.path.join(out, "model.json"), "w") as f:
        json.dump(model, f)


def banks(out, cases):
    with open(os.path.join(out, "model.json")) as f:
        model = json.load(f)
    images = []
    for hero in range(2):
        with open(os.path.join(out, "vram%d.bin" % hero), "rb") as f:
            raw = f.read()
        images.append(struct.unpack("<%dH" % (len(raw) // 2), raw))
    results = []
    for c in cases:
        if c["type"] == "sprite":
            frames = model["paragon_frames"] if c["owner"] == 1 else model["frames"][c["owner"] // 2]
            fr = frames[c["frame"]]
            px = coop_sprites.sheet(bytes.fromhex(fr["frame"]), fr["tiles"], c["colours"])
            if c["page"] == 0xFFFF:
                results.append({"w": 256, "h": 256, "px": px})
            else:
                w, h, a = coop_sprites.atlas(px, fr["tiles"], c["page"])
                results.append({"w": w, "h": h, "px": a})
            continue
        image = images[c["hero"]]
        x0, y0 = (c["page_word"] & 15) * 64, 256 if c["page_word"] & 16 else 0
        whole = c["coordinates"] == 0xFFFF
        size = 256 if whole else 16
        u0, v0 = (0, 0) if whole else (c["coordinates"] & 255, c["coordinates"] >> 8)
        px = []
        for r in range(size):
            for col in range(size):
                u, v = (u0 + col) & 255, (v0 + r) & 255
                texel = image[(y0 + v) * 1024 + x0 + u // 4] >> (4 * (u & 3)) & 15
                px.append(c["colours"][texel])
        results.append({"w": size, "h": size, "px": px})
    json.dump(results, sys.stdout)


def main():
    if sys.argv[1] == "build":
        build(sys.argv[2], sys.argv[3])
    else:
        with open(sys.argv[3]) as f:
            banks(sys.argv[2], json.load(f))


if __name__ == "__main__":
    main()
