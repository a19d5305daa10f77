// The determinism self-check: at intervals a raw snapshot at a safe point, a window of
// frames recorded (pads and state digests per frame), then the snapshot loaded and the
// pads replayed, warm-up passes first and three counted replays after; replay 1 against the
// recording is restore drift, 2 against 1 the cold comparison and 3 against 2 the warm one
// that decides PASS or FAIL. Optional mash input (selfcheck_mash.cpp) exercises the game's
// input handling. Off unless PSX_RB_SELFCHECK; off for the run once netplay starts.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "netplay/session/netplay.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_scheduler.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/spu/spu_cd_input.h"
#include "runtime/overlay/overlay.h"
#include "runtime/snapshot/netplay_snap.h"
#include "runtime/snapshot/savestate.h"
#include "runtime/snapshot/selfcheck_internal.h"
#include "runtime/snapshot/snapshot.h"

// A state machine in g_sc.phase drives everything, and the entry points move it on at different
// moments of a frame. psx_selfcheck_finish_frame counts frame boundaries, arms a window, stores a
// row per recorded frame and compares a row per replayed one. psx_selfcheck_poll takes the
// snapshot once it finds a pc that execution can restart from, and psx_selfcheck_flush_load
// rewinds the machine after a present. The usual path is 1, 2, 3, then 4 and 5 for each replay,
// then back to 1; sc_cancel cuts it short, also back to 1. The mash generator shares g_sc and
// reads phase and boundary.
SelfcheckState g_sc;

