// The CD-ROM drive's read stream on the guest clock: the first-sector delay and the sector
// period at single and double speed with lateness carried, sectors that arrive while the
// previous interrupt is outstanding (under a running DMA, or with INT1 deferred until 500
// cycles after the acknowledge), and the speed-ups: divisor, instant rate, warm routes with
// their hold, the accelerated hold, the post-load caps and the rebase after a rollback.
#include <cstdio>
#include <cstring>

#include "host/diag/event_ring.h"
#include "host/host_shell.h"
#include "runtime/core/dma/psx_dma.h"
#include "runtime/core/irq/psx_device_service.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/spu/spu_cd_input.h"

namespace {

// Runs the read stream as a countdown: start_read_stream loads read_delay, and cd_read_step takes
// elapsed cycles off it, fetches a sector once it runs out and loads the next period. With no
// interrupt outstanding the sector raises INT1 at once; otherwise it is buffered, and unless a DMA
// is running its INT1 waits for cd_deliver_deferred_dataready. Seek targets passed to
// cd_warm_route_match decide whether a warm route sets the delays. After a savestate load, caps
// shorten the waits for a limited number of vblanks. All state is in g_cd, where timing_next_due
// must follow each change of read_delay.
constexpr s32 k_boost_vblanks = 180;
// In cycles, against 225792 for a double-speed sector period.
constexpr u32 k_boost_cap = 4096;

// Falls back to 32 sectors a frame when no valid route is active. Registration keeps rates within
// 1 to 4096, so route_delay does not divide by zero.
s32 route_rate(void)
{
    const int i = g_cd.warm_route_active_index;
    return (i >= 0 && i < g_cd.warm_routes_count) ? g_cd.warm_routes[i].rate : 32;
}

u32 route_delay(void)
{
    // Rate 32 gives 564480 / 32 = 17640 cycles. From rate 1128 upwards the 500-cycle floor
    // decides: 4096 would give 137.
    const u32 d = CD_FRAME_CYCLES / u32(route_rate());
    return d > 500 ? d : 500;
}

// The delay of a sector (the first, or the period) with the speed-ups that apply.
u32 accelerated(u32 d)
{
    if (!cd_acceleration_applies())
        return d;
    // An active route replaces the general speed setting; the two do not multiply.
    return g_cd.warm_route_active ? route_delay() : cd_scaled(d);
}

void arm_irq_record(u64 seq) { cdrom_timing_arm(seq); }

// The guest has taken the sector last delivered: no interrupt outstanding, none deferred
// behind it and no transfer of its bytes under way. Only then may the boost bring the next
// sector forward: sooner, the next one would take the place of the sector the guest is
// reading, and a run resumed from a snapshot taken mid-read would read other data than the
// run that took it.
int cd_sector_taken(void)
{
    return !g_cd.pending_dataready && !(g_cd.irq_flag & 0x1F) && !(g_cd.request_reg & 0x80);
}

} // namespace

int cd_acceleration_applies(void)
{
    // XA sectors carry sound that plays in real time, so the drive has to keep its true pace while
    // they stream or may be selected.
    return !g_cd.xa_stream_active && !(g_cd.mode_reg & (CD_MODE_XA | CD_MODE_XA_FILTER));
}

int cd_guest_ready(void)
{
    // A running DMA excuses an unacknowledged interrupt, but not an INT1 already deferred: one
    // more sector would displace it.
    return !g_cd.pending_dataready && (!g_cd.irq_flag || dma_cdrom_transfer_active());
}

void cd_read_reset(void)
{
    // Only the warm routes and their counters are reset; the stream and the speed settings keep
    // their values.
    std::memset(g_cd.warm_routes, 0, sizeof g_cd.warm_routes);
    g_cd.warm_routes_count = 0;
    g_cd.warm_route_configured = 0;
    g_cd.warm_route_enabled = 0;
    cd_warm_route_disarm();
    g_cd.warm_route_matches = g_cd.warm_route_mismatches = g_cd.warm_route_sectors = 0;
    g_cd.warm_route_consumer_waits = g_cd.warm_route_consumer_wait_cycles = 0;
}

