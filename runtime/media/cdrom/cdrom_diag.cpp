// The CD-ROM drive's rings (event trace, command and sector histories, sector timing, read
// bursts), probes and counters, the debug record and last-sector copy, and the status
// queries. Rings are zero-initialised file statics (about 6 MB), written with a few stores
// per event; nothing allocates. The JSON writers and bisect lines are in cdrom_diag_text.cpp.
#include "runtime/media/cdrom/cdrom_diag.h"

#include <cstring>

#include "host/host_shell.h"
#include "platform/plat_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/media/cdrom/cdrom_diag_internal.h"
#include "runtime/media/cdrom/cdrom_internal.h"

// Records what the drive did in fixed-size rings and answers queries from them and from g_cd. A
// ring's counter is both the next sequence number and the total written, and the entry's place is
// that number modulo the ring size, so old entries are overwritten silently. The trace and history
// recorders copy g_cd as it stands at the call, which makes the moment of the call part of the
// record. Timing records are filled in stages instead: cdrom_timing_begin returns a sequence
// number, and later calls find the record again through timing_at. Read bursts also decide whether
// a load still counts as in progress.
CdDiagState g_cd_diag;

namespace {

CdTraceEntry s_trace[CDROM_TRACE_ENTRIES];
CdCommandRecord s_commands[CDROM_COMMAND_ENTRIES];
CdSectorRecord s_sectors[CDROM_SECTOR_ENTRIES];
CdReadBurst s_bursts[CDROM_BURST_RECORDS];

// Saturates at the largest s32, because the snapshot stores these cycle counts in signed fields.
u32 capped(u64 d) { return d > 0x7FFFFFFFu ? 0x7FFFFFFFu : u32(d); }
// A due time already passed gives 0; the unsigned subtraction would otherwise wrap to a huge wait.
u32 left_until(u64 due, u64 now) { return due > now ? capped(due - now) : 0; }
u8 low(s32 v) { return u8(v); }

// The mask keeps the slot index within 0 to 7, whatever ring_read has counted up to.
const CdSectorSlot& current_slot() { return g_cd.ring[g_cd.ring_read & 7]; }

CdSectorTiming* timing_at(u64 seq)
{
    // Rejects the no-record marker, numbers not handed out yet and records already overwritten.
    // With 5000 begun and room for 4096, number 904 is the oldest still found and 903 is gone. The
    // drive may therefore hold a number for any length of time and pass it in later.
    if (seq == CD_NO_SEQ || seq >= g_cd_diag.timing_total || g_cd_diag.timing_total - seq > CDROM_TIMING_RECORDS)
        return nullptr;
    CdSectorTiming& r = g_cd_diag.timing[seq % CDROM_TIMING_RECORDS];
    return r.seq == seq ? &r : nullptr;
}

u64 host_ms() { return plat_mono_ns() / 1000000u; }

} // namespace

void trace_cdrom(u8 kind, u32 addr, u32 val, u32 w)
{
    const u64 seq = g_cd_diag.trace_seq++;
    CdTraceEntry& e = s_trace[seq % CDROM_TRACE_ENTRIES];
    const CdSectorSlot& slot = current_slot();
    e.seq = seq;
    e.addr = addr;
    e.val = val;
    e.func = g_debug_current_func_addr;
    e.pc = g_debug_last_store_pc;
    e.frame = u32(s_frame_count);
    e.i_stat = i_stat;
    e.kind = kind;
    e.w = u8(w);
    e.index = g_cd.index_reg;
    e.stat = g_cd.stat_reg;
    e.irq_enable = g_cd.irq_enable;
    e.irq_flag = g_cd.irq_flag;
    e.param = low(g_cd.param_count);
    e.resp_read = low(g_cd.response_read);
    e.resp_count = low(g_cd.response_count);
    // Data counts as available while the slot holds a sector that has not been read to its end.
    e.sector_avail = slot.size > 0 && slot.pos < slot.size;
    e.request = g_cd.request_reg;
    e.mode = g_cd.mode_reg;
    e.pending_cmd = g_cd.pending.cmd;
    e.pending = u8(g_cd.pending.active);
    e.reading = low(g_cd.reading);
    e.read_cmd = g_cd.read_cmd;
    e.sector_pos = u32(slot.pos);
    e.sector_size = u32(slot.size);
    // The due cycle means something only while a response is pending, so an idle slot is recorded
    // as 0.
    e.pending_delay = g_cd.pending.active ? left_until(g_cd.pending.due, cd_now()) : 0;
    e.read_delay = g_cd.read_delay;
}

