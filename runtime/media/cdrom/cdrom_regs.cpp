// The CD-ROM drive's registers, interrupts and device step: the index register and its
// banks, the parameter and response FIFOs, the acknowledge, the one-deep command queue, the
// five interrupt types raised once each on line 2 no sooner than 5,000 cycles after they
// were set, the lid, the order of work in one device step, the next-event distance and the
// reset with the mount. The bus and the device service call it.
#include <cstdio>
#include <cstring>

#include "host/diag/event_ring.h"
#include "host/host_shell.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/disc/disc_identity.h"
#include "runtime/media/spu/spu_cd_input.h"

CdromState g_cd;

void cd_lba_msf(s32 lba, u8* m, u8* s, u8* f)
{
    const s32 n = lba < -150 ? 0 : lba + 150;
    *m = u8(n / 4500);
    *s = u8(n / 75 % 60);
    *f = u8(n % 75);
}

void cd_advance_read_position(void)
{
    if (g_cd.read_sect >= 74) {
        g_cd.read_sect = 0;
        g_cd.read_sec++;
    } else {
        g_cd.read_sect++;
    }
    if (g_cd.read_sec >= 60) {
        g_cd.read_sec = 0;
        g_cd.read_min++;
    }
}

int cd_has_disc_now(void) { return g_cd.iso_handle && !g_cd.lid.is_open; }
int cdrom_has_disc(void) { return cd_has_disc_now(); }

// ---- Interrupts --------------------------------------------------------------------------

static int flag_enabled(void) { return (g_cd.irq_flag & g_cd.irq_enable & 7) != 0; }

void present_cdrom_irq(void)
{
    const u64 now = cd_now();
    if (g_cd.irq_present_due && now < g_cd.irq_present_due)
        return;
    if (!flag_enabled() || g_cd.intc_request_latched)
        return;
    psx_irq_raise(2, g_cd.irq_flag);
    g_cd.intc_request_latched = 1;
    g_cd.intc_latched_generation = g_cd.irq_generation;
    event_ring_record(3, 2);
    trace_cdrom('F', 0, g_cd.irq_flag, 0);
    if (g_cd.irq_flag == CD_INT_DATA_READY)
        cdrom_timing_mark_intc();
}

void cd_set_irq(u8 type)
{
    if (g_cd.irq_flag & 7)
        cdrom_note_irq_overwrite(g_cd.irq_flag & 7, type & 7);
    g_cd.irq_generation++;
    g_cd.irq_flag = type;
    g_cd.intc_request_latched = 0;
    g_cd.irq_present_due = cd_now() + CD_IRQ_PRESENT_DELAY;
    trace_cdrom('I', 0, type, 0);
    event_ring_record_aux(10, 19, type);
    if (!(type & g_cd.irq_enable & 7))
        trace_cdrom('f', 0, type, 0);
    present_cdrom_irq();
}

void cd_respond(const u8* bytes, int n, u8 type)
{
    g_cd.response_read = 0;
    g_cd.response_count = 0;
    for (int i = 0; i < n && g_cd.response_count < 16; i++)
        g_cd.response_fifo[g_cd.response_count++] = bytes[i];
    cd_set_irq(type);
}

void cd_respond_stat(u8 type) { cd_respond(&g_cd.stat_reg, 1, type); }

// ---- The lid -----------------------------------------------------------------------------

void cd_present_lid_open_irq_if_ready(void)
{
    if (!g_cd.lid_irq_pending || g_cd.irq_flag)
        return;
    g_cd.stat_reg = 0x11;
    const u8 r[2] = {0x11, 0x08};
    cd_respond(r, 2, CD_INT_ERROR);
    g_cd.lid_irq_pending = 0;
}