void start_read_stream(u8 cmd)
{
    cd_stop_cdda();
    cd_ring_clear();
    g_cd.request_reg &= 0x7F;
    // An INT1 left over from the previous stream would point ring_read at a slot of the ring just
    // cleared, so it is dropped along with its due time and record.
    g_cd.pending_dataready = 0;
    g_cd.pending_dataready_stat = 0;
    g_cd.pending_present_due = 0;
    g_cd.timing_pending_seq = CD_NO_SEQ;
    if (g_cd.mode_reg & CD_MODE_XA) {
        cd_reset_xa();
        spu_cd_audio_reset();
    }
    g_cd.setloc_pending = 0;
    // The stream advances its own copy of the position, which leaves the seek target as the guest
    // set it.
    g_cd.read_min = g_cd.seek_min;
    g_cd.read_sec = g_cd.seek_sec;
    g_cd.read_sect = g_cd.seek_sect;
    g_cd.read_cmd = cmd;
    // The first sector takes two periods: 2 * 225792 = 451584 at double speed and 2 * 451584 =
    // 903168 at single.
    const u32 d = accelerated((g_cd.mode_reg & CD_MODE_DOUBLE) ? 451584 : 903168);
    cdrom_probe_note(CD_PROBE_READ_START, d);
    g_cd.read_delay = s32(d);
    g_cd.timing_next_due = cd_now() + d;
    g_cd.reading = 1;
    g_cd.read_error_reported = 0;
    g_cd.stat_reg |= CD_STAT_READING;
    event_ring_record_aux(9, 18, d);
    cd_bisect_read_arm(d);
}

// The image could not supply the sector: the stream stops with an error, as a read with no
// disc does, and the image's fault is named once per stream.
static void unreadable_sector(s32 lba)
{
    if (!g_cd.read_error_reported) {
        std::fprintf(stderr, "cdrom: sector %d cannot be read from the disc image; the read stops with an error\n",
                     lba);
        g_cd.read_error_reported = 1;
    }
    g_cd.read_errors++;
    cd_stop_read_stream();
    g_cd.stat_reg &= u8(~CD_STAT_READING);
    // Set before the call, which answers at once if no interrupt is outstanding and otherwise
    // leaves the flag for a later call.
    g_cd.read_error_pending = 1;
    cd_deliver_read_error();
}

void cd_deliver_read_error(void)
{
    if (!g_cd.read_error_pending || g_cd.irq_flag)
        return;
    g_cd.read_error_pending = 0;
    // The error bit goes into the response only; stat_reg does not keep it.
    const u8 r = u8(g_cd.stat_reg | CD_STAT_ERROR);
    cd_respond(&r, 1, CD_INT_ERROR);
}

