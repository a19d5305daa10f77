// State shared by the DMA controller's files (registers and start, progress on the guest
// clock, the linked-list binding, the snapshot and the diagnostics). Nothing outside
// runtime/core/dma/psx_dma*.cpp includes this.
#pragma once

#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/dma/psx_dma_gpu_list.h"

constexpr u32 DMA_CHCR_TO_DEVICE = 1u << 0;
constexpr u32 DMA_CHCR_STEP_BACK = 1u << 1;
constexpr u32 DMA_CHCR_BUSY = 1u << 24;
constexpr u32 DMA_CHCR_TRIGGER = 1u << 28;
constexpr u32 DMA_MADR_BITS = 0x00FFFFFFu;         // MADR keeps 24 bits
constexpr u32 DMA_OTC_CHCR_BITS = 0x51000000u;     // channel 6 keeps bits 24, 28 and 30 ...
constexpr u32 DMA_OTC_CHCR_FIXED = DMA_CHCR_STEP_BACK; // ... and always reads bit 1 set
constexpr u32 DMA_DICR_WRITABLE = 0x00FF803Fu;     // bits 0-5, 15 and 16-23; 6-14 read 0
constexpr u32 DMA_LIST_NODE_LIMIT = 0x40000;
constexpr u32 DMA_MAX_BLOCK_WORDS = 0x80000; // 2 MiB
constexpr u32 DMA_SNAPSHOT_BYTES = 253;

struct DmaChannel {
    u32 madr, bcr, chcr;
};

struct DmaAsyncTransfer {
    u8 active;
    u8 started;
    u32 total_words;
    u32 remaining_words;
    u32 credit; // banked guest cycles, saturating
    u32 start_address; // channel 3: masked RAM start
};

struct DmaDelayedCompletion {
    u8 pending;
    u32 words;
    u32 cycles; // left until completion
};

// Everything the snapshot holds.
struct DmaState {
    DmaChannel channels[7];
    u32 dpcr, dicr;
    DmaAsyncTransfer mdec_async[2];
    DmaAsyncTransfer cdrom_async;
    DmaListWalk gpu_linked_list;
    DmaDelayedCompletion delayed_complete[7];
};

extern DmaState g_dma;
extern const DmaDevices* g_dma_dev;

inline bool dma_channel_enabled(int n) { return (g_dma.dpcr >> (4 * n + 3)) & 1; }
inline bool dma_channel_busy(int n) { return (g_dma.channels[n].chcr & DMA_CHCR_BUSY) != 0; }
u32 dma_ram_address(u32 a); // MADR form to a masked, word-aligned RAM address
u32 dma_step_address(u32 a, u32 chcr); // next word's address

// Registers and start (psx_dma.cpp).
void complete_transfer(int n);
void cancel_async_transfer(int n);
u32 dma_channel_initiator_pc(int n);
u32 dma_master_flag(u32 dicr);

// GPU linked list (psx_dma_gpu.cpp).
void dma_gpu_ll_begin_transfer(void); // CHCR 2 start in linked-list mode
void dma_gpu_ll_step(u32 cycles); // dma_advance's share
void dma_gpu_ll_cancel_transfer(void);
void dma_gpu_ll_snapshot_restored(int was_active);
void dma_gpu_stats_note_chcr_read(void);

// Progress (psx_dma_progress.cpp): CD-ROM history entry of a channel 3 transfer.
void dma_cdrom_history_open(void);
void dma_cdrom_history_close(int completed);

// Diagnostics (psx_dma_diag.cpp).
void dma_trace_record(
    u32 kind, int channel, u32 words, u32 reg, u32 value, u32 mask, u32 dicr_before, u32 istat_before);
void dma_diag_reset(void);
