// Delivery context ring, check and delivery diagnostics, the plugin host-call depth and
// the snapshot-safe resume test. Written on the main thread only; the freeze watchdog
// reads the freeze diagnostics from its own thread without a lock (values may be stale).
#include "runtime/core/irq/psx_irq_diag.h"

#include <cstdio>
#include <cstring>

#include "host/host_shell.h"
#include "mods/runtime/mod_runtime.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq_internal.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/overlay/overlay.h"

// Keeps the evidence of interrupt delivery and decides whether the machine may be snapshotted. A
// delivery opens a ring record with psx_irqctx_begin, and psx_irqctx_end completes that record
// through the returned pointer. The getters copy out counters that the check and the controller
// keep in shared globals. The snapshot test combines the host-call depth held here with the pump
// site, the resume pc and the dispatch depths.
PsxIrqCtxRecord g_irqctx_ring[PSX_IRQCTX_RING];
// Serves as both the total of records begun and the next sequence number; its low bits pick the
// slot, which works because the ring size is a power of two.
u64 g_irqctx_seq;

static s32 s_snapshot_host_call_depth;

void psx_snapshot_host_call_begin(void) { s_snapshot_host_call_depth++; }
void psx_snapshot_host_call_end(void)
{
    // An end without a begin, for instance after a reset, must stay at 0: a depth of -1 would
    // count as nonzero and refuse every later snapshot.
    if (s_snapshot_host_call_depth > 0)
        s_snapshot_host_call_depth--;
}
void psx_snapshot_host_call_reset(void) { s_snapshot_host_call_depth = 0; }
s32 psx_snapshot_host_call_depth(void) { return s_snapshot_host_call_depth; }
void psx_snapshot_host_call_restore(s32 depth) { s_snapshot_host_call_depth = depth; }

// A null pointer means the caller doesn't want that value. T is deduced from both arguments, so
// their types must match exactly, hence the casts at some calls.
template <typename T> static void put(T* out, T v)
{
    if (out)
        *out = v;
}

void psx_get_freeze_diag(u64* total_checks, s32* dc, int* in_exc, u64* cooldown_left, u64* exception_entries,
                         u64* reentry_blocks)
{
    const PsxIrqCounters& c = g_irq_counters;
    u64 cool = g_irq_latches.post_exception_cooldown_until;
    put(total_checks, c.total_checks);
    put(dc, dispatch_count);
    put(in_exc, (int)in_exception);
    // The latch holds an absolute cycle: with 1000 latched, 60 cycles are left at cycle 940. Once
    // it has passed, the unsigned difference would wrap, so 0 is reported.
    put(cooldown_left, cool > psx_cycle_count ? cool - psx_cycle_count : 0);
    put(exception_entries, c.exception_entries_total);
    put(reentry_blocks, c.exception_reentry_blocks);
}

void psx_irq_delivery_counts(u64* irq_deliveries, u64* vblank_deliveries, u64* call_bail_anomalies)
{
    const PsxIrqCounters& c = g_irq_counters;
    put(irq_deliveries, c.g_irq_deliver_count);
    put(vblank_deliveries, c.g_vblank_deliver_count);
    put(call_bail_anomalies, c.call_bail_anomalies);
}

u64 psx_irq_cdrom_deliveries(void) { return g_irq_counters.g_cdrom_deliver_count; }

void psx_interrupt_delivery_diag(u64* need_defer, u64* need_irq, u64* skip_none, u64* skip_sr, u64* skip_cooldown,
                                 u64* skip_nested)
{
    const PsxIrqCounters& c = g_irq_counters;
    put(need_defer, c.s_need_defer);
    put(need_irq, c.s_need_irq);
    put(skip_none, c.s_skip_none);
    put(skip_sr, c.s_skip_sr);
    put(skip_cooldown, c.s_skip_cooldown);
    put(skip_nested, c.s_skip_nested);
}

void psx_interrupt_check_path_diag(u64* entries, u64* fast_sr, u64* fast_none, u64* total_checks, u64* evaluations,
                                   u64* deliveries)
{
    const PsxIrqCounters& c = g_irq_counters;
    put(entries, g_irq_fast.s_irq_path_entry);
    put(fast_sr, g_irq_fast.s_irq_path_fast[PSX_IRQ_FAST_SR]);
    put(fast_none, g_irq_fast.s_irq_path_fast[PSX_IRQ_FAST_NONE]);
    put(total_checks, c.total_checks);
    put(evaluations, c.s_irq_path_eval);
    put(deliveries, c.g_irq_deliver_count);
}

PsxIrqCtxRecord* psx_irqctx_begin(CPUState* cpu)
{
    PsxIrqCtxRecord* r = &g_irqctx_ring[g_irqctx_seq & (PSX_IRQCTX_RING - 1)];
    // The slot may hold a record from 4096 deliveries ago; clearing it leaves the fields not set
    // here at zero until they are filled in.
    std::memset(r, 0, sizeof *r);
    r->seq = g_irqctx_seq;
    r->cycle_entry = psx_cycle_count;
    r->frame = (u32)s_frame_count;
    r->i_stat = i_stat;
    r->i_mask = i_mask;
    r->sr = cpu->cop0[PSX_COP0_SR];
    r->game_word = 0; // a game variable in the original; carries no meaning here
    r->vblank_pending = (i_stat & i_mask) & 1;
    r->cdrom_dma_active = (u32)dma_cdrom_transfer_active();
    r->dma_exec_depth = (u32)g_dma_exec_depth;
    // Advanced at entry, not exit, so a record begun before this one ends gets its own slot.
    g_irqctx_seq++;
    return r;
}