// Handles at most one sector a call, however many cycles e covers. The holds come before the
// countdown, so held cycles are not taken off read_delay.
void cd_read_step(u32 e)
{
    const int ready = cd_guest_ready();
    if (g_cd.warm_route_active) {
        // This hold has no time limit: the route waits for as long as the guest is not ready.
        if (!ready) {
            g_cd.warm_route_consumer_waits++;
            g_cd.warm_route_consumer_wait_cycles += e;
            return;
        }
    } else if (!g_cd.xa_stream_active && !(g_cd.mode_reg & (CD_MODE_XA | CD_MODE_WHOLE_SECTOR | CD_MODE_XA_FILTER))
               && g_cd.disc_speed_divisor != 1 && !ready) {
        const s32 period = s32((g_cd.mode_reg & CD_MODE_DOUBLE) ? CD_PERIOD_DOUBLE : CD_PERIOD_SINGLE);
        // This hold lasts about one normal period, after which the countdown resumes even if the
        // guest is still busy. At double speed with steps of 100000 cycles, three steps are held
        // and the fourth passes, as 300000 is no longer below 225792.
        if (g_cd.accel_block_accum < period) {
            g_cd.accel_block_accum += s32(e);
            g_cd.accel_consumer_waits++;
            g_cd.accel_consumer_wait_cycles += e;
            return;
        }
    }
    g_cd.read_delay -= s32(e);
    if (g_cd.read_delay > 0)
        return;

    const u64 now = cd_now();
    // Taken before the position advances, so that an error names the sector that failed.
    const s32 lba = cd_read_lba();
    const u64 seq = cdrom_timing_begin(g_cd.timing_next_due ? g_cd.timing_next_due : now, lba);
    if (g_cd.irq_flag) {
        const int dma = dma_cdrom_transfer_active();
        const int r = read_sector_at(g_cd.read_min, g_cd.read_sec, g_cd.read_sect);
        cd_advance_read_position();
        if (r == CD_SECTOR_UNREADABLE) {
            unreadable_sector(lba);
            return;
        }
        if (r == CD_SECTOR_DELIVERED) {
            // The newest sector becomes the current slot even though the guest has not
            // acknowledged the last interrupt.
            g_cd.ring_read = g_cd.ring_write;
            // Under a running DMA the sector gets no INT1, neither now nor deferred.
            if (dma) {
                cdrom_timing_flag(seq, CD_TIMING_DATA | CD_TIMING_DMA);
            } else {
                cdrom_timing_flag(seq, CD_TIMING_DATA | CD_TIMING_PENDED);
                // Only one INT1 can wait, and the newest sector takes the place. Three arrivals
                // before an acknowledge count 3 pended and 2 lost, and one INT1 is delivered.
                if (g_cd.pending_dataready) {
                    g_cd.int1_lost++;
                    trace_cdrom('P', 0, u32(g_cd.last_sector_lba), 0);
                    cdrom_timing_flag(g_cd.timing_pending_seq, CD_TIMING_LOST);
                }
                g_cd.pending_dataready = 1;
                // Status and slot are saved as of arrival, because both stat_reg and ring_write
                // may have moved on by the time the INT1 is delivered.
                g_cd.pending_dataready_stat = g_cd.stat_reg;
                g_cd.pending_dataready_slot = g_cd.ring_write;
                g_cd.timing_pending_seq = seq;
                g_cd.int1_pended++;
            }
        }
    } else {
        if (cd_slot_has_unread())
            trace_cdrom('O', 0, u32(g_cd.ring[g_cd.ring_read].pos), 0);
        const int r = read_sector_at(g_cd.read_min, g_cd.read_sec, g_cd.read_sect);
        cd_advance_read_position();
        if (r == CD_SECTOR_UNREADABLE) {
            unreadable_sector(lba);
            return;
        }
        // The end of XA data takes the place of this sector's INT1: the guest gets INT4 and
        // ring_read stays where it was.
        if (g_cd.xa_data_end_pending) {
            g_cd.xa_data_end_pending = 0;
            cd_respond_stat(CD_INT_DATA_END);
            cdrom_timing_flag(seq, CD_TIMING_DATA);
            arm_irq_record(seq);
        } else if (r == CD_SECTOR_DELIVERED) {
            // Select the slot before raising the interrupt, so that the guest finds the new sector
            // when it answers.
            g_cd.ring_read = g_cd.ring_write;
            cd_respond_stat(CD_INT_DATA_READY);
            g_cd.dataready_fires++;
            cdrom_timing_flag(seq, CD_TIMING_DATA);
            arm_irq_record(seq);
        }
    }

    // The stream may have stopped (end of file with auto pause).
    g_cd.accel_block_accum = 0;
    if (!g_cd.reading)
        return;
    const u32 p = accelerated((g_cd.mode_reg & CD_MODE_DOUBLE) ? CD_PERIOD_DOUBLE : CD_PERIOD_SINGLE);
    // read_delay is zero or negative here and carries the overshoot: 1000 cycles late at double
    // speed gives 225792 - 1000 = 224792, which keeps the average rate. If the overshoot is a full
    // period or more, a fresh period starts and the lateness is dropped.
    const s64 sum = s64(g_cd.read_delay) + p;
    g_cd.read_delay = sum <= 0 ? s32(p) : s32(sum);
    g_cd.timing_next_due = cd_now() + u64(g_cd.read_delay);
}

void cd_deliver_deferred_dataready(void)
{
    if (!g_cd.pending_present_due || cd_now() < g_cd.pending_present_due)
        return;
    // Cleared before the checks below. If another interrupt is outstanding by now, the INT1 stays
    // deferred until a new due time is set.
    g_cd.pending_present_due = 0;
    if (!g_cd.pending_dataready || g_cd.irq_flag)
        return;
    g_cd.pending_dataready = 0;
    const u64 seq = g_cd.timing_pending_seq;
    g_cd.timing_pending_seq = CD_NO_SEQ;
    // Back to the slot saved on arrival, since sectors buffered under a DMA may have moved
    // ring_read since.
    g_cd.ring_read = g_cd.pending_dataready_slot;
    cd_respond(&g_cd.pending_dataready_stat, 1, CD_INT_DATA_READY);
    arm_irq_record(seq);
    g_cd.dataready_fires++;
}

