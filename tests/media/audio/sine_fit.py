"""Fits an ideal sine to raw s16 stereo frames and prints 'freq=<Hz> snr=<dB> amp=<full scale>'.

Usage: sine_fit.py FILE RATE SKIP_FRAMES. The frequency comes from the FFT peak, refined by a
golden-section search on the least-squares residual; the SNR is fitted power over residual.
"""
import sys

import numpy as np


def residual(x, t, f):
    m = np.stack([np.sin(2 * np.pi * f * t), np.cos(2 * np.pi * f * t), np.ones_like(t)], axis=1)
    coef, *_ = np.linalg.lstsq(m, x, rcond=None)
    fit = m @ coef
    return float(np.sum((x - fit) ** 2)), fit


def main():
    path, rate, skip = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])
    data = np.fromfile(path, dtype="<i2").reshape(-1, 2).astype(np.float64) / 32768.0
    x = data[skip:, 0]
    t = np.arange(len(x)) / rate
    spec = np.abs(np.fft.rfft(x * np.hanning(len(x))))
    f0 = np.argmax(spec) * rate / len(x)
    lo, hi = f0 - 2 * rate / len(x), f0 + 2 * rate / len(x)
    g = (np.sqrt(5) - 1) / 2
    for _ in range(60):
        a, b = hi - g * (hi - lo), lo + g * (hi - lo)
        if residual(x, t, a)[0] < residual(x, t, b)[0]:
            hi = b
        else:
            lo = a
    f = (lo + hi) / 2
    err, fit = residual(x, t, f)
    snr = 10 * np.log10(np.sum((fit - fit.mean()) ** 2) / err)
    amp = np.sqrt(2 * np.mean((fit - fit.mean()) ** 2))
    print(f"freq={f:.6f} snr={snr:.3f} amp={amp:.6f}")


main()
