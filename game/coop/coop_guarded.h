// What the lifecycle's hooks share around their guest calls: a call of the hooked routine with
// its own filter out of the way (the guard set for the call), and the game's six pad bytes kept
// while a hook writes another seat's pad into them.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_quirks.h"
#include "mods/runtime/mod_memory.h"

inline uint32_t velk_coop_guarded_call(CPUState* cpu, uint32_t& guard, uint32_t address, uint32_t a0, uint32_t a1)
{
    const uint32_t kept = guard;
    guard = 1;
    const uint32_t v0 = velk_coop_call(cpu, address, a0, a1);
    guard = kept;
    return v0;
}

class VelkKeptPad {
public:
    VelkKeptPad()
    {
        for (uint32_t i = 0; i < VELK_PAD_BYTES; i++)
            bytes_[i] = uint8_t(psx_mod_read_byte(VELK_PAD_WORDS + i));
    }
    void restore() const
    {
        for (uint32_t i = 0; i < VELK_PAD_BYTES; i++)
            psx_mod_write_byte(VELK_PAD_WORDS + i, bytes_[i]);
    }

private:
    uint8_t bytes_[VELK_PAD_BYTES];
};
