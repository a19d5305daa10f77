"""A model of the CD-ROM drive's XA-ADPCM path in plain Python integers, written from the
drive's rules independently of its C++: the four-bit sound-unit decoder with the XA filter
table, the per-sector linear resampler to 44,100 Hz and the CD audio volume matrix.
Used by make_cdrom_discs.py for the frames the SPU's CD input must receive."""

K0 = (0, 60, 115, 98)
K1 = (0, 0, -52, -55)
OUT_RATE = 44100


def clamp16(v):
    return -32768 if v < -32768 else 32767 if v > 32767 else v


def decode_unit(group, k, hist):
    """28 samples of sound unit k of a 128-byte group; hist is [s1, s2], updated."""
    param = group[4 + k]
    shift = max(0, 12 - (param & 15))
    f = (param >> 4) & 3
    s1, s2 = hist
    out = []
    for i in range(28):
        b = group[16 + 4 * i + k // 2]
        n = (b >> 4) if k & 1 else (b & 15)
        if n >= 8:
            n -= 16
        s = clamp16((n << shift) + ((s1 * K0[f] + s2 * K1[f] + 32) >> 6))
        s2, s1 = s1, s
        out.append(s)
    hist[0], hist[1] = s1, s2
    return out


def decode_sector(raw, stereo, hl, hr):
    """Stereo frames [(l, r)] of one raw 2,352-byte sector's 18 sound groups."""
    frames = []
    for g in range(18):
        group = raw[24 + 128 * g: 24 + 128 * (g + 1)]
        if stereo:
            for j in range(4):
                left = decode_unit(group, 2 * j, hl)
                right = decode_unit(group, 2 * j + 1, hr)
                frames += list(zip(left, right))
        else:
            for k in range(8):
                frames += [(s, s) for s in decode_unit(group, k, hl)]
    if not stereo:
        hr[0], hr[1] = hl[0], hl[1]
    return frames


def trunc_div(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def resample(frames, rate):
    out = []
    phase = i = 0
    n = len(frames)
    while len(out) < 9408 and i < n:
        a = frames[i]
        b = frames[i + 1] if i + 1 < n else a
        out.append(tuple(a[c] + trunc_div((b[c] - a[c]) * phase, OUT_RATE) for c in range(2)))
        phase += rate
        if phase >= OUT_RATE:
            i += phase // OUT_RATE
            phase %= OUT_RATE
    return out


def volumes(frames, vol):
    ll, lr, rl, rr = vol
    if vol == (0x80, 0, 0, 0x80):
        return frames
    return [(clamp16(((ll * l) >> 7) + ((rl * r) >> 7)), clamp16(((lr * l) >> 7) + ((rr * r) >> 7)))
            for l, r in frames]


class Stream:
    """The decoder's state across the sectors of a stream."""

    def __init__(self):
        self.ident = None
        self.hl = [0, 0]
        self.hr = [0, 0]

    def play(self, raw, vol=(0x80, 0, 0, 0x80)):
        file, channel, submode, coding = raw[16], raw[17], raw[18], raw[19]
        if self.ident != (file, channel, coding):
            self.ident = (file, channel, coding)
            self.hl, self.hr = [0, 0], [0, 0]
        frames = decode_sector(raw, coding & 1, self.hl, self.hr)
        rate = 18900 if (coding >> 2) & 3 else 37800
        return volumes(resample(frames, rate), vol)
