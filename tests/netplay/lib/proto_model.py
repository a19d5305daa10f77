#!/usr/bin/env python3
"""Reference model of the netplay datagram format, written from its definition (byte layout,
FNV-1a trailer, rollback-epoch suffix, decoder rules), not from the C++.

    proto_model.py SEED             prints one JSON object: "cases" (random fields of every
                                    type with the bytes the model encodes) and "edges"
                                    (hand-built datagrams with the model decoder's answer)
    proto_model.py --seeds DIR      writes datagrams as fuzz seeds into DIR

Every datagram is hex; fields are named as the decoded record's.
"""
import json
import os
import random
import struct
import sys

TAG = 0x534B4E54
WIRE_VERSION = 2
RB_TYPES = range(20, 26)


def fnv1a(data: bytes) -> int:
    h = 0x811C9DC5
    for b in data:
        h ^= b
        h = (h * 16777619) & 0xFFFFFFFF
    return h


def seal(body: bytes) -> bytes:
    return body + struct.pack("<I", fnv1a(body))


def header(tag, mtype, session, slot=None):
    h = struct.pack("<IHI", tag, mtype, session)
    return h if slot is None else h + bytes([slot])


def tag_epoch(dgram: bytes, epoch: int) -> bytes:
    """The rollback-epoch suffix: the epoch where the trailer began, a new trailer."""
    return seal(dgram[:-4] + struct.pack("<H", epoch))


# Each encoder takes the decoded record's fields (a dict) and returns the datagram bytes.
def enc_hello(f):
    return seal(header(f["tag"], 1, f["session"], f["slot"]) +
                bytes([f["player_count"], f["input_delay"], WIRE_VERSION]))


def enc_plain(mtype):
    return lambda f: seal(header(f["tag"], mtype, f["session"], f["slot"]) + bytes(3))


def enc_start(f):
    return seal(header(f["tag"], 3, f["session"]) + struct.pack("<I", f["start_tick"]))


def input_entries(f):
    out = b""
    for e in f["inputs"]:
        payload = bytes.fromhex(e["payload"])
        out += struct.pack("<IH", e["tick"], len(payload)) + payload
    return out


def enc_input(f):
    body = header(f["tag"], 4, f["session"], f["slot"]) + struct.pack(
        "<BHI", len(f["inputs"]), f["rb_epoch"], f["highest_tick"]) + input_entries(f)
    if f["acks"]:
        body += bytes([len(f["acks"])]) + b"".join(struct.pack("<I", a) for a in f["acks"])
    return seal(body)


def enc_delay_sync(f):
    return seal(header(f["tag"], 5, f["session"]) + bytes([f["new_delay"], 0, 0, 0]) +
                struct.pack("<I", f["delay_tick"]))


def enc_input_confirm(f):
    return seal(header(f["tag"], 6, f["session"], f["slot"]) +
                struct.pack("<HBII", f["rb_epoch"], 0, f["confirm_tick"], f["confirm_hash"]))


def enc_state_begin(f):
    return seal(header(f["tag"], 8, f["session"], f["slot"]) +
                struct.pack("<BBBIII", f["state_kind"], f["state_flags"], 0, f["transfer_id"],
                            f["state_size"], f["state_checksum"]))


def enc_state_chunk(f):
    data = bytes.fromhex(f["chunk"])
    return seal(header(f["tag"], 9, f["session"], f["slot"]) +
                struct.pack("<HBIIHH", 0, 0, f["transfer_id"], f["chunk_offset"], len(data), 0) + data)


def enc_state_ack(f):
    return seal(header(f["tag"], 10, f["session"], f["slot"]) +
                struct.pack("<HBII", 0, 0, f["transfer_id"], f["ack_received"]))


def enc_probe(mtype, third):
    def enc(f):
        return seal(header(f["tag"], mtype, f["session"], f["slot"]) +
                    struct.pack("<BBBII", f["state_kind"], f["state_flags"], third(f), f["state_size"],
                                f["state_checksum"]))
    return enc


