// Guest clock: out-of-line charging entry points, the exact (slow) charge path, the
// guest cycle scale with its mod and RAM-predicate gates, frozen time and uncharged
// stretches, the lockstep replay clock, and the boot and restore resets. Owns every
// clock global; the hot routines themselves live inline in cpu_timing_inline.h.
#include "runtime/core/cpu/psx_clock.h"

#include "netplay/session/netplay.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/cpu_timing_inline.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_idle_skip.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/ports/sio.h"
#include "runtime/snapshot/snapshot.h"

// The guest's time is a base counter plus cycles still pending in the batch and in an optional
// accumulator, so reading the base alone can lag behind. Charges that take the slow path go one of
// four ways: to a replay clock, to frozen time, to single-cycle stepping or to the normal live
// clock. Render-pass freezes and uncharged stretches share one set of freeze variables, so a begin
// is refused while time is already frozen, and each successful begin needs its matching end. Scale
// settings and gates meet in gcs_recompute, which turns them into the reciprocal that charges
// read.
u64 psx_cycle_count;
u64 psx_next_service_cycle;
int psx_in_device_service;
u32 g_psx_cyc_batch;
u32 g_psx_cyc_batch_limit;
int g_psx_cyc_bb_defer;
u32* g_psx_cyc_local_acc;
int g_event_step_conservative;
u64 g_psx_cycle_fast_limit;
int g_psx_guest_time_frozen;
int g_psx_render_pass_active;

u32 g_psx_gcs_recip_q16 = 0x10000;
u32 g_psx_gcs_frac;
int g_psx_gcs_batch;

struct PsxGcsPredicate {
    u32 addr;
    u32 size;
    u32 mask;
    u32 value;
};

// The configured scale is what was asked for; the live one is what charges use, and it falls to 1
// while a gate is closed.
static u32 s_psx_gcs_cfg = 1;
static u32 s_psx_gcs_live = 1;
static int s_psx_gcs_gated;
static int s_psx_gcs_open;
static PsxGcsPredicate s_psx_gcs_ram[8];
static u32 s_psx_gcs_ram_n;
static int s_psx_gcs_ram_open;
static PsxGcsRamReader s_psx_gcs_ram_read;

// Clock at the start of the current freeze and the number of cycles it may run; a limit of 0 means
// no limit.
static u64 s_freeze_start;
static u64 s_freeze_limit;
static PsxFreezeOverrunFn s_freeze_overrun;
static u8 s_uncharged_active;
// Set when an uncharged stretch outran its limit; the end call then keeps the elapsed time instead
// of rewinding it.
static u8 s_uncharged_thawed;

static u8 s_cycle_replay_active;
static u64 s_cycle_replay_live;

// Cycles charged through the slow path since the last time netplay was considered for pumping.
static u32 s_netplay_throttle;

void psx_cyc_charge(u32 n) { psx_cyc_charge_inl(n); }
void psx_cpu_charge(u32 n) { psx_cpu_charge_inl(n); }
void psx_advance_cycles(u32 n) { psx_advance_cycles_inl(n); }
void psx_cyc_batch_flush(void) { psx_cyc_batch_flush_inl(); }

u64 psx_get_cycle_count(void)
{
    u64 c = psx_cycle_count + g_psx_cyc_batch;
    if (g_psx_cyc_local_acc)
        c += *g_psx_cyc_local_acc;
    return c;
}

// Frozen time checks its limit only here, so an overrun is noticed at a deadline and not on the
// exact cycle. With a limit of 20000 and small charges, the attempt near 16384 passes and the one
// near 32768 acts.
void psx_cycle_freeze_service_attempt(void)
{
    psx_next_service_cycle = psx_cycle_count + 0x4000;
    g_psx_cycle_fast_limit = 0;
    // Elapsed time equal to the limit is still allowed; only a larger value counts as an overrun.
    if (!s_freeze_limit || psx_cycle_count - s_freeze_start <= s_freeze_limit)
        return;
    if (s_uncharged_active) {
        // The stretch ran too long to stay uncharged: let the devices see the time.
        g_psx_guest_time_frozen = 0;
        s_freeze_limit = 0;
        s_uncharged_thawed = 1;
        // A deadline of 0 has the devices serviced at the next check. The stretch stays marked
        // active, so its cycle count can still be read until it ends.
        psx_next_service_cycle = 0;
    } else if (s_freeze_overrun) {
        // The callback is taken out before it is called, so it runs at most once per freeze even
        // if it charges cycles itself.
        PsxFreezeOverrunFn cb = s_freeze_overrun;
        s_freeze_overrun = nullptr;
        cb(s_freeze_limit);
    }
}