void record_command_history(u8 kind, u8 cmd, const u8* params, int n)
{
    const u64 seq = g_cd_diag.command_seq++;
    CdCommandRecord& r = s_commands[seq % CDROM_COMMAND_ENTRIES];
    // The slot may hold an older command. Clearing it makes parameter and response bytes beyond
    // the recorded counts read as zero.
    std::memset(&r, 0, sizeof r);
    n = n < 0 ? 0 : n > 16 ? 16 : n;
    r.seq = seq;
    r.cycle = cd_now();
    r.frame = u32(s_frame_count);
    r.func = g_debug_current_func_addr;
    r.pc = g_debug_last_store_pc;
    r.i_stat = i_stat;
    r.kind = kind;
    r.cmd = cmd;
    r.param_count = u8(n);
    if (params && n)
        std::memcpy(r.params, params, size_t(n));
    r.stat = g_cd.stat_reg;
    r.request = g_cd.request_reg;
    r.irq_enable = g_cd.irq_enable;
    r.irq_flag = g_cd.irq_flag;
    r.mode = g_cd.mode_reg;
    r.seek_msf[0] = g_cd.seek_min, r.seek_msf[1] = g_cd.seek_sec, r.seek_msf[2] = g_cd.seek_sect;
    r.read_msf[0] = low(g_cd.read_min), r.read_msf[1] = low(g_cd.read_sec), r.read_msf[2] = low(g_cd.read_sect);
    r.read_cmd = g_cd.read_cmd;
    r.reading = g_cd.reading ? 1 : 0;
    r.pending_cmd = g_cd.pending.cmd;
    r.pending = g_cd.pending.active ? 1 : 0;
    r.queued_cmd = g_cd.queued_cmd.cmd;
    r.queued = g_cd.queued_cmd.queued ? 1 : 0;
    // Bounds the copy to the record's 16 response bytes whatever the live count says.
    const s32 rc = g_cd.response_count < 0 ? 0 : g_cd.response_count > 16 ? 16 : g_cd.response_count;
    r.response_count = u8(rc);
    std::memcpy(r.response, g_cd.response_fifo, size_t(rc));
}

void record_sector_history(int delivered, int xa_played, int skip_reason, const u8* bytes)
{
    const u64 seq = g_cd_diag.sector_seq++;
    CdSectorRecord& r = s_sectors[seq % CDROM_SECTOR_ENTRIES];
    r.seq = seq;
    r.lba = g_cd.last_sector_lba;
    r.size = delivered ? g_cd.last_sector_size : s32(CD_USER_BYTES);
    r.frame = g_cd.last_sector_frame;
    r.mode = g_cd.mode_reg;
    r.have_raw = g_cd.last_sector_have_raw;
    r.raw_mode = g_cd.last_sector_raw_mode;
    r.xa_file = g_cd.last_sector_xa_file;
    r.xa_channel = g_cd.last_sector_xa_channel;
    r.xa_submode = g_cd.last_sector_xa_submode;
    r.xa_coding = g_cd.last_sector_xa_coding;
    r.data_delivered = delivered ? 1 : 0;
    r.xa_audio_delivered = xa_played ? 1 : 0;
    r.skip_reason = u8(skip_reason);
    r.bytes_len = sizeof r.bytes;
    // When given, bytes must point to at least 128 readable bytes, since the whole field is
    // copied.
    if (bytes)
        std::memcpy(r.bytes, bytes, sizeof r.bytes);
}

// Opens a record and returns its number, which the caller passes to the flag and arm calls. due is
// when the sector was meant to arrive and buffer is the cycle now, so their difference is the
// lateness.
u64 cdrom_timing_begin(u64 due, s32 lba)
{
    const u64 seq = g_cd_diag.timing_total++;
    CdSectorTiming& r = g_cd_diag.timing[seq % CDROM_TIMING_RECORDS];
    // The flags are built up later with OR, so those of the record that used this slot before must
    // go first.
    std::memset(&r, 0, sizeof r);
    r.seq = seq;
    r.due = due;
    r.buffer = cd_now();
    r.frame = u32(s_frame_count);
    r.lba = lba;
    return seq;
}