namespace {

// ARM_FRAMES is how many boundaries phases 2 and 4 may wait. Armed at boundary 900 the deadline is
// 910, and because the test is boundary > arm_deadline the window is dropped at 911.
enum { MAX_SPAN = 120, PADS = 8, ARM_FRAMES = 10 };

// One frame of a window: the pads, then the digests (132 bytes).
struct ScRow {
    PsxNetPad pads[PADS];
    NetplayDigestParts core;
    u32 av, aux, cd, spad, dma;
    u32 sio[5];
};
static_assert(sizeof(ScRow) == 132);

// The reference the counted replays are compared with, indexed by row. Replay 1 fills it; replay 2
// is compared with it and then overwrites it, so during replay 3 it holds replay 2. Registers, pc
// and clocks serve the log; only the digests in the rows decide a mismatch.
struct ScReplay1 {
    ScRow rows[MAX_SPAN];
    u32 gpr[MAX_SPAN][32];
    u32 pc[MAX_SPAN];
    u64 cyc[MAX_SPAN];
    u32 csv[MAX_SPAN];
};

// The machine right after a load, before any guest code has run. A difference here points at the
// restore itself, not at the frames executed after it.
struct ScPostLoad {
    ScRow row;
    u32 gpr[32];
    u32 pc;
    u64 cyc;
    u64 host_f;
};

ScRow s_rec[MAX_SPAN];
ScReplay1 s_r1;
ScPostLoad s_post_r1;
// Pads noted for the frame in progress. They are cleared at the boundaries of phases 2 and 3, so a
// port nobody reported keeps valid 0 and is skipped on replay instead of repeating an older press.
PsxNetPad s_staged[PADS];
void (*s_replay_hook)(int replay, u32 row);

void clear_staged(void) { std::memset(s_staged, 0, sizeof s_staged); }

void drop_blob(void)
{
    // free accepts null, so this may run with no snapshot held; nulling the pointer keeps a later
    // call from freeing the same buffer twice.
    std::free(g_sc.blob);
    g_sc.blob = nullptr;
    g_sc.blob_len = 0;
}

// The common exit of finished and aborted windows. The next window is counted from the boundary
// where this one ended: with an interval of 600, ending at boundary 1200 gives next_window 1800.
// An aborted window counts neither as a pass nor as a fail.
void end_window(void)
{
    drop_blob();
    overlay_loader_set_load_freeze(0);
    g_sc.load_after_present = 0;
    g_sc.warming = 0;
    g_sc.phase = 1;
    g_sc.next_window = g_sc.boundary + g_sc.interval;
}

void sc_cancel(const char* reason)
{
    std::fprintf(stderr, "corvane: selfcheck win#%u aborted (%s)\n", g_sc.window_no, reason);
    std::fflush(stderr);
    end_window();
}

void sc_capture_digests(ScRow* row)
{
    // The digests are taken over a copy with pc zeroed, so a different pc alone does not make a
    // row differ; the pc is kept and logged separately. The live CPU state must not be changed
    // here.
    CPUState copy = *g_sc.cpu;
    copy.pc = 0;
    netplay_core_digest_parts(&copy, &row->core);
    row->av = netplay_av_digest();
    row->aux = netplay_aux_digest();
    row->cd = netplay_cdrom_digest();
    row->spad = netplay_spad_digest();
    row->dma = netplay_dma_digest();
    netplay_sio_digest_parts(row->sio);
}

void sc_apply_rows(const ScRow* row)
{
    for (int port = 0; port < PADS; port++) {
        PsxNetPad pad = row->pads[port];
        if (!pad.valid)
            continue;
        // Only the local copy is altered, so the recorded row stays the same for the replays still
        // to come.
        if (pad.type >= 4)
            pad.type = 0;
        psx_pad_apply_to_sio(port, &pad);
    }
}

// Returns how many of the 14 digests differ and lists their names: if only cpu and ram differ, the
// result is 2 and the text "cpu,ram". The count does not depend on text, which may be null or too
// short, so callers test the count. The two value arrays and k_names must keep the same order and
// length.
int sc_diff_parts(const ScRow* expected, const ScRow* actual, char* text, size_t cap)
{
    const u32 a[] = {expected->core.cpu, expected->core.clocks, expected->core.timers, expected->core.ram,
                     expected->core.dirty, expected->av, expected->aux, expected->cd, expected->spad, expected->dma,
                     expected->sio[0], expected->sio[1], expected->sio[2], expected->sio[3]};
    const u32 b[] = {actual->core.cpu, actual->core.clocks, actual->core.timers, actual->core.ram,
                     actual->core.dirty, actual->av, actual->aux, actual->cd, actual->spad, actual->dma,
                     actual->sio[0], actual->sio[1], actual->sio[2], actual->sio[3]};
    static const char* const k_names[] = {"cpu", "clk", "tim", "ram", "dirty", "av", "aux",
                                          "cd",  "spad", "dma", "sioR", "sioP", "sioM", "sioT"};
    int n = 0;
    size_t at = 0;
    if (text && cap)
        text[0] = 0;
    for (int i = 0; i < 14; i++) {
        if (a[i] == b[i])
            continue;
        if (text && cap) {
            const int w = std::snprintf(text + at, cap - at, "%s%s", n ? "," : "", k_names[i]);
            if (w > 0 && at + size_t(w) < cap)
                at += size_t(w);
            else
                text[at] = 0; // a name that does not fit is left out
        }
        n++;
    }
    return n;
}

void sc_dump_gpr_diff(const u32* regs, const CPUState* cpu, const char* label)
{
    char list[512] = "";
    size_t at = 0;
    int n = 0;
    for (int i = 0; i < 32; i++) {
        if (regs[i] == cpu->gpr[i])
            continue;
        // The longest entry, such as " r31=" with two 8-digit values and a slash, takes 22
        // characters, so 12 entries need at most 264 of the 512 bytes and at stays inside list. n
        // goes on counting past 12 for the total.
        if (n < 12) {
            const int w = std::snprintf(list + at, sizeof list - at, "%sr%d=%08x/%08x", n ? " " : "", i, regs[i],
                                        cpu->gpr[i]);
            if (w > 0)
                at += size_t(w);
        }
        n++;
    }
    std::fprintf(stderr, "corvane: selfcheck %s gpr_diff n=%d %s%s\n", label, n, n ? list : "(none)",
                 n > 12 ? " ..." : "");
    std::fflush(stderr);
}

void sc_report(void)
{
    SelfcheckState& s = g_sc;
    char drift[256];
    if (s.drift)
        std::snprintf(drift, sizeof drift, "restore-drift %u/%u (first idx=%u parts=%s)", s.drift, s.span,
                      s.drift_first, s.drift_parts);
    else
        std::snprintf(drift, sizeof drift, "restore-drift 0/%u", s.span);
    // Only the comparison of replay 3 with replay 2 decides; a window with drift or cold
    // mismatches can still pass. The totals are raised before printing, so the line includes this
    // window.
    if (s.mismatches) {
        s.windows_fail++;
        std::fprintf(stderr,
                     "corvane: selfcheck win#%u FAIL warm-resim(#2vs#3) mismatched=%u/%u first_idx=%u; "
                     "cold(#1vs#2) mismatched=%u/%u first_idx=%u; %s (pass=%u fail=%u)",
                     s.window_no, s.mismatches, s.span, s.mismatch_first, s.cold_mismatches, s.span, s.cold_first,
                     drift, s.windows_pass, s.windows_fail);
    } else {
        s.windows_pass++;
        std::fprintf(stderr,
                     "corvane: selfcheck win#%u PASS warm-resim(#2vs#3) %u/%u; cold(#1vs#2) mismatched=%u/%u; %s "
                     "(pass=%u fail=%u)",
                     s.window_no, s.span, s.span, s.cold_mismatches, s.span, drift, s.windows_pass, s.windows_fail);
    }
    if (s.mash)
        std::fprintf(stderr, " mash_edges=%u", s.mash_edges);
    std::fprintf(stderr, "\n");
    std::fflush(stderr);
    overlay_loader_set_load_freeze(0);
}

// Requests a rewind without doing it: load_after_present makes psx_selfcheck_poll leave the load
// to psx_selfcheck_flush_load. The deadline is set anew for each load, so every replay gets its
// own waiting time.
void schedule_load(void)
{
    g_sc.phase = 4;
    g_sc.load_after_present = 1;
    g_sc.arm_deadline = g_sc.boundary + ARM_FRAMES;
}

u32 low29(u32 pc) { return pc & 0x1FFFFFFFu; }

bool snap_pc_ok(u32 pc)
{
    // The three fixed addresses are the processor's exception vectors; restarting there would
    // enter the exception handler instead of continuing the interrupted program.
    if (!pc || (pc & 3) || !psx_is_dispatchable(pc) || pc == 0xBFC00180u || pc == 0x80000000u || pc == 0x80000080u)
        return false;
    if (pc >= 0xBFC00000u && pc <= 0xBFCFFFFFu)
        return true;
    // low29 drops the segment bits, so 0x80010000 and 0xA0010000 both become 0x00010000 and pass.
    // The first 4,096 bytes of RAM are refused: 0x80000500 becomes 1280.
    return low29(pc) >= 4096 && low29(pc) < memory_get_ram_bytes();
}

void take_post_load(ScPostLoad* out)
{
    sc_capture_digests(&out->row);
    std::memcpy(out->gpr, g_sc.cpu->gpr, sizeof out->gpr);
    out->pc = g_sc.cpu->pc;
    out->cyc = psx_cycle_count;
    out->host_f = s_frame_count;
}

// Must run before the load, to show the state the load is about to replace. At that point pass has
// not been raised yet, hence the + 1; a warm-up load prints 0.
void print_load_ambient(const char* via)
{
    PsxKernelBlessStats kb;
    psx_kernel_bless_stats(&kb);
    std::fprintf(stderr,
                 "corvane: selfcheck win#%u load ambient pre pass=%d via=%s dirty_resume=%08x irq_resume=%08x "
                 "irq_chk_pc=%08x irq_chk_cyc=%llu tot_chk=%llu fast_m=%u code_gen=%u stores=%llu irqctx=%llu "
                 "ls_sup=%d ls_mode=%d idle_skip=%d ovl=%d txt_div=%u kb_clean=%llu kb_mism=%llu\n",
                 g_sc.window_no, g_sc.warming ? 0 : int(g_sc.pass) + 1, via, g_dirty_safe_resume_pc,
                 psx_compiled_irq_resume_pc(), psx_last_irq_check_pc(), (unsigned long long)psx_last_irq_check_cycle(),
                 (unsigned long long)psx_interrupt_total_checks(), u32(psx_interrupt_fast_maintenance()),
                 g_dirty_ram_code_gen, (unsigned long long)g_guest_store_count, 0ull, 0, 0, g_idle_skip_enabled,
                 overlay_loader_module_count(), dirty_ram_text_diverged_pages(), (unsigned long long)kb.blessed,
                 (unsigned long long)kb.refused);
    std::fflush(stderr);
}

// Needs s_post_r1, which replay 1 fills, so it is meant for replays 2 and 3. Each pair prints
// replay 1 first. The label post_load_gpr means registers differ although no digest does. It only
// reports and leaves the mismatch counters alone.
void print_post_load_compare(const ScPostLoad& now)
{
    const SelfcheckState& s = g_sc;
    const ScPostLoad& r1 = s_post_r1;
    char parts[128];
    const int n = sc_diff_parts(&r1.row, &now.row, parts, sizeof parts);
    const bool gpr_differs = std::memcmp(r1.gpr, now.gpr, sizeof r1.gpr) != 0;
    std::fprintf(stderr,
                 "corvane: selfcheck win#%u replay#%d begin pc=0x%08x span=%u post_load %s parts=%s core=%08x/%08x "
                 "ram=%08x/%08x cpu=%08x/%08x clk=%08x/%08x cyc=%llu/%llu host_f=%llu/%llu ovl=%d freeze=%d\n",
                 s.window_no, int(s.pass), now.pc, s.span, n ? "MISMATCH" : "MATCH", n ? parts : "-", r1.row.core.core,
                 now.row.core.core, r1.row.core.ram, now.row.core.ram, r1.row.core.cpu, now.row.core.cpu,
                 r1.row.core.clocks, now.row.core.clocks, (unsigned long long)r1.cyc, (unsigned long long)now.cyc,
                 (unsigned long long)r1.host_f, (unsigned long long)now.host_f, overlay_loader_module_count(),
                 overlay_loader_load_frozen());
    char label[48];
    if (n || gpr_differs) {
        std::snprintf(label, sizeof label, n ? "win#%u post_load" : "win#%u post_load_gpr", s.window_no);
        sc_dump_gpr_diff(r1.gpr, s.cpu, label);
    }
    if (r1.pc != now.pc)
        std::fprintf(stderr, "corvane: selfcheck win#%u post_load PC 0x%08x vs 0x%08x\n", s.window_no, r1.pc, now.pc);
    std::fflush(stderr);
}

void sc_do_load(CPUState* cpu, const char* source)
{
    SelfcheckState& s = g_sc;
    if (!cpu) {
        sc_cancel("load with null cpu");
        return;
    }
    if (!s.blob) {
        sc_cancel("no snap blob");
        return;
    }
    s.load_after_present = 0;
    print_load_ambient(source);
    if (!boot_state_load_buffer(s.blob, s.blob_len, s.bios, s.entry, cpu)) {
        sc_cancel("snap load failed");
        return;
    }
    // The resyncs work from restored state, so they must follow the load. The cycles since vblank
    // and the host frame counter are then set from the values psx_selfcheck_poll kept beside the
    // blob, so each replay starts from the same numbers as the recording.
    psx_cycles_resync_after_restore(cpu);
    interrupts_resync_after_restore();
    interrupts_set_cycles_since_vblank(s.snap_csv);
    s_frame_count = s.snap_host_frame;
    overlay_loader_clear_lazy_miss();
    spu_cd_audio_reset();
    psx_frontend_on_rb_snap_loaded();
    gpu_vblank_release_present_flush_guard();
    gpu_vblank_clear_deferred_present();
    s.replay_idx = 0;
    s.phase = 5;
    if (s.warming) {
        std::fprintf(stderr, "corvane: selfcheck win#%u ambient-prime begin pc=0x%08x span=%u via=%s\n", s.window_no,
                     cpu->pc, s.span, source);
        std::fflush(stderr);
    } else {
        // pass is 0 only at the first counted load of a window, so the counters start afresh there
        // and survive the loads of replays 2 and 3.
        if (s.pass == 0) {
            s.drift = s.cold_mismatches = s.mismatches = 0;
            s.drift_first = s.cold_first = s.mismatch_first = 0;
            s.drift_parts[0] = 0;
        }
        s.pass++;
        ScPostLoad now;
        take_post_load(&now);
        if (s.pass == 1) {
            s_post_r1 = now;
            std::fprintf(stderr,
                         "corvane: selfcheck win#%u replay#1 begin pc=0x%08x span=%u post_load core=%08x ram=%08x "
                         "cpu=%08x clk=%08x cyc=%llu host_f=%llu ovl=%d freeze=%d\n",
                         s.window_no, now.pc, s.span, now.row.core.core, now.row.core.ram, now.row.core.cpu,
                         now.row.core.clocks, (unsigned long long)now.cyc, (unsigned long long)now.host_f,
                         overlay_loader_module_count(), overlay_loader_load_frozen());
            std::fflush(stderr);
        } else {
            print_post_load_compare(now);
        }
    }
    // This has to stay last: the scheduler rewinds by longjmp, so nothing placed after it can be
    // relied on to run.
    psx_scheduler_resume_at(cpu->pc);
}

// Runs at the frame boundary, as the recording did, so row idx is captured at the same point of
// the frame as s_rec[idx]. Warm-up passes replay the same rows but compare nothing.
void replay_row(void)
{
    SelfcheckState& s = g_sc;
    const u32 idx = s.replay_idx;
    sc_apply_rows(&s_rec[idx]);
    // The hook runs after the pads are applied and before the digests are taken, so a change it
    // makes to digested state shows up in this very row. It receives 0 during warm-up, then 1 to
    // 3.
    if (s_replay_hook)
        s_replay_hook(s.warming ? 0 : int(s.pass), idx);
    ScRow row;
    sc_capture_digests(&row);
    std::memcpy(row.pads, s_rec[idx].pads, sizeof row.pads);
    s.replay_idx++;
    const bool last = s.replay_idx >= s.span;
    if (s.warming) {
        if (!last)
            return;
        // With prime 2 the first pass leaves 1 and loads again; the second leaves 0, ends the
        // warm-up and loads for replay 1. That makes five loads in the window: two warm-up and
        // three counted.
        if (--s.prime_left > 0) {
            std::fprintf(stderr, "corvane: selfcheck win#%u ambient-prime pass done (%u left)\n", s.window_no,
                         s.prime_left);
        } else {
            std::fprintf(stderr, "corvane: selfcheck win#%u ambient-prime done — starting counted resims\n",
                         s.window_no);
            s.warming = 0;
            s.pass = 0;
        }
        std::fflush(stderr);
        schedule_load();
        return;
    }
    char parts[128];
    const CPUState* cpu = s.cpu;
    // The row, registers, pc and clocks of this frame become the reference of the next replay.
    const auto keep = [&] {
        s_r1.rows[idx] = row;
        std::memcpy(s_r1.gpr[idx], cpu->gpr, sizeof s_r1.gpr[idx]);
        s_r1.pc[idx] = cpu->pc;
        s_r1.cyc[idx] = psx_cycle_count;
        s_r1.csv[idx] = interrupts_get_cycles_since_vblank();
    };
    if (s.pass == 1) {
        keep();
        // The increment runs only when the row differs, so drift counts all differing rows while
        // the body records just the first. The cold count below works the same way.
        if (sc_diff_parts(&s_rec[idx], &row, parts, sizeof parts) && s.drift++ == 0) {
            s.drift_first = idx;
            std::snprintf(s.drift_parts, sizeof s.drift_parts, "%s", parts);
        }
    } else if (s.pass == 2) {
        // This comparison must come before keep(), which overwrites the reference; the other way
        // round the row would be compared with itself.
        if (sc_diff_parts(&s_r1.rows[idx], &row, parts, sizeof parts) && s.cold_mismatches++ == 0) {
            s.cold_first = idx;
            std::fprintf(stderr, "corvane: selfcheck win#%u COLD idx=%u parts=%s raw_pc=%08x/%08x\n", s.window_no, idx,
                         parts, s_r1.pc[idx], cpu->pc);
            char label[48];
            std::snprintf(label, sizeof label, "win#%u cold idx=%u", s.window_no, idx);
            sc_dump_gpr_diff(s_r1.gpr[idx], cpu, label);
            interrupts_log_last_vblank_irqctx(label);
        }
        keep();
    } else {
        // Here s_r1 holds replay 2. Every differing row is logged, but the register dump and the
        // interrupt context only for the first. d_cyc is signed: 900 cycles against a reference of
        // 1000 prints -100.
        if (sc_diff_parts(&s_r1.rows[idx], &row, parts, sizeof parts)) {
            const ScRow& a = s_r1.rows[idx];
            const u64 cyc = psx_cycle_count;
            std::fprintf(stderr,
                         "corvane: selfcheck win#%u DIVERGE idx=%u parts=%s core=%08x/%08x ram=%08x/%08x cpu=%08x/%08x "
                         "clk=%08x/%08x av=%08x/%08x cd=%08x/%08x sioT=%08x/%08x cyc=%llu/%llu d_cyc=%lld csv=%u/%u "
                         "host_f=%llu raw_pc=%08x/%08x\n",
                         s.window_no, idx, parts, a.core.core, row.core.core, a.core.ram, row.core.ram, a.core.cpu,
                         row.core.cpu, a.core.clocks, row.core.clocks, a.av, row.av, a.cd, row.cd, a.sio[3], row.sio[3],
                         (unsigned long long)s_r1.cyc[idx], (unsigned long long)cyc,
                         (long long)(cyc - s_r1.cyc[idx]), s_r1.csv[idx], interrupts_get_cycles_since_vblank(),
                         (unsigned long long)s_frame_count, s_r1.pc[idx], cpu->pc);
            if (s.mismatches++ == 0) {
                s.mismatch_first = idx;
                char label[48];
                std::snprintf(label, sizeof label, "win#%u idx=%u", s.window_no, idx);
                sc_dump_gpr_diff(s_r1.gpr[idx], cpu, label);
                interrupts_log_last_vblank_irqctx(label);
            }
            std::fflush(stderr);
        }
    }
    if (!last)
        return;
    if (s.pass < 3) {
        // Flips one bit of the reference after replay 1, at row 30 for a span of 60. Replay 2 is
        // compared with the altered row, so the effect appears in the cold count; its keep() then
        // replaces the row before replay 3.
        if (s.pass == 1 && s.fault) {
            s_r1.rows[s.span / 2].core.ram ^= 1;
            std::fprintf(stderr, "corvane: selfcheck win#%u fault injected idx=%u\n", s.window_no, s.span / 2);
            std::fflush(stderr);
        }
        schedule_load();
        return;
    }
    sc_report();
    end_window();
}

} // namespace