static void lid_step(void)
{
    cd_present_lid_open_irq_if_ready();
    if (g_cd.lid_irq_pending || !g_cd.lid.is_open || cd_now() < g_cd.lid.close_due)
        return;
    g_cd.lid.is_open = 0;
    g_cd.lid.close_due = 0;
    g_cd.stat_reg = u8((g_cd.stat_reg & 0x0E) | CD_STAT_SHELL_OPEN | (g_cd.iso_handle ? CD_STAT_MOTOR : 0));
    trace_cdrom('w', 0, g_cd.iso_handle ? 1 : 0, 0);
}

// ---- Commands in and the queue -----------------------------------------------------------

static void run_queued(void)
{
    const u8 n = u8(g_cd.queued_cmd.len);
    std::memcpy(g_cd.param_fifo, g_cd.queued_cmd.params, n);
    g_cd.param_count = n;
    g_cd.queued_cmd.queued = 0;
    exec_command(g_cd.queued_cmd.cmd);
}

void cd_run_queued_if_idle(void)
{
    if (g_cd.queued_cmd.queued && !g_cd.irq_flag)
        run_queued();
}

static void write_command(u8 cmd)
{
    if (!g_cd.irq_flag) {
        exec_command(cmd);
        return;
    }
    const int n = g_cd.param_count < 16 ? g_cd.param_count : 16;
    g_cd.queued_cmd.cmd = cmd;
    std::memcpy(g_cd.queued_cmd.params, g_cd.param_fifo, size_t(n));
    g_cd.queued_cmd.len = n;
    g_cd.queued_cmd.queued = 1;
    g_cd.param_count = 0;
    trace_cdrom('Q', 0, cmd, 0);
    record_command_history('Q', cmd, g_cd.queued_cmd.params, n);
    cd_bisect_cmd_log("QUEUE", cmd, g_cd.queued_cmd.params, n);
}

static void acknowledge(u8 value)
{
    const u8 old = g_cd.irq_flag;
    g_cd.irq_flag = u8(old & (u8(~value) | 0xE0));
    if ((old & 0x1F) && !(g_cd.irq_flag & 0x1F)) {
        g_cd.intc_request_latched = 0;
        cd_present_lid_open_irq_if_ready();
    }
    if (value & 0x40)
        g_cd.param_count = 0;
    if (g_cd.pending_dataready && !g_cd.pending_present_due)
        g_cd.pending_present_due = cd_now() + 500;
    process_pending();
    cd_run_queued_if_idle();
}

// ---- Registers ---------------------------------------------------------------------------

u32 cdrom_read(u32 addr)
{
    u8 v = 0;
    switch (addr) {
    case 0x1F801800:
        v = g_cd.index_reg & 3;
        if (g_cd.param_count == 0)
            v |= 0x18;
        else if (g_cd.param_count < 16)
            v |= 0x10;
        if (g_cd.response_read < g_cd.response_count)
            v |= 0x20;
        if ((g_cd.request_reg & 0x80) && cd_slot_check())
            v |= 0x40;
        if (g_cd.queued_cmd.queued)
            v |= 0x80;
        break;
    case 0x1F801801:
        if (g_cd.response_read < g_cd.response_count)
            v = g_cd.response_fifo[g_cd.response_read++];
        break;
    case 0x1F801802:
        v = (g_cd.request_reg & 0x80) ? cd_fifo_byte() : 0;
        break;
    case 0x1F801803:
        v = (g_cd.index_reg & 1) ? u8(g_cd.irq_flag | 0xE0) : g_cd.irq_enable;
        break;
    default:
        return 0;
    }
    trace_cdrom('R', addr, v, 1);
    return v;
}

