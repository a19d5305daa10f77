#!/usr/bin/env python3
"""psx-run --sound end to end through SDL's "disk" audio driver, which writes what the device
plays into a file at the wall clock's pace. A one-cycle loop tone (1,575 Hz at pitch 0x1000)
played by the guest must land in the file, in the rate-adaptive and in the legacy mode:
- sox's stat finds the tone's frequency and level as in what psx-run --audio records for the
  same program, and --volume 50 halves the level;
- every overlapping window of 1,024 frames from past the start to the end of the tone fits one
  clean sine (a gap or a repeated block breaks the fit).
The disk driver sleeps whole milliseconds per buffer, so its clock is off by some tenths of a
per cent: the rate-adaptive buffer absorbs that. With --window (on an Xvfb server of the
script's own, when there is one) the host frame pumps the sound on every vblank and paces the
guest: the same tone must come out whole. Legacy mode does not adapt; there the device
is made a little slow (SDL_DISKAUDIODELAY), as a device whose queue never runs dry, and the
queue's cap is not reached within the run; its first second is not judged (legacy mode has no
prefill, so until the queue holds more than the device takes at once it runs dry between pumps). A broken tone in a run whose output counted a glitch (underrun,
overflow, skipped pump: the host's scheduling on a loaded machine) is run again; in a run
that counted none it fails at once. Where the test may (as root), the player runs at a raised
priority, as a player of sound would.

Usage: sound_disk_check.py PSX_RUN SPU_PLAY_EXE WORK_DIR
"""
import os
import re
import subprocess
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "spu"))
from spu_sox_check import MAGIC, loop_block, read_wav  # noqa: E402

RATE = 44100
PITCH = 0x1000
WANT_HZ = RATE * PITCH / (4096 * 28)
TONE_FRAMES = 3 * RATE
ATTEMPTS = 5


def patched_program(exe, work):
    cycle = [round(20000 * np.sin(2 * np.pi * k / 28)) for k in range(28)]
    adpcm = loop_block(cycle)
    image = bytearray(open(exe, "rb").read())
    at = image.index(MAGIC)
    image[at + 4:at + 16] = len(adpcm).to_bytes(4, "little") + PITCH.to_bytes(4, "little") + \
        TONE_FRAMES.to_bytes(4, "little")
    image[at + 16:at + 16 + len(adpcm)] = adpcm
    path = os.path.join(work, "tone.exe")
    with open(path, "wb") as f:
        f.write(image)
    return path


def run(args, env=None):
    """Runs psx-run; with --sound, returns the glitches its output counted (underruns,
    overflows, skipped pumps)."""
    r = subprocess.run(args, capture_output=True, text=True, timeout=120, env=env)
    # The window's host frame says its pacing on a line of its own before the program's.
    if r.returncode != 0 or not r.stdout.endswith("played\n"):
        raise SystemExit("psx-run failed (%d): %s%s" % (r.returncode, r.stdout, r.stderr))
    m = re.search(r"psx-run: sound: device open, .* (\d+) underruns, (\d+) overflows, (\d+) skipped pumps", r.stderr)
    if "--sound" in args and not m:
        raise SystemExit("no device or no figures: %s" % r.stderr)
    return sum(int(g) for g in m.groups()) if m else 0


def sox_stat(samples, work, name):
    """(rough frequency, RMS amplitude of full scale 1) of mono samples, by sox's stat."""
    path = os.path.join(work, name + ".s16")
    np.asarray(samples, dtype="<i2").tofile(path)
    r = subprocess.run(["sox", "-t", "raw", "-r", str(RATE), "-e", "signed-integer", "-b", "16", "-c", "1", path,
                        "-n", "stat"], capture_output=True, text=True, check=True)
    freq = re.search(r"Rough\s+frequency:\s+(\d+)", r.stderr)
    rms = re.search(r"RMS\s+amplitude:\s+([0-9.]+)", r.stderr)
    return int(freq.group(1)), float(rms.group(1))


def fit_snr(x):
    """SNR in dB of the best single sine near the tone's frequency in x: a grid search, then
    golden-section refinement of the least-squares residual."""
    t = np.arange(len(x)) / RATE

    def err_at(f):
        m = np.stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t), np.ones_like(t)], axis=1)
        coef, *_ = np.linalg.lstsq(m, x, rcond=None)
        return float(np.sum((x - m @ coef) ** 2))

    grid = np.linspace(WANT_HZ * 0.99, WANT_HZ * 1.01, 41)
    f0 = min(grid, key=err_at)
    lo, hi = f0 - (grid[1] - grid[0]), f0 + (grid[1] - grid[0])
    g = (np.sqrt(5) - 1) / 2
    for _ in range(30):
        a, b = hi - g * (hi - lo), lo + g * (hi - lo)
        if err_at(a) < err_at(b):
            hi = b
        else:
            lo = a
    err = err_at((lo + hi) / 2)
    return 10 * np.log10(max(np.sum((x - x.mean()) ** 2), 1e-12) / max(err, 1e-12))