void cdrom_timing_flag(u64 seq, u8 flags)
{
    if (CdSectorTiming* r = timing_at(seq))
        r->flags |= flags;
}

void cdrom_timing_arm(u64 seq)
{
    CdSectorTiming* r = timing_at(seq);
    if (!r)
        return;
    r->flags |= CD_TIMING_IRQ_ARMED;
    r->irq_arm = cd_now();
    // Remembers which record the raised interrupt belongs to, since cdrom_timing_mark_intc
    // receives no number. The separate set flag is needed because 0 is a valid sequence number.
    g_cd_diag.timing_irq_seq = seq;
    g_cd_diag.timing_irq_set = 1;
}

void cdrom_timing_mark_intc(void)
{
    CdSectorTiming* r = g_cd_diag.timing_irq_set ? timing_at(g_cd_diag.timing_irq_seq) : nullptr;
    // The first arrival is the one kept; marking the same record again must not move its time.
    if (!r || (r->flags & CD_TIMING_INTC))
        return;
    r->flags |= CD_TIMING_INTC;
    r->intc = cd_now();
}

void cdrom_burst_note_sector(void)
{
    const u32 f = u32(s_frame_count);
    const u64 t = host_ms();
    CdReadBurst* b = nullptr;
    if (g_cd_diag.burst_count) {
        CdReadBurst& newest = s_bursts[(g_cd_diag.burst_count - 1) % CDROM_BURST_RECORDS];
        // Added in 64 bits so the sum cannot wrap near the top of the frame counter. If the last
        // sector came in frame 100, one in frame 130 extends the burst and one in frame 131 starts
        // a new one.
        if (u64(newest.end_frame) + CDROM_BURST_GAP_FRAMES >= f)
            b = &newest;
    }
    if (!b) {
        // The count goes up before the burst is filled, so the next sector finds this one as the
        // newest.
        b = &s_bursts[g_cd_diag.burst_count++ % CDROM_BURST_RECORDS];
        std::memset(b, 0, sizeof *b);
        b->start_frame = f;
        b->start_ms = t;
    }
    b->end_frame = f;
    b->end_ms = t;
    b->sectors++;
    const int i = g_cd.warm_route_active_index;
    // The route index is checked against the table before use; an active route with an index
    // outside it falls back to the general rate. Rate and divisor are rewritten for each sector,
    // so a burst shows the settings of its latest one.
    const bool route = g_cd.warm_route_active && i >= 0 && i < g_cd.warm_routes_count;
    b->rate = u32(route ? g_cd.warm_routes[i].rate : g_cd.instant_max_per_frame);
    b->divisor = g_cd.warm_route_active ? 0 : u32(g_cd.disc_speed_divisor);
}

void cdrom_probe_note(int probe, u32 cycles)
{
    if (probe < 0 || probe >= CD_PROBE_COUNT)
        return;
    g_cd_diag.probes[probe].count++;
    // Cycles are summed, so a reader divides by count for the average delay.
    g_cd_diag.probes[probe].cycles += cycles;
    if (probe == CD_PROBE_READ_START)
        g_cd_diag.timing_stream_starts++;
}

// A ring that was never written keeps its pages untouched.
void cdrom_debug_clear_trace(void)
{
    if (g_cd_diag.trace_seq)
        std::memset(s_trace, 0, sizeof s_trace);
    g_cd_diag.trace_seq = 0;
}

void cdrom_debug_clear_command_history(void)
{
    if (g_cd_diag.command_seq)
        std::memset(s_commands, 0, sizeof s_commands);
    g_cd_diag.command_seq = 0;
}

void cdrom_debug_clear_sector_history(void)
{
    if (g_cd_diag.sector_seq)
        std::memset(s_sectors, 0, sizeof s_sectors);
    g_cd_diag.sector_seq = 0;
}

namespace {
CdIrqOverwrites s_overwrites;
}

