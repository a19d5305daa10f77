// Vblank and SPU sample events on the guest clock, the next-event distance over all
// devices, and the interrupt-controller snapshot section. Called by the device scheduler
// (advance, distances) and by the interrupt check's full path (vblank service). There is
// no host frame loop: each vblank raised here runs the GPU's vblank and so the host frame.
#include "host/diag/event_ring.h"
#include "host/host_video_timing.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/irq/psx_root_counters.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/spu/spu.h"
#include "runtime/ports/sio.h"
#include "runtime/snapshot/savestate.h"

// Keeps the guest's position within the current frame and raises the vblank interrupt when a full
// frame has passed. Cycles enter through interrupts_advance_cycles, and the service routine takes
// them out again one frame length at a time. The distance functions answer how far the clock may
// run before something is due, with 0xFFFFFFFF for nothing. The audio pump set by
// psx_set_midframe_audio_pump is shared by the vblank and the SPU sample event.
u32 cycles_since_vblank;
u32 last_sio_seq_seen;
u64 last_sio_progress_cycle;
u64 g_vblank_raise_count;

static void (*s_midframe_audio_pump)(void);

static struct {
    s32 enabled; // -1 not yet read
} spu_sample_event_mode = {-1};

static PsxSpuSampleDiag s_spu;

void interrupts_reset_card_progress_origin(void)
{
    // Takes the present as the last progress, so that the card hold is measured from here and not
    // from an older clock value.
    last_sio_seq_seen = sio_get_seq();
    last_sio_progress_cycle = psx_cycle_count;
}

void interrupts_advance_cycles(u32 n)
{
    // Moves only the position within the frame; psx_cycle_count is read by the service but not
    // advanced here.
    cycles_since_vblank += n;
    interrupts_service_scheduled_events();
}

// A memory-card transfer that keeps making progress holds the vblank, for at most ten
// frame lengths without progress.
static int card_transfer_holds_vblank(u64 now)
{
    if (!sio_card_protocol_active())
        return 0;
    // If the clock now stands before the recorded progress, the difference would wrap to a huge
    // number; it counts as no time passed instead.
    u64 since = now >= last_sio_progress_cycle ? now - last_sio_progress_cycle : 0;
    return since < 10ull * g_psx_vblank_cycles;
}

void interrupts_service_scheduled_events(void)
{
    u64 now = psx_cycle_count;
    u32 seq = sio_get_seq();
    // Progress is noted before the exception check, so transfers that advance inside a handler
    // still extend the hold.
    if (seq != last_sio_seq_seen) {
        last_sio_seq_seen = seq;
        last_sio_progress_cycle = now;
    }
    // Nothing is lost by leaving: the cycles stay in cycles_since_vblank, and the vblank is raised
    // by a later call.
    if (in_exception)
        return;
    // Raises one vblank per full frame and keeps the rest: with a frame length of 100 and 250
    // cycles gathered, two are raised and 50 remain. A frame length of 0 has to be excluded, since
    // subtracting it would never end the loop.
    while (g_psx_vblank_cycles && cycles_since_vblank >= g_psx_vblank_cycles) {
        if (card_transfer_holds_vblank(now))
            return;
        cycles_since_vblank -= g_psx_vblank_cycles;
        dispatch_count = 0;
        event_ring_record_aux(10, 16, (u32)now);
        event_ring_record_aux(9, 16, (u32)(now + g_psx_vblank_cycles));
        // Set regardless of i_mask, as I_STAT records pending interrupts even when they are
        // masked. The refresh must follow so that it sees the new bit.
        i_stat |= 1;
        psx_irq_refresh_cause_ip2();
        device_trace_note(0, 0);
        g_vblank_raise_count++;
        event_ring_record(3, 0);
        gpu_vblank_tick();
        psx_guest_cycle_scale_vblank();
        if (s_midframe_audio_pump)
            s_midframe_audio_pump();
    }
}

u32 interrupts_cycles_to_vblank(void)
{
    // An overdue vblank gives 0, for instance while a card transfer holds it; the plain
    // subtraction would wrap.
    return cycles_since_vblank >= g_psx_vblank_cycles ? 0 : g_psx_vblank_cycles - cycles_since_vblank;
}

u32 interrupts_get_cycles_since_vblank(void) { return cycles_since_vblank; }
void interrupts_set_cycles_since_vblank(u32 value) { cycles_since_vblank = value; }
void psx_set_midframe_audio_pump(void (*pump)(void)) { s_midframe_audio_pump = pump; }

