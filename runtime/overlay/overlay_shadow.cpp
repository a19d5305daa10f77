// Shadow (diff) runs: the interpreter runs a candidate's function on the real state while
// its loads and stores, instruction-cache tags and clock are recorded; the native function
// then runs on a copy of the starting state against that record, and the two end states
// are compared. The first difference makes the candidate interpreter-only for good.
#include <cstring>

#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/cpu/psx_icache.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gte/gte.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_run.h"

namespace {

// Bounds the loop that follows the native half from one continuation to the next, so code that
// never gets back to its return address still ends the run.
constexpr int k_max_continuations = 8192;

// Kept in a static rather than in locals, because an escape leaves overlay_shadow_run without
// reaching its tail and the cleanup then has only this copy. save_state fills it by position, so
// the field order must match its list.
struct Saved {
    int suppress;
    int native_exec;
    int mmio_watch;
    int exec_phase;
    s32 call_bail;
    u32 debug_func;
    u32 call_counter;
    u64 suppressed;
};

int s_in_shadow;
// Set only around the native half; overlay_shadow_native_cand hands it to the dispatcher. It is -1
// while the interpreter half runs.
int s_shadow_cand = -1;   // native half running
// Set for the whole run, so that an escape from the interpreter half still knows which candidate
// to forbid.
int s_shadow_owner = -1;  // the candidate the run is about
int s_native_half;
// The exception setjmp epoch at the start of the run, compared with an escape's epoch to tell
// whether the jump leaves the run.
u64 s_shadow_epoch;
// Set when the native half asked for a thread switch; the run then counts as a difference even if
// the end states agree.
int s_sched_bail;
Saved s_saved;
OverlayShadowDivergence s_sdiv[OVERLAY_SDIV_CAP];
int s_sdiv_n;
OverlayShadowDetail s_detail;

void save_state()
{
    const OverlayIrqControls& irq = *overlay_irq_controls();
    s_saved = {irq.suppress, overlay_loader_get_native_exec(), g_shadow_mmio_watch, g_exec_phase, g_psx_call_bail,
               g_debug_current_func_addr, irq.call_counter, irq.suppressed};
}

// Puts back only the two switches changed for the whole run. The other saved values are restored
// beside their use on the normal path, and from s_saved after an escape.
void restore_switches()
{
    OverlayIrqControls& irq = *overlay_irq_controls();
    irq.suppress = s_saved.suppress;
    overlay_loader_set_native_exec(s_saved.native_exec);
}

void end_run()
{
    s_in_shadow = 0;
    s_shadow_cand = -1;
    s_shadow_owner = -1;
    s_native_half = 0;
}

// Clears the passes already earned, so agreement in earlier runs does not outweigh one difference
// or escape.
void forbid(int ci)
{
    if (OverlayCandidate* c = overlay_cand_mut(ci)) {
        c->diff_passes = 0;
        c->device_touch = 1;
    }
}

// Counts the records of one entry address, so that a single function cannot fill the shared table.
int per_entry(u32 entry)
{
    int n = 0;
    for (int i = 0; i < s_sdiv_n; ++i)
        n += s_sdiv[i].addr == entry;
    return n;
}

// The first difference between the native end state n and the interpreter's i: kind, index.
int compare(const CPUState& n, const CPUState& i, u64 c2, u64 c1, int* index)
{
    *index = -1;
    // Returns the given kind at the first unequal word and leaves its position in index, or 0 when
    // all agree. Kinds without an array leave index at -1.
    auto words = [&](const u32* a, const u32* b, int count, int kind) {
        for (int k = 0; k < count; ++k)
            if (a[k] != b[k]) {
                *index = k;
                return kind;
            }
        return 0;
    };
    if (n.pc != i.pc)
        return 1;
    if (int k = words(n.gpr, i.gpr, 32, 2))
        return k;
    if (n.hi != i.hi)
        return 3;
    if (n.lo != i.lo)
        return 4;
    if (int k = words(n.cop0, i.cop0, 32, 5))
        return k;
    if (int k = words(n.gte_data, i.gte_data, 32, 6))
        return k;
    if (int k = words(n.gte_ctrl, i.gte_ctrl, 32, 7))
        return k;
    if (n.muldiv_ready != i.muldiv_ready)
        return 8;
    if (n.gte_ready != i.gte_ready)
        return 9;
    // Position 32 stands for load_sink, so the 32 credits and the sink share kind 10.
    for (int k = 0; k < 33; ++k) {
        const u8 a = k < 32 ? n.load_credits[k] : n.load_sink, b = k < 32 ? i.load_credits[k] : i.load_sink;
        if (a != b) {
            *index = k;
            return 10;
        }
    }
    if (n.load_active != i.load_active)
        return 11;
    if (n.load_last != i.load_last)
        return 12;
    if (n.load_pending != i.load_pending)
        return 13;
    if (n.load_latency != i.load_latency)
        return 14;
    // Both values are cycles elapsed since the start, not clock readings. The clock is compared
    // last, so kind 15 means that all the state above agreed.
    if (c2 != c1)
        return 15;
    return 0;
}

} // namespace

