// The package DEFLATE decoder (see mod_inflate.h). A symbol is looked up by its next ten
// bits in a table built from the canonical code; longer codes and bits that start no code
// go through the canonical walk over the counts, bit by bit, so exactly what that walk
// accepts is accepted. Bits come least significant first from a 64-bit buffer.
#include "mods/packages/mod_inflate.h"

#include <cstring>

namespace CorvaneV4 {

namespace {

constexpr uint16_t k_length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                        31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t k_length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                        2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t k_distance_base[30] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                                          193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
// Thirty codes have extra bits; the last two entries keep symbols 30 and 31 inside the table.
constexpr uint8_t k_distance_extra[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                          7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 0, 0};
// Where the code-length code's lengths go, in the order a dynamic header gives them.
constexpr uint8_t k_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

constexpr unsigned k_fast_bits = 10;
constexpr uint64_t k_fast_mask = (1u << k_fast_bits) - 1;

// A code and its table by the next ten bits: symbol << 4 | length for a code of at most ten
// bits, 0 where the code is longer or the bits begin no code.
struct Table {
    DeflateHuffman code;
    uint16_t fast[1u << k_fast_bits];
};

bool build_code(const uint8_t* lengths, size_t n, DeflateHuffman& code, bool allow_empty)
{
    std::memset(code.counts, 0, sizeof code.counts);
    code.symbols.clear();
    for (size_t k = 0; k < n; k++) {
        if (lengths[k] > 15)
            return false;
        code.counts[lengths[k]]++;
    }
    if (code.counts[0] == n)
        return allow_empty;
    int left = 1;
    for (int len = 1; len <= 15; len++) {
        left = 2 * left - code.counts[len];
        if (left < 0)
            return false; // over-subscribed
    }
    uint16_t offset[16];
    offset[1] = 0;
    for (int len = 1; len < 15; len++)
        offset[len + 1] = uint16_t(offset[len] + code.counts[len]);
    code.symbols.resize(n - code.counts[0]);
    for (size_t k = 0; k < n; k++)
        if (lengths[k] != 0)
            code.symbols[offset[lengths[k]]++] = uint16_t(k);
    return true;
}

bool build_table(const uint8_t* lengths, size_t n, Table& table, bool allow_empty = false)
{
    if (!build_code(lengths, n, table.code, allow_empty))
        return false;
    std::memset(table.fast, 0, sizeof table.fast);
    unsigned code = 0, index = 0;
    for (unsigned len = 1; len <= k_fast_bits; len++) {
        for (unsigned k = 0; k < table.code.counts[len]; k++, index++, code++) {
            // Codes are sent from their top bit; the buffer holds the first bit lowest.
            unsigned reversed = 0;
            for (unsigned bit = 0; bit < len; bit++)
                reversed |= (code >> bit & 1) << (len - 1 - bit);
            const uint16_t entry = uint16_t(table.code.symbols[index] << 4 | len);
            for (unsigned at = reversed; at < (1u << k_fast_bits); at += 1u << len)
                table.fast[at] = entry;
        }
        code <<= 1;
    }
    return true;
}

struct Bits {
    const uint8_t* p;
    const uint8_t* end;
    uint64_t buf = 0;
    unsigned count = 0; // bits of buf that are input; whole bytes end at the top

