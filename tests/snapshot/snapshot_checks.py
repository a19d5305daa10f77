#!/usr/bin/env python3
"""The snapshot tests' Python side, on the independent reader (snapshot_reader.py):

  layout FILE FLAVOUR EXPECT.json    header words, section order, count, flags and lengths of
                                     a snapshot the program wrote, its RAM, scratchpad and VRAM
                                     against dumps (EXPECT names the dumps and header words)
  craft FILE OUTDIR                  writes malformed variants of a valid compressed snapshot
                                     as OUTDIR/NAME.pst and OUTDIR/cases.txt, one line each:
                                     NAME, a tab, then "loads", "refused" or the header
                                     check's reasons
  digests FILE DIGESTS.json          each rollback digest recomputed from the sections
  audit AUDIT FILE...                the audit file's lines against the snapshots they describe

Each prints what it found wrong and exits 1, or exits 0.
"""
import json
import os
import struct
import sys
import zlib

from snapshot_reader import ALWAYS_PLAIN, HEADER, ORDER, SECTION, Snapshot, load

errors = []


def check(cond, what):
    if not cond:
        errors.append(what)


def finish():
    for e in errors:
        print(e)
    sys.exit(1 if errors else 0)


def crc(data):
    return zlib.crc32(data) & 0xFFFFFFFF


def crc_words(*words):
    return crc(struct.pack("<%dI" % len(words), *words))


def cmd_layout(path, flavour, expect_path):
    with open(expect_path) as f:
        expect = json.load(f)
    snap = load(path)
    h = snap.header
    for key in ("magic", "version", "bios_word", "entry_word", "codegen_hash", "abi_tag", "codegen_version"):
        check(h[key] == expect["header"][key], "header %s = %#x, want %#x" % (key, h[key], expect["header"][key]))
    ids = snap.ids()
    check(h["section_count"] == len(ids) == expect["count"],
          "section count %d, %d sections, want %d" % (h["section_count"], len(ids), expect["count"]))
    check(ids == [i for i in ORDER if i in ids], "order %s" % ids)
    check(snap.end <= len(snap.data), "sections run past the end")
    for s in snap.sections:
        raw = s["raw"]
        if flavour == "raw" or s["id"] in ALWAYS_PLAIN or len(raw) < 256:
            check(s["flag"] == 0, "section %d (%d bytes) flagged %d" % (s["id"], len(raw), s["flag"]))
        else:
            check(s["flag"] == 1, "section %d (%d bytes) stored plain" % (s["id"], len(raw)))
        if s["flag"] == 1:
            check(s["announced"] == s["inflated"], "section %d announces %d, inflates to %d"
                  % (s["id"], s["announced"], s["inflated"]))
            check(s["stream_whole"], "section %d: its zlib stream does not end with the payload" % s["id"])
        else:
            check(s["length"] == len(raw), "section %d length %d" % (s["id"], s["length"]))
    scratch = [s for s in snap.sections if s["id"] == 3]
    check(flavour == "raw" or (scratch and scratch[0]["flag"] == 1), "the scratchpad is not compressed")
    for sid, dump in ((2, "ram"), (3, "scratchpad"), (8, "vram")):
        with open(expect[dump], "rb") as f:
            check(snap.payload(sid) == f.read(), "section %d differs from the %s dump" % (sid, dump))
    for sid, size in expect.get("sizes", {}).items():
        check(len(snap.payload(int(sid))) == size, "section %s holds %d bytes, want %d"
              % (sid, len(snap.payload(int(sid))), size))
    finish()


# ---- crafted variants ----

def build(header, sections):
    """A snapshot from header words and (id, flag, stored payload) triples; section_count
    is taken from the header as given."""
    out = bytearray(HEADER.pack(*header))
    for sid, flag, payload in sections:
        out += SECTION.pack(sid, flag, len(payload)) + payload
    return bytes(out)


def stored(snap):
    return [(s["id"], s["flag"], snap.data[s["offset"] + SECTION.size: s["offset"] + SECTION.size + s["length"]])
            for s in snap.sections]


