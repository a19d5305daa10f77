// One sampled pad as the host's controller capture produces it and the netplay match layer
// exchanges it: 8 bytes, the same record wherever a pad travels between the host, netplay
// and SIO0. Only the type lives here; its producers and consumers have headers of their own.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct PsxNetPad {
    u16 buttons; // active low: 0xFFFF nothing pressed
    u8 lx;       // left stick X, 0x80 centre
    u8 ly;       // left stick Y
    u8 rx;       // right stick X
    u8 ry;       // right stick Y
    u8 type;     // pad kind: 0 digital, 1 analog, 2 JogCon, 3 NeGcon
    u8 valid;    // 1 once a capture filled the record
};
static_assert(sizeof(PsxNetPad) == 8);