// saved_gpr is indexed by register number, so it must reach at least entry 31.
void psx_irqctx_end(PsxIrqCtxRecord* r, CPUState* cpu, u32 reason, u32 same_thread, u32 restored,
                    const u32* saved_gpr)
{
    r->exit_pc = cpu->pc;
    r->exit_reason = reason;
    r->same_thread = same_thread;
    r->restored = restored;
    r->v0_exit = cpu->gpr[2];
    r->v0_saved = saved_gpr[2];
    r->v1_exit = cpu->gpr[3];
    r->v1_saved = saved_gpr[3];
    r->ra_exit = cpu->gpr[31];
    r->ra_saved = saved_gpr[31];
    r->cycle_exit = psx_cycle_count;
}

void interrupts_log_last_vblank_irqctx(const char* tag)
{
    u64 n = g_irqctx_seq < (u64)PSX_IRQCTX_RING ? g_irqctx_seq : (u64)PSX_IRQCTX_RING;
    for (u64 i = 0; i < n; i++) {
        // Walks back from the newest record: with 5000 begun, the first slot read is 4999 & 4095 =
        // 903.
        const PsxIrqCtxRecord& r = g_irqctx_ring[(g_irqctx_seq - 1 - i) & (PSX_IRQCTX_RING - 1)];
        if (!r.vblank_pending)
            continue;
        std::fprintf(stderr,
                     "corvane: rb irqctx %s vb seq=%llu cyc=%llu restored=%u same_thr=%u reason=%u exit_pc=%08x "
                     "epc=%08x v0_exit=%08x v0_saved=%08x v1_exit=%08x v1_saved=%08x\n",
                     tag ? tag : "?", (unsigned long long)r.seq, (unsigned long long)r.cycle_entry, r.restored,
                     r.same_thread, r.exit_reason, r.exit_pc, r.epc, r.v0_exit, r.v0_saved, r.v1_exit, r.v1_saved);
        return;
    }
}

// FNV-1a over the low bytes of v, lowest first, so the result doesn't depend on host byte order.
static u64 fnv_bytes(u64 h, u64 v, int bytes)
{
    for (int b = 0; b < bytes; b++) {
        h ^= (v >> (8 * b)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}

u64 interrupts_cosim_hash(u64 seed)
{
    u64 h = fnv_bytes(seed, cycles_since_vblank, 4);
    h = fnv_bytes(h, last_sio_progress_cycle, 8);
    return fnv_bytes(h, in_exception, 1);
}

void interrupts_cosim_dump(u32* csv, int* in_exc)
{
    put(csv, cycles_since_vblank);
    put(in_exc, (int)in_exception);
}

u32 psx_irq_resume_context_snapshot_site(void) { return g_cosim_dirty_pump_site; }
u32 psx_irq_resume_context_snapshot_pc(void) { return g_dirty_safe_resume_pc; }

int psx_irq_resume_context_snapshot_safe_at(u32 pc)
{
    // Comes before the site test because a site of 0 accepts at once, without looking at pc or the
    // dispatch depths.
    if (psx_mod_function_entry_active() || s_snapshot_host_call_depth != 0)
        return 0;
    u32 site = g_cosim_dirty_pump_site;
    if (site == 0)
        return 1;
    if (in_exception || g_call_unit_depth != 0 || g_psx_dispatch_depth > 1 || pc == 0 || (pc & 3))
        return 0;
    // The top three address bits are ignored, so 0x80010000 matches a latched 0x00010000.
    if (g_dirty_safe_resume_pc == 0 || ((g_dirty_safe_resume_pc ^ pc) & 0x1FFFFFFF) || site >= 7)
        return 0;
    // Sites 1 to 4 and 6 pass here.
    return site != 5;
}

// Passing the latched pc makes the address comparison hold trivially; the zero, alignment and
// depth tests still apply when the site is nonzero.
int psx_irq_resume_context_snapshot_safe(void) { return psx_irq_resume_context_snapshot_safe_at(g_dirty_safe_resume_pc); }

const PsxIrqCtxRecord* psx_irqctx_ring_get(u64* total)
{
    // The total keeps growing past the ring size, so only the last 4096 sequence numbers can still
    // be found in the ring.
    put(total, g_irqctx_seq);
    return g_irqctx_ring;
}

void psx_irq_exception_totals(u64* exits, u64* cycles, u64 src_deliveries[12], u64 src_cycles[12])
{
    const PsxIrqCounters& c = g_irq_counters;
    put(exits, c.g_exc_exits_total);
    put(cycles, c.g_exc_cycles_total);
    // The size comes from the source array, since the [12] parameter is really a pointer and its
    // sizeof would be a pointer's.
    if (src_deliveries)
        std::memcpy(src_deliveries, c.g_exc_src_deliveries, sizeof c.g_exc_src_deliveries);
    if (src_cycles)
        std::memcpy(src_cycles, c.g_exc_src_cycles, sizeof c.g_exc_src_cycles);
}

void psx_irq_nestgate_counts(u64* depth, u64* rfepend, u64* escreason, u64* iec)
{
    const PsxIrqCounters& c = g_irq_counters;
    put(depth, c.g_nestgate_depth);
    put(rfepend, c.g_nestgate_rfepend);
    put(escreason, c.g_nestgate_escreason);
    put(iec, c.g_nestgate_iec);
}
