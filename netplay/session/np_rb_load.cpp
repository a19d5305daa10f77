// The rollback driver's pending loads and pinned baseline: a load chosen by an episode or a
// live realignment is restored (from the pin or the ring), the restored CPU is made to resume
// at an acceptable address, every device is resynchronised in order, the restored state is
// checked against the digest of the tick just simulated, and the baseline exchange takes over.
// The pin is a private copy of one snapshot that the ring's eviction cannot remove.
#include "netplay/session/np_rb_state.h"

#include "netplay/session/np_rb_abort.h"
#include "netplay/session/np_rb_calls.h"
#include "netplay/session/np_rb_fmv.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/snapshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Both restore paths share one pending load, held in g_pending_load_tick and g_pending_load_valid.
// try_apply_pending_load offers it to ownership_skip first and otherwise restores it from the pin
// or the ring. Either path gets an address from restored_resume_pc, puts it in force through
// resume_at and records it in g_pending_resume_pc, because execution resumes later, not here. An
// ordinary load then pins its tick and ends in maybe_send_baseline, while a tip-extend load goes
// to arm_rereplay_after_load. The pin_* functions build a complete buffer before pin_replace swaps
// it in, so a failed attempt leaves the previous pin usable.
constexpr u32 k_bios_lo = 0xBFC00000u, k_bios_hi = 0xBFCFFFFFu;
constexpr u32 k_bios_reset = 0xBFC00000u;

// Both ends are inclusive and only this address alias counts: 0xBFC00180 is inside, 0x9FC00180 is
// not.
bool in_bios(u32 pc) { return pc >= k_bios_lo && pc <= k_bios_hi; }

// The resume address of a restored CPU (0: none); tick_zero applies the boot rule.
u32 restored_resume_pc(CPUState* cpu, u32 tick, bool tick_zero_rule)
{
    const u32 pc = rb_title_remap(cpu->pc);
    if (in_bios(pc))
        return pc;
    // At tick 0 even a game address that rb_resume_pc_ok accepts is refused. With pc=0x80012340, a
    // BIOS address from pick_snap_resume_pc is used, and a zero or non-BIOS answer becomes
    // 0xBFC00000, so this branch cannot return 0.
    if (tick_zero_rule && tick == 0 && rb_resume_pc_ok(pc)) {
        u32 to = pick_snap_resume_pc(cpu, pc);
        if (!to || !in_bios(to))
            to = k_bios_reset;
        std::fprintf(stderr, "corvane: rb snap tick=0 rejected game pc=0x%08x -> 0x%08x\n", pc, to);
        return to;
    }
    // A 0 from the picker passes straight through, so callers must test for it before they call
    // resume_at.
    return rb_resume_pc_ok(pc) ? pc : pick_snap_resume_pc(cpu, pc);
}

// The match is exact: a pin for tick 100 does not serve a load of tick 101.
bool pin_holds(u32 tick) { return g_pin_valid && g_pin_tick == tick && g_pin_data; }

int load_pin(CPUState* cpu, u32 bios, u32 entry)
{
    return boot_state_load_buffer(g_pin_data, g_pin_size, bios, entry, cpu);
}

// The pc is stored before the resync, so the device callbacks that receive the CPU see the address
// it will resume at.
void resume_at(CPUState* cpu, u32 pc)
{
    cpu->pc = pc;
    note_good_bb_pc(pc);
    rb_resync_after_load(cpu);
}

