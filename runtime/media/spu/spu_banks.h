// Sample banks and private voices, for mods (the mod runtime's host API forwards to these
// one to one). A bank is a mod's own ADPCM data (16-byte blocks, at most 512 KiB) held
// outside SPU RAM in slots 1-31; a private voice (0-23) plays a bank beside the guest's 24
// voices, mixed after them by the same engine; a bank bound to a guest voice serves that
// voice's next key-on. Banks never fire the SPU interrupt. Every refusal returns 0 and
// changes nothing.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Copies the bytes into slot index. Refused: index not 1-31, null bytes, a length of 0, not
// a multiple of 16 or above 0x80000, a failed allocation, or a slot holding other data (the
// same bytes again succeed).
int spu_register_sample_bank(u32 index, const void* bytes, u32 length);
// Moves on at every SPU reset, which frees all banks: a mod registers again when it changed.
u32 spu_sample_bank_epoch(void);
// The guest voice's next key-on reads bank (0: SPU RAM); refused for a voice above 23, a
// bank above 31 or an empty non-zero slot.
int spu_bind_next_voice_bank(u32 voice, u32 bank);

// The eight register words of a private voice, in the guest's order.
enum : u32 { SPU_PRIVATE_REG_WORDS = 8 };
// Starts (or restarts) private voice 0-23 on bank 1-31 with regs[8] and mode bits (bit 0
// noise, bit 1 reverb send; above 3 refused).
int spu_private_voice_play(u32 voice, u32 bank, const u16* regs, u32 mode);
void spu_private_voice_stop(u32 mask); // releases every sounding voice whose bit (0-23) is set
int spu_private_voice_volume(u32 voice, u16 left, u16 right);
u32 spu_private_voice_active(void); // bit p set while private voice p sounds
