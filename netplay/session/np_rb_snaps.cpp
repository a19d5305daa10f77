// The rollback driver's snapshots and resume points: which ticks are snapshotted (the interval,
// the dense window near the tip, every tick of a replay, the movie cadence), the request that
// waits for a safe guest address and the poll that takes it, the media checksum ring, the rule
// of an acceptable resume address with the title's remaps, the resume after a load and the
// recovery of a guest that ended at pc 0. Called from the frame finish and the interrupt check.
#include "netplay/session/np_rb_state.h"

#include "netplay/lib/sknt_proto.h"
#include "netplay/session/netplay_diag.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_play_rb.h"
#include "netplay/session/np_rb_calls.h"
#include "netplay/session/np_rb_fmv.h"
#include "netplay/session/np_rb_quirks.h"
#include "netplay/session/np_rb_verify.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/util/psx_host.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/mdec/mdec.h"
#include "runtime/ports/sio_pad.h"
#include "runtime/snapshot/netplay_snap.h"

#include <cstdio>

namespace {

// Both ends are inclusive, and the range covers the uncached BIOS addresses alone: the cached
// alias 0x9FC00000 does not count as BIOS here.
constexpr u32 k_bios_lo = 0xBFC00000u, k_bios_hi = 0xBFCFFFFFu;
constexpr u32 k_bios_exception = 0xBFC00180u;
constexpr u32 k_ram_exception_a = 0x80000000u, k_ram_exception_b = 0x80000080u;
constexpr u32 k_kernel_area = 0x1000u;
constexpr u32 k_cd_bisect_span = 0; // 0: the configured arm span

bool in_bios(u32 pc) { return pc >= k_bios_lo && pc <= k_bios_hi; }

// The floor under every candidate address: word aligned, known to the dispatcher and not an
// exception vector. The vectors are named one by one because they can pass the first two tests,
// yet code there expects the state of a taken exception.
bool pc_base_ok(u32 pc)
{
    return (pc & 3) == 0 && psx_is_dispatchable(pc) && pc != k_bios_exception && pc != k_ram_exception_a &&
           pc != k_ram_exception_b;
}

// While nothing is bound, the session stands at tick 0 or the waiting save is for tick 0, a resume
// point has to lie in the BIOS; addresses in RAM are then passed over.
bool bios_only(void) { return !g_rb_bound || rb_sim_tick() == 0 || (g_pending_save_valid && g_pending_save_tick == 0); }

// One request can wait at a time: a newer tick overwrites one that the poll has not saved yet.
void take(u32 tick)
{
    g_pending_save_tick = tick;
    g_pending_save_valid = 1;
}

bool in_agreed_span(u32 t) { return g_agreed_valid && g_agreed_span_lo <= t && t <= g_agreed_through; }

} // namespace

void media_crc_note(u32 tick)
{
    size_t size = 0;
    const void* data = rbe_snap_ring_peek(g_snaps, tick, &size);
    if (!data)
        return;
    const NpRbMediaCrc e{tick, u32(size), sknt_checksum(data, size)};
    // A tick that is saved again replaces its entry, so the ring never holds two checksums for one
    // tick. The search walks back from the newest entry: with head 3, i = 0 looks at (3 + 32 - 1)
    // % 32 = 2.
    for (u32 i = 0; i < g_media_crc_n; i++) {
        const u32 at = (g_media_crc_head + NP_RB_MEDIA_CRC - 1 - i) % NP_RB_MEDIA_CRC;
        if (g_media_crc[at].tick == tick) {
            g_media_crc[at] = e;
            return;
        }
    }
    g_media_crc[g_media_crc_head] = e;
    g_media_crc_head = (g_media_crc_head + 1) % NP_RB_MEDIA_CRC;
    if (g_media_crc_n < NP_RB_MEDIA_CRC)
        g_media_crc_n++;
}

// A single lookup, not a chain: the first matching row decides and its result is not looked up
// again. An address without a row comes back unchanged.
u32 rb_title_remap(u32 pc)
{
    for (const NpRbResumeRemap& r : k_np_rb_resume_remaps)
        if (pc == r.from)
            return r.to;
    return pc;
}

int rb_resume_pc_ok(u32 pc)
{
    if (!pc_base_ok(pc))
        return 0;
    if (in_bios(pc))
        return 1;
    // The segment bits are masked off so that aliases compare alike: 0x80010000 and 0xA0010000
    // both become 0x00010000. The first 0x1000 bytes of RAM are refused.
    const u32 phys = pc & 0x1FFFFFFCu;
    return phys >= k_kernel_area && phys < g_psx_ram_size;
}