static void conservative_step(u32 n)
{
    // Events already due are served before the first cycle is added. Every cycle then steps the
    // devices before the events that depend on them, which makes the cost grow with n.
    interrupts_service_scheduled_events();
    for (u32 i = 0; i < n; i++) {
        psx_cycle_count += 1;
        sio_advance(1);
        cdrom_advance(1);
        dma_advance(1);
        timers_advance(1);
        interrupts_advance_cycles(1);
        psx_spu_sample_event_service();
        interrupts_service_scheduled_events();
    }
    // The loop has already stepped the devices up to this cycle, so they are marked as caught up
    // and are not given the same cycles again.
    psx_devices_set_synced_cycle(psx_cycle_count);
    psx_next_service_cycle = 0;
}

void psx_advance_cycles_slow(u32 n)
{
    // During lockstep replay a charge moves only the substituted replay clock, and without one it
    // is dropped. Neither devices nor deadlines see it.
    if (g_ls_replay_active) {
        if (s_cycle_replay_active)
            psx_cycle_count += n;
        return;
    }
    if (n == 0)
        return;
    // Frozen cycles are counted so that the limit can be enforced, but no device is stepped.
    if (g_psx_guest_time_frozen) {
        psx_cycle_count += n;
        if (psx_cycle_count >= psx_next_service_cycle)
            psx_cycle_freeze_service_attempt();
        return;
    }
    if (g_event_step_conservative) {
        conservative_step(n);
    } else {
        PsxLiveClock c;
        psx_clock_add_in(c, n);
    }
    // Replayed and frozen cycles returned earlier and never count here. The counter restarts from
    // zero at 65536, without carrying the excess over.
    s_netplay_throttle += n;
    if (s_netplay_throttle >= 0x10000) {
        s_netplay_throttle = 0;
        if (psx_netplay_active())
            psx_netplay_pump();
    }
}

// ---- guest cycle scale ----

static void gcs_recompute(void)
{
    // Either closed gate forces scale 1; the configured scale applies only when each gate in use
    // is open.
    u32 live;
    if (s_psx_gcs_gated && !s_psx_gcs_open)
        live = 1;
    else if (s_psx_gcs_ram_n && !s_psx_gcs_ram_open)
        live = 1;
    else
        live = s_psx_gcs_cfg;
    // An unchanged scale returns early so that the carry of earlier charges survives.
    if (live == s_psx_gcs_live)
        return;
    s_psx_gcs_live = live;
    // Adding half the divisor rounds to nearest: scale 6 gives 65539 / 6 = 10923, where plain
    // division would give 10922. The old carry is then dropped because it was built up with
    // another reciprocal.
    g_psx_gcs_recip_q16 = live == 1 ? 0x10000u : (0x10000u + live / 2) / live;
    g_psx_gcs_frac = 0;
}

void psx_guest_cycle_scale_set(u32 n)
{
    // Zero becomes 1 and anything above 64 becomes 64, so gcs_recompute never divides by zero.
    s_psx_gcs_cfg = n == 0 ? 1 : (n > 64 ? 64 : n);
    gcs_recompute();
}

void psx_guest_cycle_scale_set_gated(int gated)
{
    s_psx_gcs_gated = gated != 0;
    gcs_recompute();
}

// The open state is remembered even while gating is off, and takes effect as soon as gating is
// switched on.
void psx_mod_set_guest_cycle_scale_gate(int open)
{
    s_psx_gcs_open = open != 0;
    gcs_recompute();
}

u32 psx_guest_cycle_scale_gate_open(int open)
{
    psx_mod_set_guest_cycle_scale_gate(open);
    return g_psx_gcs_recip_q16;
}

void psx_guest_cycle_scale_set_ram_reader(PsxGcsRamReader reader) { s_psx_gcs_ram_read = reader; }

// Adds one condition on guest RAM; all of them must hold for the scale to apply. Returns 0 with
// nothing changed when the eight slots are full or the size or address is unsuitable.
int psx_guest_cycle_scale_ram_gate_add(u32 addr, u32 size, u32 mask, u32 value)
{
    if (s_psx_gcs_ram_n >= 8 || (size != 1 && size != 2 && size != 4))
        return 0;
    u32 phys = addr & 0x1FFFFFFFu;
    // The address must be aligned to its size and lie below 8 MiB once the segment bits are gone.
    // 0x80012346 with size 4 fails because its low two bits are 2.
    if ((phys & (size - 1)) || (phys & 0x1F800000u))
        return 0;
    // Size 4 is handled apart because shifting a 32-bit one by 32 is undefined. The value is
    // masked as well, since a bit outside the mask could never match.
    u32 cut = size == 4 ? 0xFFFFFFFFu : (1u << (size * 8)) - 1;
    mask &= cut;
    s_psx_gcs_ram[s_psx_gcs_ram_n++] = {phys, size, mask, value & mask};
    // A new condition has not been tested yet, so the gate closes and the scale is 1 until a
    // vblank finds every condition true.
    s_psx_gcs_ram_open = 0;
    s_psx_gcs_live = 1;
    g_psx_gcs_recip_q16 = 0x10000;
    g_psx_gcs_frac = 0;
    return 1;
}

