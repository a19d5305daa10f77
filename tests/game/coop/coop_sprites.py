"""Independent model of the partner's sprite formats: an encoder of the compressed sprite
stream, an archive packer, and the sheet, atlas and tile-code mapping of a decoded frame.

  coop_sprites.py pack OUT.arc KIND:FRAME.bin ...  encode each frame, pack them as entries
  coop_sprites.py atlas CASES.json                 sheets, atlas pages and tile codes (JSON out)
"""
import json
import struct
import sys


def encode(units):
    """Compresses a list of u16 units: zero runs, back references (recent matches within 2047
    units, found through the positions of each unit pair) and literals, 16 items per flag word,
    ended by the terminator."""
    items = []
    seen = {}
    i = 0
    n = len(units)

    def remember(at):
        if at + 1 < n:
            seen.setdefault((units[at], units[at + 1]), []).append(at)

    while i < n:
        best_len, best_dist = 0, 0
        z = 0
        while i + z < n and units[i + z] == 0 and z < 0xFFFF:
            z += 1
        if z >= 2:
            best_len = z
        for at in reversed(seen.get((units[i], units[i + 1]) if i + 1 < n else None, [])[-8:]):
            d = i - at
            if d > 0x7FF:
                break
            length = 0
            while i + length < n and length < 0xFFFF and units[i + length] == units[i + length - d]:
                length += 1
            if length > best_len:
                best_len, best_dist = length, d
        step = best_len if best_len >= 2 else 1
        if best_len >= 2:
            items.append((1, [best_len << 11 | best_dist] if best_len <= 31 else [best_dist, best_len]))
        else:
            items.append((0, [units[i]]))
        for at in range(i, i + step):
            remember(at)
        i += step
    items.append((1, [0, 0]))  # distance 0, count word 0: the terminator
    out = []
    for g in range(0, len(items), 16):
        group = items[g:g + 16]
        flags = 0
        words = []
        for k, (is_ref, ws) in enumerate(group):
            if is_ref:
                flags |= 0x8000 >> k
            words += ws
        out += [flags] + words
    return struct.pack("<%dH" % len(out), *out)


def pack(entries):
    """Archive container: count, total size, (kind, length) pairs, entries on 2048-byte starts."""
    body = b""
    header = struct.pack("<I", len(entries))
    table = b""
    for kind, data in entries:
        table += struct.pack("<II", kind, len(data))
        body += data + b"\0" * (-len(data) % 2048)
    size = 2048 + len(body)
    header += struct.pack("<I", size) + table
    return header + b"\0" * (2048 - len(header)) + body


def sheet(frame, tiles, colours):
    px = [0] * (256 * 256)
    for k in range(tiles):
        band, col = divmod(k, 16)
        in_band = min(16, tiles - band * 16)
        for line in range(16):
            row = frame[band * 16 * 128 + line * in_band * 8:]
            for x in range(16):
                b = row[col * 8 + x // 2]
                px[(band * 16 + line) * 256 + col * 16 + x] = colours[(b >> 4) if x & 1 else (b & 15)]
    return px


def atlas(px, tiles, page):
    if page == 8:
        return 16, 16, [0] * 256
    first = page // 4 * 225
    if first >= tiles:
        return None
    n = min(tiles - first, 225)
    w = 16 * min(n, 15)
    h = 16 * -(-n // 15)
    out = [0] * (w * h)
    for j in range(n):
        s = first + j
        sx, sy = s % 16 * 16, s // 16 * 16
        for r in range(16):
            for c in range(16):
                yy = sy + (15 - r if page & 2 else r)
                xx = sx + (15 - c if page & 1 else c)
                out[(j // 15 * 16 + r) * w + j % 15 * 16 + c] = px[yy * 256 + xx]
    return w, h, out


def atlas_tile(tiles, code):
    k = (code >> 12) * 16 + (code >> 4 & 15)
    if k >= tiles:
        return 8, 0
    j = k - 225 if k >= 225 else k
    return (4 if k > 224 else 0) | (code & 3), (j // 15 * 16) << 8 | (j % 15 * 16)


def tile(px, code):
    x, y = (code >> 4 & 15) * 16, (code >> 12) * 16
    return [px[(y + (15 - r if code & 2 else r)) * 256 + x + (15 - c if code & 1 else c)]
            for r in range(16) for c in range(16)]


def main():
    if sys.argv[1] == "pack":
        entries = []
        for arg in sys.argv[3:]:
            kind, path = arg.split(":", 1)
            with open(path, "rb") as f:
                raw = f.read()
            entries.append((int(kind), encode(list(struct.unpack("<%dH" % (len(raw) // 2), raw)))))
        with open(sys.argv[2], "wb") as f:
            f.write(pack(entries))
        return
    with open(sys.argv[2]) as f:
        cases = json.load(f)
    results = []
    for case in cases:
        with open(case["frame"], "rb") as f:
            frame = f.read()
        tiles = case["tiles"]
        px = sheet(frame, tiles, case["colours"])
        pages = []
        for page in range(9):
            a = atlas(px, tiles, page)
            pages.append(None if a is None else {"w": a[0], "h": a[1], "px": a[2]})
        codes = case["codes"]
        results.append({"sheet": px, "pages": pages,
                        "tiles": [list(atlas_tile(tiles, c)) for c in codes],
                        "tile_px": [tile(px, c) for c in codes]})
    json.dump(results, sys.stdout)


if __name__ == "__main__":
    main()