void cdrom_write(u32 addr, u32 value)
{
    if (addr < 0x1F801800u || addr > 0x1F801803u)
        return;
    const u8 v = u8(value);
    trace_cdrom('W', addr, v, 1);
    const u8 index = g_cd.index_reg & 3;
    switch (addr) {
    case 0x1F801800:
        // The index schedules nothing and no event distance reads it: the deadline the
        // access's own service set stands (a flag poll writes it twice).
        g_cd.index_reg = v & 3;
        return;
    case 0x1F801801:
        if (index == 0)
            write_command(v);
        else if (index == 3)
            g_cd.cd_pending_vol[3] = v;
        break;
    case 0x1F801802:
        if (index == 0) {
            if (g_cd.param_count < 16)
                g_cd.param_fifo[g_cd.param_count++] = v;
        } else if (index == 1) {
            g_cd.irq_enable = v & 0x1F;
        } else if (index == 2) {
            g_cd.cd_pending_vol[0] = v;
        } else {
            g_cd.cd_pending_vol[2] = v;
        }
        break;
    default: // 0x1F801803
        if (index == 0) {
            g_cd.request_reg = v;
            if (!(v & 0x80))
                g_cd.ring[g_cd.ring_read].pos = 0;
        } else if (index == 1) {
            acknowledge(v);
        } else if (index == 2) {
            g_cd.cd_pending_vol[1] = v;
        } else if (v & 0x20) {
            std::memcpy(g_cd.cd_decode_vol, g_cd.cd_pending_vol, 4);
        }
        break;
    }
    // A response, second response or sector the write scheduled may be due before the
    // service deadline set before it: the scheduler stops there.
    psx_devices_recompute_deadline();
}

// ---- Device step and next event ----------------------------------------------------------

static void deliver_xa_data_end(void)
{
    if (g_cd.xa_data_end_pending && !g_cd.irq_flag) {
        g_cd.xa_data_end_pending = 0;
        cd_respond_stat(CD_INT_DATA_END);
    }
}

// True when every hand-over of the step below (all but the read and CD audio steps) would
// return at once from the drive as it stands: the device service steps the drive between
// two register accesses of a polling guest, where nothing is due. Each term is the early
// return of one of them; a hand-over that returns changes nothing, so none of the others
// would act either.
static bool hand_overs_idle(void)
{
    const u64 now = cd_now();
    const bool flag = g_cd.irq_flag != 0;
    return !g_cd.lid_irq_pending && !g_cd.lid.is_open // lid_step
           && ((g_cd.irq_present_due && now < g_cd.irq_present_due) || !flag_enabled() || g_cd.intc_request_latched)
           && (!g_cd.pending.active || now < g_cd.pending.due || flag)  // process_pending
           && (!g_cd.queued_cmd.queued || flag)                         // cd_run_queued_if_idle
           && (!g_cd.pending_present_due || now < g_cd.pending_present_due) // deferred data ready
           && (!g_cd.cdda_data_end_pending || flag) && (!g_cd.xa_data_end_pending || flag)
           && (!g_cd.read_error_pending || flag);
}

void cdrom_advance(u32 elapsed)
{
    if (!hand_overs_idle()) {
        lid_step();
        present_cdrom_irq();
        process_pending();
        cd_run_queued_if_idle();
        cd_deliver_deferred_dataready();
    }
    if (g_cd.reading)
        cd_read_step(elapsed);
    if (g_cd.cdda_playing)
        cd_cdda_step(elapsed);
    if (hand_overs_idle())
        return;
    deliver_cdda_data_end();
    deliver_xa_data_end();
    cd_deliver_read_error();
    lid_step();
    present_cdrom_irq();
}

void cdrom_tick(void) { cdrom_advance(33868); }

static u32 distance(u64 due, u64 now)
{
    const u64 d = due - now;
    return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : u32(d);
}