void psx_guest_cycle_scale_ram_gate_clear(void)
{
    s_psx_gcs_ram_n = 0;
    s_psx_gcs_ram_open = 0;
    gcs_recompute();
}

void psx_guest_cycle_scale_vblank(void)
{
    // Without a reader the conditions cannot be tested, so the gate stays as it is.
    if (!s_psx_gcs_ram_n || !s_psx_gcs_ram_read)
        return;
    int hold = 1;
    for (u32 i = 0; i < s_psx_gcs_ram_n; i++) {
        const PsxGcsPredicate& p = s_psx_gcs_ram[i];
        if ((s_psx_gcs_ram_read(p.addr, p.size) & p.mask) != p.value) {
            hold = 0;
            break;
        }
    }
    if (hold != s_psx_gcs_ram_open) {
        s_psx_gcs_ram_open = hold;
        gcs_recompute();
    }
}

u32 psx_guest_cycle_scale(void) { return s_psx_gcs_live; }
u32 psx_mod_guest_cycle_scale(void) { return s_psx_gcs_live; }
u32 psx_guest_cycle_scale_config(void) { return s_psx_gcs_cfg; }

// Saves only what changes while running; the configured scale, the gating switch and the
// conditions are not part of it.
void psx_guest_cycle_scale_snapshot(u32 out[3])
{
    out[0] = g_psx_gcs_frac & 0xFFFFu;
    out[1] = (u32)s_psx_gcs_open;
    out[2] = (u32)s_psx_gcs_ram_open;
}

void psx_guest_cycle_scale_restore(const u32 in[3])
{
    s_psx_gcs_open = in[1] != 0;
    s_psx_gcs_ram_open = in[2] != 0;
    // The recompute may zero the carry, so the saved carry is put back after it, and only for a
    // scale above 1.
    gcs_recompute();
    g_psx_gcs_frac = s_psx_gcs_live == 1 ? 0 : (in[0] & 0xFFFFu);
}

// ---- frozen time and uncharged stretches ----

static void freeze_save(PsxCycleFreezeState* st)
{
    st->clock = psx_cycle_count;
    st->next_service = psx_next_service_cycle;
    st->fast_limit = g_psx_cycle_fast_limit;
    st->batch = g_psx_cyc_batch;
    st->batch_limit = g_psx_cyc_batch_limit;
    st->local_acc = g_psx_cyc_local_acc;
    st->local_acc_value = g_psx_cyc_local_acc ? *g_psx_cyc_local_acc : 0;
    st->in_service = psx_in_device_service;
    st->bb_defer = g_psx_cyc_bb_defer;
    st->gcs_frac = g_psx_gcs_frac;
    st->gcs_gate_open = s_psx_gcs_open;
    st->gcs_ram_open = s_psx_gcs_ram_open;
}

static void freeze_enter(u64 limit)
{
    // The caller must have saved the state first, because pending cycles are wiped here and come
    // back only through freeze_restore_counters.
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_local_acc = nullptr;
    psx_in_device_service = 0;
    s_freeze_start = psx_cycle_count;
    s_freeze_limit = limit;
    g_psx_guest_time_frozen = 1;
    psx_next_service_cycle = psx_cycle_count + 0x4000;
    g_psx_cycle_fast_limit = 0;
}

// Restores everything but the clock, deadline, fast limit and scale state.
static void freeze_restore_counters(const PsxCycleFreezeState* st)
{
    g_psx_cyc_batch = st->batch;
    g_psx_cyc_batch_limit = st->batch_limit;
    g_psx_cyc_local_acc = st->local_acc;
    // The accumulator is written through the saved pointer, so its storage must outlive the
    // freeze.
    if (st->local_acc)
        *st->local_acc = st->local_acc_value;
    psx_in_device_service = st->in_service;
    g_psx_cyc_bb_defer = st->bb_defer;
}

int psx_cycle_freeze_begin(PsxCycleFreezeState* st, u64 limit, PsxFreezeOverrunFn overrun)
{
    if (!st || g_psx_guest_time_frozen)
        return 0;
    freeze_save(st);
    freeze_enter(limit);
    s_freeze_overrun = overrun;
    // This flag also makes deferred DMA completions finish at once, as no device countdown runs in
    // frozen time.
    g_psx_render_pass_active = 1;
    return 1;
}

