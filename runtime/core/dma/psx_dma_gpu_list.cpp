// The linked-list walker: one header per node, the begin step in the same cycle as the
// header, then one cycle per packet word; an empty node costs one cycle. Knows nothing of
// RAM, the mod arena or the GPU: the DMA controller hands it the operation table.
#include "runtime/core/dma/psx_dma_gpu_list.h"

#include <cstring>

// The one-cycle wait puts the first header read one cycle after the start. The rank begins at -1
// so that the first empty node gets rank 0.
void dma_gpu_ll_start(DmaListWalk* w, u32 address, u32 node_limit)
{
    std::memset(w, 0, sizeof *w);
    w->active = 1;
    w->phase = 1;
    w->start_address = address;
    w->node_address = address;
    w->wait_cycles = 1;
    w->node_limit = node_limit;
    w->ot_rank = -1;
}

// Drops the walk without calling the complete operation, so the caller does its own closing work.
void dma_gpu_ll_cancel(DmaListWalk* w) { std::memset(w, 0, sizeof *w); }

u32 dma_gpu_ll_cycles_to_event(const DmaListWalk* w)
{
    if (!w->active)
        return 0xFFFFFFFFu;
    return w->wait_cycles ? w->wait_cycles : 1;
}

static u32 resolve(const DmaListOps* ops, void* ctx, u32 a)
{
    return ops->resolve_address ? ops->resolve_address(ctx, a) : a;
}

static int begin(const DmaListOps* ops, void* ctx, u32 node, u32 words)
{
    return ops->begin_node ? ops->begin_node(ctx, node, words) != 0 : 1;
}

static void end_walk(DmaListWalk* w, const DmaListOps* ops, void* ctx, int aborted)
{
    if (aborted)
        w->aborted = 1;
    // The record goes idle before the callback, which may therefore inspect or restart it. Node
    // and step counters stay readable.
    w->active = 0;
    w->phase = 0;
    w->wait_cycles = 0;
    if (ops->complete)
        ops->complete(ctx, aborted);
}

// Spends the budget event by event and keeps any unfinished wait for the next call. With a fresh
// walk on a two-word node, a budget of 3 reads the header and begins the node in cycle 1, then
// emits one word in each of cycles 2 and 3. Budget left when the list ends is discarded.
void dma_gpu_ll_advance(DmaListWalk* w, u32 budget, const DmaListOps* ops, void* ctx)
{
    if (!ops || budget == 0 || !w->active || !ops->read_word)
        return;
    for (;;) {
        // A wait of 0 passes even with no budget left, which lets the begin step share the
        // header's cycle.
        if (budget < w->wait_cycles) {
            w->wait_cycles -= budget;
            return;
        }
        budget -= w->wait_cycles;
        u32 next_wait = 1;
        switch (w->phase) {
        case 1: {
            // Bounds a list that links back to itself: once the limit is reached, the next header
            // is not read and the walk ends as aborted.
            if (w->nodes_visited >= w->node_limit) {
                end_walk(w, ops, ctx, 1);
                return;
            }
            w->node_address = resolve(ops, ctx, w->node_address);
            const u32 header = ops->read_word(ctx, w->node_address);
            if (ops->observe_header)
                ops->observe_header(ctx, w->node_address, header);
            // For example, header 0x03001000 means three packet words and a next node at 0x001000.
            w->node_words = header >> 24;
            w->word_index = 0;
            w->next_address = header & DMA_LIST_END;
            w->nodes_visited++;
            w->steps++;
            if (w->node_words > 0) {
                w->phase = 2;
                w->node_accepted = 1;
                next_wait = 0;
                break;
            }
            // Only empty nodes raise the rank; nodes with packet words leave it alone. The
            // unsigned addition avoids signed overflow.
            w->ot_rank = (s32)((u32)w->ot_rank + 1); // wraps only in a damaged snapshot
            w->node_accepted = (u8)begin(ops, ctx, w->node_address, 0);
            // The end marker is compared with the raw link, before address resolution could change
            // it.
            if (w->next_address == DMA_LIST_END) {
                end_walk(w, ops, ctx, 0);
                return;
            }
            w->node_address = resolve(ops, ctx, w->next_address);
            break;
        }
        case 2:
            w->node_accepted = (u8)begin(ops, ctx, w->node_address, w->node_words);
            w->phase = 3;
            break;
        case 3: {
            // Packet words follow the header, so word 0 is at node + 4. Each word's address is
            // resolved separately.
            const u32 a = resolve(ops, ctx, w->node_address + 4 * w->word_index + 4);
            // Words of a rejected node are neither read nor emitted, yet each still costs a cycle
            // and counts as a step.
            if (w->node_accepted && ops->emit_word)
                ops->emit_word(ctx, a, ops->read_word(ctx, a));
            w->word_index++;
            w->steps++;
            if (w->word_index >= w->node_words) {
                if (w->next_address == DMA_LIST_END) {
                    end_walk(w, ops, ctx, 0);
                    return;
                }
                w->phase = 1;
                w->node_address = resolve(ops, ctx, w->next_address);
            }
            break;
        }
        // An active walk with an unknown phase ends as aborted, so it cannot stay active forever.
        default:
            end_walk(w, ops, ctx, 1);
            return;
        }
        w->wait_cycles = next_wait;
    }
}
