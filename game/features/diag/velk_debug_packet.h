// Debug packets carried in a stream of pad words: a sender presents seven marked words (bits
// 1 and 2 of the active-low word both pressed), each holding a 3-bit index and 11 data bits;
// word 0 is the header (kind 1..31 and the tag 45), words 1..5 carry data and word 6 is the
// check value of words 0..5. The decoder is fed one pad word per read; its state belongs to
// the caller. Plain C, no state of its own.
#pragma once

#include <cstdint>

extern "C" {

struct VelkDebugDecoder {
    uint16_t words[7]; // by index: word 0 its whole payload, the others their data
    uint16_t last;     // payload of the last marked word seen
    uint32_t next;     // index expected next, 0..6
    uint32_t last_kind;
    uint32_t active;   // 1 while marked words follow one another
};

struct VelkDebugPacket {
    uint32_t kind;
    uint32_t sel;
    uint32_t arg_a;
    uint32_t arg_b;
    uint32_t arg_c;
    uint16_t value_a;
    uint16_t value_b;
};

// 1 when the pad word is a packet word, else 0.
int velk_debug_is_packet(int pad_word);
// The 11-bit check value of words 0..5.
uint16_t velk_debug_checksum(const uint16_t words[6]);
// Feeds one pad word (low 16 bits); 1 when it completed a new valid packet, then filled into
// *packet, else 0 with *packet untouched.
int velk_debug_decode(VelkDebugDecoder* decoder, uint32_t pad_word, VelkDebugPacket* packet);

}
