// Idle-loop detector and skipper. Watches the interrupt checks of a loop head, snapshots
// the registers once per iteration, and when several iterations in a row were identical
// but for one counting-down register or RAM word, advances the clock by whole iterations
// up to the next event the guest could observe, adjusting the counter to match.
#include "runtime/core/irq/psx_idle_skip.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "netplay/session/netplay.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/lockstep.h"
#include "runtime/dispatch/precise_slice.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/snapshot/savestate.h"

int g_idle_skip_enabled = -1;
int g_idle_skip_ext = -1;
int g_idle_note_suppress;
u64 g_idle_skip_count;
u64 g_idle_skip_cycles;
u32 g_idle_skip_last_pc;
u32 g_idle_skip_last_quantum;

enum { MAX_SITES = 16, MAX_EDGES = 8, MAX_QUANTUM = 32768, MAX_SKIP_CYCLES = 1200000, NO_STORE = 0xFFFFFFFFu };

static u32 s_idle_sites[MAX_SITES];
static int s_idle_site_count;
static int s_idle_audited_only;
static PsxIdleHostWriter s_idle_host_write;

static int s_dummy_track;
static const u32 s_dummy_last = 0xFFFFFFFFu;
static int* s_track = &s_dummy_track;
static const u32* s_last_addr = &s_dummy_last;
static const u32* s_last_val = &s_dummy_last;

static int s_idle_exclude_debug_turbo;
static std::atomic<u32> s_idle_debug_turbo_mode;
static u32 s_idle_debug_turbo_seen;

// Detector.
static u32 s_idle_pc;
static int s_idle_have_snap;
static u32 s_idle_gpr[32];
static u32 s_idle_hi, s_idle_lo;
static u32 s_idle_edges, s_idle_iter_edges;
static u64 s_idle_last_cycle, s_idle_last_stores, s_idle_last_mmio;
static u32 s_idle_store_addr = NO_STORE, s_idle_store_val;

// Iteration shape.
static u64 s_idle_quantum;
static int s_idle_progress_reg = -2;
static int s_idle_progress_delta;
static int s_idle_mem_progress;
static u32 s_idle_streak;

static void reset_shape(void)
{
    s_idle_streak = 0;
    s_idle_quantum = 0;
    s_idle_progress_reg = -2;
    s_idle_progress_delta = 0;
    s_idle_mem_progress = 0;
}

static void clear_detector(void)
{
    s_idle_pc = 0;
    s_idle_have_snap = 0;
    s_idle_edges = 0;
}

static void tracking_off(void) { *s_track = 0; }

static void mark_last_check(void)
{
    s_idle_last_cycle = psx_cycle_count;
    s_idle_last_stores = g_guest_store_count;
    s_idle_last_mmio = g_mmio_access_count;
}

static void take_snapshot(CPUState* cpu)
{
    std::memcpy(s_idle_gpr, cpu->gpr, sizeof s_idle_gpr);
    s_idle_hi = cpu->hi;
    s_idle_lo = cpu->lo;
}

static int is_site(u32 pc)
{
    for (int i = 0; i < s_idle_site_count; i++)
        if (((s_idle_sites[i] ^ pc) & 0x1FFFFFFF) == 0)
            return 1;
    return 0;
}

void psx_idle_skip_decide(void)
{
    if (g_idle_skip_enabled < 0)
        g_idle_skip_enabled = psx_switch_on("PSX_IDLE_SKIP");
    if (g_idle_skip_ext < 0)
        g_idle_skip_ext = psx_switch_on("PSX_IDLE_SKIP_EXT");
}

int psx_idle_skip_is_enabled(void)
{
    if (psx_netplay_active() || psx_selfcheck_enabled())
        return 0;
    psx_idle_skip_decide();
    if (s_idle_exclude_debug_turbo && (s_idle_debug_turbo_mode.load() & 1))
        return 0;
    return g_idle_skip_enabled > 0;
}

void psx_idle_skip_set_host_writer(PsxIdleHostWriter writer) { s_idle_host_write = writer; }

void psx_idle_skip_set_store_tracker(int* track, const u32* last_addr, const u32* last_val)
{
    s_track = track ? track : &s_dummy_track;
    s_last_addr = last_addr ? last_addr : &s_dummy_last;
    s_last_val = last_val ? last_val : &s_dummy_last;
}

void psx_idle_skip_set_store_counter_sites(const u32* sites, int count)
{
    s_idle_site_count = (sites && count > 0) ? std::min(count, (int)MAX_SITES) : 0;
    for (int i = 0; i < s_idle_site_count; i++)
        s_idle_sites[i] = sites[i];
}

