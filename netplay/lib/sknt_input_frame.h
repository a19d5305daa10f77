// The rollback input frame of the netplay library: one slot's pad for one tick, as its
// input history keeps it and its sealed rows carry it. The match layer and the snapshot
// side's pad conversions (runtime/snapshot/netplay_snap.h) fill and read it; the history
// that holds these frames comes with the rest of the library.
#pragma once

#include <cstdint>

struct SkntInputFrame {
    uint32_t tick;
    uint16_t buttons;  // active low: 0xFFFF nothing pressed
    int8_t lx;         // left stick X as a signed offset from the centre (pad byte minus 128)
    int8_t ly;         // left stick Y, the same way
    uint8_t predicted; // 1 when guessed rather than received
    uint8_t present;   // 1 when the frame holds data
    uint8_t pad_type;  // 0..3
    uint8_t rx;        // right stick X, raw (0x80 centre)
    uint8_t ry;        // right stick Y, raw
    uint8_t reserved[3];
};
static_assert(sizeof(SkntInputFrame) == 16);