def packed(raw, announced=None):
    return struct.pack("<I", len(raw) if announced is None else announced) + zlib.compress(raw, 1)


def cmd_craft(path, outdir):
    snap = load(path)
    words = list(snap.header.values())
    base = stored(snap)
    cases = {}

    def put(name, data, reason="refused"):
        with open(os.path.join(outdir, name + ".pst"), "wb") as f:
            f.write(data)
        cases[name] = reason

    def with_header(**changes):
        w = list(words)
        keys = list(snap.header.keys())
        for k, v in changes.items():
            w[keys.index(k)] = v
        return w

    def replaced(sid, payload_raw, flag=None):
        """The sections with section sid's payload replaced (stored the way it was)."""
        out = []
        for s, f, p in base:
            if s == sid:
                use = f if flag is None else flag
                p = packed(payload_raw) if use == 1 else payload_raw
                f = use
            out.append((s, f, p))
        return out

    put("short", snap.data[:35], "missing_or_truncated")
    put("huge", snap.data + bytes(64 * 1024 * 1024 + 1 - len(snap.data)), "too_large")
    bad_bios = words[2] ^ 0x00010000
    put("magic_and_bios", build(with_header(magic=0x50535843, bios_word=bad_bios), base),
        "magic=50535843(want 50535842),bios=%08X(want %08X)" % (bad_bios, words[2]))
    put("version10_without_22", build(with_header(version=10), base))
    blob = b"MSNP" + bytes(60)
    put("version9_with_22", build(with_header(section_count=words[7] + 1), base + [(22, 0, blob)]))
    put("second_18", build(with_header(section_count=words[7] + 1), base + [(18, 0, struct.pack("<I", 1))]))
    ram = snap.payload(2)
    put("inflates_short", build(words, [(s, f, packed(ram[:-4], len(ram)) if s == 2 else p) for s, f, p in base]))
    put("inflates_long", build(words, [(s, f, packed(ram + bytes(4), len(ram)) if s == 2 else p)
                                       for s, f, p in base]))
    # A wrong size for every id: one more word (plain ids of fixed size, or where the size
    # rule wants less), or a length the rule can never take; ids the snapshot lacks come
    # appended with a size their rule refuses.
    wrong = {4: 10, 15: 339, 18: 8, 21: 6}  # 15: shorter than its header
    for sid in range(1, 23):
        if sid in snap.ids():
            raw = snap.payload(sid)
            size = wrong.get(sid, len(raw) + 4)
            grown = (raw + bytes(max(0, size - len(raw))))[:size]
            put("size_%d" % sid, build(words, replaced(sid, grown)))
        else:
            extra = bytes(11) if sid == 19 else bytes(16)
            put("size_%d" % sid, build(with_header(section_count=words[7] + 1), base + [(sid, 0, extra)]))
    # Bombs: a known id announcing more than its size rule allows, one announcing its own
    # size over a stream of 64 MiB, and many unknown ids flagged compressed over bytes that
    # are no zlib stream at all (skipped unread, so this one loads).
    zeros = zlib.compress(bytes(64 * 1024 * 1024), 9)
    put("bomb_announced", build(words, [(s, f, struct.pack("<I", 64 << 20) + zeros if s == 8 else p)
                                        for s, f, p in base]))
    put("bomb_stream", build(words, [(s, f, struct.pack("<I", 1 << 20) + zeros if s == 8 else p)
                                     for s, f, p in base]))
    junk = [(23 + i % 1000, 1, struct.pack("<I", 64 << 20) + bytes([0xA5]) * 64) for i in range(200)]
    put("bomb_unknown_ids", build(with_header(section_count=words[7] + 200), base + junk), "loads")
    # The older 8-byte interrupt section (cycles since vblank become 0) and unlisted ids 0
    # and 23 stored plain are taken.
    put("irq_8_bytes", build(words, [(s, f, p[:8] if s == 4 else p) for s, f, p in base]), "loads")
    # The 288-byte GPU record of files saved before the texture-disable permission loads,
    # with the permission clear.
    gpu = snap.payload(7)
    check(len(gpu) == 292, "GPU record of %d bytes" % len(gpu))
    put("gpu_288_bytes", build(words, replaced(7, gpu[:288])), "loads")
    put("unlisted_ids", build(with_header(section_count=words[7] + 2), base + [(0, 0, b"zero"), (23, 0, bytes(300))]),
        "loads")
    put("as_written", snap.data, "loads")
    with open(os.path.join(outdir, "cases.txt"), "w") as f:
        for name, expect in cases.items():
            f.write("%s\t%s\n" % (name, expect))