void cdrom_note_irq_overwrite(u8 previous, u8 next)
{
    CdIrqOverwrites& o = s_overwrites;
    const u32 frame = u32(s_frame_count);
    // The first overwrite is kept for good while the last is replaced each time, so both ends of a
    // series survive without a ring.
    if (o.count++ == 0) {
        o.first_prev = previous;
        o.first_new = next;
        o.first_frame = frame;
    }
    o.last_prev = previous;
    o.last_new = next;
    o.last_frame = frame;
}

void cdrom_get_irq_overwrites(CdIrqOverwrites* out)
{
    if (out)
        *out = s_overwrites;
}

// Timing records, probes and read bursts are not cleared here; cdrom_timing_reset handles the
// timing window and the probes.
void cdrom_diag_reset(void)
{
    s_overwrites = CdIrqOverwrites{};
    cdrom_debug_clear_trace();
    cdrom_debug_clear_command_history();
    cdrom_debug_clear_sector_history();
}

// Hands out the ring itself, not a copy, and returns the total written, from which the reader
// works out the order. After 70000 events the oldest entry left is number 4464, at index 4464.
u64 cdrom_debug_get_trace(const CdTraceEntry** out)
{
    if (out)
        *out = s_trace;
    return g_cd_diag.trace_seq;
}

u64 cdrom_debug_get_command_history(const CdCommandRecord** out)
{
    if (out)
        *out = s_commands;
    return g_cd_diag.command_seq;
}

u64 cdrom_debug_get_sector_history(const CdSectorRecord** out)
{
    if (out)
        *out = s_sectors;
    return g_cd_diag.sector_seq;
}

int cdrom_timing_record(u64 seq, CdSectorTiming* out)
{
    const CdSectorTiming* r = timing_at(seq);
    if (!r || !out)
        return 0;
    *out = *r;
    return 1;
}

void cdrom_timing_reset(void)
{
    // The window's start is noted instead of zeroing timing_total, so numbers the drive still
    // holds keep pointing at their own records.
    g_cd_diag.timing_reset_seq = g_cd_diag.timing_total;
    g_cd_diag.timing_stream_starts = 0;
    g_cd_diag.timing_reset_cycle = cd_now();
    std::memset(g_cd_diag.probes, 0, sizeof g_cd_diag.probes);
}

int cdrom_get_bursts(CdReadBurst* out, int count)
{
    if (!out || count < 1)
        return 0;
    u64 n = g_cd_diag.burst_count < CDROM_BURST_RECORDS ? g_cd_diag.burst_count : CDROM_BURST_RECORDS;
    if (u64(count) < n)
        n = u64(count);
    for (u64 i = 0; i < n; i++)
        out[i] = s_bursts[(g_cd_diag.burst_count - 1 - i) % CDROM_BURST_RECORDS];
    return int(n);
}

void cdrom_debug_snapshot(CdromDebugSnapshot* out)
{
    if (!out)
        return;
    std::memset(out, 0, sizeof *out);
    // Read once, so that both remaining times are measured from the same cycle.
    const u64 now = cd_now();
    const CdSectorSlot& slot = current_slot();
    out->trace_total = g_cd_diag.trace_seq;
    out->index = g_cd.index_reg;
    out->stat = g_cd.stat_reg;
    out->request = g_cd.request_reg;
    out->irq_enable = g_cd.irq_enable;
    out->irq_flag = g_cd.irq_flag;
    out->mode = g_cd.mode_reg;
    out->seek_min = g_cd.seek_min;
    out->seek_sec = g_cd.seek_sec;
    out->seek_sect = g_cd.seek_sect;
    out->pending_cmd = g_cd.pending.cmd;
    out->queued_cmd = g_cd.queued_cmd.cmd;
    out->queued = u8(g_cd.queued_cmd.queued);
    out->queued_len = low(g_cd.queued_cmd.len);
    out->has_disc = cdrom_has_disc();
    out->param_count = g_cd.param_count;
    out->response_read = g_cd.response_read;
    out->response_count = g_cd.response_count;
    out->sector_pos = slot.pos;
    out->sector_avail = slot.size > 0 && slot.pos < slot.size;
    out->sector_size = slot.size;
    out->reading = g_cd.reading;
    out->read_min = g_cd.read_min;
    out->read_sec = g_cd.read_sec;
    out->read_sect = g_cd.read_sect;
    out->read_cmd = g_cd.read_cmd;
    out->filter_file = g_cd.filter_file;
    out->filter_channel = g_cd.filter_channel;
    out->muted = g_cd.cd_muted;
    out->read_delay = g_cd.read_delay;
    // A present time of 0 means none is scheduled, not one that is overdue.
    out->present_left = s32(g_cd.irq_present_due ? left_until(g_cd.irq_present_due, now) : 0);
    out->pending_active = s32(g_cd.pending.active);
    out->pending_left = s32(g_cd.pending.active ? left_until(g_cd.pending.due, now) : 0);
    out->pending_phase = s32(g_cd.pending.phase);
    out->disc_speed_divisor = g_cd.disc_speed_divisor;
    out->i_stat = i_stat;
    out->last_sector_lba = g_cd.last_sector_lba;
    out->last_sector_size = g_cd.last_sector_size;
    out->last_sector_frame = g_cd.last_sector_frame;
    out->last_sector_mode = g_cd.last_sector_mode;
    out->last_sector_have_raw = g_cd.last_sector_have_raw;
    out->int1_pended = g_cd.int1_pended;
    out->int1_lost = g_cd.int1_lost;
    out->ring_starved = g_cd.ring_starved;
    out->ring_dropped = g_cd.ring_dropped;
    out->accel_consumer_waits = g_cd.accel_consumer_waits;
    out->accel_consumer_wait_cycles = g_cd.accel_consumer_wait_cycles;
    out->pending_dataready = g_cd.pending_dataready;
}