// Step 3: the ownership chain's continue at the agreed tick, restored at once.
bool ownership_skip(CPUState* cpu, u32 bios, u32 entry)
{
    if (!g_ownership_skip_snap)
        return false;
    // The request is used up before the conditions are tested, so an attempt that does not fit is
    // not repeated on the next call.
    g_ownership_skip_snap = 0;
    // Only an episode load of exactly the agreed tick qualifies. Returning false leaves the
    // pending load set, and the caller carries on with the ordinary path.
    if (g_live_realign_pending || !g_agreed_valid || g_pending_load_tick != g_agreed_through)
        return false;
    const u32 tick = g_pending_load_tick;
    int ok;
    if (pin_holds(tick)) {
        ok = load_pin(cpu, bios, entry);
    } else {
        ok = netplay_snap_ring_load(g_snaps, tick, cpu, bios, entry);
        // A ring copy can be evicted later, so the tick is pinned as soon as it has loaded.
        if (ok)
            pin_baseline_from_ring(tick);
    }
    if (!ok) {
        std::fprintf(stderr, "corvane: rb ownership skip-snap FAILED load=%u — fall through\n", tick);
        return false;
    }
    const u32 pc = restored_resume_pc(cpu, tick, false);
    if (!pc) {
        std::fprintf(stderr, "corvane: rb ownership skip-snap FAILED load=%u — no safe resume pc\n", tick);
        g_pending_load_valid = 0;
        abort_episode("ownership skip-snap: no resume pc");
        // True means "dealt with", not "succeeded": the episode has been aborted and the caller
        // must not try the same load again.
        return true;
    }
    resume_at(cpu, pc);
    // This path makes no digest comparison, so the audit is dropped rather than left to be matched
    // against some later load.
    g_resim_audit.valid = 0;
    g_pending_load_valid = 0;
    g_pending_resume_valid = 1;
    g_pending_resume_pc = pc;
    g_episode_snap_applied = 1;
    g_episode_load_tick = tick;
    // The snapshot holds the state after its tick, so the next tick to simulate is one later: a
    // load of 120 sets the session to 121.
    if (SkntSession* s = rb_session())
        sknt_session_set_sim_tick(s, tick + 1);
    std::fprintf(stderr,
                 "corvane: rb ownership continue skip-snap load=%u pc=0x%08x (pin restore; sim=%u; resume deferred)\n",
                 tick, pc, rb_sim_tick());
    maybe_send_baseline();
    return true;
}

} // namespace

// Takes ownership of data, which must come from malloc because the next replacement passes it to
// free. It must not be the current pin's own buffer, since that is freed first.
void pin_replace(u32 tick, u8* data, size_t size)
{
    std::free(g_pin_data);
    g_pin_data = data;
    g_pin_size = size;
    g_pin_tick = tick;
    g_pin_valid = 1;
}

void rb_resync_after_load(CPUState* cpu)
{
    const NpRbCalls* c = g_np_rb_calls;
    c->psx_cycles_resync_after_restore(cpu);
    c->interrupts_resync_after_restore();
    c->cdrom_resync_deadlines_after_restore();
    // CD audio is reset only when the load did not restore it and no XA or movie stream is running
    // or pending; a reset would otherwise discard audio still in use. The flag is cleared
    // afterwards so that it speaks for one load only.
    if (!g_spu_cd_restored && !cdrom_xa_stream_active() && !cdrom_fmv_stream_pending())
        c->spu_cd_audio_reset();
    g_spu_cd_restored = 0;
    c->overlay_loader_clear_lazy_miss();
    c->psx_frontend_on_rb_snap_loaded();
}

void pin_baseline_from_ring(u32 tick)
{
    size_t size = 0;
    // The peeked pointer belongs to the ring, hence the copy below. A missing snapshot or a failed
    // allocation returns with the old pin untouched.
    const void* data = rbe_snap_ring_peek(g_snaps, tick, &size);
    if (!data || !size)
        return;
    u8* copy = static_cast<u8*>(std::malloc(size));
    if (!copy)
        return;
    std::memcpy(copy, data, size);
    pin_replace(tick, copy, size);
    std::fprintf(stderr, "corvane: rb baseline pinned tick=%u bytes=%zu\n", tick, size);
}

