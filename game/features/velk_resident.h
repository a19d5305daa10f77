// The resident archive loader ("velk.resident-loading"): once the executable runs it asks
// the mod runtime for a resident pack of the game's 138 files, then serves the game's own
// loader calls from it, feeding the game's per-sector callback one Mode 2 sector at a time in
// place of the CD library's ready and get-sector calls. Only a request, caller and loader
// code that match what is known here are served; anything else goes to the disc.
// Emulation thread only.
#pragma once

#include <cstdint>

#include "mods/runtime/resident/mod_resident.h"

#ifndef CORVANE_PSX_CPUSTATE_DECLARED
#define CORVANE_PSX_CPUSTATE_DECLARED
typedef struct CPUState CPUState;
#endif

constexpr uint32_t k_velk_mode2_sector_bytes = 2340; // a Mode 2 sector without its sync
constexpr uint32_t k_velk_mode2_max_lba = 449850;

// The sector being delivered, with the callback's read position.
struct PSXResidentMode2Sector {
    uint8_t bytes[k_velk_mode2_sector_bytes] = {};
    uint32_t position = 0;
    bool assigned = false;
    // BCD time of lba + 150, mode 2, submode 0x89 when last else 0x08 in both subheaders,
    // the 2048 data bytes and no error codes; false (unassigned) without data or past the disc.
    bool assign(uint32_t lba, const uint8_t* data, bool last);
};

namespace velk_resident {

void reset();
void prepare(CPUState* cpu, uint32_t address);
int validate(PSXResidentSink* sink, uint32_t file, const uint8_t* bytes, uint32_t length, int stock, void* user);
int start(CPUState* cpu, uint32_t address);
int ready(CPUState* cpu, uint32_t address);
int get_sector(CPUState* cpu, uint32_t address);
// The pack held (null before prepare or when it failed).
const PSXResidentPack* pack();

} // namespace velk_resident

extern "C" int velk_register_resident(void);
