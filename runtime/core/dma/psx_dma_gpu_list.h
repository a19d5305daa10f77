// The GPU linked-list walk: a small state machine over a chain of ordering-table nodes
// (header word = packet word count << 24 | next node), stepped by a guest-cycle budget.
// The DMA controller owns the one walk record and binds the operations; the walker itself
// touches memory and the GPU only through the DmaListOps table.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

constexpr u32 DMA_LIST_END = 0x00FFFFFFu;

struct DmaListWalk {
    u8 active;
    u8 phase; // 1 read header, 2 begin node, 3 emit words; 0 idle
    u8 node_accepted;
    u8 aborted;
    u32 start_address;
    u32 node_address;
    u32 next_address;
    u32 node_words;
    u32 word_index;
    u32 wait_cycles;
    u32 nodes_visited;
    u32 node_limit;
    u32 steps; // headers plus packet words processed
    s32 ot_rank;
};

// Every slot takes the caller's context first. Only read_word is required.
struct DmaListOps {
    u32 (*resolve_address)(void* ctx, u32 address); // guest address to the one the walk reads
    u32 (*read_word)(void* ctx, u32 address);
    void (*observe_header)(void* ctx, u32 node, u32 header); // each header read
    int (*begin_node)(void* ctx, u32 node, u32 words); // nonzero: the node's words go out
    void (*emit_word)(void* ctx, u32 address, u32 word);
    void (*complete)(void* ctx, int aborted); // after the walk went idle
};

void dma_gpu_ll_start(DmaListWalk* walk, u32 address, u32 node_limit);
void dma_gpu_ll_advance(DmaListWalk* walk, u32 budget, const DmaListOps* ops, void* ctx);
u32 dma_gpu_ll_cycles_to_event(const DmaListWalk* walk); // 0xFFFFFFFF when idle, else >= 1
void dma_gpu_ll_cancel(DmaListWalk* walk);
