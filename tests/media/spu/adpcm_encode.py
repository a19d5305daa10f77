"""Our ADPCM encoder for the SPU tests: 16-bit samples into 16-byte blocks of 28 (header
byte with shift and filter, flag byte, 14 data bytes). Each block takes the filter and
shift that give the least squared error, decoded exactly as the console decodes, so the
history carried into the next block is what the SPU will have.
"""

F0 = [0, 60, 115, 98, 122]
F1 = [0, 0, -52, -55, -60]


def clamp16(v):
    return -0x8000 if v < -0x8000 else 0x7FFF if v > 0x7FFF else v


def encode_block(samples, s1, s2, filters=range(5)):
    """(nibbles, header, s1, s2, error) of the best filter and shift for 28 samples."""
    best = None
    for filt in filters:
        for shift in range(13):
            step = 1 << (12 - shift)
            a, b = s1, s2
            nibs, err = [], 0
            for x in samples:
                pred = (F0[filt] * a + F1[filt] * b + 32) >> 6
                n = max(-8, min(7, round((x - pred) / step)))
                s = clamp16(n * step + pred)
                err += (s - x) ** 2
                nibs.append(n & 0xF)
                a, b = s, a
            if best is None or err < best[4]:
                best = (nibs, shift | filt << 4, a, b, err)
    return best


def encode(samples, flags_of, filters=range(5)):
    """The blocks for samples (padded with zeros to whole blocks); flags_of(k, count) gives
    block k's flag byte. A block that loops onto itself decodes the same on every pass
    only with filter 0 (no history)."""
    samples = list(samples) + [0] * (-len(samples) % 28)
    count = len(samples) // 28
    out = bytearray()
    s1 = s2 = 0
    for k in range(count):
        nibs, header, s1, s2, _ = encode_block(samples[28 * k:28 * k + 28], s1, s2, filters)
        out += bytes([header, flags_of(k, count)])
        out += bytes(nibs[2 * i] | nibs[2 * i + 1] << 4 for i in range(14))
    return bytes(out)
