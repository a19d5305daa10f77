"""Independent reference for the launcher's digests and patch appliers, written from the
formats: zlib and hashlib digests of files, and an IPS, IPS32 and BPS encoder with an
applier of its own. Commands:
  digests FILE...      one line per file: crc32 sha1 sha256 (lower-case hex)
  make DIR             writes cases NAME.src, NAME.patch, NAME.want and DIR/cases.txt
"""
import hashlib
import os
import random
import struct
import sys
import zlib


def digests(paths):
    for p in paths:
        data = open(p, "rb").read()
        print("%08x %s %s" % (zlib.crc32(data) & 0xFFFFFFFF, hashlib.sha1(data).hexdigest(),
                              hashlib.sha256(data).hexdigest()))


# ---- IPS / IPS32 -------------------------------------------------------------------------

def ips_encode(records, wide=False, terminator=True):
    """records: (offset, bytes) or (offset, count, fill) for a run."""
    out = bytearray(b"IPS32" if wide else b"PATCH")
    for r in records:
        out += r[0].to_bytes(4 if wide else 3, "big")
        if len(r) == 2:
            out += struct.pack(">H", len(r[1])) + r[1]
        else:
            out += struct.pack(">HHB", 0, r[1], r[2])
    if terminator:
        out += b"EEOF" if wide else b"EOF"
    return bytes(out)


def ips_apply(src, patch):
    wide = patch[:5] == b"IPS32"
    assert wide or patch[:5] == b"PATCH"
    width, term = (4, b"EEOF") if wide else (3, b"EOF")
    out = bytearray(src)
    pos = 5
    while len(patch) - pos >= width:
        if patch[pos:pos + width] == term:
            break
        off = int.from_bytes(patch[pos:pos + width], "big")
        size = struct.unpack(">H", patch[pos + width:pos + width + 2])[0]
        pos += width + 2
        if size:
            data = patch[pos:pos + size]
            pos += size
        else:
            count, fill = struct.unpack(">HB", patch[pos:pos + 3])
            pos += 3
            data = bytes([fill]) * count
        if len(out) < off:
            out += bytes(off - len(out))
        out[off:off + len(data)] = data
    return bytes(out)


# ---- BPS ---------------------------------------------------------------------------------

def bps_number(n):
    out = bytearray()
    while True:
        x = n & 0x7F
        n >>= 7
        if n == 0:
            out.append(0x80 | x)
            return bytes(out)
        out.append(x)
        n -= 1


def bps_signed(n):
    return bps_number((abs(n) << 1) | (1 if n < 0 else 0))


def bps_encode(src, dst, rng):
    """Random actions that build dst from src: source reads where they agree, source copies
    of matching runs found anywhere, target copies of repeats, target reads otherwise."""
    body = bytearray(b"BPS1") + bps_number(len(src)) + bps_number(len(dst)) + bps_number(3) + b"m=1"
    pos = src_rel = dst_rel = 0
    index = {}
    for i in range(len(src) - 7):
        index.setdefault(src[i:i + 8], i)
    while pos < len(dst):
        n = 1
        while pos + n < len(dst) and pos + n < len(src) and src[pos + n] == dst[pos + n] and n < 300:
            n += 1
        if pos < len(src) and src[pos] == dst[pos]:
            body += bps_number(((n - 1) << 2) | 0)
            pos += n
            continue
        at = index.get(dst[pos:pos + 8])
        if at is not None:
            n = 8
            while pos + n < len(dst) and at + n < len(src) and src[at + n] == dst[pos + n]:
                n += 1
            body += bps_number(((n - 1) << 2) | 2) + bps_signed(at - src_rel)
            src_rel = at + n
            pos += n
            continue
        if pos >= 4 and dst[pos] == dst[pos - 1] and rng.random() < 0.8:
            n = 1
            while pos + n < len(dst) and dst[pos + n] == dst[pos - 1]:
                n += 1
            body += bps_number(((n - 1) << 2) | 3) + bps_signed((pos - 1) - dst_rel)
            dst_rel = pos - 1 + n
            pos += n
            continue
        n = rng.randint(1, 40)
        n = min(n, len(dst) - pos)
        body += bps_number(((n - 1) << 2) | 1) + dst[pos:pos + n]
        pos += n
    body += struct.pack("<II", zlib.crc32(src) & 0xFFFFFFFF, zlib.crc32(dst) & 0xFFFFFFFF)
    body += struct.pack("<I", zlib.crc32(body) & 0xFFFFFFFF)
    return bytes(body)


