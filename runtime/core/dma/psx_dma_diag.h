// Diagnostics of the DMA controller for the debug server: the register trace ring, the
// GPU linked-list statistics and hold ring, the CD-ROM transfer history and log, and a
// state summary. Nothing in emulation reads them.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

struct DmaTraceRecord { // 80 bytes
    u64 sequence;
    u32 frame;
    u32 kind; // 'S' start, 'C' completion, 'W' DICR write
    s32 channel; // -1 for DICR writes
    u32 words;
    u32 reg_address, value, mask;
    u32 madr, bcr, chcr, dpcr;
    u32 dicr_before, dicr_after;
    u32 istat_before, istat_after;
    u32 func_addr, last_store_pc;
    u32 reserved;
};
constexpr u32 DMA_TRACE_ENTRIES = 16384;
u64 dma_debug_get_trace(const DmaTraceRecord** ring); // sequence count
void dma_debug_clear_trace(void);

struct DmaGpuCancelNote {
    u32 last_store_pc, chcr, nodes_visited, steps, cycles, chcr_reads;
};
struct DmaGpuOtStats {
    u64 walks_started, restarts_while_active, completions, cancels;
    u32 last_nodes, max_nodes, last_steps, max_steps;
    u64 last_cycles, max_cycles;
    u64 chcr_reads, chcr_reads_during_walk;
    u32 polls_this_walk;
    u32 cancel_head; // cancels noted so far, ring index = count & 7
    DmaGpuCancelNote cancel_ring[8];
};
void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out);

struct DmaGpuHoldRecord {
    u64 sequence, start_cycle;
    u32 cycles, steps, iterations, micros, frame, last_store_pc, madr;
    u8 in_exception, still_active;
};
struct DmaGpuHoldTotals {
    u64 holds, cycles, micros, steps, iterations;
    u64 exc_holds, exc_cycles, exc_micros;
};
constexpr u32 DMA_HOLD_ENTRIES = 4096;
void dma_debug_get_gpu_hold(DmaGpuHoldTotals* totals, const DmaGpuHoldRecord** ring);

struct DmaChannelDebug {
    u32 madr, bcr, chcr;
    u8 transfer_pending, completion_pending;
    u32 words_left;
    u32 cycles_or_credit;
};
struct DmaDebugState {
    u32 dpcr, dicr;
    DmaChannelDebug channels[7];
};
void dma_debug_get_state(DmaDebugState* out);

struct CdromDmaHistoryEntry { // 228 bytes
    u64 sequence;
    u32 frame_start, frame_end;
    u32 start_address, current_address;
    u32 words, words_moved;
    u32 bcr, chcr, dpcr;
    u32 dicr_start, dicr_end, istat_start, istat_end;
    u32 func_addr, last_store_pc;
    u8 cd_start[12], cd_end[12]; // drive state at start and end
    u8 completed;
    u8 reserved[3];
    s32 lba; // the drive's last delivered sector at the start
    u32 first_words[16];
    u32 last_words[16]; // ring by words moved
};
constexpr u32 DMA_CD_HISTORY_ENTRIES = 8192;
u64 dma_debug_get_cdrom_history(const CdromDmaHistoryEntry** ring);
void dma_debug_clear_cdrom_history(void);

constexpr u32 DMA_CD_LOG_ENTRIES = 65536;
u64 cd_dma_log_get_total(void);
// lba -1 for an index older than total - 65,536 or not yet written.
void cd_dma_log_get_entry(u64 index, s32* lba, u32* address, u32* length);
