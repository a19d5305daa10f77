// The post-load probe (PSX_POST_LOAD_PROBE beginning with "1"): for 300 host frames after a
// snapshot load, one line per frame on standard error with the guest's position and the
// deltas of the runtime's counters, and the guest addresses seen while the guest sent no GPU
// command (a stall). The first 32 frames, every stalled frame, every 15th and the last print.
// Counters with no source in this build (the call-unit skip and cycle-advance diagnostics)
// print as 0. Owns the probe's state.
#include "host/diag/post_load_probe.h"

#include <cstdio>

#include "debug/debug_server.h"
#include "platform/plat_clock.h"
#include "render/gl/gl_present.h"
#include "runtime/core/bios/psx_vsync_query_hle.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_guest_threads.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/overlay/overlay.h"

namespace {
constexpr int k_frames = 300;
// Distinct addresses kept in one list.
constexpr int k_pcs = 8;

// The counters whose deltas the line prints, in one record so that baselines and readings
// are taken the same way.
struct Counters {
    // Every member must be a u64 or an array of them, because delta walks the record as one flat
    // u64 array.
    u64 vb_raise, vb_deliv, vb_ack, dirty_blks, chk[6], cyc, ci[6], adv_calls, adv_sum, svc, dirty_insns,
        dirty_pump, stores, idle_n, idle_cyc, hz_hits, hz_cyc;
};

// A small tally of addresses in order of first appearance. Once eight are held, a new address is
// dropped while the known ones keep counting, so the list favours what was seen early in a stall.
struct PcList {
    u32 pc[k_pcs];
    u32 n[k_pcs];
    int used;
    void note(u32 addr)
    {
        // Zero stands for no address and is not counted.
        if (!addr)
            return;
        for (int i = 0; i < used; i++)
            if (pc[i] == addr) {
                // The count stops at its maximum instead of wrapping to 0.
                if (n[i] != 0xFFFFFFFFu)
                    n[i]++;
                return;
            }
        if (used < k_pcs) {
            pc[used] = addr;
            n[used++] = 1;
        }
    }
    void dump(const char* kind, const char* label) const
    {
        if (!used)
            return;
        std::fprintf(stderr, "post_load_probe %s (%s):", kind, label);
        for (int i = 0; i < used; i++)
            std::fprintf(stderr, " 0x%08X\xC3\x97%u", pc[i], n[i]);
        std::fputc('\n', stderr);
    }
};

// -1 until the switch has been read, then 0 or 1.
int s_enabled = -1;
// Frames still to come and frames done; after arming, the two add up to 300.
int s_left, s_i;
u64 s_skip_tot, s_swap_tot, s_dirty_tot, s_gp0_tot, s_gp0_base, s_host_t0;
Counters s_base;
// Length in frames of the current run without GPU commands.
int s_stall_run;
u8 s_in_stall;
// s_stall collects interrupt-check or resume addresses together with function addresses, s_live
// the CPU's pc; both are emptied when a stall ends.
PcList s_stall, s_live;

Counters read_counters(void)
{
    // Zeroed first, because ci, adv_calls and adv_sum are not filled below and must give a delta
    // of 0.
    Counters c{};
    c.vb_raise = g_vblank_raise_count;
    u64 irq = 0, anomalies = 0;
    psx_irq_delivery_counts(&irq, &c.vb_deliv, &anomalies);
    c.vb_ack = g_vblank_ack_count;
    c.dirty_blks = g_dirty_ram_blocks_run;
    psx_interrupt_check_path_diag(&c.chk[0], &c.chk[1], &c.chk[2], &c.chk[3], &c.chk[4], &c.chk[5]);
    c.cyc = psx_get_cycle_count();
    c.svc = g_plp_svc_calls;
    c.dirty_insns = g_dirty_ram_insns_run;
    c.dirty_pump = g_dirty_pump_count;
    c.stores = g_guest_store_count;
    c.idle_n = g_idle_skip_count;
    c.idle_cyc = g_idle_skip_cycles;
    psx_vsync_query_hle_horizon_totals(&c.hz_hits, &c.hz_cyc);
    return c;
}

Counters delta(const Counters& now, const Counters& base)
{
    Counters d;
    const u64* a = reinterpret_cast<const u64*>(&now);
    const u64* b = reinterpret_cast<const u64*>(&base);
    u64* o = reinterpret_cast<u64*>(&d);
    // Unsigned subtraction stays right when a counter wraps between two readings: from 2^64 - 1 to
    // 2 gives 3.
    for (size_t i = 0; i < sizeof(Counters) / sizeof(u64); i++)
        o[i] = a[i] - b[i];
    return d;
}

bool enabled(void)
{
    // The switch is read once and remembered, so a later change to it has no effect until
    // post_load_probe_reset_for_tests.
    if (s_enabled < 0)
        s_enabled = psx_switch_on("PSX_POST_LOAD_PROBE");
    return s_enabled != 0;
}
} // namespace