u32 cdrom_debug_copy_last_sector(u32 pos, u32 len, u8* dst, CdLastSectorInfo* info)
{
    // Filled even when no bytes are copied. available, read_pos and size describe the ring slot
    // the guest is reading, while last_size and the copied bytes belong to the last sector read,
    // which may be a different one.
    if (info) {
        const CdSectorSlot& slot = current_slot();
        std::memset(info, 0, sizeof *info);
        info->available = slot.size > 0 && slot.pos < slot.size;
        info->read_pos = slot.pos;
        info->size = slot.size;
        info->lba = g_cd.last_sector_lba;
        info->last_size = g_cd.last_sector_size;
        info->frame = g_cd.last_sector_frame;
        info->mode = g_cd.last_sector_mode;
        info->have_raw = g_cd.last_sector_have_raw;
    }
    const s32 size = g_cd.last_sector_size;
    if (!dst || size < 1 || pos >= u32(size))
        return 0;
    // Compares with what is left instead of adding pos and len, which could overflow. With size
    // 2048, pos 2000 and len 100, 48 bytes are copied.
    const u32 n = len < u32(size) - pos ? len : u32(size) - pos;
    std::memcpy(dst, g_cd.last_sector_buffer + pos, n);
    return n;
}

s32 cdrom_get_delivered_lba(void) { return g_cd.last_sector_lba; }

int cdrom_fmv_stream_pending(void)
{
    // A read whose mode has any of the XA, whole-sector or filter bits counts as streaming before
    // any XA audio has played.
    return g_cd.xa_stream_active || (g_cd.reading && (g_cd.mode_reg & (CD_MODE_XA | CD_MODE_WHOLE_SECTOR | CD_MODE_XA_FILTER)));
}

int cdrom_data_read_active(void) { return g_cd.reading && !g_cd.xa_stream_active; }

int cdrom_load_in_progress(void)
{
    // Checked first, so streaming is not reported as loading even while the drive reads.
    if (g_cd.xa_stream_active)
        return 0;
    if (g_cd.reading)
        return 1;
    if (!g_cd_diag.burst_count)
        return 0;
    const CdReadBurst& newest = s_bursts[(g_cd_diag.burst_count - 1) % CDROM_BURST_RECORDS];
    // Stays 1 for 30 frames after the last delivered data sector, which bridges the gaps between a
    // load's separate reads.
    return u64(newest.end_frame) + CDROM_BURST_GAP_FRAMES >= u64(u32(s_frame_count)) ? 1 : 0;
}

u64 cdrom_get_dataready_fires(void) { return g_cd.dataready_fires; }
u64 cdrom_get_burst_total(void) { return g_cd_diag.burst_count; }
u64 cdrom_timing_total(void) { return g_cd_diag.timing_total; }