def enc_sio(f):
    return seal(header(f["tag"], 13, f["session"], f["slot"]) +
                struct.pack("<BIHH", f["sio_a"], f["sio_b"], f["sio_c"], f["sio_d"]))


def enc_rb_sync(f):
    return seal(header(f["tag"], 20, f["session"], f["slot"]) +
                struct.pack("<BBBIIII", f["rb_corrected_slot"], f["rb_kind"], f["rb_flags"], f["rb_a"],
                            f["rb_b"], f["rb_c"], f["rb_d"]))


ROW_FIELDS = ("buttons", "lx", "ly", "pad_type", "predicted", "present", "rx", "ry")


def enc_rb_seal_rows(f):
    rows = b"".join(struct.pack("<HbbBBBBB", *(r[k] for k in ROW_FIELDS)) for r in f["seal_rows"])
    return seal(header(f["tag"], 21, f["session"], f["slot"]) +
                struct.pack("<BHIIII", f["seal_seat"], len(f["seal_rows"]), f["rb_a"], f["rb_b"], f["rb_d"],
                            f["seal_first"]) + rows)


def enc_rb_baseline(f):
    return seal(header(f["tag"], 22, f["session"], f["slot"]) +
                struct.pack("<BIIIIII", 0, f["rb_a"], f["rb_c"], f["rb_e"], f["rb_f"], f["rb_g"], f["rb_h"]))


def enc_rb_post(f):
    return seal(header(f["tag"], 23, f["session"], f["slot"]) +
                struct.pack("<BIIII", f["post_agree"], f["rb_a"], f["rb_d"], f["rb_e"], f["post_second"]))


def enc_rb_frame_commit(f):
    return seal(header(f["tag"], 24, f["session"], f["slot"]) +
                struct.pack("<BII", 0, f["commit_tick"], f["commit_digest"]))


def enc_rb_resolved(f):
    return seal(header(f["tag"], 25, f["session"], f["slot"]) + struct.pack("<BI", 0, f["resolved_tick"]))


def enc_modset(f):
    text = bytes.fromhex(f["modset"])
    return seal(header(f["tag"], 26, f["session"], f["slot"]) + struct.pack("<BH", 0, len(text)) + text)


def enc_modset_ack(f):
    text = bytes.fromhex(f["modset_ack"])
    return seal(header(f["tag"], 27, f["session"], f["slot"]) +
                struct.pack("<BH", f["modset_ack_status"], len(text)) + text)


ENCODERS = {
    1: enc_hello, 2: enc_plain(2), 3: enc_start, 4: enc_input, 5: enc_delay_sync, 6: enc_input_confirm,
    7: enc_plain(7), 8: enc_state_begin, 9: enc_state_chunk, 10: enc_state_ack,
    11: enc_probe(11, lambda f: f["answered_mask"]), 12: enc_probe(12, lambda f: f["has_blob"]),
    13: enc_sio, 14: enc_probe(14, lambda f: 0), 20: enc_rb_sync, 21: enc_rb_seal_rows, 22: enc_rb_baseline,
    23: enc_rb_post, 24: enc_rb_frame_commit, 25: enc_rb_resolved, 26: enc_modset, 27: enc_modset_ack,
}


def u8(r):
    return r.randrange(256)


def u16(r):
    return r.randrange(1 << 16)


def u32(r):
    # Edges of the range often, so sign and width slips show.
    return r.choice([0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, r.randrange(1 << 32), r.randrange(1 << 32)])


def rand_bytes(r, n):
    return bytes(r.randrange(256) for _ in range(n)).hex()


