#!/usr/bin/env python3
"""Runs the SPU cases' guest program through psx-run --audio and holds the WAV to the
model's frames: after the silence of the boot (the SPU disabled) the frames must equal the
model's from the enabling write on, exactly, case by case.

Usage: spu_wav_check.py PSX_RUN SPU_VOICES_EXE FIXTURE_DIR WORK_DIR
"""
import os
import struct
import subprocess
import sys
import wave


def leading_zeros(frames):
    for k, f in enumerate(frames):
        if f != (0, 0):
            return k
    return len(frames)


def main(runner, exe, fixtures, work):
    os.makedirs(work, exist_ok=True)
    path = os.path.join(work, "spu_voices.wav")
    r = subprocess.run([runner, "--audio", path, exe], capture_output=True, text=True, timeout=600)
    if r.returncode != 0 or r.stdout != "spu cases played\n":
        print("psx-run failed (%d): %s%s" % (r.returncode, r.stdout, r.stderr))
        return 1
    with wave.open(path) as w:
        assert (w.getnchannels(), w.getsampwidth(), w.getframerate()) == (2, 2, 44100), "not 44,100 Hz 16-bit stereo"
        raw = w.readframes(w.getnframes())
    got = list(struct.iter_unpack("<hh", raw))
    with open(os.path.join(fixtures, "main.expected"), "rb") as f:
        want = list(struct.iter_unpack("<hh", f.read()))
    skip = leading_zeros(got) - leading_zeros(want)
    if skip < 0 or len(got) < skip + len(want):
        print("the WAV holds %d frames, %d of them leading silence; the model has %d" %
              (len(got), leading_zeros(got), len(want)))
        return 1
    got = got[skip:skip + len(want)]
    bad = 0
    with open(os.path.join(fixtures, "cases.txt")) as f:
        for line in f:
            sched, first, end, name = line.split(" ", 3)
            if sched != "main":
                continue
            first, end = int(first), int(end)
            for k in range(first, end):
                if got[k] != want[k]:
                    print("%s: frame %d of the case is %s, the model says %s" % (name.strip(), k - first, got[k],
                                                                                want[k]))
                    bad += 1
                    break
    if got[:] != want[:] and not bad:
        print("frames outside the cases differ")
        bad = 1
    print("%d frames compared, %d cases differ" % (len(want), bad))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
