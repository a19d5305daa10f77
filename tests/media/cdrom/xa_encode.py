"""Our XA-ADPCM encoder for the CD-ROM tests: 16-bit PCM (mono or stereo) into the 18
sound groups of Mode 2 Form 2 sectors (4-bit samples), each unit's filter and range chosen
by simulating the decoder, so the result decodes back close to the input."""

K0 = (0, 60, 115, 98)
K1 = (0, 0, -52, -55)
SAMPLES_PER_SECTOR = 18 * 8 * 28  # per channel pair for stereo: 2,016 frames


def clamp16(v):
    return -32768 if v < -32768 else 32767 if v > 32767 else v


def encode_unit(samples, hist):
    """(param byte, 28 nibbles) for 28 samples; hist [s1, s2] follows the decoder."""
    best = None
    for f in range(4):
        s1, s2 = hist
        # The range from the largest prediction error of a first pass.
        peak = 0
        for x in samples:
            p = (s1 * K0[f] + s2 * K1[f] + 32) >> 6
            peak = max(peak, abs(x - p))
            s2, s1 = s1, x
        rng = 12
        while rng > 0 and (7 << (12 - rng)) < peak:
            rng -= 1
        shift = 12 - rng
        s1, s2 = hist
        nibbles, err = [], 0
        for x in samples:
            p = (s1 * K0[f] + s2 * K1[f] + 32) >> 6
            n = (x - p + (1 << shift >> 1)) >> shift
            n = max(-8, min(7, n))
            s = clamp16((n << shift) + p)
            err += (s - x) ** 2
            s2, s1 = s1, s
            nibbles.append(n & 15)
        if best is None or err < best[0]:
            best = (err, f << 4 | rng, nibbles, [s1, s2])
    hist[0], hist[1] = best[3]
    return best[1], best[2]


def encode_sector(left, right, stereo, hl, hr):
    """The 2,304 bytes of 18 sound groups (then 20 zero bytes make the 2,324 of Form 2)."""
    out = bytearray()
    pos = 0
    for g in range(18):
        group = bytearray(128)
        units = []
        if stereo:
            for j in range(4):
                units.append(encode_unit(left[pos:pos + 28], hl))
                units.append(encode_unit(right[pos:pos + 28], hr))
                pos += 28
        else:
            for k in range(8):
                units.append(encode_unit(left[pos:pos + 28], hl))
                pos += 28
        for k, (param, nibbles) in enumerate(units):
            # Bytes 0-3 repeat units 0-3's parameters, 4-11 hold all eight, 12-15 repeat 4-7's.
            group[k if k < 4 else 8 + k] = param
            group[4 + k] = param
            for i, n in enumerate(nibbles):
                b = 16 + 4 * i + k // 2
                group[b] |= n << 4 if k & 1 else n
        out += group
    return bytes(out) + bytes(20)


def encode(pcm, stereo):
    """Sectors' 2,324 data bytes each for interleaved s16 samples (stereo) or mono ones."""
    if stereo:
        left, right = pcm[0::2], pcm[1::2]
    else:
        left, right = pcm, pcm
    per = SAMPLES_PER_SECTOR // (2 if stereo else 1)
    n = -(-len(left) // per)
    left = list(left) + [0] * (n * per - len(left))
    right = list(right) + [0] * (n * per - len(right))
    hl, hr = [0, 0], [0, 0]
    return [encode_sector(left[i * per:(i + 1) * per], right[i * per:(i + 1) * per], stereo, hl, hr)
            for i in range(n)]
