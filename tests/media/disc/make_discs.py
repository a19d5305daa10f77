#!/usr/bin/env python3
"""Builds the test discs: an ISO 9660 volume (xorriso) with SYSTEM.CNF and nested
folders, wrapped into raw Mode 2 Form 1 sectors by disc_mkraw, a sox-made audio track,
a two-file cue sheet, the same disc as .bin, .img, .iso, and CHD images (chdman) with
each compression choice, plus the reference listings the tests compare against
(isoinfo -l, chdman info, sha256sum).

Usage: make_discs.py <disc_mkraw> <output folder>
"""
import os
import random
import shutil
import subprocess
import sys


def run(args, **kw):
    subprocess.run(args, check=True, **kw)


def main():
    mkraw, out = sys.argv[1], sys.argv[2]
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    root = os.path.join(out, "root")
    rng = random.Random(1234)

    def put(rel, data):
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)

    put("SYSTEM.CNF", b"BOOT = cdrom:\\EXE\\SLUS_123.45;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFFF0\r\n")
    put("EXE/SLUS_123.45", bytes(rng.getrandbits(8) for _ in range(300000)))
    put("EXE/SUB/DEEP.TXT", b"two levels down\n")
    put("README.TXT", b"corvane test disc\n")
    put("PAD.BIN", bytes(2048 * 3))  # leaves the data track at a frame count that is not a multiple of 4
    for i in range(60):  # enough records for a directory extent of more than one sector
        put("DATA/FILE%02d.DAT" % i, bytes([i]) * (1000 + 37 * i))
    put("DATA/EMPTY.DAT", b"")

    iso = os.path.join(out, "disc.iso")
    run(["xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", "CORVANE TEST",
         "-o", iso, root], stderr=subprocess.DEVNULL)
    with open(os.path.join(out, "isoinfo.txt"), "w") as f:
        run(["isoinfo", "-l", "-i", iso], stdout=f)

    data_bin = os.path.join(out, "Test Disc (Track 1).bin")
    run([mkraw, iso, data_bin])
    # A second copy stands alone as a single-track image under each image extension.
    for name in ("single.bin", "single.img"):
        shutil.copyfile(data_bin, os.path.join(out, name))

    audio = os.path.join(out, "Test Disc (Track 2).bin")
    run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-L", "-t", "raw", audio,
         "synth", "3.01", "sine", "440", "sine", "660"])
    size = os.path.getsize(audio)
    with open(audio, "ab") as f:
        f.write(b"\0" * ((-size) % 2352))

    cue = os.path.join(out, "Test Disc.cue")
    with open(cue, "w", newline="\r\n") as f:
        f.write('REM made by the corvane tests\nTITLE "Profile"\n'
                'FILE "Test Disc (Track 1).bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
                'FILE "Test Disc (Track 2).bin" BINARY\n  TRACK 02 AUDIO\n'
                '    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n')

    for codec in ("default", "cdlz", "cdzl", "cdfl", "none"):
        chd = os.path.join(out, "disc_%s.chd" % codec)
        args = ["chdman", "createcd", "-f", "-i", cue, "-o", chd]
        if codec != "default":
            args += ["-c", codec]
        run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(chd + ".info.txt", "w") as f:
            run(["chdman", "info", "-i", chd], stdout=f)

    with open(os.path.join(out, "sha256sum.txt"), "w") as f:
        run(["sha256sum", "--", data_bin, iso, os.path.join(out, "single.img")], stdout=f)
    shutil.rmtree(root)


if __name__ == "__main__":
    main()