// The remapped address is stored, and a bad one leaves the previous value in place, so the sticky
// address stays usable as a fallback for the pickers below.
void note_good_bb_pc(u32 pc)
{
    pc = rb_title_remap(pc);
    if (rb_resume_pc_ok(pc))
        g_last_good_bb_pc = pc;
}

int rb_fmv_media_active(void)
{
    return gpu_display_is_depth24() || mdec_recently_active(8) || cdrom_xa_stream_active();
}

// The order of the candidates is the preference, and the first acceptable one wins; the live pc
// comes last. A null cpu just contributes zeros. In the BIOS case the title remaps are not
// applied. A result of 0 means that there is no address to resume at, and callers must test for
// it.
u32 pick_snap_resume_pc(CPUState* cpu, u32 hint)
{
    const u32 cands[] = {psx_last_irq_check_pc(), g_last_good_bb_pc, psx_compiled_irq_resume_pc(),
                         cpu ? cpu->gpr[31] : 0,  hint,              cpu ? cpu->pc : 0};
    const bool bios = bios_only();
    for (u32 c : cands) {
        if (bios) {
            if (pc_base_ok(c) && in_bios(c))
                return c;
        } else {
            const u32 r = rb_title_remap(c);
            if (rb_resume_pc_ok(r))
                return r;
        }
    }
    return 0;
}

void tip_dense_push(u32 tick)
{
    const u32 w = tip_dense_window();
    if (w == 0)
        return;
    // c is the tick a re-replay may still have to start from, 0 when there is none. With c set the
    // queue may grow to its full 24 entries, and entries newer than c are not evicted.
    u32 c = 0;
    if (g_tip_hold_rereplay_pending && g_tip_hold_rereplay_from)
        c = g_tip_hold_rereplay_from;
    else if (sknt_rb_is_tip_holding(g_rb) && g_agreed_valid)
        c = g_agreed_through;
    const u32 cap = c ? u32(NP_RB_DENSE_CAP) : w;
    const u32 load_tick = sknt_rb_is_active(g_rb) ? sknt_rb_get_load_tick(g_rb) : 0;
    while (g_tip_dense_fifo_n >= cap) {
        // The head is the next free place, so the oldest entry lies n places behind it: head 2
        // with 5 entries gives (2 + 24 - 5) % 24 = 21.
        const u32 oldest = (g_tip_dense_fifo_head + NP_RB_DENSE_CAP - g_tip_dense_fifo_n) % NP_RB_DENSE_CAP;
        const u32 e = g_tip_dense_fifo[oldest];
        if (c && e > c)
            break;
        g_tip_dense_fifo_n--;
        // A kept tick leaves the queue but its snapshot stays in the ring: the pin, the load tick
        // of the running episode and the agreed span may still be loaded from.
        const bool keep = (g_pin_valid && e == g_pin_tick) || (sknt_rb_is_active(g_rb) && e == load_tick) ||
                          in_agreed_span(e);
        if (!keep)
            rbe_snap_ring_drop_tick(g_snaps, e);
    }
    // When the loop stopped at an entry newer than c, the queue can still be full; the tick is
    // then not queued, and this queue will not drop its snapshot later.
    if (g_tip_dense_fifo_n < NP_RB_DENSE_CAP) {
        g_tip_dense_fifo[g_tip_dense_fifo_head] = tick;
        g_tip_dense_fifo_head = (g_tip_dense_fifo_head + 1) % NP_RB_DENSE_CAP;
        g_tip_dense_fifo_n++;
    }
}

