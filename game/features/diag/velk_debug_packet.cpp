// The debug packet decoder: payload extraction, the FNV-1a check value folded to 11 bits,
// and assembly strictly in index order with held words counted once.
#include "game/features/diag/velk_debug_packet.h"

namespace {

// Rebuilds a packet from successive pad words. Marked words must arrive in index order; a gap or a
// wrong index drops what was collected, and the sender starts again at word 0.
constexpr uint32_t k_header_tag = 45;

// Inverts the word and closes the gap left by marker bits 1 and 2: bits 3 to 15 move down to 1 to
// 13.
uint16_t payload_of(uint32_t pad_word) {
    const uint32_t n = ~pad_word & 0xFFFFu;
    return static_cast<uint16_t>((n & 1u) | ((n >> 3) << 1));
}

} // namespace

extern "C" {

int velk_debug_is_packet(int pad_word) {
    return (pad_word & 0x6) == 0 ? 1 : 0;
}

uint16_t velk_debug_checksum(const uint16_t words[6]) {
    uint32_t h = 0x811C9DC5u;
    for (int i = 0; i < 6; ++i) {
        h = (h ^ (words[i] & 0xFFu)) * 0x01000193u;
        h = (h ^ (words[i] >> 8)) * 0x01000193u;
    }
    return static_cast<uint16_t>(((h >> 22) ^ (h >> 11) ^ h) & 0x7FFu);
}

int velk_debug_decode(VelkDebugDecoder* d, uint32_t pad_word, VelkDebugPacket* packet) {
    if (!velk_debug_is_packet(static_cast<int>(pad_word & 0xFFFFu))) {
        d->active = 0;
        d->next = 0;
        return 0;
    }
    const uint16_t p = payload_of(pad_word);
    // A held word counts once; after an unmarked word the same payload counts again.
    if (d->active && p == d->last) return 0;
    d->last = p;
    d->active = 1;
    const uint32_t index = (p >> 11) & 7u;
    const uint16_t data = p & 0x7FFu;
    if (index == 0) {
        d->next = 0;
        // Kind 3 arrives as 45 * 32 + 3 = 1443.
        if ((data >> 5) == k_header_tag && (data & 0x1Fu) != 0) {
            d->words[0] = p;
            d->next = 1;
        }
        return 0;
    }
    if (index == 7 || index != d->next) {
        d->next = 0;
        return 0;
    }
    d->words[index] = data;
    if (index < 6) {
        d->next = index + 1;
        return 0;
    }
    d->next = 0;
    if (data != velk_debug_checksum(d->words)) return 0;
    const uint32_t kind = d->words[0] & 0x1Fu;
    // Two packets of one kind in a row yield only the first, even if their data differ.
    if (kind == d->last_kind) return 0;
    d->last_kind = kind;
    const uint32_t w1 = d->words[1], w2 = d->words[2], w3 = d->words[3], w4 = d->words[4], w5 = d->words[5];
    packet->kind = kind;
    packet->sel = w1 & 7u;
    packet->arg_a = (w1 >> 3) & 0xFFu;
    packet->arg_b = w2 & 0xFFu;
    packet->arg_c = (w2 >> 8) & 7u;
    // Value 0x1234 travels as 0x234 in w3 and 2 in the low five bits of w4.
    packet->value_a = static_cast<uint16_t>((w3 & 0x7FFu) | ((w4 & 0x1Fu) << 11));
    packet->value_b = static_cast<uint16_t>(((w4 >> 5) & 0x3Fu) | ((w5 & 0x3FFu) << 6));
    return 1;
}

}