void psx_idle_skip_set_audited_only(int flag)
{
    s_idle_audited_only = flag;
    clear_detector();
    reset_shape();
    if (flag)
        tracking_off();
}

void psx_idle_skip_exclude_debug_turbo(int flag)
{
    s_idle_exclude_debug_turbo = flag;
    s_idle_debug_turbo_seen = s_idle_debug_turbo_mode.load();
    clear_detector();
    reset_shape();
    tracking_off();
}

u32 psx_idle_skip_set_debug_turbo(int on)
{
    u32 want = on ? 1 : 0;
    u32 old = s_idle_debug_turbo_mode.load();
    while ((old & 1) != want && !s_idle_debug_turbo_mode.compare_exchange_weak(old, old + 1)) {
    }
    return old;
}

u32 psx_idle_skip_debug_turbo_policy(void)
{
    return (s_idle_exclude_debug_turbo ? 1u : 0u) | ((s_idle_debug_turbo_mode.load() & 1) << 1);
}

int psx_build_idle_wait_configure(void)
{
    static const u32 sites[2] = {0x800E4F20, 0x800E4F6C};
    g_idle_skip_enabled = 1;
    g_idle_skip_ext = 1;
    psx_idle_skip_set_store_counter_sites(sites, 2);
    psx_idle_skip_set_audited_only(1);
    psx_idle_skip_exclude_debug_turbo(1);
    return 2;
}

void psx_idle_skip_resync_after_restore(void)
{
    clear_detector();
    reset_shape();
    if (s_idle_audited_only)
        tracking_off();
    s_idle_last_cycle = psx_cycle_count;
}

static void restart(u32 pc)
{
    s_idle_pc = pc;
    reset_shape();
    s_idle_have_snap = 0;
    s_idle_store_addr = NO_STORE;
    s_idle_edges = 0;
    mark_last_check();
}

// Compares this iteration with the last; returns 1 when it is steady (identical shape for
// more than three iterations). Records the iteration as the new snapshot either way.
static int compare_iteration(CPUState* cpu, u32 store_addr, u32 v, int* ram_counter)
{
    int changed = 0, which = 0;
    for (int r = 1; r < 32; r++)
        if (cpu->gpr[r] != s_idle_gpr[r]) {
            changed++;
            which = r;
        }
    int idle = 1, progress = -1;
    *ram_counter = 0;
    if (cpu->hi != s_idle_hi || cpu->lo != s_idle_lo || changed >= 2)
        idle = 0;
    else if (changed == 1) {
        if (cpu->gpr[which] == s_idle_gpr[which] - 1)
            progress = which;
        else
            idle = 0;
    }
    if (store_addr == NO_STORE) {
        if (s_idle_store_addr != NO_STORE)
            idle = 0;
    } else if (store_addr == s_idle_store_addr && v >= 2 && s_idle_store_val == v + 1 &&
               (progress < 1 || cpu->gpr[progress] == v)) {
        *ram_counter = 1;
    } else {
        idle = 0;
    }
    u64 quantum = psx_cycle_count - s_idle_last_cycle;
    int steady = 0;
    int delta = progress >= 1 ? 1 : 0;
    if (!idle || quantum == 0 || quantum > MAX_QUANTUM) {
        reset_shape();
    } else if (quantum == s_idle_quantum && progress == s_idle_progress_reg && delta == s_idle_progress_delta &&
               *ram_counter == s_idle_mem_progress && s_idle_edges == s_idle_iter_edges) {
        steady = s_idle_streak >= 3;
        if (s_idle_streak < 1000000)
            s_idle_streak++;
    } else {
        s_idle_quantum = quantum;
        s_idle_progress_reg = progress;
        s_idle_progress_delta = delta;
        s_idle_mem_progress = *ram_counter;
        s_idle_streak = 1;
    }
    s_idle_store_addr = store_addr;
    s_idle_store_val = v;
    s_idle_iter_edges = s_idle_edges;
    take_snapshot(cpu);
    s_idle_edges = 0;
    mark_last_check();
    return steady;
}

