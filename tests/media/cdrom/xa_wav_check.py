#!/usr/bin/env python3
"""XA audio through the whole machine: psx-run boots the XA disc, whose program plays each
XA channel alone and then all of them with auto pause. Its printed interrupts must show the
end-of-file INT4 (status 0x20 still set) and the WAV that --audio writes must hold, between
silences, each channel's tone at the frequency sox made it with (sox measures).

Usage: xa_wav_check.py <psx-run> <disc folder> <scratch folder>
"""
import os
import struct
import subprocess
import sys
import wave


def main():
    psx_run, discs, scratch = sys.argv[1:4]
    os.makedirs(scratch, exist_ok=True)
    wav = os.path.join(scratch, "xa.wav")
    p = subprocess.run([psx_run, "--max-cycles", "1000000000", "--audio", wav, "--disc", os.path.join(discs, "xa.cue")],
                       capture_output=True, text=True, timeout=600)
    lines = p.stdout.splitlines()
    tones = []
    with open(os.path.join(discs, "xa_layout.txt")) as f:
        for line in f:
            w = line.split()
            if w[0] == "stream":
                tones.append(int(w[4]))
    ok = p.returncode == 0
    ok &= "channel 3" in lines and lines[lines.index("channel 3") + 1] == "end 4 22"
    ok &= "eof 4 22" in lines and "getstat 3 22" in lines
    if not ok:
        print("unexpected run: status %d\n%s\n%s" % (p.returncode, p.stdout, p.stderr))
        sys.exit(1)

    with wave.open(wav, "rb") as w:
        rate = w.getframerate()
        data = w.readframes(w.getnframes())
    left = struct.unpack("<%dh" % (len(data) // 2), data)[0::2]
    # Segments of sound between silences of at least 0.1 s.
    segments, start, quiet = [], None, 0
    for i, s in enumerate(left):
        if abs(s) > 64:
            if start is None:
                start = i
            quiet = 0
        elif start is not None:
            quiet += 1
            if quiet >= rate // 10:
                segments.append((start, i - quiet))
                start, quiet = None, 0
    if start is not None:
        segments.append((start, len(left)))
    segments = [s for s in segments if s[1] - s[0] > rate // 5]
    if len(segments) < len(tones):
        print("found %d sounding segments, want at least %d: %s" % (len(segments), len(tones), segments))
        sys.exit(1)
    failures = 0
    for (a, b), tone in zip(segments, tones):
        # The middle of the segment, measured by sox.
        mid = left[a + (b - a) // 4: b - (b - a) // 4]
        seg = os.path.join(scratch, "seg_%d.raw" % tone)
        with open(seg, "wb") as f:
            f.write(struct.pack("<%dh" % len(mid), *mid))
        st = subprocess.run(["sox", "-t", "raw", "-r", str(rate), "-c", "1", "-b", "16", "-e", "signed-integer", "-L",
                             seg, "-n", "stat"], capture_output=True, text=True)
        freq = None
        for line in st.stderr.splitlines():
            if line.startswith("Rough   frequency:"):
                freq = float(line.split(":")[1])
        if freq is None or abs(freq - tone) > tone * 0.03:
            failures += 1
            print("tone %d Hz measured %s" % (tone, freq))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