void psx_selfcheck_init(CPUState* cpu, u32 bios_word, u32 entry_word)
{
    SelfcheckState& s = g_sc;
    // Returning early leaves phase at 0, which keeps the other entry points idle.
    if (!psx_switch_on("PSX_RB_SELFCHECK"))
        return;
    if (!psx_hle_scheduler_enabled()) {
        std::fprintf(stderr, "corvane: selfcheck disabled — requires the HLE scheduler (rewind longjmp)\n");
        return;
    }
    s.cpu = cpu;
    s.bios = bios_word;
    s.entry = entry_word;
    s.interval = u32(psx_switch_int("PSX_RB_SELFCHECK_INTERVAL"));
    s.span = u32(psx_switch_int("PSX_RB_SELFCHECK_SPAN"));
    s.fault = psx_switch_int("PSX_RB_SELFCHECK_FAULT") != 0;
    s.prime = u32(psx_switch_int("PSX_RB_SELFCHECK_PRIME"));
    s.mash = psx_switch_int("PSX_RB_SELFCHECK_MASH") != 0;
    s.mash_rate = u32(psx_switch_int("PSX_RB_SELFCHECK_MASH_RATE"));
    s.mash_seed = u32(psx_switch_int("PSX_RB_SELFCHECK_MASH_SEED"));
    selfcheck_mash_reset();
    s.phase = 1;
    s.boundary = 0;
    // No window opens before boundary 900; end_window sets the start of later ones from the
    // interval.
    s.next_window = 900;
    if (g_idle_skip_enabled > 0) {
        g_idle_skip_enabled = 0;
        std::fprintf(stderr, "corvane: selfcheck — idle_skip forced off\n");
    }
    std::fprintf(stderr, "corvane: selfcheck enabled interval=%u span=%u fault=%d prime=%u mash=%d rate=%u seed=%u\n",
                 s.interval, s.span, s.fault, s.prime, s.mash, s.mash_rate, s.mash_seed);
    std::fflush(stderr);
}

