// Channel 2 in linked-list mode: binds the walker to guest memory (through the mod
// GPU-DMA arena), the widescreen hooks and GP0, starts the walk on a CHCR write and holds
// the guest there while the list drains, advancing the guest clock to each walk event.
// Also keeps the walk statistics and the hold ring. Called by psx_dma.cpp and dma_advance.
#include <chrono>
#include <cstring>

#include "host/diag/event_ring.h"
#include "host/diag/gpu_timeline.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/dma/psx_dma_diag.h"
#include "runtime/core/dma/psx_dma_internal.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/ws/gpu_ws.h"

static DmaGpuOtStats s_ot_stats;
// Guest clock at the start of the latest walk; completion and cancel subtract it from the current
// clock. It lives outside g_dma, so the snapshot triple does not carry it.
static u64 gpu_ot_start_cycle;
static DmaGpuHoldTotals s_hold_totals;
static DmaGpuHoldRecord s_hold_ring[DMA_HOLD_ENTRIES];

// The walker resolves a link when it follows it and again before it reads the header, so an
// address that is already resolved can come through here again.
static u32 gpu_ll_resolve_address(void*, u32 a) { return psx_mod_gpu_dma_resolve_address(a); }
static u32 gpu_ll_read_word(void*, u32 a) { return psx_read_word(a); }
static void gpu_ll_observe_header(void*, u32 node, u32 header) { gpu_ws_validate_linked_list_header(node, header); }

// Both GPU notifications run before any word of the node is emitted. The result is always 1, so
// under this binding the walker never skips a node's words.
static int gpu_ll_begin_node(void*, u32 node, u32 words)
{
    gpu_ws_validate_linked_list_node(node, words);
    gpu_set_gp0_linked_list_node(node, words);
    return 1;
}

static void gpu_ll_emit_word(void*, u32 a, u32 word)
{
    // The source address goes first so that it is already set when the word reaches GP0. Both
    // calls use the device table, so an installed recording table sees them in this order.
    g_dma_dev->gpu_set_gp0_source(a);
    g_dma_dev->gpu_write_gp0(word);
}

// Runs from the walker's end step, which has already marked the walk idle but left its node and
// step counters intact for the statistics here.
static void gpu_ll_complete(void*, int aborted)
{
    DmaListWalk& w = g_dma.gpu_linked_list;
    DmaGpuOtStats& s = s_ot_stats;
    s.completions++;
    s.last_nodes = w.nodes_visited;
    s.last_steps = w.steps;
    s.last_cycles = psx_cycle_count - gpu_ot_start_cycle;
    if (s.last_nodes > s.max_nodes)
        s.max_nodes = s.last_nodes;
    if (s.last_steps > s.max_steps)
        s.max_steps = s.last_steps;
    if (s.last_cycles > s.max_cycles)
        s.max_cycles = s.last_cycles;
    gpu_timeline_note(5, w.nodes_visited, w.steps);
    // A finished list leaves the end marker 0xFFFFFF in MADR; an aborted one leaves the address of
    // the node it stopped at. This is set before complete_transfer runs.
    g_dma.channels[2].madr = aborted ? w.node_address : DMA_LIST_END;
    gpu_ws_end_linked_list();
    complete_transfer(2);
}

static const DmaListOps gpu_ll_ops = {
    gpu_ll_resolve_address,
    gpu_ll_read_word,
    gpu_ll_observe_header,
    gpu_ll_begin_node,
    gpu_ll_emit_word,
    gpu_ll_complete,
};

// Needs the walk record, the CHCR busy bit and the channel's DPCR enable (bit 4 * 2 + 3 = 11)
// together. Clearing either register bit pauses the walk without losing its position.
static bool walk_may_run(void) { return g_dma.gpu_linked_list.active && dma_channel_busy(2) && dma_channel_enabled(2); }

void dma_gpu_ll_step(u32 cycles)
{
    // Cycles that pass while the walk is paused are dropped, not banked, so it resumes with the
    // same wait it had left.
    if (!walk_may_run())
        return;
    // The walk's callbacks read guest memory through the bus, so the transfer context must be set
    // before the advance. The address is the node current at entry and is not updated as the
    // walker moves on within this call.
    g_dma_cur_ch = 2;
    g_dma_cur_madr = g_dma.gpu_linked_list.node_address;
    g_dma_cur_bcr = g_dma.channels[2].bcr;
    g_dma_initiator_pc = dma_channel_initiator_pc(2);
    dma_gpu_ll_advance(&g_dma.gpu_linked_list, cycles, &gpu_ll_ops, nullptr);
}