def rand_fields(r, mtype):
    """Random fields of one type (the ones its encoder needs)."""
    f = {"type": mtype, "tag": TAG, "session": u32(r)}
    if mtype not in (3, 5):
        f["slot"] = u8(r)
    if mtype == 1:
        f.update(player_count=u8(r), input_delay=u8(r), wire_version=WIRE_VERSION)
    elif mtype == 3:
        f["start_tick"] = u32(r)
    elif mtype == 4:
        n = r.choice([1, 2, 21, r.randint(1, 21)])
        f.update(rb_epoch=u16(r), highest_tick=u32(r),
                 inputs=[{"tick": u32(r), "payload": rand_bytes(r, r.choice([0, 32, r.randint(0, 32)]))}
                         for _ in range(n)],
                 acks=[u32(r) for _ in range(r.randint(3, 8))] if r.random() < 0.5 else [])
    elif mtype == 5:
        f.update(new_delay=u8(r), delay_tick=u32(r))
    elif mtype == 6:
        f.update(rb_epoch=u16(r), confirm_tick=u32(r), confirm_hash=u32(r))
    elif mtype == 8:
        f.update(state_kind=u8(r), state_flags=u8(r), transfer_id=u32(r), state_size=u32(r),
                 state_checksum=u32(r))
    elif mtype == 9:
        f.update(transfer_id=u32(r), chunk_offset=u32(r),
                 chunk=rand_bytes(r, r.choice([1, 1120, r.randint(1, 1120)])))
    elif mtype == 10:
        f.update(transfer_id=u32(r), ack_received=u32(r))
    elif mtype in (11, 12, 14):
        f.update(state_kind=u8(r), state_flags=u8(r), state_size=u32(r), state_checksum=u32(r))
        if mtype == 11:
            f["answered_mask"] = u8(r)
        if mtype == 12:
            f["has_blob"] = r.randint(0, 1)
    elif mtype == 13:
        f.update(sio_a=u8(r), sio_b=u32(r), sio_c=u16(r), sio_d=u16(r))
    elif mtype == 20:
        f.update(rb_corrected_slot=u8(r), rb_kind=u8(r), rb_flags=u8(r), rb_a=u32(r), rb_b=u32(r), rb_c=u32(r),
                 rb_d=u32(r))
    elif mtype == 21:
        rows = []
        for _ in range(r.choice([0, 1, 24, r.randint(0, 24)])):
            rows.append({"buttons": u16(r), "lx": r.randint(-128, 127), "ly": r.randint(-128, 127),
                         "pad_type": u8(r), "predicted": u8(r), "present": u8(r), "rx": u8(r), "ry": u8(r)})
        f.update(seal_seat=u8(r), rb_a=u32(r), rb_b=u32(r), rb_d=u32(r), seal_first=u32(r), seal_rows=rows)
    elif mtype == 22:
        f.update(rb_a=u32(r), rb_c=u32(r), rb_e=u32(r), rb_f=u32(r), rb_g=u32(r), rb_h=u32(r))
    elif mtype == 23:
        f.update(post_agree=r.randint(0, 1), rb_a=u32(r), rb_d=u32(r), rb_e=u32(r), post_second=u32(r))
    elif mtype == 24:
        f.update(commit_tick=u32(r), commit_digest=u32(r))
    elif mtype == 25:
        f["resolved_tick"] = u32(r)
    elif mtype == 26:
        f["modset"] = bytes(r.randrange(1, 256) for _ in range(r.choice([0, 1023, r.randint(0, 1023)]))).hex()
    elif mtype == 27:
        f.update(modset_ack_status=u8(r),
                 modset_ack=bytes(r.randrange(1, 256) for _ in range(r.choice([0, 95, r.randint(0, 95)]))).hex())
    return f


def random_cases(r):
    cases = []
    for mtype in ENCODERS:
        for _ in range(40):
            f = rand_fields(r, mtype)
            d = ENCODERS[mtype](f)
            if mtype in RB_TYPES and r.random() < 0.5:
                f["rb_epoch"] = u16(r)
                d = tag_epoch(d, f["rb_epoch"])
                f["tagged"] = 1
            cases.append({"fields": f, "hex": d.hex()})
    return cases


