#!/usr/bin/env python3
"""Builds the CD-ROM tests' discs:
- a data disc (xorriso) whose SYSTEM.CNF boots the cdrom_drive guest program from a nested
  folder, with files the program reads, as .iso, as BIN/cue with a sox-made audio track and
  as CHD (chdman), and its .iso as a CHD of one Mode 1 track; its files stay in root/ for
  the checks;
- two discs the BIOS cannot boot: no SYSTEM.CNF, and a SYSTEM.CNF naming a missing program;
- an XA disc: a file of XA audio sectors (Mode 2 Form 2, file 1, channels 0-3: stereo and
  mono at 37,800 and 18,900 Hz, tones made by sox) encoded by our xa_encode.py and wrapped by
  disc_mkraw, with the frames the SPU's CD input must receive by our Python model
  (xa_model.py) for the tests' cases, and the tones' frequencies.

Usage: make_cdrom_discs.py <disc_mkraw> <cdrom_drive.exe> <xa_play.exe> <output folder>
"""
import os
import random
import shutil
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xa_encode  # noqa: E402
import xa_model  # noqa: E402

# The XA streams: channel, stereo, rate, tone (Hz), seconds.
XA_STREAMS = [(0, True, 37800, 440, 0.5), (1, False, 37800, 660, 0.5),
              (2, True, 18900, 550, 0.5), (3, False, 18900, 330, 0.6)]
XA_FILE = 1
SUB_AUDIO = 0x64  # real time, Form 2, audio
SUB_EOF = 0x80


def run(args, **kw):
    subprocess.run(args, check=True, **kw)