static int spu_sample_switch(void)
{
    // The switch is read on first use and then kept, so changing it later in the run has no
    // effect.
    if (spu_sample_event_mode.enabled < 0)
        spu_sample_event_mode.enabled = psx_switch_on("PSX_SPU_SAMPLE_EVENTS");
    return spu_sample_event_mode.enabled;
}

u32 psx_spu_sample_event_cycles_to_next(void)
{
    s_spu.deadline_queries++;
    if (!spu_sample_switch()) {
        s_spu.mode_rejects++;
        return 0xFFFFFFFFu;
    }
    if (!s_midframe_audio_pump) {
        s_spu.pump_null_rejects++;
        return 0xFFFFFFFFu;
    }
    if (!(spu_ctrl_read() & 0x40)) {
        s_spu.ctrl_rejects++;
        return 0xFFFFFFFFu;
    }
    s_spu.enabled_queries++;
    u32 phase = (u32)(psx_get_cycle_count() % PSX_SPU_SAMPLE_CYCLES);
    s_spu.last_query_phase = phase;
    s_spu.last_query_delta = PSX_SPU_SAMPLE_CYCLES - phase;
    // On a boundary the answer is a full 768 and not 0, so the query names the next event rather
    // than the present one. A phase of 700 gives 68.
    return PSX_SPU_SAMPLE_CYCLES - phase;
}

void psx_spu_sample_event_service(void)
{
    s_spu.service_checks++;
    if (!spu_sample_switch() || !s_midframe_audio_pump)
        return;
    u32 ctrl = spu_ctrl_read();
    u64 raw = psx_cycle_count;
    // Uses the same clock as the distance query, so the pump meets the boundary that query
    // announced. It must be called with the clock exactly there: 1536 pumps, 1537 does not. The
    // raw count feeds only the diagnostics.
    int on_full = psx_get_cycle_count() % PSX_SPU_SAMPLE_CYCLES == 0;
    if (ctrl & 0x40) {
        s_spu.enabled_services++;
        s_spu.last_service_phase = (u32)(raw % PSX_SPU_SAMPLE_CYCLES);
    }
    if (raw % PSX_SPU_SAMPLE_CYCLES == 0) {
        s_spu.raw_boundaries++;
        if (!on_full)
            s_spu.deferred_mismatches++;
    }
    if ((ctrl & 0x40) && on_full) {
        s_spu.service_pumps++;
        s_midframe_audio_pump();
    }
}

const PsxSpuSampleDiag* psx_spu_sample_diag(void) { return &s_spu; }

u32 cycles_to_next_event(void)
{
    u32 m = i_mask;
    u32 best = 0xFFFFFFFFu;
    // The vblank is filtered by its mask bit here, while the other devices are handed the mask to
    // apply themselves.
    if (m & 1) {
        u32 v = interrupts_cycles_to_vblank();
        best = v < best ? v : best;
    }
    u32 d[4] = {timers_cycles_to_irq(m), cdrom_cycles_to_irq(m), dma_cycles_to_irq(m), sio_cycles_to_irq(m)};
    for (u32 v : d)
        best = v < best ? v : best;
    return best;
}

static void put32(u8* p, u32 v)
{
    p[0] = (u8)v;
    p[1] = (u8)(v >> 8);
    p[2] = (u8)(v >> 16);
    p[3] = (u8)(v >> 24);
}

// The top byte is widened first, because shifting it by 24 as an int could reach the sign bit.
static u32 get32(const u8* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | ((u32)p[3] << 24); }

u32 interrupts_snapshot_bytes(void) { return 12; }

void interrupts_snapshot_write(u8* out)
{
    if (!out)
        return;
    put32(out, i_stat);
    put32(out + 4, i_mask);
    put32(out + 8, cycles_since_vblank);
}

int interrupts_snapshot_read(const u8* data, u32 size)
{
    // Refused before any state is touched. The 8-byte form lacks the vblank position, which then
    // starts at 0.
    if (!data || (size != 12 && size != 8))
        return 0;
    i_stat = get32(data);
    i_mask = get32(data + 4);
    cycles_since_vblank = size == 12 ? get32(data + 8) : 0;
    // Runs after all three values are in place, so the resync works from the restored state.
    interrupts_resync_after_restore();
    return 1;
}
