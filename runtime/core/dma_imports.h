// What the DMA controller uses of its neighbours: the MDEC, CD-ROM and SPU transfer ports,
// the widescreen engine's linked-list hooks, overlay capture, code-integrity tracking and
// the audio trace. Until an owner lands, runtime/stubs/dma_deps_stub.cpp stands in; the
// owner deletes that group there and keeps these declarations (or moves them home).
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// MDEC.
int mdec_dma_write_ready(void); // 1: channel 0 may hand words
int mdec_dma_read_ready(void); // 1: decoded output waits
void mdec_dma_write_word(u32 word); // as a guest write to the data port
u32 mdec_dma_write_words(const u32* words, u32 count); // words taken (0: none)
u32 mdec_dma_read_word(void);
void mdec_debug_dma_in_start(u32 address);
void mdec_debug_dma_out_start(u32 address);
void mdec_debug_dma_in_end(u32 address, u32 total_words);
void mdec_debug_dma_out_end(u32 address, u32 total_words);

// CD-ROM drive.
struct CdromDebugState {
    u8 status;
    u8 mode;
    u8 data_request;
    u8 reserved;
    u32 buffer_pos;
    u32 buffer_len;
};
u32 cdrom_dma_sector_word_count(void); // words of the buffered sector (512 or 585 when none)
int cdrom_dma_ready(void); // 1: data request set and a whole word unread
u32 cdrom_dma_read(void); // next sector word (0 when none)
s32 cdrom_get_setloc_lba(void); // last seek target, -1 when none
void cdrom_debug_snapshot(CdromDebugState* out);

// SPU.
void spu_dma_write(u32 word);
u32 spu_dma_read(void);
void audio_trace_event(u16 kind, u32 value, u32 address);

// Widescreen engine: ordering-table rank and classification of linked-list transfers.
void gpu_ws_begin_linked_list(void);
void gpu_ws_end_linked_list(void);
void gpu_ws_prepass_linked_list(u32 start);
void gpu_ws_restore_linked_list_rank(s32 rank);
void gpu_ws_validate_linked_list_header(u32 node, u32 header);
void gpu_ws_validate_linked_list_node(u32 node, u32 words);
void gpu_set_gp0_linked_list_node(u32 node, u32 words);

// Diagnostics of the GPU core and host shell.
void gpu_timeline_note(u8 kind, u32 a, u32 b);

// Overlay capture and code-integrity tracking (RAM offsets).
void overlay_capture_before_dma(u32 address, u32 length);
void overlay_capture_on_dma(u32 address, u32 length, const u8* bytes);
void dirty_ram_mark_executable_range(u32 offset, u32 length);