def tone_of(left, settle_s=0.1):
    """The tone's steady part: from settle_s past its first sound (the SPU's attack, the
    buffer's ramp) to 0.1 s before its end."""
    loud = np.nonzero(np.abs(left) > 1000)[0]
    if len(loud) == 0:
        return np.zeros(0)
    return left[loud[0] + int(settle_s * RATE):loud[-1] - RATE // 10]


def scan(out, name, work, ref, volume, settle_s):
    """(whether the tone in the driver's file is right and unbroken, what was found)."""
    left = np.fromfile(out, dtype="<i2").reshape(-1, 2)[:, 0].astype(np.float64)
    seg = tone_of(left, settle_s)
    if len(seg) < RATE:
        return False, "only %d frames of the tone in the driver's file" % len(seg)
    freq, rms = sox_stat(seg, work, name)
    want_rms = ref[1] * (volume / 100.0 if volume is not None else 1.0)
    # Short windows: the rate adaption glides the pitch by up to 0.75 % per second, which a
    # longer fit would take for noise; a dropped or repeated block breaks the phase in one.
    win = 1024
    worst, worst_at = 1e9, 0
    for at in range(0, len(seg) - win + 1, win // 2):
        snr = fit_snr(seg[at:at + win])
        if snr < worst:
            worst, worst_at = snr, at
    ok = abs(freq - ref[0]) <= 0.01 * ref[0] and abs(20 * np.log10(rms / want_rms)) <= 0.3 and worst >= 30
    return ok, "%d frames, %d Hz (want %d), RMS %.4f (want %.4f), worst window SNR %.1f dB at frame %d" % (
        len(seg), freq, ref[0], rms, want_rms, worst, worst_at)


def xvfb():
    """(an Xvfb server of this script's own, its display), or (None, None) without Xvfb."""
    rd, wr = os.pipe()
    try:
        p = subprocess.Popen(["Xvfb", "-displayfd", str(wr), "-screen", "0", "640x480x24", "-nolisten", "tcp"],
                             pass_fds=(wr,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except FileNotFoundError:
        return None, None
    finally:
        os.close(wr)
    number = os.read(rd, 16).decode().strip()
    os.close(rd)
    if not number:
        p.wait()
        return None, None
    return p, ":" + number


def check_mode(runner, exe, work, name, env_extra, ref, volume=None, settle_s=0.1, window=False):
    """One mode. On a loaded machine the player or the device thread can be held off long
    enough to empty or overflow the buffer; the output counts every such glitch, so a broken
    tone in a run that counted one is run again, and one in a run that counted none fails."""
    out = os.path.join(work, name + ".raw")
    env = dict(os.environ, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=out)
    for k in ("CORVANE_AUDIO_LEGACY", "SDL_DISKAUDIODELAY"):
        env.pop(k, None)
    env.update(env_extra)
    args = [runner, "--sound"] + (["--volume", str(volume)] if volume is not None else []) + \
        (["--window"] if window else []) + [exe]
    if os.geteuid() == 0:
        args = ["nice", "-n", "-10"] + args  # a player of sound ahead of the machine's builds
    for attempt in range(1, ATTEMPTS + 1):
        glitches = run(args, env)
        ok, found = scan(out, name, work, ref, volume, settle_s)
        print("%s: %s; %d glitches counted" % (name, found, glitches))
        if ok or glitches == 0:
            return ok
    return False


def main(runner, exe, work):
    os.makedirs(work, exist_ok=True)
    program = patched_program(exe, work)
    wav = os.path.join(work, "ref.wav")
    run([runner, "--audio", wav, program])
    ref = sox_stat(tone_of(np.array(read_wav(wav), dtype=np.float64)), work, "ref")
    print("reference (--audio): %d Hz, RMS %.4f" % ref)
    ok = check_mode(runner, program, work, "adaptive", {}, ref)
    ok = check_mode(runner, program, work, "adaptive_volume50", {}, ref, volume=50) and ok
    # The legacy queue holds only what the slower device leaves: it needs a second or so to
    # hold more than the device takes at once.
    ok = check_mode(runner, program, work, "legacy", {"CORVANE_AUDIO_LEGACY": "1", "SDL_DISKAUDIODELAY": "24"},
                    ref, settle_s=1.5) and ok
    server, display = xvfb()
    if server:
        try:
            ok = check_mode(runner, program, work, "window", {"DISPLAY": display}, ref, window=True) and ok
        finally:
            server.terminate()
            server.wait()
    else:
        print("window: no Xvfb, not run")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