// The rules run from the strongest to the weakest and the first match decides. This records a
// request; the state itself is saved by the poll, once the guest is at an acceptable address.
void psx_netplay_rb_request_snap(u32 tick)
{
    dirty_ram_irq_ambient_resync_after_restore();
    if (!g_snaps || (g_pin_valid && tick == g_pin_tick))
        return;
    if (sknt_rb_is_active(g_rb)) {
        // The snapshot this episode rewinds to must not be replaced while the episode runs.
        if (tick == sknt_rb_get_load_tick(g_rb))
            return;
        if (sknt_rb_is_resimulating(g_rb))
            return take(tick);
    }
    // Ticks up to this mark were saved during a replay with corrected inputs, so a later request
    // for them is ignored. A mark of 0 means no bound.
    if (g_auth_snap_through && tick <= g_auth_snap_through)
        return;
    const u32 dense = tip_dense_window();
    if (sknt_rb_is_tip_holding(g_rb) && dense) {
        tip_dense_push(tick);
        return take(tick);
    }
    if (rb_fmv_media_active()) {
        const u32 iv = fmv_snap_interval();
        if (iv != 1 && tick % iv)
            return;
        if (tick > g_fmv_dense_through)
            g_fmv_dense_through = tick;
        return take(tick);
    }
    const u32 t = rb_sim_tick();
    // Both limits of the last term must hold. With the media ended at 1000 and lockstep until
    // 1200, the window closes at tick 1232, before the other limit of 1332.
    const bool movie_window = t < g_fmv_settle_until || g_fmv_platform_nondet || g_fmv_desync_unmatched ||
                              (g_fmv_media_end_sim && t < g_fmv_media_end_sim + 332 && t < g_fmv_lockstep_until + 32);
    if (movie_window) {
        if (tick > g_fmv_dense_through)
            g_fmv_dense_through = tick;
        return take(tick);
    }
    // A tick on the interval is requested without joining the dense queue here, so the queue's
    // eviction does not take it away.
    const u32 iv = snap_interval();
    if (iv == 1 || tick % iv == 0)
        return take(tick);
    if (!dense)
        return;
    tip_dense_push(tick);
    take(tick);
}

// Control reaches this from points where the guest may be resumable. A request that finds no
// address or whose save fails stays pending and is tried again, until the session has moved past
// its tick.
void psx_netplay_rb_poll(CPUState* cpu, u32 hint)
{
    if (!cpu || !g_snaps)
        return;
    u32 bios = 0, entry = 0;
    if (g_pending_save_valid && rb_header_words(&bios, &entry)) {
        const u32 now = rb_sim_tick();
        // The machine now holds a later state. Saving it would file, for example, tick 101 under
        // the label 100, and a rewind would start from the wrong state.
        if (g_pending_save_tick < now) {
            if (!g_log_save_drop) {
                g_log_save_drop = 1;
                std::fprintf(stderr,
                             "corvane: rb snap save DROP tick=%u — sim advanced to %u before a dispatchable PC "
                             "(stale defer)\n",
                             g_pending_save_tick, now);
            }
            g_pending_save_valid = 0;
            // The early return would skip the load at the end of the function, so a waiting live
            // realign is served here too.
            if (g_pending_load_valid && g_live_realign_pending)
                try_apply_pending_load(cpu);
            return;
        }
        const u32 pc = pick_snap_resume_pc(cpu, hint);
        if (!pc) {
            if (!g_log_save_deferred) {
                g_log_save_deferred = 1;
                std::fprintf(stderr,
                             "corvane: rb snap save DEFERRED tick=%u — no dispatchable PC (hint=0x%08x cpu=0x%08x "
                             "irq=0x%08x check=0x%08x)\n",
                             g_pending_save_tick, hint, cpu->pc, psx_compiled_irq_resume_pc(), psx_last_irq_check_pc());
            }
        } else {
            const u32 tick = g_pending_save_tick;
            // The resume address goes into a copy; the running guest keeps its own pc.
            CPUState copy = *cpu;
            copy.pc = pc;
            // This must come before the save so that the snapshot of tick 0 contains its effect.
            // Without a bound seat count, two seats are assumed.
            if (tick == 0)
                sio_netplay_canonicalize_session_pads(g_rb_bound && g_rb_bind.seat_count ? u32(*g_rb_bind.seat_count) : 2);
            if (!netplay_snap_ring_save(g_snaps, tick, &copy, bios, entry)) {
                if (!g_log_save_failed) {
                    g_log_save_failed = 1;
                    std::fprintf(stderr, "corvane: rb snap save FAILED tick=%u (ring stays empty until saves succeed)\n",
                                 tick);
                }
            } else {
                note_good_bb_pc(pc);
                // Raised by replay saves alone; request_snap then refuses to take these ticks
                // again from live play.
                if (sknt_rb_is_resimulating(g_rb) && tick > g_auth_snap_through)
                    g_auth_snap_through = tick;
                if (rb_fmv_media_active())
                    media_crc_note(tick);
                g_pending_save_valid = 0;
                g_log_save_failed = g_log_save_deferred = 0;
                if (!g_log_save_ok) {
                    g_log_save_ok = 1;
                    std::fprintf(stderr, "corvane: rb snap save ok tick=%u pc=0x%08x interval=%u (count=%u)\n", tick,
                                 pc, snap_interval(), rbe_snap_ring_count(g_snaps));
                }
            }
        }
    }
    if (g_pending_load_valid && g_live_realign_pending)
        try_apply_pending_load(cpu);
}