// Returns 1 once the pin is replaced and 0 with the earlier pin still in place, when there is no
// CPU, header, resume address or saved buffer.
int pin_baseline_from_cpu(u32 tick)
{
    CPUState* cpu = rb_cpu();
    u32 bios = 0, entry = 0;
    if (!cpu || !rb_header_words(&bios, &entry))
        return 0;
    const u32 pc = pick_snap_resume_pc(cpu, 0);
    if (!pc)
        return 0;
    // The substitute pc goes into a copy, so the running CPU keeps its own address.
    CPUState copy = *cpu;
    copy.pc = pc;
    u8* data = nullptr;
    size_t size = 0;
    if (!boot_state_save_buffer_raw(&copy, bios, entry, &data, &size) || !data || !size) {
        std::free(data);
        return 0;
    }
    // The saved buffer now belongs to the pin and must not be freed here; only the failure branch
    // above frees it.
    pin_replace(tick, data, size);
    u32 dropped = 0;
    if (g_snaps) {
        // The ring gets the same state as the pin for this tick, so a load from either source
        // agrees, and snapshots of later ticks are dropped.
        netplay_snap_ring_save(g_snaps, tick, &copy, bios, entry);
        dropped = u32(rbe_snap_ring_drop_after(g_snaps, tick));
    }
    if (tick > g_auth_snap_through)
        g_auth_snap_through = tick;
    const u32 core = netplay_core_digest(&copy);
    static u32 skew_logged_tick = 0xFFFFFFFFu;
    // A substituted pc alone can change the digest, so a difference is logged and not treated as a
    // failure. The static tick keeps repeated pins of one tick from repeating the message.
    if (g_resim_audit.valid && g_resim_audit.tick == tick && g_resim_audit.core != core && skew_logged_tick != tick) {
        skew_logged_tick = tick;
        std::fprintf(stderr,
                     "corvane: rb PIN-SKEW tick=%u pin_core=%08x fin_core=%08x live_pc=0x%08x snap_pc=0x%08x — pc "
                     "substitution shifts digest at save\n",
                     tick, core, g_resim_audit.core, cpu->pc, pc);
    }
    std::fprintf(stderr,
                 "corvane: rb baseline pinned from CPU tick=%u bytes=%zu core=%08x (ring refresh; dropped_after=%u)\n",
                 tick, size, core, dropped);
    return 1;
}

