// The CD-ROM drive's snapshot section: the guest-visible drive state with deadlines stored as
// cycles remaining, the current sector slot, the last sector read, the stream, CD audio, XA
// and the pending and queued commands, then the XA volumes and an unconsumed Setloc. The
// snapshot container and the rollback digests call it; host-side state (speed-up routes,
// recorders, the disc roster) stays out. The reader takes the older layout without the tail.
#include "runtime/media/cdrom/cdrom_snapshot.h"

#include <cstring>

#include "runtime/core/irq/psx_device_service.h"
#include "runtime/media/cdrom/cdrom_internal.h"

namespace {

constexpr u32 k_size_without_volumes = 4935; // the layout before the XA volumes and the Setloc
constexpr u32 k_lid_open_cycles = 67737600;
constexpr u32 k_distance_max = 0x7FFFFFFF;
constexpr u32 k_acknowledged_int1_delay = 500; // from the acknowledge to a deferred INT1

// Counts (null cursor) or copies field after field, stopping at the first that does not fit.
struct CdSnapSink {
    u8* cursor;
    u8* end;
    u32 count;
};

void put(CdSnapSink& k, const void* p, u32 n)
{
    if (k.cursor) {
        if (u32(k.end - k.cursor) < n) {
            k.cursor = k.end; // nothing after a field that did not fit
            return;
        }
        std::memcpy(k.cursor, p, n);
        k.cursor += n;
    }
    k.count += n;
}
void put8(CdSnapSink& k, u8 v) { put(k, &v, 1); }
void put32(CdSnapSink& k, u32 v)
{
    const u8 b[4] = {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)};
    put(k, b, 4);
}
void put64(CdSnapSink& k, u64 v)
{
    put32(k, u32(v));
    put32(k, u32(v >> 32));
}
void zeros(CdSnapSink& k, u32 n)
{
    static const u8 z[16] = {};
    put(k, z, n);
}

u32 remaining(u64 due, u64 now)
{
    if (!due || due <= now)
        return 0;
    const u64 d = due - now;
    return d > k_distance_max ? k_distance_max : u32(d);
}

void cdrom_snap_emit(CdSnapSink& k)
{
    const u64 now = cd_now();
    const CdromState& s = g_cd;
    const CdSectorSlot& cur = s.ring[s.ring_read & 7];
    put8(k, s.index_reg);
    put8(k, s.stat_reg);
    put8(k, s.request_reg);
    put8(k, s.irq_enable);
    put8(k, s.irq_flag);
    put32(k, s.intc_request_latched);
    put32(k, s.irq_generation);
    put32(k, s.intc_latched_generation);
    put32(k, remaining(s.irq_present_due, now));
    put(k, s.param_fifo, 16);
    put32(k, u32(s.param_count));
    put(k, s.response_fifo, 16);
    put32(k, u32(s.response_read));
    put32(k, u32(s.response_count));
    // An empty slot holds what an earlier sector left there, which nothing reads: written as
    // zeros, so a drive restored from a snapshot writes what the drive it came from writes.
    static const u8 k_empty_slot[CD_SLOT_BYTES] = {};
    put(k, cur.size > 0 ? cur.data : k_empty_slot, CD_SLOT_BYTES);
    put32(k, u32(cur.pos));
    put32(k, cur.size >= 1 && cur.pos < cur.size ? 1 : 0);
    put32(k, u32(cur.size));
    put(k, s.last_sector_buffer, CD_SLOT_BYTES);
    put32(k, u32(s.last_sector_lba));
    put32(k, u32(s.last_sector_size));
    zeros(k, 16);
    put32(k, 0); // the frame of the last sector: host time, so equal states write equal bytes
    put8(k, s.last_sector_mode);
    put8(k, s.last_sector_have_raw);
    put8(k, s.last_sector_raw_mode);
    put8(k, s.last_sector_xa_file);
    put8(k, s.last_sector_xa_channel);
    put8(k, s.last_sector_xa_submode);
    put8(k, s.last_sector_xa_coding);
    put8(k, s.seek_min);
    put8(k, s.seek_sec);
    put8(k, s.seek_sect);
    put32(k, u32(s.setloc_lba));
    put32(k, u32(s.setloc_seek_far));
    put32(k, u32(s.reading));
    put32(k, u32(s.read_min));
    put32(k, u32(s.read_sec));
    put32(k, u32(s.read_sect));
    put8(k, s.mode_reg);
    put8(k, s.read_cmd);
    put32(k, u32(s.read_delay));
    put8(k, s.filter_file);
    put8(k, s.filter_channel);
    put8(k, s.cd_muted);
    put32(k, u32(s.cdda_playing));
    put32(k, u32(s.cdda_track));
    put32(k, u32(s.cdda_lba));
    put32(k, u32(s.cdda_delay));
    put32(k, u32(s.cdda_data_end_pending));
    put32(k, u32(s.xa_data_end_pending));
    put64(k, s.cdda_sectors_played);
    put32(k, u32(s.xa_hist_l[0]));
    put32(k, u32(s.xa_hist_l[1]));
    put32(k, u32(s.xa_hist_r[0]));
    put32(k, u32(s.xa_hist_r[1]));
    put8(k, s.xa_stream_file);
    put8(k, s.xa_stream_channel);
    put8(k, s.xa_stream_coding);
    put32(k, u32(s.xa_stream_active));
    put32(k, u32(s.disc_speed_divisor));
    put32(k, u32(s.game_divisor));
    put32(k, u32(s.instant_max_per_frame));
    put8(k, s.pending.cmd);
    put32(k, s.pending.active);
    put32(k, s.pending.active ? remaining(s.pending.due, now) : 0);
    put32(k, s.pending.phase);
    put8(k, s.queued_cmd.cmd);
    put(k, s.queued_cmd.params, 16);
    put32(k, u32(s.queued_cmd.len));
    put32(k, s.queued_cmd.queued);
    put8(k, s.pending_dataready);
    put8(k, s.pending_dataready_stat);
    // The guest-visible values the older layout left out.
    put(k, s.cd_pending_vol, 4);
    put(k, s.cd_decode_vol, 4);
    put8(k, s.setloc_pending);
}

