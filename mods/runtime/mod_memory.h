// Guest memory as mods and the motion sets see it: reads through the guest memory map
// (halves zero-extended) and host-side stores. Final as they stand: the mod runtime adds
// nothing to them.
#pragma once

#include "runtime/core/bus/psx_memory.h"

inline u32 psx_mod_read_half(u32 address) { return psx_read_half(address) & 0xFFFF; }
inline u32 psx_mod_read_word(u32 address) { return psx_read_word(address); }
inline void psx_mod_write_half(u32 address, u32 value) { psx_host_write_half(address, value); }
inline void psx_mod_write_word(u32 address, u32 value) { psx_host_write_word(address, value); }
