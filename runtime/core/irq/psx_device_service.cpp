// Device service: steps SIO, CD-ROM, DMA, root counters, the interrupt controller and the
// SPU sample events from the synced cycle to the clock, one event at a time, then sets the
// next deadline (never more than 16,384 cycles ahead). Called by the clock when a charge
// reaches the deadline and by the I/O dispatch before every register access.
#include "runtime/core/irq/psx_device_service.h"

#include <algorithm>

#include "netplay/session/netplay.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/ports/sio.h"

u32 psx_cycle_sample_period;
PsxCycleSampleHook psx_cycle_sample_hook;
int g_plp_cycle_diag;
u64 g_plp_svc_calls;

static u64 s_devices_synced_cycle;
static u64 s_next_cycle_sample;
static u64 s_next_watchdog;
static u64 s_next_pc_sample;

// The event distance last computed at the synced cycle. A polling guest reads a register
// every few cycles, and each read steps the devices from where the previous one left them:
// that step's first distance is the one computed at the end of the previous step, unless
// something touched a device in between (every access but the few pure reads, a host or
// debugger action, a restore), so it is taken from here instead of being asked again.
static struct {
    bool valid;
    u64 at; // the synced cycle it was computed at
    u32 since_vblank; // the vblank counter then: an overdue vblank raised later moves it
    u32 distance;
} s_known;

void psx_devices_forget_distance(void) { s_known.valid = false; }

void psx_devices_set_synced_cycle(u64 cycle)
{
    s_devices_synced_cycle = cycle;
    s_known.valid = false;
}
u64 psx_devices_synced_cycle(void) { return s_devices_synced_cycle; }

void psx_devices_reset_sample_points(void)
{
    s_next_cycle_sample = 0;
    s_next_watchdog = 0;
    s_next_pc_sample = 0;
}

void psx_cycles_watchdog_fire(void) {}
void psx_cycles_pc_sample_fire(void) {}

static u32 min_event_distance(void)
{
    u32 d = interrupts_cycles_to_vblank();
    d = std::min(d, timers_cycles_to_irq(0xFFFFFFFFu));
    d = std::min(d, cdrom_cycles_to_irq(0xFFFFFFFFu));
    d = std::min(d, dma_cycles_to_internal_event());
    d = std::min(d, sio_cycles_to_irq(0xFFFFFFFFu));
    d = std::min(d, psx_spu_sample_event_cycles_to_next());
    return d ? d : 1;
}

// The distance at the synced cycle, kept for the next step from it.
static u32 distance_to_keep(void)
{
    const u32 d = min_event_distance();
    s_known = {psx_cycle_count == s_devices_synced_cycle, s_devices_synced_cycle, interrupts_get_cycles_since_vblank(),
               d};
    return d;
}

// The distance at the start of a step from the synced cycle.
static u32 distance_at_step(void)
{
    if (s_known.valid && s_known.at == psx_cycle_count && s_known.since_vblank == interrupts_get_cycles_since_vblank()) {
        s_known.valid = false; // the step changes what it was computed from
        return s_known.distance;
    }
    s_known.valid = false;
    return min_event_distance();
}

u32 psx_devices_recompute_deadline(void)
{
    u32 d = std::min<u32>(distance_to_keep(), PSX_SERVICE_MAX_AHEAD);
    if (psx_cycle_sample_period && psx_cycle_sample_hook && s_next_cycle_sample > psx_cycle_count)
        d = (u32)std::min<u64>(d, s_next_cycle_sample - psx_cycle_count);
    psx_next_service_cycle = psx_cycle_count + d;
    return d;
}

void psx_devices_register_written(void)
{
    // Inside the service the deadline is set after its steps; frozen time serves no events.
    s_known.valid = false;
    if (psx_in_device_service || g_psx_guest_time_frozen)
        return;
    const u64 at = s_devices_synced_cycle + min_event_distance();
    if (at < psx_next_service_cycle)
        psx_next_service_cycle = at;
}

static void advance_devices(u32 n)
{
    psx_cycle_count += n;
    sio_advance(n);
    cdrom_advance(n);
    dma_advance(n);
    timers_advance(n);
    interrupts_advance_cycles(n);
    psx_spu_sample_event_service();
}

// Steps from the synced cycle to target, stopping one cycle before each event so that the
// event is raised by a step of exactly one cycle.
static void step_devices_to(u64 target)
{
    psx_cycle_count = s_devices_synced_cycle;
    for (;;) {
        interrupts_service_scheduled_events();
        if (psx_cycle_count >= target)
            break;
        u64 rest = target - psx_cycle_count;
        u32 d = distance_at_step();
        u32 step = (u32)std::max<u64>(1, std::min<u64>(d, rest));
        if (step >= 2 && step == d) {
            advance_devices(d - 1);
            advance_devices(1);
        } else {
            advance_devices(step);
        }
    }
    psx_cycle_count = target;
    s_devices_synced_cycle = target;
}

static void run_sampling(u64 target)
{
    u32 period = psx_cycle_sample_period;
    if (!period || !psx_cycle_sample_hook)
        return;
    if (s_next_cycle_sample == 0 || s_next_cycle_sample > target + period) {
        s_next_cycle_sample = target + period;
    } else if (target >= s_next_cycle_sample) {
        u64 k = (target - s_next_cycle_sample) / period + 1;
        s_next_cycle_sample += k * period;
        psx_cycle_sample_hook(target, (u32)std::min<u64>(k, 0xFFFFFFFFu));
    }
}

void psx_devices_service_to_now(void)
{
    if (g_psx_guest_time_frozen) {
        psx_cycle_freeze_service_attempt();
        return;
    }
    if (psx_in_device_service)
        return;
    if (g_plp_cycle_diag)
        g_plp_svc_calls++;
    g_psx_cycle_fast_limit = 0;
    psx_in_device_service = 1;
    u64 target = psx_cycle_count;
    if (s_devices_synced_cycle < target)
        step_devices_to(target);
    run_sampling(target);
    psx_devices_recompute_deadline();
    psx_in_device_service = 0;
    if (target >= s_next_watchdog) {
        s_next_watchdog = target + 0x10000;
        psx_cycles_watchdog_fire();
        if (psx_netplay_active()) {
            s_known.valid = false;
            psx_netplay_pump();
        }
    }
    if (target >= s_next_pc_sample) {
        s_next_pc_sample = target + 0x100000;
        psx_cycles_pc_sample_fire();
    }
}

void psx_devices_mmio_sync(void)
{
    psx_cyc_batch_flush();
    if (g_psx_guest_time_frozen)
        psx_cycle_freeze_service_attempt();
    else if (s_devices_synced_cycle == psx_cycle_count)
        psx_devices_recompute_deadline();
    else
        psx_devices_service_to_now();
}

u32 psx_idle_cycles_to_next_observable_event(void)
{
    u32 m = i_mask;
    u32 d = interrupts_cycles_to_vblank();
    d = std::min(d, timers_cycles_to_irq(m));
    d = std::min(d, cdrom_cycles_to_irq(m));
    d = std::min(d, dma_cycles_to_deliverable_irq(m));
    d = std::min(d, sio_cycles_to_irq(m));
    if (m & (1u << 9))
        d = std::min(d, psx_spu_sample_event_cycles_to_next());
    return d ? d : 1;
}

u32 devices_cycles_to_next_idle_event(void) { return psx_idle_cycles_to_next_observable_event(); }
