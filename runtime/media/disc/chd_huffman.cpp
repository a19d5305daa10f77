// Bit reading and canonical Huffman decoding for CHD maps and "huff" hunks.
// Code assignment: count symbols per length; starting at the longest length, the
// first code of length L is the running value, which then becomes (value + count) / 2;
// symbols of one length take consecutive codes in symbol order.
#include "runtime/media/disc/chd_huffman.h"

namespace PS1 {

// Reads bits from the highest of each byte down and turns them into symbols through a lookup
// table. An import function reads the code lengths and builds the table, which must succeed before
// decode is called. Running past the input gives zero bits rather than an error, so the caller has
// to check for overflow itself where the import did not.
uint32_t ChdBitReader::peek(int bits) const
{
    uint32_t v = 0;
    size_t pos = m_bit;
    for (int i = 0; i < bits; ++i, ++pos) {
        size_t byte = pos >> 3;
        uint32_t bit = byte < m_size ? (m_data[byte] >> (7 - (pos & 7))) & 1 : 0;
        v = (v << 1) | bit;
    }
    return v;
}

uint32_t ChdBitReader::read(int bits)
{
    uint32_t v = peek(bits);
    m_bit += size_t(bits);
    return v;
}

ChdHuffman::ChdHuffman(int num_codes, int max_bits)
    : m_lengths(size_t(num_codes), 0)
    , m_num_codes(num_codes)
    , m_max_bits(max_bits)
{
}

bool ChdHuffman::import_map_tree(ChdBitReader& bits)
{
    int k = 0;
    while (k < m_num_codes) {
        int v = int(bits.read(4));
        // The value 1 is an escape: 1, 1 means a single length of 1, while 1, 5, 0 means the
        // length 5 three times.
        if (v != 1) {
            m_lengths[size_t(k++)] = uint8_t(v);
            continue;
        }
        int w = int(bits.read(4));
        if (w == 1) {
            m_lengths[size_t(k++)] = 1;
            continue;
        }
        int n = int(bits.read(4)) + 3;
        if (k + n > m_num_codes)
            return false;
        while (n--)
            m_lengths[size_t(k++)] = uint8_t(w);
    }
    return build();
}

bool ChdHuffman::import_tree_huffman(ChdBitReader& bits)
{
    ChdHuffman small(24, 6);
    small.m_lengths[0] = uint8_t(bits.read(3));
    int start = int(bits.read(3)) + 1;
    // Symbols from 1 up to start - 1 keep length 0, and so do those after the terminating 7.
    for (int i = start; i < 24; ++i) {
        uint32_t v = bits.read(3);
        if (v == 7)
            break;
        small.m_lengths[size_t(i)] = uint8_t(v);
    }
    if (!small.build())
        return false;
    int k = 0;
    uint8_t prev = 0;
    while (k < m_num_codes) {
        uint32_t y = small.decode(bits);
        if (bits.overflowed())
            return false;
        if (y != 0) {
            prev = uint8_t(y - 1);
            m_lengths[size_t(k++)] = prev;
            continue;
        }
        // Symbol 0 repeats the previous length 2 to 8 times; a 3-bit value of 7 gives 9 and adds 8
        // more bits, up to 264.
        int count = int(bits.read(3)) + 2;
        if (count == 9)
            count += int(bits.read(8));
        for (int i = 0; i < count && k < m_num_codes; ++i)
            m_lengths[size_t(k++)] = prev;
    }
    return build();
}

bool ChdHuffman::build()
{
    int count[33] = {};
    for (uint8_t len : m_lengths) {
        if (len > m_max_bits)
            return false;
        count[len]++;
    }
    uint32_t first[33] = {};
    uint32_t next = 0;
    // Lengths 1, 2, 2 give the two long symbols codes 00 and 01, and (0 + 2) / 2 = 1 becomes the
    // code of the short one.
    for (int len = m_max_bits; len >= 1; --len) {
        first[len] = next;
        next = (next + uint32_t(count[len])) / 2;
    }
    m_lookup.assign(size_t(1) << m_max_bits, 0);
    for (int sym = 0; sym < m_num_codes; ++sym) {
        int len = m_lengths[size_t(sym)];
        if (!len)
            continue;
        uint32_t code = first[len]++;
        // Refuses a code that no longer fits its length, which also keeps the fill below inside
        // the table.
        if (code >= (1u << len))
            return false;
        uint32_t shift = uint32_t(m_max_bits - len);
        // Each index that begins with the code gets the entry, so one peek of m_max_bits finds
        // symbol and length together.
        uint32_t lo = code << shift, hi = (code + 1) << shift;
        for (uint32_t i = lo; i < hi; ++i)
            m_lookup[i] = uint16_t(sym << 5 | len);
    }
    return true;
}

uint32_t ChdHuffman::decode(ChdBitReader& bits) const
{
    uint16_t e = m_lookup[bits.peek(m_max_bits)];
    int len = e & 31;
    if (len == 0) { // no code has this prefix: consume one bit so a caller always progresses
        bits.skip(1);
        return 0;
    }
    bits.skip(len);
    return e >> 5;
}

} // namespace PS1