u32 cdrom_cycles_to_irq(u32 mask)
{
    if (!(mask & 0x04))
        return 0xFFFFFFFFu;
    const u64 now = cd_now();
    u32 r = 0xFFFFFFFFu;
    // Once raised, an outstanding interrupt needs no more steps (the guest's acknowledge is a
    // register write, which asks again): waking at every cycle until then would change nothing.
    if (flag_enabled() && !g_cd.intc_request_latched)
        r = (!g_cd.irq_present_due || g_cd.irq_present_due <= now) ? 0 : distance(g_cd.irq_present_due, now);
    if (g_cd.pending.active) {
        if (g_cd.pending.due > now) {
            const u32 d = distance(g_cd.pending.due, now);
            r = d < r ? d : r;
        } else if (!g_cd.irq_flag) {
            r = 0;
        }
    }
    if (g_cd.pending_present_due) {
        const u32 d = g_cd.pending_present_due > now ? distance(g_cd.pending_present_due, now) : 0;
        r = d < r ? d : r;
    }
    if (g_cd.reading && !(g_cd.warm_route_active && !cd_guest_ready()) && g_cd.read_delay > 0
        && u32(g_cd.read_delay) < r)
        r = u32(g_cd.read_delay);
    // The lid closes and a waiting lid-open interrupt is set at a device step.
    if (g_cd.lid.is_open && g_cd.lid.close_due) {
        const u32 d = g_cd.lid.close_due > now ? distance(g_cd.lid.close_due, now) : 0;
        r = d < r ? d : r;
    }
    // CD audio plays, and its data end waits, on device steps too.
    if (g_cd.cdda_playing) {
        const u32 d = g_cd.cdda_delay > 0 ? u32(g_cd.cdda_delay) : 0;
        r = d < r ? d : r;
    }
    return r;
}

// ---- Reset -------------------------------------------------------------------------------

// GetID's licence bytes: those a licensed disc of the disc's region answers.
static void set_region(const char* path)
{
    const CorvaneV4::DiscIdentity id = CorvaneV4::identify_disc(path, "", 0, false, false, nullptr);
    const char* r = id.region == "NTSC-J" ? "SCEI" : id.region == "PAL" ? "SCEE" : "SCEA";
    std::memcpy(g_cd.region, r, 4);
}

void cdrom_init(const char* path)
{
    cdrom_diag_reset();
    IsoHandle disc = g_cd.iso_handle;
    char region[4];
    std::memcpy(region, g_cd.region, 4);
    const u8 setloc_pending = g_cd.setloc_pending;
    const s32 game_divisor = g_cd.game_divisor ? g_cd.game_divisor : 1;
    const s32 instant = g_cd.instant_max_per_frame ? g_cd.instant_max_per_frame : 32;
    const u64 counters[] = {g_cd.int1_pended, g_cd.int1_lost, g_cd.ring_starved, g_cd.ring_dropped,
                            g_cd.accel_consumer_waits, g_cd.accel_consumer_wait_cycles, g_cd.dataready_fires,
                            g_cd.read_errors};
    std::memset(&g_cd, 0, sizeof g_cd);
    g_cd.iso_handle = disc;
    std::memcpy(g_cd.region, region, 4);
    g_cd.setloc_pending = setloc_pending;
    g_cd.game_divisor = game_divisor;
    g_cd.instant_max_per_frame = instant;
    g_cd.int1_pended = counters[0];
    g_cd.int1_lost = counters[1];
    g_cd.ring_starved = counters[2];
    g_cd.ring_dropped = counters[3];
    g_cd.accel_consumer_waits = counters[4];
    g_cd.accel_consumer_wait_cycles = counters[5];
    g_cd.dataready_fires = counters[6];
    g_cd.read_errors = counters[7];

    g_cd.last_sector_lba = -1;
    g_cd.setloc_lba = -1;
    g_cd.timing_pending_seq = CD_NO_SEQ;
    g_cd.irq_enable = 0x1F;
    g_cd.disc_speed_divisor = 1;
    const u8 identity[4] = {0x80, 0x00, 0x00, 0x80};
    std::memcpy(g_cd.cd_pending_vol, identity, 4);
    std::memcpy(g_cd.cd_decode_vol, identity, 4);
    cd_reset_xa();
    cd_read_reset();
    spu_cd_audio_reset();

    if (path) {
        iso_close(g_cd.iso_handle);
        g_cd.iso_handle = iso_open(path);
        if (g_cd.iso_handle)
            set_region(path);
    }
    g_cd.stat_reg = g_cd.iso_handle ? CD_STAT_MOTOR : CD_STAT_SHELL_OPEN;
    trace_cdrom('N', 0, g_cd.iso_handle ? 1 : 0, 0);
}