static void try_skip(CPUState* cpu, u32 v, int ram_counter)
{
    u32 edges = s_idle_iter_edges;
    u64 quantum = s_idle_quantum;
    if (edges && !ram_counter)
        return;
    // The horizon is counted from the devices' synced cycle; count it from the clock, so
    // that the skip ends on the same iteration as running the loop would.
    u64 horizon = devices_cycles_to_next_idle_event();
    u64 ahead = psx_cycle_count - psx_devices_synced_cycle();
    if (horizon <= ahead)
        return;
    horizon -= ahead;
    if (horizon <= quantum)
        return;
    u64 n = edges ? (horizon - 1) / quantum : (horizon + quantum - 1) / quantum;
    int r = s_idle_progress_reg;
    if (r >= 1)
        n = std::min<u64>(n, cpu->gpr[r] ? cpu->gpr[r] - 1 : 0);
    if (ram_counter)
        n = std::min<u64>(n, std::max<u32>(v, 1) - 1);
    if (!n || n * quantum > MAX_SKIP_CYCLES)
        return;
    if (r >= 1)
        cpu->gpr[r] -= (u32)n;
    if (ram_counter)
        s_idle_host_write(s_idle_store_addr, v - (u32)n);
    g_idle_skip_count++;
    g_idle_skip_cycles += n * quantum;
    g_idle_skip_last_pc = s_idle_pc;
    g_idle_skip_last_quantum = (u32)quantum;
    psx_advance_cycles((u32)(n * quantum));
    s_idle_streak = 0;
    take_snapshot(cpu);
    if (ram_counter)
        s_idle_store_val -= (u32)n;
    else
        s_idle_store_addr = NO_STORE;
    s_idle_have_snap = 1;
    mark_last_check();
}

static inline int word_store_to_ram_or_scratchpad(u32 addr)
{
    return (addr & 3) == 0 && ((addr & 0x1F800000) == 0 || (addr & 0x1FFFFC00) == 0x1F800000);
}

// Returns 1 when the audited-only epilogue (tracking off) should run.
static int note_check(CPUState* cpu, u32 pc)
{
    if (s_idle_exclude_debug_turbo) {
        u32 mode = s_idle_debug_turbo_mode.load();
        if (mode != s_idle_debug_turbo_seen) {
            s_idle_debug_turbo_seen = mode;
            clear_detector();
            reset_shape();
            tracking_off();
        }
        if (mode & 1)
            return 0;
    }
    if (psx_netplay_active() || psx_selfcheck_enabled() || g_idle_skip_enabled <= 0)
        return 1;
    if (s_idle_audited_only && !is_site(pc)) {
        if (s_idle_pc || s_idle_have_snap || s_idle_streak) {
            clear_detector();
            reset_shape();
        }
        return 1;
    }
    if (!pc || in_exception || g_psx_call_bail || g_precise_mode || g_ls_mode) {
        clear_detector();
        s_idle_streak = 0;
        return s_idle_audited_only;
    }
    int available = s_track != &s_dummy_track && s_idle_host_write && g_idle_skip_ext > 0;
    *s_track = available;
    int counter_loop = 0;
    int mmio_quiet = g_mmio_access_count == s_idle_last_mmio;
    if (available && is_site(s_idle_pc ? s_idle_pc : pc)) {
        if (s_idle_pc && pc != s_idle_pc && s_idle_edges < MAX_EDGES && mmio_quiet) {
            s_idle_edges++;
            return 0;
        }
        counter_loop = 1;
    }
    u64 stores = g_guest_store_count - s_idle_last_stores;
    u32 store_addr = NO_STORE, v = 0;
    if (stores) {
        u32 addr = *s_last_addr;
        if (!counter_loop || stores != 1 || !word_store_to_ram_or_scratchpad(addr)) {
            restart(pc);
            return 0;
        }
        store_addr = addr;
        v = *s_last_val;
    }
    if (pc == s_idle_pc && s_idle_have_snap && mmio_quiet) {
        int ram_counter = 0;
        if (compare_iteration(cpu, store_addr, v, &ram_counter))
            try_skip(cpu, v, ram_counter);
        return 0;
    }
    if (pc == s_idle_pc && mmio_quiet) {
        take_snapshot(cpu);
        s_idle_store_addr = store_addr;
        s_idle_store_val = v;
        s_idle_iter_edges = s_idle_edges;
        reset_shape();
        s_idle_edges = 0;
        s_idle_have_snap = 1;
        s_idle_last_cycle = psx_cycle_count;
        s_idle_last_stores = g_guest_store_count;
        return 0;
    }
    restart(pc);
    return 0;
}

void psx_idle_note_check(CPUState* cpu, u32 pc)
{
    if (g_idle_note_suppress || g_ls_replay_active)
        return;
    if (note_check(cpu, pc) && s_idle_audited_only)
        tracking_off();
}