void psx_cycle_freeze_end(PsxCycleFreezeState* st)
{
    g_psx_render_pass_active = 0;
    g_psx_guest_time_frozen = 0;
    s_freeze_overrun = nullptr;
    s_freeze_limit = 0;
    // Without a saved state, time thaws but the clock stays where the pass left it.
    if (!st)
        return;
    psx_cycle_count = st->clock;
    psx_next_service_cycle = st->next_service;
    g_psx_cycle_fast_limit = st->fast_limit;
    freeze_restore_counters(st);
    // Gates return to their state before the pass, then the scale is recomputed, and the carry
    // comes last because the recompute may clear it.
    s_psx_gcs_open = st->gcs_gate_open;
    s_psx_gcs_ram_open = st->gcs_ram_open;
    gcs_recompute();
    g_psx_gcs_frac = s_psx_gcs_live > 1 ? st->gcs_frac : 0;
}

// Like a freeze, but the render-pass flag stays clear and an overrun thaws time instead of calling
// back.
int psx_cycle_uncharged_begin(PsxCycleFreezeState* st, u64 limit)
{
    if (!st || g_psx_guest_time_frozen)
        return 0;
    freeze_save(st);
    freeze_enter(limit);
    s_freeze_overrun = nullptr;
    s_uncharged_active = 1;
    s_uncharged_thawed = 0;
    return 1;
}

u64 psx_cycle_uncharged_counted(void)
{
    if (!s_uncharged_active)
        return 0;
    return psx_cycle_count + g_psx_cyc_batch - s_freeze_start;
}

// Returns 1 when the stretch's cycles were discarded, and 0 when it overran and they stay on the
// clock, or when no state was given.
int psx_cycle_uncharged_end(PsxCycleFreezeState* st)
{
    int thawed = s_uncharged_thawed;
    g_psx_guest_time_frozen = 0;
    s_uncharged_active = 0;
    s_uncharged_thawed = 0;
    s_freeze_limit = 0;
    if (!st)
        return 0;
    // After a thaw the devices may have been stepped up to the present clock, so rewinding it
    // would put time behind them.
    if (!thawed) {
        psx_cycle_count = st->clock;
        psx_next_service_cycle = st->next_service;
        g_psx_cycle_fast_limit = st->fast_limit;
    }
    freeze_restore_counters(st);
    return !thawed;
}

// ---- lockstep replay clock ----

int psx_cycle_replay_begin(u64 recorded_cycle)
{
    if (!g_ls_replay_active || s_cycle_replay_active)
        return 0;
    // The live clock is parked here, so a second begin is refused; it would overwrite the parked
    // value.
    s_cycle_replay_live = psx_cycle_count;
    psx_cycle_count = recorded_cycle;
    s_cycle_replay_active = 1;
    return 1;
}

// Returns the cycle the replay reached, for comparison with the recording, and puts the live clock
// back. With no replay clock active it only reads the counter.
u64 psx_cycle_replay_end(void)
{
    u64 c = psx_cycle_count;
    if (s_cycle_replay_active) {
        psx_cycle_count = s_cycle_replay_live;
        s_cycle_replay_active = 0;
    }
    return c;
}

// ---- boot and restore ----

void psx_event_step_conservative_env_init(void)
{
    g_event_step_conservative = psx_switch_on("PSX_EVENT_STEP_CONSERVATIVE");
}

static void detach_accumulator(void)
{
    // Pending cycles are zeroed at their source, not folded in, because they belong to the
    // timeline being abandoned.
    if (g_psx_cyc_local_acc)
        *g_psx_cyc_local_acc = 0;
    g_psx_cyc_local_acc = nullptr;
    g_psx_cyc_batch = 0;
    g_psx_cyc_batch_limit = 0;
    g_psx_cyc_bb_defer = 0;
}

void psx_cycles_reset_for_boot(void)
{
    // Pending cycles and the counter must be zero before the account resets, since its mark is
    // taken from their sum.
    detach_accumulator();
    psx_cycle_count = 0;
    psx_exec_account_reset();
    psx_devices_set_synced_cycle(0);
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    g_psx_cycle_fast_limit = 0;
    psx_devices_reset_sample_points();
}

void psx_cycles_resync_after_restore(CPUState* cpu)
{
    // The counter must already hold the restored value when this is called; everything below lines
    // up with it.
    detach_accumulator();
    psx_devices_set_synced_cycle(psx_cycle_count);
    psx_next_service_cycle = 0;
    psx_in_device_service = 0;
    psx_exec_account_resync();
    psx_idle_skip_resync_after_restore();
    // Timing state that came with the snapshot is kept. The flag serves one restore and is then
    // cleared, so the next one resets the timing unless it is set again.
    if (cpu && !g_boot_state_cpu_timing_restored)
        psx_cpu_timing_reset_after_restore(cpu);
    g_boot_state_cpu_timing_restored = 0;
    dirty_ram_ld_delay_discard();
    dirty_ram_irq_ambient_resync_after_restore();
}