// The pending resume is kept for a later call while its time has not come: an active episode must
// be in Replay, and without an episode the live realign must be admitted.
void psx_netplay_rb_flush_resume(void)
{
    if (!g_pending_resume_valid)
        return;
    const bool active = sknt_rb_is_active(g_rb);
    if (active ? sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_REPLAY : !psx_netplay_live_realign_admit())
        return;
    u32 pc = g_pending_resume_pc;
    CPUState* cpu = rb_cpu();
    if (!rb_resume_pc_ok(pc)) {
        const u32 alt = pick_snap_resume_pc(cpu, pc);
        std::fprintf(stderr, "corvane: rb flush_resume unsafe pc=0x%08x alt=0x%08x\n", pc, alt);
        if (!alt) {
            // Both flags are dropped before the abort, so no later call retries a resume that
            // belongs to the ended episode.
            g_pending_resume_valid = 0;
            g_empty_span_verify_pending = 0;
            abort_episode("flush_resume: no safe resume pc");
            return;
        }
        pc = alt;
    }
    // The span had no tick to replay, and arm_rereplay_after_load put off Verify because this
    // resume was still pending. It is entered now, before control goes back to the guest.
    if (g_empty_span_verify_pending && sknt_rb_get_phase(g_rb) == SKNT_RB_PHASE_REPLAY) {
        g_empty_span_verify_pending = 0;
        std::fprintf(stderr, "corvane: rb flush_resume empty-span verify tip=%u pc=0x%08x\n",
                     sknt_rb_get_target_tick(g_rb), pc);
        enter_verify_at_tip(sknt_rb_get_target_tick(g_rb));
    }
    g_pending_resume_valid = 0;
    g_replay_progress_ms = psx_host_mono_ms();
    pc = rb_title_remap(pc);
    note_good_bb_pc(pc);

    CdromDebugSnapshot cd{};
    cdrom_debug_snapshot(&cd);
    const int depth24 = gpu_display_is_depth24(), mdec = mdec_recently_active(8), xa = cdrom_xa_stream_active();
    const int media = depth24 || mdec || xa;
    std::fprintf(stderr,
                 "corvane: rb flush_resume pc=0x%08x depth24=%d mdec_recent=%d media=%d cd_reading=%d read_delay=%d "
                 "xa=%d fmv_pending=%d i_stat=%08x sr=%08x\n",
                 pc, depth24, mdec, media, cd.reading, cd.read_delay, xa, cdrom_fmv_stream_pending(), cd.i_stat,
                 cpu ? cpu->cop0[12] : 0u);
    if (media || cd.reading)
        psx_netplay_cd_bisect_arm(rb_sim_tick(), k_cd_bisect_span);

    gpu_vblank_clear_deferred_present();
    // Cycles gathered by the run being left are discarded. The accumulator must be zeroed through
    // its pointer before the pointer itself is cleared.
    if (g_psx_cyc_local_acc)
        *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_bb_defer = 0;
    g_psx_cyc_batch = 0;
    g_np_rb_calls->psx_scheduler_resume_at(pc);
}

// Return 1 means out_pc holds the address to continue at; on 0 it is untouched. The return address
// is tried first here, unlike in pick_snap_resume_pc, and candidates are tested without a remap.
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc)
{
    if (!psx_scheduler_top_level_resume_active())
        return 0;
    const u32 ra = cpu ? cpu->gpr[31] : 0;
    const u32 sticky = g_last_good_bb_pc;
    const u32 cands[] = {ra, sticky, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc()};
    for (u32 c : cands) {
        if (!rb_resume_pc_ok(c))
            continue;
        std::fprintf(stderr, "corvane: rb recover null-pc → 0x%08x (ra=0x%08x sticky=0x%08x)\n", c, ra, sticky);
        if (out_pc)
            *out_pc = c;
        note_good_bb_pc(c);
        return 1;
    }
    std::fprintf(stderr, "corvane: rb recover null-pc FAILED ra=0x%08x sticky=0x%08x\n", ra, sticky);
    // With the top-level resume cleared, another call returns at the first test until one is
    // active again.
    psx_scheduler_top_level_resume_clear();
    return 0;
}
