#!/usr/bin/env python3
"""Raw DEFLATE streams for the inflater tests.

  deflate_streams.py DIR   writes DIR/cases.json and the files it names:
      "zlib": [{"stream", "data"}]  streams made by zlib (wbits -15) at levels 0 to 9 with
                                    each strategy, with and without sync and full flushes
                                    between chunks, and the bytes each decodes to
      "edges": [{"name", "stream" (hex), "size", "ok", "output" (hex)}]  streams of a small
                                    bit writer of our own, one per rule of the decoder
"""
import json
import os
import random
import sys
import zlib


class BitWriter:
    """Bits least significant first; Huffman codes from their top bit, as DEFLATE sends them."""

    def __init__(self):
        self.acc = 0
        self.n = 0
        self.out = bytearray()

    def bits(self, value, count):
        self.acc |= value << self.n
        self.n += count
        while self.n >= 8:
            self.out.append(self.acc & 255)
            self.acc >>= 8
            self.n -= 8
        return self

    def code(self, pair):
        code, length = pair
        return self.bits(int(format(code, '0%db' % length)[::-1], 2), length)

    def align(self):
        if self.n % 8:
            self.bits(0, 8 - self.n % 8)
        return self

    def raw(self, data):
        self.align()
        self.out += data
        return self

    def done(self):
        if self.n:
            self.out.append(self.acc & 255)
            self.acc, self.n = 0, 0
        return bytes(self.out)


def canonical(lengths):
    """{symbol: (code, length)} of RFC 1951's canonical code for the given lengths."""
    count = [0] * 16
    for length in lengths:
        count[length] += 1
    count[0] = 0
    code, nxt = 0, [0] * 16
    for bits in range(1, 16):
        code = (code + count[bits - 1]) << 1
        nxt[bits] = code
    out = {}
    for sym, length in enumerate(lengths):
        if length:
            out[sym] = (nxt[length], length)
            nxt[length] += 1
    return out


