// The SPU: its registers (from 0x1F801C00) for the bus and the vblank events, its DMA
// channel 4 port and the audio trace ring. Not built yet: runtime/stubs/spu_stub.cpp stands
// in with a silent SPU whose registers and transfer port read 0.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

u32 spu_read(u32 addr);
void spu_write(u32 addr, u32 value);
u32 spu_ctrl_read(void); // SPUCNT as last written; bit 6 enables the SPU interrupt

// DMA channel 4: one word to or from SPU RAM at the transfer address.
void spu_dma_write(u32 word);
u32 spu_dma_read(void);

// Appends one entry to the audio trace ring (diagnostics); DMA notes kind 8 (to the SPU)
// and 11 (from it) with the word count and RAM start address.
void audio_trace_event(u16 kind, u32 value, u32 address);