int overlay_shadow_in_progress(void) { return s_in_shadow; }
int overlay_shadow_native_cand(void) { return s_shadow_cand; }
int psx_overlay_shadow_diff_active(void) { return s_in_shadow; }

const OverlayShadowDivergence* overlay_shadow_records(int* count)
{
    if (count)
        *count = s_sdiv_n;
    return s_sdiv;
}

const OverlayShadowDetail* overlay_shadow_detail(void) { return &s_detail; }

int overlay_shadow_run(CPUState* cpu, int ci, u32 a)
{
    OverlayRunStats& st = *overlay_run_stats();
    OverlayIrqControls& irq = *overlay_irq_controls();
    const OverlayCandidate& cand = *overlay_cand(ci);
    // Read before the run, because the function may overwrite register 31, and both halves need
    // the same return address.
    const u32 ra = cpu->gpr[31];

    s_in_shadow = 1;
    s_shadow_owner = ci;
    s_shadow_epoch = psx_exception_setjmp_epoch();
    save_state();
    // Interrupts are held back and native execution is off for both halves, so the interpreter's
    // record is not mixed with native code or an interrupt handler.
    irq.suppress = 1;
    overlay_loader_set_native_exec(0);
    s_sched_bail = 0;
    // Batched cycles must reach the clock before it is read, or c0 would miss them and they would
    // be charged to the function.
    psx_cyc_batch_flush();
    const CPUState start = *cpu;
    const u64 c0 = psx_get_cycle_count();

    const bool icache_ok = psx_icache_shadow_record_begin() != 0;
    const bool ls_ok = icache_ok && ls_shadow_record_begin() != 0;
    // Without a recording there is nothing to compare against, but the guest still needs the call
    // done, so the interpreter runs it plainly and the candidate keeps its standing.
    if (!ls_ok) {
        dirty_ram_dispatch(cpu, a, ra);
        ++st.shadow_skipped_dev;
        psx_icache_shadow_abort();
        restore_switches();
        end_run();
        return 1;
    }
    const u64 mmio_before = g_shadow_mmio_hits;
    // Watches for device accesses during the interpreter half only; the hit count is compared with
    // mmio_before afterwards.
    g_shadow_mmio_watch = 1;
    dirty_ram_dispatch(cpu, a, ra);
    g_shadow_mmio_watch = s_saved.mmio_watch;
    u32 trace_ops = 0;
    int saw_exception = 0;
    const bool replayable = ls_shadow_record_end(&trace_ops, &saw_exception) != 0;
    ++st.shadow_calls;
    psx_cyc_batch_flush();
    const CPUState interp = *cpu;
    const u64 c1 = psx_get_cycle_count();
    // A device access, an exception or a record that cannot be replayed makes the run
    // inconclusive: it counts as skipped, and the candidate gains no pass and no mark. The
    // interpreter's result is already in cpu.
    if (!replayable || saw_exception || g_shadow_mmio_hits != mmio_before) {
        ++st.shadow_skipped_dev;
        psx_icache_shadow_abort();
        restore_switches();
        end_run();
        return 1;
    }

    // The native half works on this copy, so cpu keeps the interpreter's end state whatever the
    // native code does.
    CPUState scratch = start;
    // Each replay starts only if the one before it did, so the flags show how far the setup got
    // and the else branch below ends just the clock and cache replays that began.
    const bool replay_ok = ls_shadow_replay_begin() != 0;
    const bool icache_replay = replay_ok && psx_icache_shadow_replay_begin() != 0;
    const bool clock_replay = icache_replay && psx_cycle_replay_begin(c0) != 0;
    const bool gte_replay = clock_replay && gte_replay_side_effects_begin() != 0;
    u64 c2 = c0;
    u32 replay_ops = 0, m_kind = 0, m_pc = 0, m_addr = 0, m_exp = 0, m_act = 0;
    bool replay_failed = !gte_replay;
    if (gte_replay) {
        // The native half dispatches calls too and would disturb these values, so they are kept
        // here and put back as the interpreter half left them.
        const u32 debug_func = g_debug_current_func_addr;
        const u32 counter = irq.call_counter;
        const u64 suppressed = irq.suppressed;
        const s32 bail = g_psx_call_bail;
        s_shadow_cand = ci;
        s_native_half = 1;
        if (g_psx_cps_mode) {
            // Continuation-mode code leaves every call to the dispatcher, which ends a call
            // only on the stack it began on: the dispatcher runs the function from its entry
            // (the exact path runs this candidate natively) until it is back at ra.
            scratch.pc = 0;
            const int phase = g_exec_phase;
            g_exec_phase = 3;
            psx_dispatch_call(&scratch, a, ra);
            g_exec_phase = phase;
            // A zero pc without a bail means the dispatcher finished the call, so the return
            // address is filled in for the comparison of pc.
            if (scratch.pc == 0 && !g_psx_call_bail)
                scratch.pc = ra;
        } else {
            overlay_run_native(&scratch, ci, a, false);
        }
        // Follows the native code while it stops at some address other than ra. pc is cleared
        // before each dispatch, so a non-zero value afterwards is a new continuation. If the limit
        // is reached, the leftover pc goes into the comparison.
        for (int n = 0; scratch.pc != 0 && scratch.pc != ra && !g_psx_call_bail && n < k_max_continuations; ++n) {
            const u32 target = scratch.pc;
            scratch.pc = 0;
            const int phase = g_exec_phase;
            g_exec_phase = 3;
            psx_dispatch_call(&scratch, target, ra);
            g_exec_phase = phase;
        }
        s_shadow_cand = -1;
        s_native_half = 0;
        gte_replay_side_effects_end();
        // Flushes the native half's batched cycles while the clock replay is still on, so that
        // they count in c2 and not in the real clock.
        psx_cyc_batch_flush();
        c2 = psx_cycle_replay_end();
        psx_icache_shadow_replay_end();
        replay_failed = !ls_shadow_replay_end(&replay_ops, &m_kind, &m_pc, &m_addr, &m_exp, &m_act);
        psx_icache_shadow_abort();
        g_debug_current_func_addr = debug_func;
        irq.call_counter = counter;
        irq.suppressed = suppressed;
        g_psx_call_bail = bail;
    } else {
        if (clock_replay)
            psx_cycle_replay_end();
        if (icache_replay)
            psx_icache_shadow_replay_end();
        ls_shadow_abort();
        psx_icache_shadow_abort();
    }

    int index = -1;
    // Kind 16 covers both a replay that could not be set up and one that did not follow the
    // record; the end states are not compared then. For the clock, c0 = 1000, c1 = 1240 and c2 =
    // 1244 compare 244 with 240 and give kind 15.
    int kind = replay_failed ? 16 : compare(scratch, interp, c2 - c0, c1 - c0, &index);
    // Kind 18 is given only when nothing else differed, but the blacklisting below follows
    // s_sched_bail whatever the kind.
    if (kind == 0 && s_sched_bail)
        kind = 18;
    OverlayCandidate* c = overlay_cand_mut(ci);
    if (kind) {
        forbid(ci);
        ++st.shadow_divs;
        if (s_sched_bail) {
            overlay_cand_blacklist(ci);
            loader_log("blacklist shadow scheduler divergence 0x%08X", cand.entry);
        }
        // Holds the full register sets of the first difference only, until overlay_shadow_reset;
        // later ones get just a table record.
        if (!s_detail.captured) {
            s_detail.captured = 1;
            s_detail.addr = cand.entry;
            std::memcpy(s_detail.nat_gpr, scratch.gpr, sizeof s_detail.nat_gpr);
            std::memcpy(s_detail.int_gpr, interp.gpr, sizeof s_detail.int_gpr);
            s_detail.nat_hi = scratch.hi;
            s_detail.int_hi = interp.hi;
            s_detail.nat_lo = scratch.lo;
            s_detail.int_lo = interp.lo;
        }
        // At most 512 records in all and 16 for one entry. Beyond that the difference is still
        // counted and the candidate still forbidden, only not recorded.
        if (s_sdiv_n < OVERLAY_SDIV_CAP && per_entry(cand.entry) < OVERLAY_SDIV_PER_ENTRY) {
            OverlayShadowDivergence& d = s_sdiv[s_sdiv_n++];
            d = {};
            d.seq = st.shadow_calls;
            d.addr = cand.entry;
            d.kind = kind;
            d.index = index;
            d.cycle_native = c2 - c0;
            d.cycle_interp = c1 - c0;
            d.trace_ops = trace_ops;
            d.replay_ops = replay_ops;
            d.trace_kind = s32(m_kind);
            d.trace_pc = m_pc;
            d.trace_addr = m_addr;
            d.trace_expected = m_exp;
            d.trace_actual = m_act;
            d.reg = kind == 2 ? index : -1;
            // Picks the differing value by kind, using index only for the kinds where compare set
            // it. Kinds 16 and 18 have no single value and give 0.
            auto pick = [&](const CPUState& s) -> u32 {
                switch (kind) {
                case 1: return s.pc;
                case 2: return s.gpr[index];
                case 3: return s.hi;
                case 4: return s.lo;
                case 5: return s.cop0[index];
                case 6: return s.gte_data[index];
                case 7: return s.gte_ctrl[index];
                case 8: return u32(s.muldiv_ready);
                case 9: return u32(s.gte_ready);
                case 10: return index < 32 ? s.load_credits[index] : s.load_sink;
                case 11: return s.load_active;
                case 12: return s.load_last;
                case 13: return s.load_pending;
                case 14: return s.load_latency;
                default: return 0;
                }
            };
            // For the clock the elapsed cycles stand in for a register value, cut to 32 bits;
            // cycle_native and cycle_interp hold them in full.
            d.reg_native = kind == 15 ? u32(c2 - c0) : pick(scratch);
            d.reg_interp = kind == 15 ? u32(c1 - c0) : pick(interp);
            d.hi = kind == 3;
            d.lo = kind == 4;
            d.ram_off = -1;
        }
    } else if (c && c->diff_passes < OVERLAY_DIFF_PASSES) {
        ++c->diff_passes;
    }
    restore_switches();
    end_run();
    return 1;
}

