// MSB-first bit reader and the canonical Huffman decoder of the CHD format.
// Used by the CHD map decoder and the "huff" codec. Codes are assigned from the
// longest length down; bits past the end of the input read as zeros and set a flag.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace PS1 {

class ChdBitReader {
public:
    ChdBitReader(const uint8_t* data, size_t size)
        : m_data(data)
        , m_size(size)
    {
    }
    uint32_t read(int bits); // up to 32 bits
    uint32_t peek(int bits) const;
    void skip(int bits) { m_bit += size_t(bits); }
    bool overflowed() const { return m_bit > m_size * 8; }
    size_t byte_offset() const { return (m_bit + 7) / 8; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_bit = 0;
};

class ChdHuffman {
public:
    ChdHuffman(int num_codes, int max_bits);
    // Code lengths as the map header sends them (4-bit values with a run escape).
    bool import_map_tree(ChdBitReader& bits);
    // Code lengths as the "huff" codec sends them (a small Huffman tree first).
    bool import_tree_huffman(ChdBitReader& bits);
    // Builds the lookup table from m_lengths; false for an impossible code.
    bool build();
    uint32_t decode(ChdBitReader& bits) const;

    std::vector<uint8_t> m_lengths;

private:
    int m_num_codes;
    int m_max_bits;
    std::vector<uint16_t> m_lookup; // symbol << 5 | length
};

} // namespace PS1
