#!/usr/bin/env python3
"""End-to-end check of the CD-ROM drive and the BIOS disc boot: psx-run boots the data disc
(BIN/cue, .iso, .chd, and a .chd of the .iso as a Mode 1 track) whose SYSTEM.CNF names the cdrom_drive program in a nested folder,
and once runs the program given on the command line with the disc mounted; every answer
the program prints must be the one the drive's command table gives for that disc, every
file it reads must have the size and CRC-32 (zlib) of the file xorriso put in, and it must
exit with its status 3. The two unbootable discs end with the BIOS's messages.

Usage: cdrom_guest_check.py <psx-run> <disc folder> <cdrom_drive.exe>
"""
import os
import subprocess
import sys
import zlib


def bcd(v):
    return "%02x" % ((v // 10) * 16 + v % 10)


def msf(lba):
    n = lba + 150
    return [bcd(n // 4500), bcd(n // 75 % 60), bcd(n % 75)]


# What GetlocL reports of a sector of each image kind: the header's mode byte and the
# subheader (Mode 2 raw sectors), or zeros (a cooked image's built header, and Mode 1).
GETLOCL_MODE = {"mode2": "02 00 00 08 00", "cooked": "02 00 00 00 00", "mode1": "01 00 00 00 00"}


def expected(layout, tracks, kind, root):
    files = {name: (lba, size) for name, lba, size in layout["files"]}
    leadout = layout["data_sectors"] + (layout["audio_sectors"] if tracks == 2 else 0)
    lo = msf(leadout)
    n = "%02x" % tracks
    lines = [
        "getstat 3 02", "test20 3 94 09 19 c0", "gettn 3 02 01 " + n,
        "gettd0 3 02 %s %s" % (lo[0], lo[1]), "gettd1 3 02 00 02",
        "setmode 3 02", "setfilter 3 02", "getparam 3 02 80 00 01 02", "mute 3 02", "demute 3 02",
        "getid 3 02", "getid 2 02 00 20 00 53 43 45 41",
        "queued 80", "queue 3 02 01 " + n,
        "getid 3 02", "getstat 3 02", "cancel 00",
        "motoron 5 03 20", "init 3 02", "init 2 02",
        "setloc 3 02", "seekl 3 42", "seekl 2 22", "getlocp 3 01 01 00 00 16 00 02 16",
        "stop 3 02", "stop 2 00", "motoron 3 00", "motoron 2 02",
    ]
    if tracks == 2:
        lines += ["play 3 82", "pause 3 02", "pause 2 02"]
    else:
        lines += ["play 5 03 10"]
    lines += ["readtoc 3 02", "readtoc 2 02", "unknown 5 03",
              "setloc2 3 02", "setloc99 3 02", "readn 3 22", "readn 5 03"]
    for name in ("DATA/BIG.BIN", "README.TXT", "DEEP/ER/NEST.TXT"):
        with open(os.path.join(root, name), "rb") as f:
            data = f.read()
        lines.append("file %s %08x %08x" % (name, len(data), zlib.crc32(data)))
    lba, size = files["DEEP/ER/NEST.TXT"]
    last = lba + (size + 2047) // 2048 - 1
    lines.append("getlocl 3 %s %s" % (" ".join(msf(last)), GETLOCL_MODE[kind]))
    return "\n".join(lines) + "\n"


def run(psx_run, args):
    p = subprocess.run([psx_run, "--max-cycles", "2000000000"] + args, capture_output=True, text=True,
                       timeout=600)
    return p.returncode, p.stdout, p.stderr


def main():
    psx_run, discs, exe = sys.argv[1:4]
    layout = {"files": []}
    with open(os.path.join(discs, "layout.txt")) as f:
        for line in f:
            w = line.split()
            if w[0] == "file":
                layout["files"].append((w[1], int(w[2]), int(w[3])))
            else:
                layout[w[0]] = int(w[1])
    root = os.path.join(discs, "root")
    failures = 0
    runs = [("data.cue", 2, "mode2", []), ("data.iso", 1, "cooked", []), ("data.chd", 2, "mode2", []),
            ("data_mode1.chd", 1, "mode1", []), ("data.iso", 1, "cooked", [exe])]
    for image, tracks, kind, program in runs:
        rc, out, err = run(psx_run, ["--disc", os.path.join(discs, image)] + program)
        want = expected(layout, tracks, kind, root)
        if rc != 3 or out != want:
            failures += 1
            print("FAIL %s %s: status %d" % (image, program, rc))
            for a, b in zip(want.splitlines(), out.splitlines() + [""] * 100):
                print(("   " if a == b else " ! ") + "want %-48s got %s" % (a, b))
            print(err)
    for image, message in (("nocnf.iso", "bios: no SYSTEM.CNF on the disc\n"),
                           ("noexe.iso", "bios: cannot find the program cdrom:\\NOPE\\MISSING.EXE;1\n")):
        rc, out, err = run(psx_run, ["--disc", os.path.join(discs, image)])
        if rc != 1 or out != message:
            failures += 1
            print("FAIL %s: status %d, output %r %s" % (image, rc, out, err))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