struct CdSnapSource {
    const u8* p;
    u32 at;

    void get(void* out, u32 n)
    {
        std::memcpy(out, p + at, n);
        at += n;
    }
    u8 u8_() { return p[at++]; }
    u32 u32_()
    {
        const u32 v = p[at] | p[at + 1] << 8 | p[at + 2] << 16 | u32(p[at + 3]) << 24;
        at += 4;
        return v;
    }
    s32 s32_() { return s32(u32_()); }
    u64 u64_()
    {
        const u64 lo = u32_();
        return lo | u64(u32_()) << 32;
    }
};

// The staged drive: the live one with the section read over it, applied only when valid.
CdromState s_stage;

// Reads the section's fields over m (the live drive's copy); the deadlines as stored.
void parse(const u8* data, u32 size, CdromState& m, u32& present_left, u32& pending_left)
{
    CdSnapSource in = {data, 0};
    m.index_reg = in.u8_();
    m.stat_reg = in.u8_();
    m.request_reg = in.u8_();
    m.irq_enable = in.u8_();
    m.irq_flag = in.u8_();
    m.intc_request_latched = in.u32_();
    m.irq_generation = in.u32_();
    m.intc_latched_generation = in.u32_();
    present_left = in.u32_();
    in.get(m.param_fifo, 16);
    m.param_count = in.s32_();
    in.get(m.response_fifo, 16);
    m.response_read = in.s32_();
    m.response_count = in.s32_();
    for (CdSectorSlot& slot : m.ring)
        slot.size = slot.pos = 0;
    CdSectorSlot& cur = m.ring[0];
    in.get(cur.data, CD_SLOT_BYTES);
    cur.pos = in.s32_();
    (void)in.u32_(); // the unread flag follows from the position and size
    cur.size = in.s32_();
    in.get(m.last_sector_buffer, CD_SLOT_BYTES);
    m.last_sector_lba = in.s32_();
    m.last_sector_size = in.s32_();
    in.at += 16;
    m.last_sector_frame = in.u32_();
    m.last_sector_mode = in.u8_();
    m.last_sector_have_raw = in.u8_();
    m.last_sector_raw_mode = in.u8_();
    m.last_sector_xa_file = in.u8_();
    m.last_sector_xa_channel = in.u8_();
    m.last_sector_xa_submode = in.u8_();
    m.last_sector_xa_coding = in.u8_();
    m.seek_min = in.u8_();
    m.seek_sec = in.u8_();
    m.seek_sect = in.u8_();
    m.setloc_lba = in.s32_();
    m.setloc_seek_far = in.s32_();
    m.reading = in.s32_();
    m.read_min = in.s32_();
    m.read_sec = in.s32_();
    m.read_sect = in.s32_();
    m.mode_reg = in.u8_();
    m.read_cmd = in.u8_();
    m.read_delay = in.s32_();
    m.filter_file = in.u8_();
    m.filter_channel = in.u8_();
    m.cd_muted = in.u8_();
    m.cdda_playing = in.s32_();
    m.cdda_track = in.s32_();
    m.cdda_lba = in.s32_();
    m.cdda_delay = in.s32_();
    m.cdda_data_end_pending = in.s32_();
    m.xa_data_end_pending = in.s32_();
    m.cdda_sectors_played = in.u64_();
    m.xa_hist_l[0] = in.s32_();
    m.xa_hist_l[1] = in.s32_();
    m.xa_hist_r[0] = in.s32_();
    m.xa_hist_r[1] = in.s32_();
    m.xa_stream_file = in.u8_();
    m.xa_stream_channel = in.u8_();
    m.xa_stream_coding = in.u8_();
    m.xa_stream_active = in.s32_();
    m.disc_speed_divisor = in.s32_();
    m.game_divisor = in.s32_();
    m.instant_max_per_frame = in.s32_();
    m.pending.cmd = in.u8_();
    m.pending.active = in.u32_();
    pending_left = in.u32_();
    m.pending.phase = in.u32_();
    m.queued_cmd.cmd = in.u8_();
    in.get(m.queued_cmd.params, 16);
    m.queued_cmd.len = in.s32_();
    m.queued_cmd.queued = in.u32_();
    m.pending_dataready = in.u8_();
    m.pending_dataready_stat = in.u8_();
    m.setloc_pending = 0;
    if (size > k_size_without_volumes) {
        in.get(m.cd_pending_vol, 4);
        in.get(m.cd_decode_vol, 4);
        m.setloc_pending = in.u8_();
    }
}

