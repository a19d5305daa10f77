// The MDEC movie decoder: its two registers (0x1F801820 data and command, 0x1F801824
// status and control) for the bus, its ports for DMA channels 0 (in) and 1 (out), its
// section of the machine snapshot, a debug record and the queries that tell renderers,
// netplay and the host that a movie is playing. A command runs the moment its last
// parameter arrives, so a decode takes no guest time; pacing comes from DMA alone.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Power-on state; run at every machine boot (the first call also holds the vector kernels
// to their plain definitions and stops the runtime if they differ).
void mdec_init(void);

// Registers: address bit 2 selects status/control (set) or data/command (clear).
u32 mdec_read(u32 addr);
void mdec_write(u32 addr, u32 value);

// DMA ports; the controller asks the ready queries before it moves words.
int mdec_dma_write_ready(void); // 1: input is acceptable
int mdec_dma_read_ready(void); // 1: decoded output waits
void mdec_dma_write_word(u32 word); // as a guest write to the data port
u32 mdec_dma_write_words(const u32* words, u32 count); // words taken (0: none)
u32 mdec_dma_read_word(void); // as a guest read of the data port
u32 mdec_dma_read_words(u32* words, u32 count); // words read while output waits
// Transfer hooks with the transfer's RAM address (and total words at the end); only the
// input end counts (the words delivered), the others do nothing.
void mdec_debug_dma_in_start(u32 address);
void mdec_debug_dma_out_start(u32 address);
void mdec_debug_dma_in_end(u32 address, u32 total_words);
void mdec_debug_dma_out_end(u32 address, u32 total_words);

// Snapshot section (version 2, little-endian, 340 bytes plus the received parameter
// halfwords and the whole output buffer). A refused section changes nothing.
enum : u32 { MDEC_SNAPSHOT_VERSION = 2, MDEC_SNAPSHOT_HEADER_BYTES = 340 };
u32 mdec_snapshot_bytes(void); // 0 when the size does not fit in 32 bits
void mdec_snapshot_write(u8* out);
int mdec_snapshot_validate(const u8* section, u32 size); // 1 acceptable
int mdec_snapshot_read(const u8* section, u32 size); // 1 restored, 0 refused

// Activity queries. A frame here is 338,688 guest cycles (10 ms).
int mdec_get_decode_count(void); // decode commands run since start
int mdec_recently_active(u32 n); // 1: a colour decode ended within n frames + half a frame
s64 mdec_color_age_cycles(void); // cycles since the last colour decode; -1 none or ahead

// The debug record: every byte-sized field widened to u32 (signed_out before bit15, the
// reverse of the snapshot).
struct MdecDebugState {
    u32 command, param_expected, param_received, out_len, out_pos, depth, signed_out, bit15, busy, busy_pad,
        dma_in_enable, dma_out_enable, last_status, units_decoded, blocks_decoded, result_code, halfwords_consumed,
        halfwords_at_start, dma_in_words, out_words_read, out_underflows;
};
// One entry of an MDEC event history; the decoder keeps none, so no entry is ever copied.
struct MdecDebugEvent {
    u64 seq;
    u32 frame, kind, value, command, input_count, expected_halfwords, output_size, output_pos, macroblocks, blocks,
        stop_reason, underruns;
};
void mdec_debug_get_state(MdecDebugState* out); // a null record is ignored
u64 mdec_debug_get_event_total(void); // always 0
u32 mdec_debug_copy_events(u64 seq_lo, u64 seq_hi, MdecDebugEvent* out, u32 capacity); // always 0
void mdec_debug_clear(void); // nothing to clear