def resealed(d: bytes) -> bytes:
    """d with its trailer recomputed (for datagrams changed on purpose)."""
    return seal(d[:-4])


def with_extra(d: bytes, extra: bytes) -> bytes:
    return seal(d[:-4] + extra)


def edges(r):
    """Hand-built datagrams with the answer the decoder rules give (accept or not)."""
    out = []

    def add(name, d, accept, **expect):
        out.append({"name": name, "hex": d.hex(), "accept": accept, "expect": expect})

    base = {"tag": TAG, "session": 0x01020304, "slot": 1}
    hello = enc_hello(dict(base, player_count=2, input_delay=3))
    add("hello", hello, True, player_count=2, input_delay=3, wire_version=2, slot=1)
    add("hello, another tag", seal(struct.pack("<I", 0x12345678) + hello[4:-4]), False)
    add("type 16 with a right trailer", seal(hello[:4] + struct.pack("<H", 16) + hello[6:-4]), False)
    for t in (0, 15, 19, 28, 0xFFFF):
        add(f"type {t}", seal(hello[:4] + struct.pack("<H", t) + hello[6:-4]), False)
    add("13 bytes", seal(hello[:9]), False)
    add("9 bytes", hello[:9], False)
    ready = enc_plain(2)(base)
    add("ready with extra bytes", with_extra(ready, b"\x07\x08\x09"), True, slot=1)
    add("ready short of its slot and zeros", seal(ready[:12]), False)
    resolved = enc_rb_resolved(dict(base, resolved_tick=77))
    add("rb_resolved", resolved, True, resolved_tick=77, rb_epoch=0)
    add("rb_resolved + 1", with_extra(resolved, b"\x05"), False)
    add("rb_resolved + 2 is its epoch", with_extra(resolved, b"\x05\x00"), True, resolved_tick=77, rb_epoch=5)
    add("rb_resolved + 3", with_extra(resolved, b"\x05\x00\x00"), False)
    for t, enc, fields in ((20, enc_rb_sync, dict(rb_corrected_slot=1, rb_kind=2, rb_flags=3, rb_a=4, rb_b=5,
                                                     rb_c=6, rb_d=7)),
                           (22, enc_rb_baseline, dict(rb_a=1, rb_c=2, rb_e=3, rb_f=4, rb_g=5, rb_h=6)),
                           (23, enc_rb_post, dict(post_agree=1, rb_a=1, rb_d=2, rb_e=3, post_second=4)),
                           (24, enc_rb_frame_commit, dict(commit_tick=9, commit_digest=10))):
        d = enc(dict(base, **fields))
        add(f"type {t} + 1", with_extra(d, b"\x01"), False)
        add(f"type {t} + 2", with_extra(d, b"\x09\x01"), True, rb_epoch=0x109)
        add(f"type {t} + 4", with_extra(d, b"\x00" * 4), False)
        add(f"type {t} cut by 1", seal(d[:-5]), False)

    def inp(n, payload=4, acks=()):
        return enc_input(dict(base, rb_epoch=3, highest_tick=9,
                              inputs=[{"tick": i, "payload": "ab" * payload} for i in range(n)], acks=list(acks)))

    add("input of 21", inp(21), True, input_count=21)
    add("input of 22", resealed(inp(22)), False)
    d = inp(1, 32)
    add("input payload 32", d, True, input_count=1)
    d33 = bytearray(inp(1, 33))
    add("input payload 33", resealed(bytes(d33)), False)
    add("input count 0", seal(inp(1)[:11] + b"\x00" + inp(1)[12:18]), False)
    for k, ok in ((2, False), (3, True), (8, True), (9, False)):
        add(f"input with {k} acknowledgements", inp(2, 1, [0xFFFFFFFF] * k), ok, **({"ack_count": k} if ok else {}))
    two = inp(2, 1)
    add("input, acknowledgement count 3 with 8 bytes", with_extra(two, b"\x03" + bytes(8)), False)
    add("input, acknowledgement count 3 with 16 bytes", with_extra(two, b"\x03" + bytes(16)), False)
    add("input, entry cut short", seal(two[:-6]), False)
    add("input, fixed fields only", seal(two[:18]), False)
    chunk = enc_state_chunk(dict(base, transfer_id=1, chunk_offset=0, chunk="00" * 1120))
    add("chunk of 1120", chunk, True, chunk_length=1120)
    bad = bytearray(chunk)
    bad[22:24] = struct.pack("<H", 1121)
    add("chunk length 1121", resealed(bytes(bad)), False)
    bad[22:24] = struct.pack("<H", 0)
    add("chunk length 0", resealed(bytes(bad)), False)
    short = enc_state_chunk(dict(base, transfer_id=1, chunk_offset=0, chunk="11" * 10))
    bad = bytearray(short)
    bad[22:24] = struct.pack("<H", 11)
    add("chunk longer than its bytes", resealed(bytes(bad)), False)
    add("chunk with bytes after it", with_extra(short, b"\x01\x02"), True, chunk_length=10)
    modset = enc_modset(dict(base, modset=(b"m" * 1023).hex()))
    add("modset of 1023", modset, True, text_length=1023)
    add("modset length 1024", seal(header(TAG, 26, 1, 1) + struct.pack("<BH", 0, 1024) + b"m" * 1024), False)
    ack = enc_modset_ack(dict(base, modset_ack_status=4, modset_ack=(b"k" * 95).hex()))
    add("modset_ack of 95", ack, True, text_length=95, modset_ack_status=4)
    add("modset_ack length 96", seal(header(TAG, 27, 1, 1) + struct.pack("<BH", 0, 96) + b"k" * 96), False)
    add("modset_ack length past its bytes", seal(ack[:-5]), False)
    # Sealed rows: at most 24, the rows ending at the trailer or 2 bytes before it.
    row = struct.pack("<HbbBBBBB", 0xFFFF, 0, 0, 1, 0, 1, 0x80, 0x80)

    def seal_rows(count, rows):
        return seal(header(TAG, 21, 0x01020304, 1) + struct.pack("<BHIIII", 0, count, 1, 2, 3, 10) + row * rows)

    add("seal rows 24", seal_rows(24, 24), True, seal_count=24)
    add("seal rows 24 + epoch", seal(seal_rows(24, 24)[:-4] + b"\x02\x00"), True, seal_count=24, rb_epoch=2)
    add("seal rows 25", seal_rows(25, 25), False)
    add("seal rows 100 in 934 bytes", seal_rows(100, 100), False)
    add("seal rows count 3 with 4 rows", seal_rows(3, 4), False)
    add("seal rows count 4 with 3 rows", seal_rows(4, 3), False)
    add("seal rows count 2 with 2 rows and 1 byte", seal(seal_rows(2, 2)[:-4] + b"\x01"), False)
    return out


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--seeds":
        r = random.Random(1)
        os.makedirs(sys.argv[2], exist_ok=True)
        picked = {}
        for c in random_cases(r):
            picked.setdefault(c["fields"]["type"], []).append(c["hex"])
        n = 0
        for t, hexes in sorted(picked.items()):
            for h in hexes[:3]:
                with open(os.path.join(sys.argv[2], f"type{t:02d}_{n:03d}"), "wb") as f:
                    f.write(bytes.fromhex(h))
                n += 1
        for e in edges(r):
            with open(os.path.join(sys.argv[2], f"edge_{n:03d}"), "wb") as f:
                f.write(bytes.fromhex(e["hex"]))
            n += 1
        return
    r = random.Random(int(sys.argv[1]))
    assert fnv1a(b"") == 0x811C9DC5
    print(json.dumps({"cases": random_cases(r), "edges": edges(r)}))


if __name__ == "__main__":
    main()