def put(root, rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_iso(root, iso, label):
    run(["xorriso", "-as", "mkisofs", "-quiet", "-iso-level", "1", "-V", label, "-o", iso, root],
        stderr=subprocess.DEVNULL)


def iso_find(iso, path):
    """(LBA, size) of a file by our own walk of the cooked image."""
    with open(iso, "rb") as f:
        data = f.read()
    pvd = data[16 * 2048:17 * 2048]
    lba, size = struct.unpack_from("<I", pvd, 158)[0], struct.unpack_from("<I", pvd, 166)[0]
    for name in path.split("/"):
        found = None
        for off in range(0, size, 2048):
            sec = data[(lba + off // 2048) * 2048:][:2048]
            p = 0
            while p < 2048 and sec[p]:
                n = sec[p + 32]
                ident = sec[p + 33:p + 33 + n].split(b";")[0].rstrip(b".").decode("ascii", "replace")
                if ident.upper() == name.upper():
                    found = struct.unpack_from("<I", sec, p + 2)[0], struct.unpack_from("<I", sec, p + 10)[0]
                p += sec[p]
        lba, size = found
    return lba, size


def sox_tone(path, rate, channels, freq, seconds):
    run(["sox", "-n", "-r", str(rate), "-c", str(channels), "-b", "16", "-e", "signed-integer", "-L",
         "-t", "raw", path, "synth", str(seconds), "sine", str(freq), "vol", "0.5"])
    with open(path, "rb") as f:
        raw = f.read()
    return list(struct.unpack("<%dh" % (len(raw) // 2), raw))


def data_discs(mkraw, exe, out):
    root = os.path.join(out, "root")
    rng = random.Random(29)
    put(root, "SYSTEM.CNF", b"BOOT = cdrom:\\BIN\\SUB\\CDDRIVE.EXE;1\r\nTCB = 4\r\nEVENT = 10\r\nSTACK = 801FFF00\r\n")
    with open(exe, "rb") as f:
        put(root, "BIN/SUB/CDDRIVE.EXE", f.read())
    put(root, "DATA/BIG.BIN", bytes(rng.getrandbits(8) for _ in range(60000)))
    put(root, "README.TXT", b"read through the data FIFO\n")
    put(root, "DEEP/ER/NEST.TXT", b"three folders down, read as whole sectors\n")
    iso = os.path.join(out, "data.iso")
    make_iso(root, iso, "CDROM TEST")
    run([mkraw, iso, os.path.join(out, "data.bin")])
    audio = os.path.join(out, "data_audio.bin")
    run(["sox", "-n", "-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "-L", "-t", "raw", audio,
         "synth", "1.0", "sine", "500", "sine", "750", "vol", "0.5"])
    size = os.path.getsize(audio)
    with open(audio, "ab") as f:
        f.write(b"\0" * ((-size) % 2352))
    cue = os.path.join(out, "data.cue")
    with open(cue, "w") as f:
        f.write('FILE "data.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n'
                'FILE "data_audio.bin" BINARY\n  TRACK 02 AUDIO\n    INDEX 00 00:00:00\n    INDEX 01 00:02:00\n')
    run(["chdman", "createcd", "-f", "-i", cue, "-o", os.path.join(out, "data.chd")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # The .iso as a Mode 1 track, which chdman stores as its 2,048-byte sectors only.
    cue1 = os.path.join(out, "data_mode1.cue")
    with open(cue1, "w") as f:
        f.write('FILE "data.iso" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n')
    run(["chdman", "createcd", "-f", "-i", cue1, "-o", os.path.join(out, "data_mode1.chd")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.remove(cue1)  # left beside data.iso, it would make the .iso a cue layout
    with open(os.path.join(out, "layout.txt"), "w") as f:
        for name in ("DATA/BIG.BIN", "README.TXT", "DEEP/ER/NEST.TXT"):
            lba, size = iso_find(iso, name)
            f.write("file %s %d %d\n" % (name, lba, size))
        f.write("data_sectors %d\naudio_sectors %d\n" % (os.path.getsize(iso) // 2048, os.path.getsize(audio) // 2352))

    bad = os.path.join(out, "bad_root")
    put(bad, "README.TXT", b"no SYSTEM.CNF here\n")
    make_iso(bad, os.path.join(out, "nocnf.iso"), "NO CNF")
    put(bad, "SYSTEM.CNF", b"BOOT = cdrom:\\NOPE\\MISSING.EXE;1\r\n")
    make_iso(bad, os.path.join(out, "noexe.iso"), "NO EXE")
    shutil.rmtree(bad)


def xa_disc(mkraw, exe, out):
    """The XA file's sectors, the disc, and the model's frames for the tests' cases."""
    records, raws = [], []
    tones = os.path.join(out, "tones")
    os.makedirs(tones, exist_ok=True)
    for channel, stereo, rate, freq, seconds in XA_STREAMS:
        pcm = sox_tone(os.path.join(tones, "ch%d.raw" % channel), rate, 2 if stereo else 1, freq, seconds)
        coding = (1 if stereo else 0) | (4 if rate == 18900 else 0)
        for data in xa_encode.encode(pcm, stereo):
            records.append(bytes([XA_FILE, channel, SUB_AUDIO, coding]) + data)
    last = bytearray(records[-1])
    last[2] |= SUB_EOF
    records[-1] = bytes(last)
    # A sector of another file, which the filter drops, between the streams' runs.
    other = bytes([2, 0, SUB_AUDIO, 1]) + records[0][4:]
    records.insert(3, other)

    root = os.path.join(out, "xa_root")
    put(root, "SYSTEM.CNF", b"BOOT = cdrom:\\XAPLAY.EXE;1\r\n")
    with open(exe, "rb") as f:
        put(root, "XAPLAY.EXE", f.read())
    put(root, "MUSIC.XA", bytes(2048 * len(records)))
    # Data the stream reads on into while the queued audio plays out (the name sorts after).
    put(root, "ZPAD.DAT", bytes(2048 * 300))
    iso = os.path.join(out, "xa.iso")
    make_iso(root, iso, "XA TEST")
    lba, _ = iso_find(iso, "MUSIC.XA")
    rec_file = os.path.join(out, "xa.records")
    with open(rec_file, "wb") as f:
        f.write(b"".join(records))
    run([mkraw, iso, os.path.join(out, "xa.bin"), "--form2", str(lba), rec_file])
    with open(os.path.join(out, "xa.cue"), "w") as f:
        f.write('FILE "xa.bin" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n')

    with open(os.path.join(out, "xa.bin"), "rb") as f:
        disc = f.read()
    sectors = [disc[(lba + k) * 2352:(lba + k + 1) * 2352] for k in range(len(records))]
    identity = (0x80, 0, 0, 0x80)
    cases = {"all": (None, identity), "ch2": ((1, 2), identity), "vol": (None, (0x40, 0x20, 0x10, 0x60))}
    for name, (flt, vol) in cases.items():
        stream = xa_model.Stream()
        frames = []
        for raw in sectors:
            if flt and (raw[16], raw[17]) != flt:
                continue
            frames += stream.play(raw, vol)
        with open(os.path.join(out, "xa_%s.raw" % name), "wb") as f:
            f.write(struct.pack("<%dh" % (2 * len(frames)), *[s for fr in frames for s in fr]))
    with open(os.path.join(out, "xa_layout.txt"), "w") as f:
        f.write("xa %d %d\n" % (lba, len(records)))
        for channel, stereo, rate, freq, seconds in XA_STREAMS:
            f.write("stream %d %d %d %d\n" % (channel, stereo, rate, freq))
    shutil.rmtree(root)


def main():
    mkraw, drive_exe, xa_exe, out = sys.argv[1:5]
    if os.path.isdir(out):
        shutil.rmtree(out)
    os.makedirs(out)
    data_discs(mkraw, drive_exe, out)
    xa_disc(mkraw, xa_exe, out)


if __name__ == "__main__":
    main()