// Starts the 300-frame window, or restarts it if one is running. Baselines are taken here, so the
// first line's deltas run from this call to the first step.
void post_load_probe_arm(void)
{
    if (!enabled()) {
        // With the switch off, a zero count makes each later step return at once.
        s_left = 0;
        g_plp_cycle_diag = 0;
        return;
    }
    s_base = read_counters();
    s_gp0_base = gpu_get_gp0_count();
    s_host_t0 = plat_mono_ns();
    s_left = k_frames;
    s_i = 0;
    s_skip_tot = s_swap_tot = s_dirty_tot = s_gp0_tot = 0;
    s_stall_run = 0;
    s_in_stall = 0;
    s_stall = {};
    s_live = {};
    g_plp_cycle_diag = 1;
    g_plp_svc_calls = 0;
    // The service counter was zeroed after the baselines were read, so its baseline must be zeroed
    // too. With an old baseline of 5 and 2 new calls, the first delta would wrap to a huge number.
    s_base.svc = 0;
    gl_renderer_present_probe_reset();
    std::fprintf(stderr,
                 "savestate: post_load_probe armed (300 vblanks; PSX_POST_LOAD_PROBE=1; live_pc/ci/adv diag on)\n");
}

int post_load_probe_left(void) { return s_left; }

void post_load_probe_reset_for_tests(void)
{
    s_enabled = -1;
    s_left = 0;
}

void post_load_probe_stall_pc_dump(const char* label) { s_stall.dump("stall_pcs", label); }
void post_load_probe_live_pc_dump(const char* label) { s_live.dump("live_pcs", label); }

// Stepping from the destructor covers every way out of the enclosing scope, early returns
// included, and takes turbo and reached as they stand at that moment.
PostLoadProbeScope::~PostLoadProbeScope() { post_load_probe_step(turbo, reached); }

