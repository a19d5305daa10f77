#!/usr/bin/env python3
# The MDEC decoder's fixed-point arithmetic as a numpy model, written from the console's
# rules and not from our C++: run-length decoding with dequantisation and zig-zag order,
# both IDCT passes with their rounding, the colour conversion and the output formats. The
# fixtures' expected outputs come from here; the C++ decoder must equal them bit for bit.
import numpy as np

END_OF_BLOCK = 0xFE00

ZIGZAG = [
    0, 1, 8, 16, 9, 2, 3, 10, 17, 24, 32, 25, 18, 11, 4, 5,
    12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6, 7, 14, 21, 28,
    35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
    58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
]


def signed10(h):
    h &= 0x3FF
    return h - 0x400 if h & 0x200 else h


def wrap9_clamp(x):
    """Low 9 bits as a signed number, clamped to [-128, 127] (numpy arrays of int64)."""
    x = ((x & 0x1FF) ^ 0x100) - 0x100
    return np.clip(x, -128, 127)


def dequant(v, m, scaled):
    if m == 0:
        c = v * 32
    else:
        c = scaled - 8 if v > 0 else scaled + 8 if v < 0 else scaled
    return max(-16384, min(16383, c))


class Model:
    def __init__(self):
        self.quant_luma = [1] * 64
        self.quant_chroma = [1] * 64
        self.kept = np.zeros((8, 8), dtype=np.int64)  # T' = uploaded matrix >> 3, untransposed
        self.blocks = 0

    def set_quant(self, halfwords, both):
        data = b"".join(int(h).to_bytes(2, "little") for h in halfwords)
        self.quant_luma = list(data[:64])
        self.quant_chroma = list(data[64:128]) if both else list(self.quant_luma)

    def set_scale(self, halfwords):
        t = np.array([h - 0x10000 if h & 0x8000 else h for h in halfwords], dtype=np.int64).reshape(8, 8)
        self.kept = t >> 3

    def idct(self, x):
        tk = self.kept
        m = (tk.T @ x + 0x4000) >> 15
        m = m.astype(np.int16).astype(np.int64)  # pass one is kept as 16-bit
        p = (m @ tk + 0x4000) >> 15
        return wrap9_clamp(p)

    def block(self, data, pos, end, quant):
        """One block from data[pos:end]: (samples 8x8 or None, new pos)."""
        if pos >= end:
            return None, pos
        while pos + 1 < end and data[pos] == END_OF_BLOCK:
            pos += 1
        dc = data[pos]
        pos += 1
        q = dc >> 10
        x = np.zeros(64, dtype=np.int64)
        v = signed10(dc)
        x[0] = dequant(v, quant[0], v * quant[0] * 16)
        k = 0
        while pos < end:
            h = data[pos]
            pos += 1
            if h == END_OF_BLOCK:
                break
            k += (h >> 10) + 1
            if k > 63:
                break
            v = signed10(h)
            m = quant[k] * q
            x[ZIGZAG[k]] = dequant(v, m, ((v * m) >> 3) * 16)
            if k == 63:
                break
        self.blocks += 1
        return self.idct(x.reshape(8, 8)), pos

    def decode(self, halfwords, depth, signed, bit15):
        """Output bytes and the decode's counters for one decode command's parameters."""
        data = list(halfwords)
        end = len(data)
        pos = 0
        self.blocks = 0
        out = bytearray()
        units = 0
        result = 0
        if depth >= 2:
            while pos < end and result == 0:
                blocks = []
                for b in range(6):
                    blk, pos = self.block(data, pos, end, self.quant_chroma if b < 2 else self.quant_luma)
                    if blk is None:
                        result = 2 + b
                        break
                    blocks.append(blk)
                if result:
                    break
                out += self.macroblock(blocks, depth, signed, bit15)
                units += 1
                if pos >= end:
                    result = 1
        else:
            while pos < end:
                blk, pos = self.block(data, pos, end, self.quant_luma)
                if blk is None:
                    break
                out += self.mono(blk, depth, signed)
                units += 1
            result = 1 if pos >= end else 4
        return bytes(out), {"units": units, "blocks": self.blocks, "result": result, "consumed": pos}

    @staticmethod
    def color(y, cb, cr):
        r = wrap9_clamp(y + ((359 * cr + 128) >> 8))
        g = wrap9_clamp(y + ((((-88 * cb) & ~31) + ((-183 * cr) & ~7) + 128) >> 8))
        b = wrap9_clamp(y + ((454 * cb + 128) >> 8))
        return r, g, b

    def macroblock(self, blocks, depth, signed, bit15):
        cr, cb, y1, y2, y3, y4 = blocks
        y = np.block([[y1, y2], [y3, y4]])
        up = lambda c: np.repeat(np.repeat(c, 2, axis=0), 2, axis=1)  # noqa: E731
        r, g, b = self.color(y, up(cb), up(cr))
        if depth == 2:
            rgb = np.stack([r, g, b], axis=-1).reshape(-1)
            return (rgb if signed else rgb + 128).astype(np.uint8).tobytes()
        five = [np.minimum(31, (c + 132) >> 3) for c in (r, g, b)]
        w = five[0] | five[1] << 5 | five[2] << 10
        if signed:
            w ^= 0x4210
        if bit15:
            w ^= 0x8000
        return w.reshape(-1).astype("<u2").tobytes()

    @staticmethod
    def mono(blk, depth, signed):
        b = (blk if signed else blk + 128).reshape(-1).astype(np.uint8)
        if depth == 1:
            return b.tobytes()
        hi = b >> 4
        return (hi[0::2] | (hi[1::2] << 4)).astype(np.uint8).tobytes()