int psx_selfcheck_enabled(void) { return g_sc.phase != 0; }
int psx_selfcheck_resim_active(void) { return g_sc.phase >= 3 && g_sc.phase <= 5; }
int psx_selfcheck_input_locked(void) { return g_sc.phase >= 3 && g_sc.phase <= 5; }
// Recording is left out because it still takes fresh input. The mash override answers only in
// phases 1 to 3, so the two never apply together.
int psx_selfcheck_replay_input(void) { return g_sc.phase == 4 || g_sc.phase == 5; }
int psx_selfcheck_defer_present(void) { return g_sc.phase >= 2 && g_sc.phase <= 5; }

void psx_selfcheck_note_pad(int port, u16 buttons, u8 stick0, u8 stick1, u8 stick2, u8 stick3, u8 pad_type)
{
    // Phase 2 is accepted as well because the snapshot may be taken in the middle of a frame: pads
    // noted before it in that frame still belong to row 0.
    if ((g_sc.phase != 2 && g_sc.phase != 3) || port < 0 || port >= PADS)
        return;
    s_staged[port] = {buttons, stick0, stick1, stick2, stick3, pad_type, 1};
}

void psx_selfcheck_finish_frame(int hold)
{
    SelfcheckState& s = g_sc;
    if (s.phase == 0)
        return;
    // The blob and the freeze are released here directly because end_window would set phase 1 and
    // let further windows open.
    if (psx_netplay_active()) {
        std::fprintf(stderr, "corvane: selfcheck off (netplay active)\n");
        std::fflush(stderr);
        drop_blob();
        overlay_loader_set_load_freeze(0);
        s.phase = 0;
        return;
    }
    if (s.phase == 5)
        psx_scheduler_top_level_resume_clear();
    // b numbers the frame that has just ended and c the one about to start; rows are indexed by b,
    // while the ends of waits and windows are judged by c.
    const u32 b = s.boundary, c = b + 1;
    s.boundary = c;
    switch (s.phase) {
    case 1:
        // hold only keeps a new window from opening; one already under way goes on.
        if (!hold && c >= s.next_window && fntrace_is_game_started() && !gpu_display_is_depth24()
            && !savestate_pending()) {
            s.window_no++;
            clear_staged();
            overlay_loader_set_load_freeze(1);
            s.phase = 2;
            s.arm_deadline = s.boundary + ARM_FRAMES;
        }
        break;
    case 2:
        clear_staged();
        if (s.boundary > s.arm_deadline)
            sc_cancel("no BB-edge save opportunity");
        break;
    case 3:
        if (savestate_pending()) {
            sc_cancel("user savestate during record");
            break;
        }
        // With a snapshot at boundary 900 and a span of 60, b = 900 fills row 0 and b = 959 fills
        // row 59; c is then 960, which ends the recording below.
        if (b - s.snap_boundary < s.span) {
            ScRow& row = s_rec[b - s.snap_boundary];
            std::memcpy(row.pads, s_staged, sizeof row.pads);
            sc_capture_digests(&row);
        }
        clear_staged();
        if (c - s.snap_boundary >= s.span) {
            s.pass = 0;
            s.prime_left = s.prime;
            s.warming = s.prime > 0;
            schedule_load();
        }
        break;
    case 4:
        if (s.boundary > s.arm_deadline)
            sc_cancel("no BB-edge load opportunity");
        break;
    case 5:
        if (savestate_pending()) {
            sc_cancel("user savestate during replay");
            break;
        }
        replay_row();
        break;
    default:
        break;
    }
}