namespace {

// Does what the end of overlay_shadow_run would have done. It can be reached from either half, so
// it ends recording and replay alike, forbids the candidate and restores everything from s_saved.
void shadow_escape_cleanup()
{
    OverlayRunStats& st = *overlay_run_stats();
    forbid(s_shadow_cand >= 0 ? s_shadow_cand : s_shadow_owner);
    gte_replay_side_effects_end();
    psx_cycle_replay_end();
    psx_icache_shadow_replay_end();
    psx_icache_shadow_abort();
    ls_shadow_abort();
    ++st.shadow_escapes;
    // Must be read before end_run clears it.
    if (s_native_half) {
        ++st.shadow_escapes_native;
        gte_precision_speculative_end();
    }
    restore_switches();
    g_shadow_mmio_watch = s_saved.mmio_watch;
    g_exec_phase = s_saved.exec_phase;
    g_psx_call_bail = s_saved.call_bail;
    g_debug_current_func_addr = s_saved.debug_func;
    overlay_irq_controls()->call_counter = s_saved.call_counter;
    overlay_irq_controls()->suppressed = s_saved.suppressed;
    end_run();
}

// Runs the hook once and clears it, so the same pending cycles cannot be charged twice.
void flush_pending()
{
    if (g_overlay_flush_pending_cycles)
        g_overlay_flush_pending_cycles();
    g_overlay_flush_pending_cycles = nullptr;
}

} // namespace