FIXED_LIT = canonical([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8)
FIXED_DIST = canonical([5] * 32)
# A complete code-length code: 0-12 in four bits, 13-18 in five.
CL_LENGTHS = [4] * 13 + [5] * 6
CL = canonical(CL_LENGTHS)
ORDER = [16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15]


def dynamic_header(w, lit, dist, cl_symbols=None):
    """A dynamic block's header; cl_symbols overrides the code-length symbols sent (each a
    symbol or (symbol, extra bits, extra value))."""
    w.bits(len(lit) - 257, 5).bits(len(dist) - 1, 5).bits(15, 4)
    for sym in ORDER:
        w.bits(CL_LENGTHS[sym], 3)
    for item in cl_symbols if cl_symbols is not None else lit + dist:
        if isinstance(item, tuple):
            w.code(CL[item[0]]).bits(item[2], item[1])
        else:
            w.code(CL[item])
    return canonical(lit), canonical(dist)


def lit_lengths(symbols, size=286, length=None):
    lengths = [0] * size
    for s in symbols:
        lengths[s] = length or 8
    return lengths


def edges():
    out = []

    def case(name, stream, size, output=None):
        out.append({'name': name, 'stream': stream.hex(), 'size': size, 'ok': output is not None,
                    'output': (output or b'').hex()})

    def stored(data, final=1, nlen=None):
        w = BitWriter().bits(final, 1).bits(0, 2).align()
        n = len(data)
        return w.bits(n, 16).bits(0xFFFF ^ n if nlen is None else nlen, 16).raw(data)

    def fixed(symbols, final=1, w=None, end=True):
        w = w or BitWriter()
        w.bits(final, 1).bits(1, 2)
        for item in symbols:
            if isinstance(item, tuple):  # (length symbol, extra bits, value, distance symbol, bits, value)
                ls, lb, lv, ds, db, dv = item
                w.code(FIXED_LIT[ls]).bits(lv, lb).code(FIXED_DIST[ds]).bits(dv, db)
            else:
                w.code(FIXED_LIT[item])
        return w.code(FIXED_LIT[256]) if end else w

    case('empty final stored block', stored(b'').done(), 0, b'')
    case('stored block', stored(b'abc').done(), 3, b'abc')
    case('NLEN not the complement', stored(b'abc', nlen=0xFFFF ^ 3 ^ 1).done(), 3)
    case('one byte short of the expected size', stored(b'abc').done(), 4)
    case('one byte more than expected', stored(b'abc').done(), 2)
    case('a stored block cut short', stored(b'abc').done()[:-1], 3)
    case('no final block', stored(b'ab', final=0).done(), 2)
    two = stored(b'ab', final=0)
    case('a stored block, then a fixed one', fixed([ord('c')], w=two).done(), 3, b'abc')
    case('fixed literals', fixed([ord('h'), ord('i')]).done(), 2, b'hi')
    case('a match at the very start', fixed([(257, 0, 0, 0, 0, 0)]).done(), 3)
    case('a match beyond the output', fixed([ord('a'), (257, 0, 0, 1, 0, 0)]).done(), 4)
    case('an overlapping match', fixed([ord('a'), ord('b'), (258, 0, 0, 1, 0, 0)]).done(), 6, b'ababab')
    case('the longest match from the farthest distance',
         fixed([ord('x')] * 32768 + [(285, 0, 0, 29, 13, 8191)]).done(), 32768 + 258, b'x' * (32768 + 258))
    case('a match one byte past the expected size', fixed([ord('a'), (257, 0, 0, 0, 0, 0)]).done(), 3)
    case('distance symbol 30', fixed([ord('a'), (257, 0, 0, 30, 0, 0)]).done(), 4)
    # Each refused symbol follows the one byte expected, so taking it for an end would pass.
    case('literal/length symbol 286', fixed([ord('a'), 286]).done(), 1)
    case('block type 3', BitWriter().bits(1, 1).bits(3, 2).done(), 0)
    case('bytes after the final block', fixed([ord('z')]).done() + b'junk', 1, b'z')
    case('a fixed block cut in the middle', fixed([ord('a')] * 10).done()[:4], 10)
    # Every byte is out and the input ends five zero bits before the end-of-block code's
    # seven: the zeros past the end would read as that code.
    case('a final block without its end code', fixed([ord('a'), ord('b')], end=False).done(), 2)

    def dynamic(lit, dist, body, cl_symbols=None, final=1):
        w = BitWriter().bits(final, 1).bits(2, 2)
        lc, dc = dynamic_header(w, lit, dist, cl_symbols)
        for item in body:
            if isinstance(item, tuple):
                ls, ds = item
                w.code(lc[ls]).code(dc[ds])
            else:
                w.code(lc[item])
        if 256 in lc:
            w.code(lc[256])
        return w.done()

    abc = lit_lengths([ord('a'), ord('b'), 256, 257], length=2)
    case('no distance codes, literals only', dynamic(abc, [0], [ord('a'), ord('b'), ord('b'), ord('a')]), 4, b'abba')
    w = BitWriter().bits(1, 1).bits(2, 2)
    lc, _ = dynamic_header(w, abc, [0])
    stream = w.code(lc[ord('a')]).code(lc[257]).bits(0, 1).done()
    case('no distance codes, and a match', stream, 4)
    case('one distance code of length 1', dynamic(abc, [1], [ord('a'), (257, 0)]), 4, b'aaaa')
    wide = lit_lengths([ord('q'), 256, 286, 287], size=288, length=2)
    case('HLIT 288, symbols 286 and 287 unused', dynamic(wide, [1], [ord('q')]), 1, b'q')
    case('HLIT 288, symbol 286 used', dynamic(wide, [1], [ord('q'), 286]), 1)
    case('an over-subscribed literal code', dynamic(lit_lengths([ord('a'), ord('b'), ord('c'), 256], length=1), [1], []), 0)
    incomplete = lit_lengths([ord('a')], length=1)
    incomplete[256] = 2
    case('an incomplete literal code', dynamic(incomplete, [1], [ord('a')]), 1, b'a')
    case('an all-zero literal code', dynamic([0] * 257, [1], [], cl_symbols=[(18, 7, 127), (18, 7, 108), 1]), 0)
    case('a repeat with nothing before it', dynamic(abc, [1], [], cl_symbols=[(16, 2, 0)]), 0)
    # The same repeat first in otherwise whole headers: symbols 0-2 would take whatever length
    # was taken for the one before the first. With 0 or 3-15 the first stream's end code is
    # '0'; with 2 the second's is '11'; so a decoder that lets the repeat pass accepts one.
    rest = [(18, 7, 127), (18, 7, 104)]  # zeros for 3-255
    for name, length, first in (('a repeat before any length, then an end code of one bit', 1, 0),
                                ('a repeat before any length, then an end code of two bits', 2, 2)):
        lit = [first] * 3 + [0] * 253 + [length]
        case(name, dynamic(lit, [1], [], cl_symbols=[(16, 2, 0)] + rest + [length, 1]), 0)
    repeat = [(18, 7, 127)] * 3  # 414 zeros past 287 lengths
    case('a repeat past the last length', dynamic(abc, [1], [], cl_symbols=repeat), 0)
    # Lengths sent with repeats: 97 zeros, 3 for 'a' and 'b', 16 repeating it for 'c' to 'e',
    # 154 zeros by 18 and 17, then 256 and 257, 28 zeros and the one distance length.
    lit = lit_lengths([ord(c) for c in 'abcde'] + [256], length=3)
    lit[257] = 2
    sent = [(18, 7, 86), 3, 3, (16, 2, 0), (18, 7, 127), (17, 3, 7), (17, 3, 3), 3, 2] + [0] * 28 + [1]
    case('lengths sent with repeats', dynamic(lit, [1], [ord('e'), ord('a'), (257, 0)], cl_symbols=sent), 5,
         b'eaaaa')
    return out


def zlib_cases(folder):
    rng = random.Random(1951)
    datasets = {
        'text': b''.join(b'%d: the quick brown fox, %d jumps\n' % (i, i * 7 % 13) for i in range(3000)),
        'random': rng.randbytes(70000),
        'zeros': bytes(90000),
        'empty': b'',
        'one': b'\x5a',
        'large': b''.join(rng.choice([b'alpha ', b'beta ', b'gamma\n', rng.randbytes(9)]) for _ in range(400000)),
    }
    strategies = {'default': zlib.Z_DEFAULT_STRATEGY, 'filtered': zlib.Z_FILTERED, 'huffman': zlib.Z_HUFFMAN_ONLY,
                  'rle': zlib.Z_RLE, 'fixed': zlib.Z_FIXED}
    out = []
    for dname, data in datasets.items():
        dpath = os.path.join(folder, 'data_' + dname)
        with open(dpath, 'wb') as f:
            f.write(data)
        for level in range(10):
            for sname, strategy in strategies.items():
                for flush in ('none', 'sync', 'full'):
                    if dname == 'large' and (level not in (1, 9) or flush != 'none' or sname in ('huffman', 'filtered')):
                        continue
                    c = zlib.compressobj(level, zlib.DEFLATED, -15, 9, strategy)
                    parts = []
                    step = max(1, len(data) // 5)
                    for at in range(0, max(len(data), 1), step):
                        parts.append(c.compress(data[at:at + step]))
                        if flush != 'none':
                            parts.append(c.flush(zlib.Z_SYNC_FLUSH if flush == 'sync' else zlib.Z_FULL_FLUSH))
                    parts.append(c.flush())
                    stream = b''.join(parts)
                    assert zlib.decompress(stream, -15) == data
                    spath = os.path.join(folder, '%s_%d_%s_%s.deflate' % (dname, level, sname, flush))
                    with open(spath, 'wb') as f:
                        f.write(stream)
                    out.append({'stream': spath, 'data': dpath})
    return out


if __name__ == '__main__':
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, 'cases.json'), 'w') as f:
        json.dump({'zlib': zlib_cases(folder), 'edges': edges()}, f)
