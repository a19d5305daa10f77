#!/usr/bin/env python3
"""Builds the donor images of the mod runtime's tests: an ISO 9660 volume (xorriso) with
nested folders, wrapped into raw Mode 2 Form 1 sectors by disc_mkraw with a cue sheet (also
one with an audio track after it), a CHD of that sheet (chdman), and a second volume to
derive by delta. Python extracts track 1's user data and 2,336-byte sector bodies from the
raw track and writes them with their hashlib SHA-256 as references. Cartridge ROMs in the
three byte orders are made here too.

Usage: make_donors.py <disc_mkraw> <output folder>
"""
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys


def run(args):
    subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def volume(out, name, files, rng):
    tree = os.path.join(out, name + "_tree")
    shutil.rmtree(tree, ignore_errors=True)
    for rel, size in files:
        write(os.path.join(tree, rel), bytes(rng.getrandbits(8) for _ in range(size)))
    iso = os.path.join(out, name + ".iso")
    run(["xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", "DONOR", "-o", iso, tree])
    return iso


def main():
    mkraw, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    rng = random.Random(83)
    files = [("TOP.TXT", 300), ("DATA/X.BIN", 100), ("DATA/SUB/DEEP.BIN", 5000),
             ("DATA/SUB/LAST/END.DAT", 2048 * 3), ("DATA/EMPTY.DAT", 0)]
    iso = volume(out, "donor", files, rng)
    raw = os.path.join(out, "donor.bin")
    run([mkraw, iso, raw])
    with open(os.path.join(out, "donor.cue"), "w") as f:
        f.write('FILE "donor.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')
    # The same track followed by an audio track with a two-second pregap.
    write(os.path.join(out, "audio.bin"), bytes(rng.getrandbits(8) for _ in range(2352 * 200)))
    with open(os.path.join(out, "two_tracks.cue"), "w") as f:
        f.write('FILE "donor.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
                'FILE "audio.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n')
    run(["chdman", "createcd", "-f", "-i", os.path.join(out, "donor.cue"), "-o", os.path.join(out, "donor.chd")])

    with open(raw, "rb") as f:
        track = f.read()
    sectors = [track[i:i + 2352] for i in range(0, len(track), 2352)]
    user = b"".join(s[24:2072] for s in sectors)
    bodies = b"".join(s[16:2352] for s in sectors)
    write(os.path.join(out, "donor.user"), user)
    write(os.path.join(out, "donor.bodies"), bodies)

    # A second volume, for a delta from the first.
    target = volume(out, "target", files[:3] + [("DATA/NEW.BIN", 9000)], rng)

    body = bytes(rng.getrandbits(8) for _ in range(4096 - 4))
    big = bytes([0x80, 0x37, 0x12, 0x40]) + body
    write(os.path.join(out, "rom.z64"), big)
    write(os.path.join(out, "rom.v64"), b"".join(big[i + 1:i + 2] + big[i:i + 1] for i in range(0, len(big), 2)))
    write(os.path.join(out, "rom.n64"), b"".join(big[i:i + 4][::-1] for i in range(0, len(big), 4)))

    refs = {
        "user_size": len(user), "user_sha256": hashlib.sha256(user).hexdigest(),
        "bodies_size": len(bodies), "bodies_sha256": hashlib.sha256(bodies).hexdigest(),
        "rom_size": len(big), "rom_sha256": hashlib.sha256(big).hexdigest(),
        "target_sha256": hashlib.sha256(open(target, "rb").read()).hexdigest(),
    }
    with open(os.path.join(out, "refs.json"), "w") as f:
        json.dump(refs, f)


if __name__ == "__main__":
    main()