    // At least 56 bits while the input lasts.
    void refill()
    {
        if (end - p >= 8) {
            uint64_t word;
            std::memcpy(&word, p, 8);
            buf |= word << count;
            p += (63 - count) >> 3;
            count |= 56;
        } else {
            while (count <= 56 && p < end) {
                buf |= uint64_t(*p++) << count;
                count += 8;
            }
        }
    }
    void consume(unsigned n)
    {
        buf >>= n;
        count -= n;
    }
    // The next n (at most 32) bits; false when the input ends first.
    bool take(unsigned n, uint32_t& value)
    {
        if (count < n) {
            refill();
            if (count < n)
                return false;
        }
        value = uint32_t(buf & ((uint64_t(1) << n) - 1));
        consume(n);
        return true;
    }
};

// The canonical walk: one bit at a time, a match at the first length whose codes hold it.
int decode_walk(Bits& bits, const DeflateHuffman& code)
{
    int value = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= 15; len++) {
        if (bits.count < len)
            return -1;
        value |= int(bits.buf >> (len - 1) & 1);
        const int count = code.counts[len];
        if (value - first < count) {
            const size_t at = size_t(index + value - first);
            if (at >= code.symbols.size())
                return -1;
            bits.consume(len);
            return code.symbols[at];
        }
        index += count;
        first = (first + count) << 1;
        value <<= 1;
    }
    return -1;
}

// One symbol, or -1. The caller has refilled.
inline int decode(Bits& bits, const Table& table)
{
    const uint16_t entry = table.fast[bits.buf & k_fast_mask];
    const unsigned len = entry & 15;
    if (len == 0)
        return decode_walk(bits, table.code);
    // A code whose bits run past the input: no shorter code can begin those bits.
    if (len > bits.count)
        return -1;
    bits.consume(len);
    return entry >> 4;
}

struct Fixed {
    Table literal, distance;
    Fixed()
    {
        uint8_t lengths[288];
        std::memset(lengths, 8, 144);
        std::memset(lengths + 144, 9, 112);
        std::memset(lengths + 256, 7, 24);
        std::memset(lengths + 280, 8, 8);
        build_table(lengths, 288, literal);
        std::memset(lengths, 5, 32);
        build_table(lengths, 32, distance);
    }
};

const Fixed& fixed_tables()
{
    static const Fixed tables;
    return tables;
}

struct Output {
    uint8_t* data;
    size_t size = 0;
    size_t limit;
};

bool stored_block(Bits& bits, Output& out)
{
    bits.consume(bits.count & 7);
    uint32_t len, nlen;
    if (!bits.take(16, len) || !bits.take(16, nlen) || (len ^ 0xFFFF) != nlen || len > out.limit - out.size)
        return false;
    while (len > 0 && bits.count >= 8) {
        out.data[out.size++] = uint8_t(bits.buf);
        bits.consume(8);
        len--;
    }
    if (len == 0)
        return true;
    if (len > size_t(bits.end - bits.p))
        return false;
    std::memcpy(out.data + out.size, bits.p, len);
    out.size += len;
    bits.p += len;
    bits.buf = 0; // held bytes now copied
    return true;
}

void copy_match(Output& out, size_t distance, size_t length)
{
    uint8_t* dst = out.data + out.size;
    const uint8_t* src = dst - distance;
    out.size += length;
    if (distance >= length) {
        std::memcpy(dst, src, length);
        return;
    }
    if (distance >= 8) {
        for (; length >= 8; length -= 8, dst += 8, src += 8)
            std::memcpy(dst, src, 8);
    } else if (distance == 1) {
        std::memset(dst, *src, length);
        return;
    }
    while (length-- > 0)
        *dst++ = *src++;
}

bool huffman_block(Bits& bits, Output& out, const Table& literal, const Table& distance)
{
    for (;;) {
        bits.refill();
        int symbol = decode(bits, literal);
        if (symbol < 0)
            return false;
        if (symbol < 256) {
            if (out.size == out.limit)
                return false;
            out.data[out.size++] = uint8_t(symbol);
            continue;
        }
        if (symbol == 256)
            return true;
        if (symbol > 285)
            return false;
        symbol -= 257;
        uint32_t extra;
        if (!bits.take(k_length_extra[symbol], extra))
            return false;
        const size_t length = k_length_base[symbol] + extra;
        const int d = decode(bits, distance);
        if (d < 0 || d > 29 || !bits.take(k_distance_extra[d], extra))
            return false;
        const size_t dist = k_distance_base[d] + extra;
        if (dist > out.size || length > out.limit - out.size)
            return false;
        copy_match(out, dist, length);
    }
}

bool dynamic_tables(Bits& bits, Table& literal, Table& distance)
{
    uint32_t hlit, hdist, hclen;
    if (!bits.take(5, hlit) || !bits.take(5, hdist) || !bits.take(4, hclen))
        return false;
    hlit += 257;
    hdist += 1;
    hclen += 4;
    uint8_t code_lengths[19] = {};
    for (uint32_t k = 0; k < hclen; k++) {
        uint32_t len;
        if (!bits.take(3, len))
            return false;
        code_lengths[k_order[k]] = uint8_t(len);
    }
    Table lengths_code;
    if (!build_table(code_lengths, 19, lengths_code))
        return false;
    uint8_t lengths[288 + 32];
    const uint32_t total = hlit + hdist;
    uint32_t k = 0;
    while (k < total) {
        bits.refill();
        const int symbol = decode(bits, lengths_code);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[k++] = uint8_t(symbol);
            continue;
        }
        uint32_t repeat;
        uint8_t value = 0;
        if (symbol == 16) {
            if (k == 0 || !bits.take(2, repeat))
                return false;
            value = lengths[k - 1];
            repeat += 3;
        } else if (symbol == 17) {
            if (!bits.take(3, repeat))
                return false;
            repeat += 3;
        } else {
            if (!bits.take(7, repeat))
                return false;
            repeat += 11;
        }
        if (repeat > total - k)
            return false;
        std::memset(lengths + k, value, repeat);
        k += repeat;
    }
    return build_table(lengths, hlit, literal) && build_table(lengths + hlit, hdist, distance, true);
}

} // namespace

bool build_huffman(const std::vector<uint8_t>& lengths, DeflateHuffman& code, bool allow_empty)
{
    return build_code(lengths.data(), lengths.size(), code, allow_empty);
}

bool inflate_deflate(const uint8_t* input, size_t input_length, size_t expected_size, std::vector<uint8_t>& output)
{
    static const uint8_t k_nothing = 0;
    if (!input)
        input = &k_nothing, input_length = 0;
    output.clear();
    output.resize(expected_size);
    Bits bits{input, input + input_length};
    Output out{output.data(), 0, expected_size};
    Table literal, distance; // of the current dynamic block
    for (;;) {
        uint32_t final, type;
        if (!bits.take(1, final) || !bits.take(2, type))
            return false;
        bool ok;
        if (type == 0) {
            ok = stored_block(bits, out);
        } else if (type == 1) {
            const Fixed& fixed = fixed_tables();
            ok = huffman_block(bits, out, fixed.literal, fixed.distance);
        } else if (type == 2) {
            ok = dynamic_tables(bits, literal, distance) && huffman_block(bits, out, literal, distance);
        } else {
            ok = false;
        }
        if (!ok)
            return false;
        if (final)
            return out.size == expected_size;
    }
}

} // namespace CorvaneV4