// ---- Speeds ------------------------------------------------------------------------------

void cdrom_set_speed(int divisor) { g_cd.disc_speed_divisor = divisor; }
// Only stored; it takes effect when cdrom_notify_game_started copies it into the divisor in use.
void cdrom_set_game_speed(int divisor) { g_cd.game_divisor = divisor; }
void cdrom_notify_game_started(void) { g_cd.disc_speed_divisor = g_cd.game_divisor; }

void cdrom_set_instant_rate(int rate)
{
    // Kept at 1 or more so that it can serve as a divisor.
    g_cd.instant_max_per_frame = rate < 1 ? 1 : rate > 4096 ? 4096 : rate;
}

int cdrom_get_instant_rate(void) { return g_cd.instant_max_per_frame; }

// ---- Warm routes -------------------------------------------------------------------------

void cd_warm_route_disarm(void)
{
    // The -1 values match nothing, because registration refuses a negative arm LBA. The match
    // counters are left alone.
    g_cd.warm_route_armed = 0;
    g_cd.warm_route_armed_lba = -1;
    g_cd.warm_route_active = 0;
    g_cd.warm_route_active_index = -1;
    g_cd.warm_route_next = 0;
    g_cd.warm_route_last_lba = -1;
}

// A full table, a null list, a negative arm LBA or a count outside 1 to 64 is ignored without a
// report. The LBAs are copied, so the caller may discard its array. Adding a route also cancels
// one that is armed or running.
void cdrom_register_warm_route(s32 arm_lba, const s32* lbas, int count, int rate)
{
    if (g_cd.warm_routes_count >= CD_MAX_WARM_ROUTES || count < 1 || count > CD_MAX_ROUTE_LBAS || arm_lba < 0
        || !lbas)
        return;
    CdWarmRoute& r = g_cd.warm_routes[g_cd.warm_routes_count++];
    r.arm_lba = arm_lba;
    std::memcpy(r.lbas, lbas, sizeof(s32) * size_t(count));
    r.count = count;
    r.rate = rate < 1 ? 1 : rate > 4096 ? 4096 : rate;
    g_cd.warm_route_configured = 1;
    g_cd.warm_route_enabled = 1;
    cd_warm_route_disarm();
}

int cdrom_warm_route_set_enabled(int on)
{
    g_cd.warm_route_enabled = on ? 1 : 0;
    if (!on)
        cd_warm_route_disarm();
    return on ? 1 : 0;
}

// Follows a route target by target. With arm LBA 100 and entries 200 and 300, target 100 arms it,
// 200 activates it with next at 1, and 300 moves next to 2.
void cd_warm_route_match(s32 t)
{
    if (g_cd.warm_route_configured != 1 || !g_cd.warm_route_enabled)
        return;
    // Checked first, even in the middle of a route: an arm LBA drops the running route and arms
    // again without counting a mismatch.
    for (int i = 0; i < g_cd.warm_routes_count; i++)
        if (g_cd.warm_routes[i].arm_lba == t) {
            cd_warm_route_disarm();
            g_cd.warm_route_armed = 1;
            g_cd.warm_route_armed_lba = t;
            g_cd.warm_route_last_lba = t;
            return;
        }
    if (g_cd.warm_route_active) {
        // A repeated seek to the same target neither advances the route nor ends it.
        if (t == g_cd.warm_route_last_lba)
            return;
        const int i = g_cd.warm_route_active_index;
        // The index and bounds tests must precede the read of lbas. A new target after the last
        // entry also ends the route here, since next then equals count.
        if (i < 0 || i >= g_cd.warm_routes_count || g_cd.warm_route_next >= g_cd.warm_routes[i].count
            || t != g_cd.warm_routes[i].lbas[g_cd.warm_route_next]) {
            cd_warm_route_disarm();
            g_cd.warm_route_mismatches++;
        } else {
            g_cd.warm_route_last_lba = t;
            g_cd.warm_route_next++;
        }
        return;
    }
    if (!g_cd.warm_route_armed)
        return;
    // Saved first because the disarm resets it. An armed route gets one chance: the next target
    // either starts it or counts as a mismatch.
    const s32 armed = g_cd.warm_route_armed_lba;
    cd_warm_route_disarm();
    // Several routes may share an arm LBA; the first entry tells them apart, and the earliest
    // registered wins a tie.
    for (int i = 0; i < g_cd.warm_routes_count; i++)
        if (g_cd.warm_routes[i].arm_lba == armed && g_cd.warm_routes[i].lbas[0] == t) {
            g_cd.warm_route_active = 1;
            g_cd.warm_route_active_index = i;
            g_cd.warm_route_next = 1;
            g_cd.warm_route_last_lba = t;
            g_cd.warm_route_matches++;
            return;
        }
    g_cd.warm_route_mismatches++;
}