// Keeps the guest at the CHCR write while the list drains: the clock jumps to each walk
// event and the device service (whose dma_advance steps the walk) serves everything due.
static void hold_until_drained(void)
{
    DmaListWalk& w = g_dma.gpu_linked_list;
    const u64 start_cycle = psx_cycle_count;
    const auto t0 = std::chrono::steady_clock::now();
    const u32 steps0 = w.steps;
    u32 iterations = 0;
    while (walk_may_run()) {
        const u32 steps_before = w.steps;
        // The distance is at least 1 while the walk is active, so each round asks the clock to
        // move forward.
        psx_advance_cycles_inl(dma_gpu_ll_cycles_to_event(&w)); // with the batch
        psx_devices_service_to_now();
        iterations++;
        // An event that leaves the walk active has counted at least one step, a header or a word.
        // An unchanged count means the service did not move the walk, and looping again could hang
        // the host.
        if (w.active && w.steps == steps_before)
            break;
    }
    const u64 us
        = (u64)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    const u64 cycles = psx_cycle_count - start_cycle;
    const u32 micros = us > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)us;
    const u64 seq = s_hold_totals.holds++;
    // The sequence number picks the slot modulo 4,096, so hold 4096 overwrites hold 0.
    DmaGpuHoldRecord& r = s_hold_ring[seq & (DMA_HOLD_ENTRIES - 1)];
    r = { seq, start_cycle, (u32)cycles, w.steps - steps0, iterations, micros, (u32)s_frame_count,
        g_debug_last_store_pc, g_dma.channels[2].madr, (u8)(psx_get_in_exception() != 0), w.active };
    s_hold_totals.cycles += cycles;
    s_hold_totals.micros += micros;
    s_hold_totals.steps += w.steps - steps0;
    s_hold_totals.iterations += iterations;
    if (r.in_exception) {
        s_hold_totals.exc_holds++;
        s_hold_totals.exc_cycles += cycles;
        s_hold_totals.exc_micros += micros;
    }
}

void dma_gpu_ll_begin_transfer(void)
{
    DmaListWalk& w = g_dma.gpu_linked_list;
    // A start while a walk is active leaves that walk at its current node; the channel's MADR is
    // not read again.
    if (w.active) {
        s_ot_stats.restarts_while_active++;
    } else {
        // The resolved address is used for the prepass and the walker alike, so both begin at the
        // same node. The channel's MADR keeps the guest's value.
        const u32 address = psx_mod_gpu_dma_resolve_address(g_dma.channels[2].madr);
        gpu_ws_begin_linked_list();
        gpu_ws_prepass_linked_list(address);
        dma_gpu_ll_start(&w, address, DMA_LIST_NODE_LIMIT);
        gpu_timeline_note(4, address, 0);
        event_ring_record_aux(8, 2, g_dma.channels[2].chcr);
        s_ot_stats.walks_started++;
        gpu_ot_start_cycle = psx_cycle_count;
        s_ot_stats.polls_this_walk = 0;
    }
    // During a render pass the list drains at once on a maximal budget, without moving the guest
    // clock. The flag is tested again after every advance, since the callbacks run in between.
    if (g_psx_render_pass_active) {
        while (w.active && g_psx_render_pass_active)
            dma_gpu_ll_advance(&w, 0xFFFFFFFFu, &gpu_ll_ops, nullptr);
    }
    // The hold itself calls the device service, so it must not begin from inside it. When it is
    // skipped, a walk still active progresses only through dma_gpu_ll_step.
    if (!psx_in_device_service && !g_ls_replay_active && !g_psx_guest_time_frozen)
        hold_until_drained();
}

void dma_gpu_ll_cancel_transfer(void)
{
    DmaListWalk& w = g_dma.gpu_linked_list;
    DmaGpuOtStats& s = s_ot_stats;
    const u64 since = psx_cycle_count - gpu_ot_start_cycle;
    // The note must be taken before dma_gpu_ll_cancel zeroes the walk record it copies from. The
    // ninth cancel reuses slot 0.
    s.cancel_ring[s.cancel_head & 7] = { g_debug_last_store_pc, g_dma.channels[2].chcr, w.nodes_visited, w.steps,
        since > 0xFFFFFFFFu ? 0xFFFFFFFFu : (u32)since, s.polls_this_walk };
    s.cancel_head++;
    s.cancels++;
    gpu_ws_end_linked_list();
    dma_gpu_ll_cancel(&w);
}

// Expects g_dma to hold the restored walk already; was_active describes the walk it replaced,
// whose widescreen pass is closed first. The new pass is rebuilt from the list's start address,
// then given the saved rank, because the walk may resume in the middle of the list.
void dma_gpu_ll_snapshot_restored(int was_active)
{
    const DmaListWalk& w = g_dma.gpu_linked_list;
    if (was_active)
        gpu_ws_end_linked_list();
    if (w.active) {
        gpu_ws_begin_linked_list();
        gpu_ws_prepass_linked_list(w.start_address);
        gpu_ws_restore_linked_list_rank(w.ot_rank);
    }
}

void dma_gpu_stats_note_chcr_read(void)
{
    s_ot_stats.chcr_reads++;
    if (g_dma.gpu_linked_list.active) {
        s_ot_stats.chcr_reads_during_walk++;
        s_ot_stats.polls_this_walk++;
    }
}

void dma_debug_get_gpu_ot_stats(DmaGpuOtStats* out) { *out = s_ot_stats; }

void dma_debug_get_gpu_hold(DmaGpuHoldTotals* totals, const DmaGpuHoldRecord** ring)
{
    if (totals)
        *totals = s_hold_totals;
    if (ring)
        *ring = s_hold_ring;
}
