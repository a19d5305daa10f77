"""Independent reader of a recording's session folder. The model file (JSON) gives the game
state the test placed in RAM before the run and the calls of the stand-in game's pad-read
routine (coop_game.c): each call adds 1 to the frame word, xors byte frame % 97 of the 97
bytes at 0x801721C0 with (frame * 13 + the halfword at 0x80166C0A) & 0xFF, adds its argument
to byte frame % 228 of the player record, and leaves frame * 3 in the halfword at 0x80166C08.
Every N row of inputs.csv is checked against that model (its 18 values, the digest an FNV-1a
over the 327-byte sample, or 555 with the partner's body). Prints one JSON object with what
the files hold (header lines, C rows, mode rows, session.json's keys and values, file names),
or "mismatch: ..." for the first N row that differs.
Usage: session_check.py FOLDER MODEL"""
import csv
import json
import os
import sys


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def s16(lo, hi):
    v = lo | (hi << 8)
    return v - 0x10000 if v & 0x8000 else v


def expected_rows(model):
    progress = bytearray.fromhex(model["progress"])
    record = bytearray.fromhex(model["record"])
    extra = bytes.fromhex(model["extra"])
    second = bytes.fromhex(model["second"])
    halves = list(model["halves"])
    frame = model["frame"]
    rows = []
    for n, call in enumerate(model["calls"]):
        # The row is read after the routine ran.
        frame = (frame + 1) & 0xFFFFFFFF
        progress[frame % 97] ^= (frame * 13 + halves[1]) & 0xFF
        record[frame % 228] = (record[frame % 228] + call["arg"]) & 0xFF
        halves[0] = (frame * 3) & 0xFFFF
        sample = bytes(progress) + bytes(record) + extra + (second if call["ready"] else b"")
        values = [n, frame, call["pads"][0], call["pads"][1], halves[0], halves[1], halves[2],
                  int.from_bytes(progress[0:4], "little"), int.from_bytes(progress[12:14], "little"),
                  progress[0x43], progress[0x59], record[0x5C] & 0x7F, second[0x5C] & 0x7F,
                  s16(record[0x0A], record[0x0B]), s16(record[0x0E], record[0x0F]),
                  s16(second[0x0A], second[0x0B]), s16(second[0x0E], second[0x0F]), fnv1a(sample)]
        rows.append((values, len(sample)))
    return rows


def main():
    folder, model_path = sys.argv[1], sys.argv[2]
    with open(model_path, encoding="utf-8") as f:
        model = json.load(f)
    with open(os.path.join(folder, "inputs.csv"), newline="", encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines[-1] != "":
        print("mismatch: no final line feed")
        return
    lines = lines[:-1]
    header, body = lines[:4], lines[4:]
    n_rows = [r for r in csv.reader(l for l in body if l.startswith("N "))]
    want = expected_rows(model)
    if len(n_rows) != len(want):
        print("mismatch: %d N rows, expected %d" % (len(n_rows), len(want)))
        return
    lengths = []
    for i, (row, (values, length)) in enumerate(zip(n_rows, want)):
        got = [int(row[0][2:])] + [int(x) for x in row[1:]]
        if got != values:
            print("mismatch: row %d %r, expected %r" % (i, got, values))
            return
        lengths.append(length)
    c_rows = [[int(x) for x in l[2:].split(" ")] for l in body if l.startswith("C ")]
    others = [l for l in body if not l.startswith("N ") and not l.startswith("C ")]
    with open(os.path.join(folder, "mode-changes.csv"), newline="", encoding="utf-8") as f:
        modes = list(csv.reader(f))
    with open(os.path.join(folder, "session.json"), encoding="utf-8") as f:
        text = f.read()
    session = json.loads(text, object_pairs_hook=lambda pairs: {"__keys": [k for k, _ in pairs], **dict(pairs)})
    order = [l for l in body]
    print(json.dumps({"header": header, "c_rows": c_rows, "other_rows": others, "modes": modes,
                      "session": session, "sample_lengths": lengths, "files": sorted(os.listdir(folder)),
                      "order": [l[0] for l in order]}))


main()