// Fields that index the FIFOs or the sector buffers; out of range, a later register access
// would read or write outside them. The instant rate divides the frame length. Positions,
// the track and the XA histories stay where the drive can put them (a position comes from
// the byte-wide Setloc fields and moves a sector at a time), so the sector and ADPCM
// arithmetic over them cannot overflow; so do the two delays, within 2^30 cycles either way
// (half a minute of guest time, where the drive's longest wait is a few seconds).
bool in_range(const CdromState& m)
{
    auto fifo_ok = [](s32 n) { return n >= 0 && n <= 16; };
    auto msf_ok = [](s32 n) { return n >= 0 && n <= 255; };
    auto lba_ok = [](s32 lba) { return lba >= cd_msf_lba(0, 0, 0) && lba <= cd_msf_lba(255, 255, 255); };
    auto hist_ok = [](const s32 h[2]) { return h[0] == s16(h[0]) && h[1] == s16(h[1]); };
    auto delay_ok = [](s32 d) { return d >= -(1 << 30) && d <= (1 << 30); };
    return m.index_reg <= 3 && fifo_ok(m.param_count) && fifo_ok(m.response_count) && m.response_read >= 0
           && m.response_read <= m.response_count && fifo_ok(m.queued_cmd.len) && m.last_sector_size >= 0
           && m.last_sector_size <= s32(CD_SLOT_BYTES) && m.instant_max_per_frame >= 1
           && m.instant_max_per_frame <= 4096 && msf_ok(m.read_min) && msf_ok(m.read_sec) && msf_ok(m.read_sect)
           && lba_ok(m.setloc_lba) && lba_ok(m.cdda_lba) && m.cdda_track >= 0 && m.cdda_track <= 99
           && hist_ok(m.xa_hist_l) && hist_ok(m.xa_hist_r) && delay_ok(m.read_delay) && delay_ok(m.cdda_delay);
}

// What the section does not hold, rebuilt from what it does.
void rebuild(CdromState& m, u32 present_left, u32 pending_left)
{
    const u64 now = cd_now();
    CdSectorSlot& cur = m.ring[0];
    if (cur.size > s32(CD_SLOT_BYTES) || cur.size < 0) {
        cur.size = 0;
        cur.pos = 0;
    }
    if (cur.pos > cur.size || cur.pos < 0)
        cur.pos = 0;
    m.ring_read = m.ring_write = 0;
    m.pending_dataready_slot = 0;
    m.pending_present_due = 0;
    // A deferred INT1 delivers the current slot; already acknowledged, it follows as it would
    // after the acknowledge (the section keeps no time for it).
    if (m.pending_dataready && !(m.irq_flag & 0x1F))
        m.pending_present_due = now + k_acknowledged_int1_delay;
    m.irq_present_due = present_left >= 1 ? now + present_left : 0;
    m.pending.due = m.pending.active ? now + (s32(pending_left) > 0 ? pending_left : 0) : 0;
    if (!m.reading)
        m.timing_next_due = 0;
    else if (m.read_delay > 0)
        m.timing_next_due = now + u64(m.read_delay);
    m.lid.close_due = 0;
    m.lid.is_open = 0;
    m.lid.shell_latch = 0;
    m.lid_irq_pending = 0;
    if (m.iso_handle && (m.stat_reg & CD_STAT_SHELL_OPEN)) {
        m.lid.shell_latch = 1;
        if (m.stat_reg & CD_STAT_ERROR) {
            m.lid.close_due = now + k_lid_open_cycles;
            m.lid.is_open = 1;
        }
    }
}

} // namespace

u32 cdrom_snapshot_bytes(void)
{
    CdSnapSink k = {nullptr, nullptr, 0};
    cdrom_snap_emit(k);
    return k.count;
}

void cdrom_snapshot_write(u8* out)
{
    if (!out)
        return;
    CdSnapSink k = {out, out + cdrom_snapshot_bytes(), 0};
    cdrom_snap_emit(k);
}

int cdrom_snapshot_size_ok(u32 size) { return size == cdrom_snapshot_bytes() || size == k_size_without_volumes; }

int cdrom_snapshot_read(const u8* data, u32 size)
{
    if (!data || !cdrom_snapshot_size_ok(size))
        return 0;
    s_stage = g_cd;
    u32 present_left = 0, pending_left = 0;
    parse(data, size, s_stage, present_left, pending_left);
    if (!in_range(s_stage))
        return 0;
    rebuild(s_stage, present_left, pending_left);
    g_cd = s_stage;
    // A restored deadline may come before the service deadline set for the drive left.
    psx_devices_recompute_deadline();
    return 1;
}