// ---- After loads -------------------------------------------------------------------------

void cdrom_apply_savestate_delay_caps(int verbose)
{
    psx_devices_forget_distance(); // the host's frame hook calls it between device steps
    const u64 now = cd_now();
    // The caps only bring a time forward. At cycle 1000000 a response due at 1400000 moves to
    // 1004096, while one due at 1003000 stays.
    if (g_cd.pending.active && g_cd.pending.due > now + k_boost_cap) {
        if (verbose) {
            const u64 left = g_cd.pending.due - now;
            std::fprintf(stderr, "cdrom: savestate clamped pending cmd=0x%02X delay %d -> %d\n", g_cd.pending.cmd,
                         int(left > 0x7FFFFFFFu ? 0x7FFFFFFFu : left), int(k_boost_cap));
        }
        g_cd.pending.due = now + k_boost_cap;
    }
    if (g_cd.reading && !g_cd.xa_stream_active && cd_sector_taken() && g_cd.read_delay > s32(k_boost_cap)) {
        if (verbose)
            std::fprintf(stderr, "cdrom: savestate clamped read_delay %d -> %d\n", g_cd.read_delay, int(k_boost_cap));
        // The countdown and its due time move together, or the timing record would measure the
        // sector against the old schedule.
        g_cd.read_delay = s32(k_boost_cap);
        g_cd.timing_next_due = now + k_boost_cap;
    }
    if (g_cd.irq_present_due && g_cd.irq_present_due > now + k_boost_cap)
        g_cd.irq_present_due = now + k_boost_cap;
}

void cdrom_accelerate_after_savestate(void)
{
    g_cd.savestate_cd_boost_vblanks = k_boost_vblanks;
    const int verbose = psx_switch_on("PSX_POST_LOAD_PROBE");
    if (verbose)
        std::fprintf(stderr, "cdrom: savestate boost armed for %d vblanks (delay cap %d)\n", k_boost_vblanks,
                     int(k_boost_cap));
    // The caps may have moved due times ahead of the deadline the device service already holds, so
    // it is recomputed afterwards.
    cdrom_apply_savestate_delay_caps(verbose);
    psx_devices_recompute_deadline();
}

void cdrom_savestate_boost_vblank(void)
{
    if (g_cd.savestate_cd_boost_vblanks < 1)
        return;
    // Applied again at each vblank because commands and sectors since the last one have set full
    // delays of their own.
    cdrom_apply_savestate_delay_caps(0);
    g_cd.savestate_cd_boost_vblanks--;
}

int cdrom_savestate_cd_wait_active(void)
{
    if (g_cd.savestate_cd_boost_vblanks < 1)
        return 0;
    // A second response counts only while its time is still ahead; a data read counts for as long
    // as it runs. XA streams do not count, as the caps leave their pace alone.
    return (g_cd.pending.active && g_cd.pending.due && g_cd.pending.due > cd_now())
           || (g_cd.reading && !g_cd.xa_stream_active);
}

int cdrom_savestate_boost_vblanks_remaining(void) { return g_cd.savestate_cd_boost_vblanks; }

int cdrom_xa_stream_active(void) { return g_cd.reading && g_cd.xa_stream_active; }

void cdrom_resync_deadlines_after_restore(void)
{
    // read_delay is relative and survives a change of clock, so the absolute due time is rebuilt
    // from it.
    if (g_cd.reading && g_cd.read_delay > 0)
        g_cd.timing_next_due = cd_now() + u64(g_cd.read_delay);
    else if (!g_cd.reading)
        g_cd.timing_next_due = 0;
    // The lid comes back closed with no interrupt owed, whatever the restored state held.
    g_cd.lid.close_due = 0;
    g_cd.lid.is_open = 0;
    g_cd.lid.shell_latch = 0;
    g_cd.lid_irq_pending = 0;
}
