// The MDEC movie decoder: its registers (from 0x1F801820) for the bus and its transfer
// ports for DMA channels 0 and 1. Not built yet: runtime/stubs/mdec_stub.cpp stands in with
// a decoder that takes every input word and never has output.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Registers: address bits 0-2 select data (0) or status/control.
u32 mdec_read(u32 addr);
void mdec_write(u32 addr, u32 value);

// DMA ports.
int mdec_dma_write_ready(void); // 1: channel 0 may hand words
int mdec_dma_read_ready(void); // 1: decoded output waits
void mdec_dma_write_word(u32 word); // as a guest write to the data port
u32 mdec_dma_write_words(const u32* words, u32 count); // words taken (0: none)
u32 mdec_dma_read_word(void);
// Diagnostic hooks with the transfer's RAM address (and total words at the end).
void mdec_debug_dma_in_start(u32 address);
void mdec_debug_dma_out_start(u32 address);
void mdec_debug_dma_in_end(u32 address, u32 total_words);
void mdec_debug_dma_out_end(u32 address, u32 total_words);