# ---- digests ----

def cmd_digests(path, digests_path):
    with open(digests_path) as f:
        got = json.load(f)
    s = load(path)
    cpu = s.payload(1)
    want = {}
    want["cpu"] = crc(cpu[0:140] + cpu[140 + 48:140 + 60] + cpu[268:524])
    want["clocks"] = crc(s.payload(6) + s.payload(4)[0:12] + s.payload(16))
    want["timers"] = crc(s.payload(5))
    want["ram"] = crc(s.payload(2))
    want["dirty"] = crc(s.payload(14))
    want["mod"] = 0
    want["core"] = crc_words(want["cpu"], want["clocks"], want["timers"], want["ram"], want["dirty"])
    want["cdrom"] = crc(s.payload(11))
    want["master"] = crc_words(want["core"], want["cdrom"])
    gpu = s.payload(7)
    # The 24-bit display hold: the last 12 bytes of the 288-byte record the GPU wrote before
    # its texture-disable permission was appended.
    want["av"] = crc(gpu[:276] + bytes(12) + gpu[288:] + s.payload(8))
    want["spu_regs"] = crc(s.payload(9))
    want["mdec"] = crc(s.payload(15))
    want["dma"] = crc(s.payload(12))
    want["spu"] = crc(struct.pack("<I", want["spu_regs"]) + s.payload(10))
    want["aux"] = crc_words(want["spu"], want["mdec"])
    want["spad"] = crc(s.payload(3))
    sio = s.payload(13)
    ends = [0] + got["sio_ends"]
    want["sio"] = crc(sio[:ends[4]])
    want["sio_parts"] = [crc(sio[ends[i]:ends[i + 1]]) for i in range(5)]
    want["baseline_ext"] = crc_words(want["aux"], want["cdrom"], want["spad"], want["dma"], want["sio"])
    for key, value in want.items():
        check(got.get(key) == value, "%s digest %s, Python %s" % (key, got.get(key), value))
    finish()


# ---- audit lines ----

def cmd_audit(audit_path, paths):
    with open(audit_path) as f:
        lines = f.read().splitlines()
    check(len(lines) == len(paths), "%d audit lines for %d snapshots" % (len(lines), len(paths)))
    for line, path in zip(lines, paths):
        snap = load(path)
        fields = line.split(" ")
        check(fields[0] in ("L", "R"), "line kind %r" % fields[0])
        tick = int(path.rsplit("_", 1)[1].split(".")[0])
        check(int(fields[1]) == tick, "tick %s, want %d" % (fields[1], tick))
        check(len(fields) - 2 == len(snap.sections), "%d sections listed, %d stored"
              % (len(fields) - 2, len(snap.sections)))
        for field, sec in zip(fields[2:], snap.sections):
            head, _, hexed = field.partition("=")
            sid, crc_text = head.split(":")
            stored_payload = snap.data[sec["offset"] + SECTION.size: sec["offset"] + SECTION.size + sec["length"]]
            check(int(sid, 16) == sec["id"], "id %s, want %x" % (sid, sec["id"]))
            check(int(crc_text, 16) == crc(stored_payload), "crc of section %d" % sec["id"])
            small = sec["length"] <= 4096 and sec["id"] != 16
            check(bool(hexed) == small and (not small or bytes.fromhex(hexed) == stored_payload),
                  "bytes of section %d" % sec["id"])
    finish()


if __name__ == "__main__":
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "layout":
        cmd_layout(*args)
    elif cmd == "craft":
        cmd_craft(*args)
    elif cmd == "digests":
        cmd_digests(*args)
    elif cmd == "audit":
        cmd_audit(args[0], args[1:])
    else:
        sys.exit("unknown command " + cmd)