void overlay_loader_shadow_escape_fixup(u64 escape_epoch)
{
    // Done even when no shadow run is active, and before the cleanup ends the clock replay.
    flush_pending();
    // An escape to a setjmp as old as the run or older leaves the run. With a start epoch of 5, an
    // escape to 5 cleans up, while one to 6 lands inside the run, which goes on.
    if (s_in_shadow && escape_epoch <= s_shadow_epoch)
        shadow_escape_cleanup();
}

void overlay_loader_shadow_scheduler_escape_fixup(void)
{
    flush_pending();
    // This escape carries no epoch to compare, so any active run is ended.
    if (s_in_shadow)
        shadow_escape_cleanup();
}

int overlay_loader_shadow_native_thread_switch_bail(void)
{
    // Outside the native half the answer is 0 and nothing changes, so the caller handles the
    // switch itself.
    if (!s_in_shadow || !s_native_half)
        return 0;
    s_sched_bail = 1;
    // Makes the native half unwind: the continuation loop stops on this flag, and
    // overlay_shadow_run puts the old value back afterwards.
    g_psx_call_bail = 1;
    return 1;
}

// Clears the run markers, the records and the captured detail. It does not restore the switches
// from s_saved, so it is not a way to end a run in progress.
void overlay_shadow_reset(void)
{
    end_run();
    s_sched_bail = 0;
    s_sdiv_n = 0;
    s_detail = {};
}
