#!/usr/bin/env python3
"""The SPU against outside references, through psx-run --audio and sox:
- a tone made by sox, encoded by our ADPCM encoder and played at pitch 0x1000, must match
  sox's original within the 4-bit quantisation (SNR at least 25 dB);
- a one-cycle 28-sample loop played at pitch p must measure 44,100 x p / (4096 x 28) Hz in
  sox's stat, within 1 %.

Usage: spu_sox_check.py PSX_RUN SPU_PLAY_EXE WORK_DIR
"""
import math
import os
import re
import struct
import subprocess
import sys
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from adpcm_encode import encode, encode_block  # noqa: E402

MAGIC = struct.pack("<I", 0x50555053)


def read_wav(path):
    with wave.open(path) as w:
        ch = w.getnchannels()
        raw = w.readframes(w.getnframes())
    vals = struct.unpack("<%dh" % (len(raw) // 2), raw)
    return list(vals[::ch])


def write_wav(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


def play(runner, exe, work, name, adpcm, pitch, frames):
    """The left channel psx-run produced, from its first sound on."""
    image = bytearray(open(exe, "rb").read())
    at = image.index(MAGIC)
    assert len(adpcm) <= 0x8000
    image[at + 4:at + 16] = struct.pack("<III", len(adpcm), pitch, frames)
    image[at + 16:at + 16 + len(adpcm)] = adpcm
    patched = os.path.join(work, name + ".exe")
    with open(patched, "wb") as f:
        f.write(image)
    out = os.path.join(work, name + ".wav")
    r = subprocess.run([runner, "--audio", out, patched], capture_output=True, text=True, timeout=300)
    if r.returncode != 0 or r.stdout != "played\n":
        raise SystemExit("psx-run failed (%d): %s%s" % (r.returncode, r.stdout, r.stderr))
    left = read_wav(out)
    first = next(k for k, v in enumerate(left) if v)
    return left[first:]


def tone_snr(runner, exe, work):
    src = os.path.join(work, "tone.wav")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "1", "-b", "16", src, "synth", "0.4", "sine", "440", "vol",
                    "0.5"], check=True)
    ref = read_wav(src)
    adpcm = encode(ref, lambda k, n: 1 if k == n - 1 else 0)
    got = play(runner, exe, work, "tone", adpcm, 0x1000, len(ref) + 600)
    # The envelope rises over the first frames and interpolation delays by a few samples:
    # compare from frame 50 on, at the delay that fits best.
    lo, hi = 50, len(ref) - 60
    best = None
    for lag in range(-8, 9):
        noise = sum((got[k + lag] - ref[k]) ** 2 for k in range(lo, hi))
        best = noise if best is None or noise < best else best
    signal = sum(ref[k] ** 2 for k in range(lo, hi))
    snr = 10 * math.log10(signal / max(best, 1))
    print("tone: SNR %.1f dB" % snr)
    return snr >= 25


def loop_block(cycle):
    """One block that loops onto itself (flags loop start, end, repeat): encoded against the
    history its own last two samples leave, so every pass after the first decodes alike."""
    best = None
    for filt in range(5):
        s1 = s2 = 0
        for _ in range(50):
            nibs, header, a, b, err = encode_block(cycle, s1, s2, [filt])
            if (a, b) == (s1, s2):
                break
            s1, s2 = a, b
        if (a, b) == (s1, s2) and (best is None or err < best[0]):
            best = (err, bytes([header, 7]) + bytes(nibs[2 * i] | nibs[2 * i + 1] << 4 for i in range(14)))
    return best[1]


def loop_frequency(runner, exe, work, pitch):
    cycle = [round(20000 * math.sin(2 * math.pi * k / 28)) for k in range(28)]
    adpcm = loop_block(cycle)
    got = play(runner, exe, work, "loop%04x" % pitch, adpcm, pitch, 44100)
    trimmed = os.path.join(work, "loop%04x_trim.wav" % pitch)
    write_wav(trimmed, got[2000:42000])
    r = subprocess.run(["sox", trimmed, "-n", "stat"], capture_output=True, text=True, check=True)
    m = re.search(r"Rough\s+frequency:\s+(\d+)", r.stderr)
    want = 44100 * pitch / (4096 * 28)
    got_hz = int(m.group(1)) if m else -1
    print("loop at pitch 0x%04x: %d Hz, want %.1f Hz" % (pitch, got_hz, want))
    return abs(got_hz - want) <= 0.01 * want


def main(runner, exe, work):
    os.makedirs(work, exist_ok=True)
    ok = tone_snr(runner, exe, work)
    for pitch in (0x0800, 0x1000, 0x1C00):
        ok = loop_frequency(runner, exe, work, pitch) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
