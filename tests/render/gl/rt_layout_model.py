"""The render thread's record layouts, modelled with struct from each call's arguments.

Usage: rt_layout_model.py CALLS RECORDS. CALLS has one line per recorded call:
"<id> <flags> <kind> <values...>", kind one of "words" (32-bit words; 16-bit values already
zero-extended by the caller's meaning, given here as written), "floats" (a valid word, then
three floats), "upload" (x y w h, then w*h 16-bit pixels), "present" (needs, slide, the
argument count and words, then per overlay image: its slot 0-3, width, height and pixels),
"peek" (x y w h, then the destination address), "projected" (three vertices of eight doubles,
then six words). RECORDS is the ring records the render thread
replayed, header and payload each. Exits 1 on the first difference, printing it.
"""
import struct
import sys


def payload(kind, v):
    if kind == "words":
        return struct.pack("<%dI" % len(v), *[int(x) & 0xFFFFFFFF for x in v])
    if kind == "floats":
        return struct.pack("<I3f", int(v[0]), *[float(x) for x in v[1:4]])
    if kind == "upload":
        x, y, w, h = (int(a) for a in v[:4])
        pixels = [int(p) for p in v[4:]]
        assert len(pixels) == max(w, 0) * max(h, 0)
        return struct.pack("<4i", x, y, w, h) + struct.pack("<%dH" % len(pixels), *pixels)
    if kind == "present":
        needs, slide, argc = int(v[0]), float(v[1]), int(v[2])
        args = [int(a) for a in v[3:3 + argc]]
        rest = v[3 + argc:]
        sizes = [[0, 0] for _ in range(4)]
        images = [b""] * 4
        flags = 0
        while rest:
            slot, w, h = int(rest[0]), int(rest[1]), int(rest[2])
            px = [int(p) for p in rest[3:3 + w * h]]
            rest = rest[3 + w * h:]
            flags |= 1 << slot
            sizes[slot] = [w, h]
            images[slot] = struct.pack("<%dI" % len(px), *px)
        head = struct.pack("<2i4i4if8ii", needs, flags, *[s[0] for s in sizes], *[s[1] for s in sizes], slide,
                           *(args + [0] * (8 - len(args))), argc)
        assert len(head) == 80
        return head + b"".join(images)
    if kind == "projected":
        return struct.pack("<24d", *(float(x) for x in v[:24])) + struct.pack(
            "<6I", *(int(x) & 0xFFFFFFFF for x in v[24:30]))
    if kind == "peek":
        return struct.pack("<4iQ", *(int(a) for a in v[:4]), int(v[4]))
    raise ValueError(kind)


def main():
    calls = [line.split() for line in open(sys.argv[1]) if line.strip()]
    data = open(sys.argv[2], "rb").read()
    at, seq = 0, None
    for n, c in enumerate(calls):
        cid, flags, kind, values = int(c[0]), int(c[1]), c[2], c[3:]
        body = payload(kind, values)
        want_bytes = (len(body) + 31) & ~15
        size, rid, rflags, plen, rseq = struct.unpack_from("<IhhII", data, at)
        got = data[at + 16:at + 16 + plen]
        problems = []
        if (rid, rflags, plen, size) != (cid, flags, len(body), want_bytes):
            problems.append("header id %d flags %d payload %d bytes %d, want %d %d %d %d"
                            % (rid, rflags, plen, size, cid, flags, len(body), want_bytes))
        if got != body:
            first = next(i for i in range(min(len(got), len(body)) + 1) if i >= len(got) or got[i] != body[i])
            problems.append("payload differs at byte %d" % first)
        if seq is not None and rseq <= seq:
            problems.append("sequence %d after %d" % (rseq, seq))
        if problems:
            print("call %d (%s): %s" % (n, " ".join(c[:3]), "; ".join(problems)))
            return 1
        seq = rseq
        at += 16 + plen
    if at != len(data):
        print("%d record bytes beyond the calls" % (len(data) - at))
        return 1
    print("%d records match the model" % len(calls))
    return 0


if __name__ == "__main__":
    sys.exit(main())
