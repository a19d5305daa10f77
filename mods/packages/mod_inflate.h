// The DEFLATE decoder of package archives (stored, fixed and dynamic Huffman blocks). It
// never produces more than the size the archive declares for an entry, and it refuses what
// the format leaves undefined: an over-subscribed code, a repeat with nothing to repeat,
// literal/length symbols 286 and 287, distance symbols 30 and 31, a distance reaching before
// the output. Incomplete codes are accepted, as is a dynamic block without distance codes
// while it holds only literals. Pure; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace CorvaneV4 {

// A canonical Huffman code: how many codes each bit length 0-15 has, and the symbols in code
// order (shorter codes first, equal lengths by increasing symbol).
struct DeflateHuffman {
    uint16_t counts[16] = {};
    std::vector<uint16_t> symbols;
};

// Fills code from one code length per symbol. False for a length above 15, an
// over-subscribed set, or a set of zero lengths only unless allow_empty (the distance code of
// a dynamic block, whose every use then fails the stream).
bool build_huffman(const std::vector<uint8_t>& lengths, DeflateHuffman& code, bool allow_empty = false);

// Decodes a raw DEFLATE stream of input_length bytes into exactly expected_size bytes. True
// when a final block ends with that many; output then holds them. On false output holds an
// unspecified part. Bytes after the final block are ignored.
bool inflate_deflate(const uint8_t* input, size_t input_length, size_t expected_size, std::vector<uint8_t>& output);

} // namespace CorvaneV4