def bps_read(patch, pos):
    value, shift = 0, 1
    while True:
        b = patch[pos]
        pos += 1
        value += (b & 0x7F) * shift
        if b & 0x80:
            return value, pos
        shift <<= 7
        value += shift


def bps_apply(src, patch):
    assert patch[:4] == b"BPS1"
    footer = len(patch) - 12
    assert zlib.crc32(patch[:-4]) & 0xFFFFFFFF == struct.unpack("<I", patch[-4:])[0]
    assert zlib.crc32(src) & 0xFFFFFFFF == struct.unpack("<I", patch[footer:footer + 4])[0]
    pos = 4
    ssize, pos = bps_read(patch, pos)
    tsize, pos = bps_read(patch, pos)
    msize, pos = bps_read(patch, pos)
    assert ssize == len(src)
    pos += msize
    out = bytearray()
    src_rel = dst_rel = 0
    while len(out) < tsize:
        action, pos = bps_read(patch, pos)
        kind, n = action & 3, (action >> 2) + 1
        if kind == 0:
            out += src[len(out):len(out) + n]
        elif kind == 1:
            out += patch[pos:pos + n]
            pos += n
        else:
            d, pos = bps_read(patch, pos)
            move = -(d >> 1) if d & 1 else d >> 1
            if kind == 2:
                src_rel += move
                out += src[src_rel:src_rel + n]
                src_rel += n
            else:
                dst_rel += move
                for _ in range(n):
                    out.append(out[dst_rel])
                    dst_rel += 1
    assert pos == footer
    assert zlib.crc32(out) & 0xFFFFFFFF == struct.unpack("<I", patch[footer + 4:footer + 8])[0]
    return bytes(out)


# ---- Cases -------------------------------------------------------------------------------

def mutate(rng, src, grow):
    dst = bytearray(src)
    for _ in range(rng.randint(5, 40)):
        at = rng.randrange(len(dst))
        n = rng.randint(1, 64)
        dst[at:at + n] = bytes(rng.randrange(256) for _ in range(min(n, len(dst) - at)))
    if grow:
        dst += bytes([0x55]) * rng.randint(1, 500) + bytes(rng.randrange(256) for _ in range(300))
        dst += src[100:900]  # copies from far back in the source
    return bytes(dst)


def make(folder):
    rng = random.Random(20261228)
    cases = []

    def add(name, src, patch, want):
        open(os.path.join(folder, name + ".src"), "wb").write(src)
        open(os.path.join(folder, name + ".patch"), "wb").write(patch)
        open(os.path.join(folder, name + ".want"), "wb").write(want)
        cases.append(name)

    src = bytes(rng.randrange(256) for _ in range(65536))
    for wide in (False, True):
        recs = []
        for _ in range(60):
            off = rng.randrange(70000)
            if rng.random() < 0.3:
                recs.append((off, rng.randint(0, 300), rng.randrange(256)))
            else:
                recs.append((off, bytes(rng.randrange(256) for _ in range(rng.randint(1, 200)))))
        if wide:
            recs.append((0x454F46, b"EOF EEO EOF"))  # "EOF" is only data here
            recs.append((0x01000010, b"far"))  # beyond what three offset bytes reach
        patch = ips_encode(recs, wide)
        add("ips32_records" if wide else "ips_records", src, patch, ips_apply(src, patch))
    patch = ips_encode([(10, b"abc"), (70000, b"tail")], terminator=False)
    add("ips_no_eof", src, patch, ips_apply(src, patch))
    patch = ips_encode([(5, b"x")]) + b"trailing bytes after the end"
    add("ips_after_eof", src, patch, ips_apply(src, patch))
    patch = ips_encode([(40, b"abc")])
    add("ips_empty_source", b"", patch, ips_apply(b"", patch))
    for i, grow in enumerate((False, True, True)):
        dst = mutate(rng, src, grow)
        patch = bps_encode(src, dst, rng)
        assert bps_apply(src, patch) == dst
        add("bps_%d" % i, src, patch, dst)
    dst = bytes(rng.randrange(256) for _ in range(5000))
    patch = bps_encode(b"", dst, rng)
    assert bps_apply(b"", patch) == dst
    add("bps_empty_source", b"", patch, dst)
    open(os.path.join(folder, "cases.txt"), "w").write("\n".join(cases) + "\n")


if __name__ == "__main__":
    if sys.argv[1] == "digests":
        digests(sys.argv[2:])
    elif sys.argv[1] == "make":
        make(sys.argv[2])
