// The SPU, the console's sound processor: 512 KiB of sound RAM, 24 ADPCM voices, reverb, a
// CD audio input and an interrupt on access to one RAM address. What the bus (registers
// 0x1F801C00-0x1F801FFF), DMA channel 4, the device scheduler and start-up call. The SPU
// renders lazily on the guest clock: every entry here first mixes each whole 768-cycle
// frame due since the last call. Its other faces have headers of their own: the CD audio
// input (spu_cd_input.h), the output ring (spu_output.h), private voices and sample banks
// (spu_banks.h), snapshots (spu_snapshot.h), diagnostics (spu_diag.h, audio_trace.h).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Power-on: every voice off, SPU RAM and registers zero, the clock unanchored (the next
// catch-up anchors it at the current cycle), sample banks freed and their epoch moved on.
void spu_init(void);

// Registers. Reads of 0x1F801E00-0x1F801E5F give the voices' current volumes; other
// addresses outside 0x1F801C00-0x1F801DFF read 0 and ignore writes. Only the low 16 bits
// of a written value count.
u32 spu_read(u32 addr);
void spu_write(u32 addr, u32 value);
u32 spu_ctrl_read(void); // SPUCNT as last written, without a catch-up; bit 6 enables the SPU interrupt

// DMA channel 4: one word to or from SPU RAM at the transfer address, which moves on by 4.
void spu_dma_write(u32 word);
u32 spu_dma_read(void);
int spu_dma_ready(void); // always 1

// Renders every frame due up to the current guest cycle.
void spu_catch_up(void);

// SPU RAM as it stands (524,288 bytes), for the machine snapshot's RAM section.
u8* spu_get_ram(void);
u8* spu_get_ram_ptr(void);
u32 spu_get_ram_bytes(void);