void psx_selfcheck_poll(CPUState* cpu, u32 resume_hint)
{
    SelfcheckState& s = g_sc;
    if (!cpu || psx_netplay_active())
        return;
    if (s.phase == 4 && !s.load_after_present) {
        sc_do_load(cpu, "poll");
        return;
    }
    if (s.phase != 2)
        return;
    // Tried in order, and the first acceptable address wins, so the caller's hint has priority.
    // The pc matters because a load resumes execution at exactly this address.
    const u32 candidates[] = {resume_hint, psx_last_irq_check_pc(), psx_compiled_irq_resume_pc(), cpu->gpr[31],
                              cpu->pc};
    u32 pc = 0;
    for (u32 c : candidates)
        if (snap_pc_ok(c)) {
            pc = c;
            break;
        }
    // The phase stays 2, so the next poll tries again until the arming deadline passes.
    if (!pc)
        return;
    // The chosen pc goes into a copy, so the running guest goes on from its own pc undisturbed.
    CPUState copy = *cpu;
    copy.pc = pc;
    drop_blob();
    if (!boot_state_save_buffer_raw(&copy, s.bios, s.entry, &s.blob, &s.blob_len)) {
        sc_cancel("snap save failed");
        return;
    }
    // snap_boundary is the origin of the row numbers.
    s.snap_boundary = s.boundary;
    s.snap_csv = interrupts_get_cycles_since_vblank();
    s.snap_host_frame = s_frame_count;
    s.phase = 3;
    std::fprintf(stderr, "corvane: selfcheck win#%u snap boundary=%u pc=0x%08x bytes=%zu span=%u csv=%u host_f=%llu%s\n",
                 s.window_no, s.boundary, pc, s.blob_len, s.span, s.snap_csv, (unsigned long long)s.snap_host_frame,
                 pc != resume_hint ? " (picked)" : "");
    std::fflush(stderr);
}

void psx_selfcheck_flush_load(void)
{
    if (g_sc.phase == 4 && g_sc.load_after_present)
        sc_do_load(g_sc.cpu, "present");
}

void psx_selfcheck_counts(u32* out_pass, u32* out_fail, int* out_phase)
{
    if (out_pass)
        *out_pass = g_sc.windows_pass;
    if (out_fail)
        *out_fail = g_sc.windows_fail;
    if (out_phase)
        *out_phase = g_sc.phase;
}

void psx_selfcheck_set_replay_hook(void (*fn)(int replay, u32 row)) { s_replay_hook = fn; }

void psx_selfcheck_reset_for_tests(void)
{
    // The blob goes first, since clearing g_sc would lose the only pointer to it.
    drop_blob();
    g_sc = SelfcheckState{};
    s_replay_hook = nullptr;
    clear_staged();
}