// Counts one host frame, gathers its deltas, tracks stalls, and prints if the frame qualifies. The
// work above the print test is done on each armed frame, so skipped lines do not disturb the
// totals or the stall lists.
void post_load_probe_step(int turbo, int reached)
{
    if (s_left < 1)
        return;
    s_i++;
    s_left--;
    u64 skip = 0, swap = 0, dirty = 0;
    int force = 0;
    gl_renderer_present_probe_take(&skip, &swap, &dirty, &force);
    s_skip_tot += skip;
    s_swap_tot += swap;
    s_dirty_tot += dirty;
    const u64 g = gpu_get_gp0_count();
    const u64 gp0 = g - s_gp0_base;
    // The baseline moves on with each frame, so gp0 is this frame's commands only.
    s_gp0_base = g;
    s_gp0_tot += gp0;
    const Counters now = read_counters();
    const Counters d = delta(now, s_base);
    // The same reading closes this frame and opens the next, so no count falls between two frames.
    // A printed line thus covers one frame, not all those since the previous line.
    s_base = now;
    const u64 t = plat_mono_ns();
    const double host_ms = double(t - s_host_t0) / 1e6;
    s_host_t0 = t;

    u32 live = 0, ra = 0, sr = 0, cause = 0, tcb = 0;
    s32 gp9f8 = 0, gpA48 = 0;
    // Without a CPU the register fields print as 0.
    if (CPUState* cpu = debug_cpu_ptr) {
        live = cpu->pc;
        ra = cpu->gpr[31];
        sr = cpu->cop0[12];
        cause = cpu->cop0[13];
        tcb = psx_sched_current_tcb(cpu);
        u32 w = 0;
        // gpr[28] is the MIPS global pointer. A word that cannot be peeked leaves its field at 0,
        // which looks the same as a stored 0.
        if (psx_peek_word(cpu->gpr[28] + 0x9F8, &w))
            gp9f8 = s32(w);
        if (psx_peek_word(cpu->gpr[28] + 0xA48, &w))
            gpA48 = s32(w);
    }
    const u32 irq_pc = psx_last_irq_check_pc(), resume = psx_compiled_irq_resume_pc();
    const u32 func = g_debug_current_func_addr;
    const int unit = g_call_unit_depth, disp = g_psx_dispatch_depth;
    if (gp0 == 0) {
        s_stall_run++;
        s_in_stall = 1;
        // The resume address stands in when there is no interrupt-check address. The function
        // address joins the same list, so one frame can add two entries, or two counts to one
        // address.
        s_stall.note(irq_pc ? irq_pc : resume);
        s_stall.note(func);
        s_live.note(live);
    } else if (s_in_stall) {
        // Printed on the first frame that sends commands again, so the addresses in this line
        // belong to that frame and the stalled ones are in the two lists below. If frames 40 to 46
        // were silent, frame 47 reports 7 vblanks.
        std::fprintf(stderr,
                     "post_load_probe STALL_END at #%d after %d vblanks (irq_pc=0x%08X resume=0x%08X func=0x%08X "
                     "live=0x%08X ra=0x%08X unit=%d disp=%d)\n",
                     s_i, s_stall_run, irq_pc, resume, func, live, ra, unit, disp);
        post_load_probe_stall_pc_dump("end");
        post_load_probe_live_pc_dump("end");
        s_stall_run = 0;
        s_in_stall = 0;
        s_stall = {};
        s_live = {};
    }
    // Frame 33 with GPU commands stops here, while frame 45, a multiple of 15, goes on. Returning
    // now also spares quiet frames the display, disc and interrupt queries below.
    if (gp0 != 0 && s_i > 32 && s_i % 15 != 0 && s_left > 0)
        return;
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    // An empty display area is not queried and counts as not dirty.
    const int rect_dirty = info.width > 0 && info.height > 0
        ? gl_renderer_present_rect_dirty(info.vram_x, info.vram_y, info.width, info.height)
        : 0;
    CdromDebugSnapshot cd;
    cdrom_debug_snapshot(&cd);
    u64 checks = 0, cool = 0, entries = 0, reentry = 0;
    s32 dispatches = 0;
    int exc = 0;
    // Of these values only exc and cool are printed; the others are there because the call fills
    // them.
    psx_get_freeze_diag(&checks, &dispatches, &exc, &cool, &entries, &reentry);
    // The arguments must keep the order of the format text. iec and im2 are bits 0 and 10 of the
    // status register: an sr of 0x401 prints both as 1.
    std::fprintf(stderr,
                 "post_load_probe #%d: live=0x%08X ra=0x%08X irq_pc=0x%08X resume=0x%08X func=0x%08X store=0x%08X "
                 "idle=0x%08X unit=%d disp=%d turbo=%d reached=%d swap=%llu skip=%llu dirty_marks=%llu force=%d "
                 "rect_dirty=%d fb=%ux%u@(%u,%u) dis=%d d24=%d gp0=%llu cd(pend=%d cmd=0x%02X dly=%d read=%d rdly=%d "
                 "xa=%d wait=%d boost=%d) exc=%d cool=%d istat=0x%X imask=0x%X vb(r=%llu d=%llu a=%llu) tcb=0x%08X "
                 "gp9f8=%d gpA48=%d dirty_blks=%llu dins=%llu dpump=%llu stores=%llu sr=0x%08X iec=%d im2=%d "
                 "cause=0x%08X cyc=%llu host_ms=%.2f chk(e=%llu fsr=%llu fn=%llu mid=%llu eval=%llu irq=%llu) "
                 "ci(unit=%llu supp=%llu none=%llu sr=%llu deliv=%llu enter=%llu) adv(n=%llu sum=%llu max=%u "
                 "svc=%llu) idle_skip(n=%llu cyc=%llu) hz(n=%llu cyc=%llu)\n",
                 s_i, live, ra, irq_pc, resume, func, g_debug_last_store_pc, g_idle_skip_last_pc, unit, disp, turbo,
                 reached, (unsigned long long)swap, (unsigned long long)skip, (unsigned long long)dirty, force,
                 rect_dirty, unsigned(info.width), unsigned(info.height), unsigned(info.vram_x),
                 unsigned(info.vram_y), info.disabled, info.depth24, (unsigned long long)gp0, cd.pending_active,
                 unsigned(cd.pending_cmd), cd.pending_left, cd.reading, cd.read_delay, cdrom_xa_stream_active(),
                 cdrom_savestate_cd_wait_active(), cdrom_savestate_boost_vblanks_remaining(), exc, int(cool), i_stat,
                 i_mask, (unsigned long long)d.vb_raise, (unsigned long long)d.vb_deliv, (unsigned long long)d.vb_ack,
                 tcb, gp9f8, gpA48, (unsigned long long)d.dirty_blks, (unsigned long long)d.dirty_insns,
                 (unsigned long long)d.dirty_pump, (unsigned long long)d.stores, sr, int(sr & 1), int((sr >> 10) & 1),
                 cause, (unsigned long long)d.cyc, host_ms, (unsigned long long)d.chk[0], (unsigned long long)d.chk[1],
                 (unsigned long long)d.chk[2], (unsigned long long)d.chk[3], (unsigned long long)d.chk[4],
                 (unsigned long long)d.chk[5], (unsigned long long)d.ci[0], (unsigned long long)d.ci[1],
                 (unsigned long long)d.ci[2], (unsigned long long)d.ci[3], (unsigned long long)d.ci[4],
                 (unsigned long long)d.ci[5], (unsigned long long)d.adv_calls, (unsigned long long)d.adv_sum, 0u,
                 (unsigned long long)d.svc, (unsigned long long)d.idle_n, (unsigned long long)d.idle_cyc,
                 (unsigned long long)d.hz_hits, (unsigned long long)d.hz_cyc);
    if (s_left > 0)
        return;
    // A stall that lasts through the final frame has had no STALL_END line, so its addresses are
    // printed here or they would be lost.
    if (s_in_stall) {
        post_load_probe_stall_pc_dump("done-still-stalled");
        post_load_probe_live_pc_dump("done-still-stalled");
    }
    // The cycle diagnostics are needed only while the window runs; the next arming turns them on
    // again.
    g_plp_cycle_diag = 0;
    std::fprintf(stderr, "post_load_probe DONE: n=%d swap_tot=%llu skip_tot=%llu dirty_tot=%llu gp0_tot=%llu\n", s_i,
                 (unsigned long long)s_swap_tot, (unsigned long long)s_skip_tot, (unsigned long long)s_dirty_tot,
                 (unsigned long long)s_gp0_tot);
}