void try_apply_pending_load(CPUState* cpu)
{
    u32 bios = 0, entry = 0;
    // A second pass happens only when a stale tip-extend snapshot falls back to an older tick. The
    // fallback must be strictly below the tick just tried, so the loop cannot retry the same one.
    for (;;) {
        if (!cpu || !g_snaps || !g_pending_load_valid || !rb_header_words(&bios, &entry))
            return;
        const u32 tick = g_pending_load_tick;
        if (!g_live_realign_pending && g_tip_extend_rereplay && tip_extend_keep_live(tick))
            return;
        if (ownership_skip(cpu, bios, entry))
            return;
        // The pending flag stays set, so the load is tried again on a later call once the key
        // frame is ready.
        if (g_media_kf_episode && !g_media_kf_ready)
            return;

        // An ordinary episode load reads the ring even when the pin holds its tick; only a
        // realignment, a tip-extend replay or a media key frame episode may use the pin.
        const bool use_pin = pin_holds(tick) && (g_live_realign_pending || g_tip_extend_rereplay || g_media_kf_episode);
        const int ok = use_pin ? load_pin(cpu, bios, entry) : netplay_snap_ring_load(g_snaps, tick, cpu, bios, entry);
        const char* src = use_pin ? "pin" : "ring";
        if (!ok) {
            std::fprintf(stderr, "corvane: rb snap load FAILED tick=%u (pin=%d has=%d count=%u newest=%u)\n", tick,
                         pin_holds(tick) ? 1 : 0, rbe_snap_ring_has(g_snaps, tick), rbe_snap_ring_count(g_snaps),
                         rbe_snap_ring_newest_tick(g_snaps));
            // The flag is read before it is cleared because it decides the outcome: a failed
            // realignment is simply given up, a failed episode load aborts the episode.
            const bool realign = g_live_realign_pending;
            g_live_realign_pending = 0;
            g_pending_load_valid = 0;
            if (!realign)
                abort_episode("snap load failed");
            return;
        }

        const bool realign = g_live_realign_pending;
        g_pending_load_valid = 0;
        g_live_realign_pending = 0;
        // The audit is copied and then invalidated, so it can judge this load and no later one,
        // including a fallback pass.
        const NpRbResimAudit audit = g_resim_audit;
        g_resim_audit.valid = 0;

        // Kept because resume_at overwrites cpu->pc, and both the rewrite message and the stale
        // report need the address as it was saved.
        const u32 snap_pc = cpu->pc;
        const u32 pc = restored_resume_pc(cpu, tick, true);
        if (!pc) {
            char text[96];
            std::snprintf(text, sizeof text, "loaded snap tick=%u has no safe resume pc (snap=0x%08x)", tick, snap_pc);
            if (realign) {
                std::fprintf(stderr, "corvane: rb realign FAILED — %s\n", text);
                return;
            }
            abort_episode(text);
            return;
        }
        if (pc != snap_pc)
            std::fprintf(stderr, "corvane: rb snap pc rewrite tick=%u snap=0x%08x -> 0x%08x\n", tick, snap_pc, pc);
        resume_at(cpu, pc);

        if (audit.valid && audit.tick == tick) {
            const u32 core = netplay_core_digest(cpu);
            if (audit.core != core) {
                std::fprintf(stderr,
                             "corvane: rb SNAP-STALE tick=%u snap_core=%08x fin_core=%08x pc=0x%08x snap_pc=0x%08x "
                             "src=%s — loaded snap differs from just-simulated state",
                             tick, core, audit.core, pc, snap_pc, src);
                // Outside a tip-extend replay a stale snapshot is only reported and the load goes
                // ahead.
                if (g_tip_extend_rereplay) {
                    rbe_snap_ring_drop_tick(g_snaps, tick);
                    // The authoritative mark must not cover the dropped tick: dropping 200 lowers
                    // it to 199, and tick 0 stays at 0 instead of wrapping.
                    if (g_auth_snap_through >= tick)
                        g_auth_snap_through = tick ? tick - 1 : 0;
                    const u32 back = g_episode_load_tick;
                    if (back && back < tick && (pin_holds(back) || rbe_snap_ring_has(g_snaps, back))) {
                        std::fprintf(stderr, " — drop poison; fallback load=%u\n", back);
                        // The load is made pending again with the resume and applied flags
                        // cleared. g_tip_extend_rereplay stays set, so the next pass may still
                        // take the fallback from the pin.
                        g_pending_load_tick = back;
                        g_pending_load_valid = 1;
                        g_pending_resume_valid = 0;
                        g_episode_snap_applied = 0;
                        continue;
                    }
                    std::fputs(" — drop poison; no fallback (abort)\n", stderr);
                    g_tip_extend_rereplay = 0;
                    abort_episode("tip-extend SNAP-STALE: no safe fallback");
                    return;
                }
                std::fputc('\n', stderr);
            }
        }

        g_pending_resume_valid = 1;
        g_pending_resume_pc = pc;
        if (realign) {
            realign_invalidate_evidence(tick);
            std::fprintf(stderr, "corvane: rb realign applied tick=%u pc=0x%08x core=%08x cd=%08x\n", tick, pc,
                         netplay_core_digest(cpu), netplay_cdrom_digest());
            // A realignment may land on the very tick that a waiting episode has to load. Then the
            // one restore serves both and the baseline exchange follows; otherwise the work ends
            // here.
            if (sknt_rb_get_phase(g_rb) != SKNT_RB_PHASE_AWAIT_BASELINE || sknt_rb_get_load_tick(g_rb) != tick)
                return;
            g_episode_snap_applied = 1;
            g_episode_load_tick = tick;
            pin_baseline_from_ring(tick);
            std::fprintf(stderr, "corvane: rb realign also episode snap load=%u (handshake)\n", tick);
        } else if (g_tip_extend_rereplay) {
            // The episode's own load tick and pin are left alone. With an episode loaded at 100
            // and a tip snapshot at 130, replay goes on from 130 while 100 remains the fallback.
            g_tip_extend_rereplay = 0;
            std::fprintf(stderr, "corvane: rb tip-extend snap applied tick=%u pc=0x%08x (episode pin kept load=%u)\n",
                         tick, pc, g_episode_load_tick);
            arm_rereplay_after_load(tick);
            return;
        } else {
            g_episode_snap_applied = 1;
            g_episode_load_tick = tick;
            pin_baseline_from_ring(tick);
            std::fprintf(stderr, "corvane: rb snap applied tick=%u pc=0x%08x (resume deferred)\n", tick, pc);
            if (rb_fmv_media_active()) {
                if (!g_was_in_fmv) {
                    std::fprintf(stderr, "corvane: rb FMV rewind-defer ON (depth24/mdec; media_kf=%d)\n",
                                 fmv_media_kf_enabled());
                    g_was_in_fmv = 1;
                }
                // A low bound of 0 means unset. Loads at 300 and then 280 give the range 280..300.
                if (!g_fmv_media_lo || tick < g_fmv_media_lo)
                    g_fmv_media_lo = tick;
                if (tick > g_fmv_media_hi)
                    g_fmv_media_hi = tick;
                // Tick 0, media key frame episodes and a pending ownership skip are exempt; any
                // other load into a movie ends the episode with a realignment and sends no
                // baseline.
                if (tick && !g_media_kf_episode && !g_ownership_skip_snap) {
                    char text[64];
                    std::snprintf(text, sizeof text, "episode load into FMV media (load=%u)", tick);
                    abort_episode_realign(text);
                    return;
                }
            }
        }
        maybe_send_baseline();
        return;
    }
}
