#!/usr/bin/env python3
"""Builds the test discs: an ISO 9660 volume (xorriso) with SYSTEM.CNF and nested
folders, wrapped into raw Mode 2 Form 1 sectors by disc_mkraw, a sox-made audio track,
a two-file cue sheet, the same disc as .bin, .img, .iso, and CHD images (chdman) with
each compression choice, plus the reference listings the tests compare against
(isoinfo -l, chdman info, sha256sum). Then one CHD per cue sheet track type, each with the
file its sheet names and the raw sectors that file was cut from (see track_type_discs).

Usage: make_discs.py <disc_mkraw> <output folder>
"""
import os
import random
import shutil
import subprocess
import sys


def run(args, **kw):
    subprocess.run(args, check=True, **kw)


def chd_from_cue(cue, chd, codec_args=()):
    run(["chdman", "createcd", "-f", "-i", cue, "-o", chd] + list(codec_args),
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(chd + ".info.txt", "w") as f:
        run(["chdman", "info", "-i", chd], stdout=f)


def track_type_discs(mkraw, out, iso, audio, rng):
    """types/type_NAME.cue and .chd for each track type a cue sheet can name. The data
    tracks hold the ISO volume, or for the Mode 2 Form 2 type records of noise; each has a
    raw reference made by disc_mkraw (*.ref.bin), whose EDC and parity the Python check
    confirms, so the reader's raw sectors can be compared with it whole. They have a
    folder of their own: a sheet beside disc.iso would make it part of a cue layout."""
    out = os.path.join(out, "types")
    os.makedirs(out)
    shutil.copyfile(iso, os.path.join(out, "volume.iso"))
    shutil.copyfile(audio, os.path.join(out, "audio.bin"))
    iso, audio = os.path.join(out, "volume.iso"), os.path.join(out, "audio.bin")
    mode1 = os.path.join(out, "mode1.ref.bin")
    run([mkraw, "--mode1", iso, mode1])
    # Mode 2: the volume, then a run of Form 2 sectors after it.
    base = os.path.join(out, "mode2_base.iso")
    with open(iso, "rb") as f, open(base, "wb") as b:
        b.write(f.read() + bytes(2048 * 9))
    records = os.path.join(out, "form2_run.records")
    with open(records, "wb") as f:
        for _ in range(9):
            f.write(bytes([1, 2, 0x20, 0]) + bytes(rng.getrandbits(8) for _ in range(2324)))
    mixed = os.path.join(out, "mode2_mixed.ref.bin")
    run([mkraw, base, mixed, "--form2", str(os.path.getsize(iso) // 2048), records])
    os.remove(base)
    # Form 2 throughout, with the subheader a 2,324-byte track leaves to the reader. Noise
    # does not compress, and chdman 0.251 cannot read back its own map of 3 to 10 such hunks
    # (it fails or crashes), so the track is longer than that.
    count = 100
    zeros = os.path.join(out, "form2_zeros.iso")
    with open(zeros, "wb") as f:
        f.write(bytes(2048 * count))
    form2_data = "form2.2324"  # the sheet's file, straight from the noise
    with open(records, "wb") as f, open(os.path.join(out, form2_data), "wb") as d:
        for _ in range(count):
            data = bytes(rng.getrandbits(8) for _ in range(2324))
            f.write(bytes([0, 0, 0x20, 0]) + data)
            d.write(data)
    form2 = os.path.join(out, "form2.ref.bin")
    run([mkraw, zeros, form2, "--form2", "0", records])
    os.remove(zeros)
    os.remove(records)

    # The 2,336-byte sheet's file: each Mode 2 sector after its header.
    stripped = "mode2_mixed.2336"
    with open(mixed, "rb") as f:
        raw = f.read()
    with open(os.path.join(out, stripped), "wb") as f:
        for k in range(len(raw) // 2352):
            f.write(raw[k * 2352 + 16:(k + 1) * 2352])
    audio_name = os.path.basename(audio)
    discs = {
        "mode1_2048": [("volume.iso", "MODE1/2048")],
        "mode1_2352": [("mode1.ref.bin", "MODE1/2352")],
        "mode2_2048": [("volume.iso", "MODE2/2048")],
        "mode2_2324": [(form2_data, "MODE2/2324")],
        "mode2_2336": [(stripped, "MODE2/2336")],
        "mode2_2352": [("mode2_mixed.ref.bin", "MODE2/2352")],
        "audio": [(audio_name, "AUDIO")],
        # The audio track's two-second pregap is not stored: the image only names it.
        "mode1_2048_audio": [("volume.iso", "MODE1/2048"), (audio_name, "AUDIO", "    PREGAP 00:02:00\n")],
    }
    for name, tracks in discs.items():
        cue = os.path.join(out, "type_%s.cue" % name)
        with open(cue, "w") as f:
            for n, (file, kind, *pregap) in enumerate(tracks, 1):
                f.write('FILE "%s" BINARY\n  TRACK %02d %s\n%s    INDEX 01 00:00:00\n' % (file, n, kind, "".join(pregap)))
        chd_from_cue(cue, os.path.join(out, "type_%s.chd" % name))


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
        chd_from_cue(cue, os.path.join(out, "disc_%s.chd" % codec), [] if codec == "default" else ["-c", codec])
    track_type_discs(mkraw, out, iso, audio, rng)

    with open(os.path.join(out, "sha256sum.txt"), "w") as f:
        run(["sha256sum", "--", data_bin, iso, os.path.join(out, "single.img")], stdout=f)
    shutil.rmtree(root)


if __name__ == "__main__":
    main()
