// The CD-ROM recorders' texts: the timing window's statistics and the warm-route state as
// JSON fields (the debug server wraps them), and the netplay CD bisect lines on standard
// error after each command and at each stream start. Formatting happens only when asked or
// while the bisect diagnostic is on.
#include <cstdio>
#include <cstring>

#include "netplay/session/netplay.h"
#include "netplay/session/netplay_cd_bisect.h"
#include "runtime/core/irq/psx_vblank_events.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/media/cdrom/cdrom_diag_internal.h"
#include "runtime/media/cdrom/cdrom_internal.h"

namespace {

// Reads the sector ring, the delay probes and the drive's state, and changes none of them. One
// pass over the window gathers sums, maxima and counts, and averages are taken only as the text is
// printed. The JSON writers return snprintf's count, so a result of size or more means the text
// was cut. The command line has a formatter without a gate and a logger that asks netplay on each
// call; the stream-start line reads its own switch once and keeps the answer.
constexpr u64 k_one_sector_single = 451584; // the sector period at single speed
constexpr u8 k_cmd_gettn = 0x13, k_cmd_gettd = 0x14;

struct TimingStats {
    u64 data, exact, early, late, late_sum, late_max, bins[5];
    u64 armed, arm_sum, arm_max, exposed, exposure_sum, exposure_max, over_sector;
    u64 pended, lost, dma;
    u64 first_due, last_buffer;
    bool any;
};

// Walks from the last reset to the newest record, but no further back than the ring reaches. The
// test on total comes first because the subtraction is unsigned and would wrap while fewer records
// than the ring holds exist. An empty window returns zeros with any false.
TimingStats window_stats(void)
{
    TimingStats t = {};
    const u64 total = g_cd_diag.timing_total;
    u64 start = g_cd_diag.timing_reset_seq;
    if (total > CDROM_TIMING_RECORDS && start < total - CDROM_TIMING_RECORDS)
        start = total - CDROM_TIMING_RECORDS;
    for (u64 seq = start; seq < total; seq++) {
        CdSectorTiming r;
        // Records that never got the data flag are skipped here, such as one cd_read_step began
        // for an unreadable sector. They still count in the "records" field.
        if (!cdrom_timing_record(seq, &r) || !(r.flags & CD_TIMING_DATA))
            continue;
        t.data++;
        if (r.buffer == r.due)
            t.exact++;
        else if (r.buffer > r.due)
            t.late++;
        else
            t.early++;
        // Early sectors stay out, since the unsigned difference would wrap. Exact ones pass with l
        // = 0, so bins[0] equals exact and the five bins add up to exact plus late.
        if (r.buffer >= r.due) {
            const u64 l = r.buffer - r.due;
            t.late_sum += l;
            t.late_max = l > t.late_max ? l : t.late_max;
            // Upper bounds are inclusive: 64 cycles late falls in bin 1, 65 in bin 2, 5000 in bin
            // 3 and 5001 in bin 4.
            t.bins[l == 0 ? 0 : l <= 64 ? 1 : l <= 1024 ? 2 : l <= 5000 ? 3 : 4]++;
        }
        if (r.flags & CD_TIMING_IRQ_ARMED) {
            // The stamp is read only under its flag. A pended sector is armed later, from
            // cd_deliver_deferred_dataready and not in the read step that buffered it.
            const u64 d = r.irq_arm - r.buffer;
            t.armed++;
            t.arm_sum += d;
            t.arm_max = d > t.arm_max ? d : t.arm_max;
        }
        if (r.flags & CD_TIMING_INTC) {
            const u64 d = r.intc - r.buffer;
            t.exposed++;
            t.exposure_sum += d;
            t.exposure_max = d > t.exposure_max ? d : t.exposure_max;
            // Strictly more than a period: 451584 cycles does not count, 451585 does. The
            // single-speed period is the yardstick at double speed too.
            t.over_sector += d > k_one_sector_single;
        }
        t.pended += (r.flags & CD_TIMING_PENDED) != 0;
        t.lost += (r.flags & CD_TIMING_LOST) != 0;
        t.dma += (r.flags & CD_TIMING_DMA) != 0;
        // The first data record seeds both ends of the span; without the any test the zero in
        // first_due would win each comparison.
        if (!t.any || r.due < t.first_due)
            t.first_due = r.due;
        if (!t.any || r.buffer > t.last_buffer)
            t.last_buffer = r.buffer;
        t.any = true;
    }
    return t;
}

// Rounds down, and gives 0 for an empty set so that the JSON stays numeric.
u64 average(u64 sum, u64 n) { return n ? sum / n : 0; }

// Two lower-case hex digits a byte, joined by commas; "-" for none.
void hex_list(char* out, size_t size, const u8* bytes, int n)
{
    if (!bytes || n <= 0) {
        std::snprintf(out, size, "-");
        return;
    }
    size_t at = 0;
    out[0] = 0;
    // Each further byte needs a comma, two digits and the terminator, hence the four. Sixteen
    // bytes take 2 + 15 * 3 = 47 characters, which fits the callers' 64-byte buffers.
    for (int i = 0; i < n && at + 4 <= size; i++)
        at += size_t(std::snprintf(out + at, size - at, i ? ",%02x" : "%02x", bytes[i]));
}

// Both FIFOs hold 16 bytes, so a count outside 0 to 16 must not reach hex_list as a length.
int clamp16(s32 n) { return n < 0 ? 0 : n > 16 ? 16 : n; }

} // namespace

// Writes the fields without enclosing braces. It returns 0 and leaves the buffer alone when there
// is no room even for the terminator.
int cdrom_timing_stats_json(char* buffer, size_t size)
{
    if (!buffer || size < 1)
        return 0;
    const TimingStats t = window_stats();
    const u64 records = g_cd_diag.timing_total - g_cd_diag.timing_reset_seq;
    // Mirrors the clamp in window_stats: ten records more than the ring holds give 10 dropped, and
    // the statistics cover the rest.
    const u64 dropped = records >= CDROM_TIMING_RECORDS ? records - CDROM_TIMING_RECORDS : 0;
    // Runs from the earliest due time to the latest buffering; the comparison keeps the unsigned
    // subtraction from wrapping.
    const u64 span = t.any && t.last_buffer > t.first_due ? t.last_buffer - t.first_due : 0;
    const auto& p = g_cd_diag.probes;
    u64 latency = 0;
    // A plain sum over the whole array, with no allowance for delays that overlap. A probe added
    // before CD_PROBE_STOP would join this total but needs its own fields in the text below.
    for (const auto& probe : p)
        latency += probe.cycles;
    // Arguments are matched to the format by position alone, so a new field must go in at the same
    // place in both. The casts make each u64 the type that %llu expects.
    return std::snprintf(
        buffer, size,
        "\"stream_starts\":%llu,\"records\":%llu,\"dropped\":%llu,\"data_sectors\":%llu,\"schedule_exact\":%llu,"
        "\"schedule_early\":%llu,\"schedule_late\":%llu,\"late_cycles_avg\":%llu,\"late_cycles_max\":%llu,"
        "\"late_bins\":[%llu,%llu,%llu,%llu,%llu],\"irq_armed\":%llu,\"arm_delay_avg\":%llu,\"arm_delay_max\":%llu,"
        "\"intc_exposed\":%llu,\"exposure_delay_avg\":%llu,\"exposure_delay_max\":%llu,"
        "\"exposure_over_1x_sector\":%llu,\"pended\":%llu,\"lost\":%llu,\"dma_refills\":%llu,"
        "\"data_span_cycles\":%llu,\"window_cycles\":%llu,\"read_start_count\":%llu,\"read_start_cycles\":%llu,"
        "\"pause_count\":%llu,\"pause_cycles\":%llu,\"seek_count\":%llu,\"seek_cycles\":%llu,\"motor_count\":%llu,"
        "\"motor_cycles\":%llu,\"stop_count\":%llu,\"stop_cycles\":%llu,\"latency_upper_cycles\":%llu",
        (unsigned long long)g_cd_diag.timing_stream_starts, (unsigned long long)records, (unsigned long long)dropped,
        (unsigned long long)t.data, (unsigned long long)t.exact, (unsigned long long)t.early,
        (unsigned long long)t.late, (unsigned long long)average(t.late_sum, t.late),
        (unsigned long long)t.late_max, (unsigned long long)t.bins[0], (unsigned long long)t.bins[1],
        (unsigned long long)t.bins[2], (unsigned long long)t.bins[3], (unsigned long long)t.bins[4],
        (unsigned long long)t.armed, (unsigned long long)average(t.arm_sum, t.armed), (unsigned long long)t.arm_max,
        (unsigned long long)t.exposed, (unsigned long long)average(t.exposure_sum, t.exposed),
        (unsigned long long)t.exposure_max, (unsigned long long)t.over_sector, (unsigned long long)t.pended,
        (unsigned long long)t.lost, (unsigned long long)t.dma, (unsigned long long)span,
        (unsigned long long)(cd_now() - g_cd_diag.timing_reset_cycle),
        (unsigned long long)p[CD_PROBE_READ_START].count, (unsigned long long)p[CD_PROBE_READ_START].cycles,
        (unsigned long long)p[CD_PROBE_PAUSE].count, (unsigned long long)p[CD_PROBE_PAUSE].cycles,
        (unsigned long long)p[CD_PROBE_SEEK].count, (unsigned long long)p[CD_PROBE_SEEK].cycles,
        (unsigned long long)p[CD_PROBE_MOTOR].count, (unsigned long long)p[CD_PROBE_MOTOR].cycles,
        (unsigned long long)p[CD_PROBE_STOP].count, (unsigned long long)p[CD_PROBE_STOP].cycles,
        (unsigned long long)latency);
}

int cdrom_warm_route_stats_json(char* buffer, size_t size)
{
    if (!buffer || size < 1)
        return 0;
    const CdromState& s = g_cd;
    const int active = s.warm_route_active ? s.warm_route_active_index : -1;
    // With no route active, the first registered route is described while active_route still
    // prints -1. With none registered, r is null and the route fields print -1, 0 and 0.
    const int shown = active >= 0 && active < s.warm_routes_count ? active : s.warm_routes_count > 0 ? 0 : -1;
    const CdWarmRoute* r = shown >= 0 ? &s.warm_routes[shown] : nullptr;
    return std::snprintf(buffer, size,
                         "\"configured\":%d,\"enabled\":%d,\"armed\":%d,\"active\":%d,\"routes\":%d,"
                         "\"active_route\":%d,\"arm_lba\":%d,\"route_entries\":%d,\"rate\":%d,\"next_entry\":%d,"
                         "\"matches\":%llu,\"mismatches\":%llu,\"sectors\":%llu,\"consumer_waits\":%llu,"
                         "\"consumer_wait_cycles\":%llu",
                         s.warm_route_configured, s.warm_route_enabled, s.warm_route_armed, s.warm_route_active,
                         s.warm_routes_count, active, r ? r->arm_lba : -1, r ? r->count : 0, r ? r->rate : 0,
                         s.warm_route_next, (unsigned long long)s.warm_route_matches,
                         (unsigned long long)s.warm_route_mismatches, (unsigned long long)s.warm_route_sectors,
                         (unsigned long long)s.warm_route_consumer_waits,
                         (unsigned long long)s.warm_route_consumer_wait_cycles);
}

// Prints the state as it stands at the call, so the command must have run already for resp and
// stat to be its answer. The printed n is the clamped count.
int cd_bisect_format_cmd(char* out, size_t size, const char* name, u8 cmd, const u8* params, int n)
{
    const CdromState& s = g_cd;
    const u64 now = cd_now();
    n = clamp16(n);
    char p[64], r[64];
    hex_list(p, sizeof p, params, n);
    const int rn = clamp16(s.response_count);
    // Lists from the start of the FIFO and ignores response_read, so bytes the guest has already
    // taken can still appear.
    hex_list(r, sizeof r, s.response_fifo, rn);
    // Cycles until the second response; 0 both when none is pending and when it is already due.
    const u32 pend_left = s.pending.active && s.pending.due > now ? u32(s.pending.due - now) : 0;
    int tracks = 0, td_lba = -1;
    if (cmd == k_cmd_gettn)
        tracks = s.iso_handle ? iso_cdda_track_count(s.iso_handle) : 0;
    // td_lba stays -1 unless a GetTD came with a parameter and an image is mounted.
    if (cmd == k_cmd_gettd && params && n >= 1 && s.iso_handle) {
        const u8 raw = params[0];
        const int track = cd_unbcd(raw);
        // The raw byte is tested for 0xAA because decoding turns it into 110. Track 0 and 0xAA
        // give the disc's sector count; 0x12 decodes to 18 - 6 = 12 and gives that track's start.
        td_lba = int(track == 0 || raw == 0xAA ? iso_cdda_sector_count(s.iso_handle)
                                               : iso_cdda_track_start_lba(s.iso_handle, track));
    }
    return std::snprintf(
        out, size,
        "corvane: rb cd-cmd %s sim=%u cyc=%llu csv=%u cmd=%02x n=%d params=%s stat=%02x rn=%d resp=%s irq_f=%02x "
        "mode=%02x reading=%d pend=%d/%d pend_cmd=%02x seek=%02d:%02d:%02d lba=%d rMSF=%02d:%02d:%02d tracks=%d "
        "td_lba=%d resim=%d\n",
        name, psx_netplay_sim_tick(), (unsigned long long)now, interrupts_get_cycles_since_vblank(), cmd, n, p,
        s.stat_reg, rn, r, s.irq_flag, s.mode_reg, s.reading, s.pending.active ? 1 : 0, int(pend_left),
        s.pending.active ? s.pending.cmd : 0, s.seek_min, s.seek_sec, s.seek_sect,
        cd_msf_lba(s.seek_min, s.seek_sec, s.seek_sect), s.read_min, s.read_sec, s.read_sect, tracks, td_lba,
        psx_netplay_is_resimulating() ? 1 : 0);
}

void cd_bisect_cmd_log(const char* name, u8 cmd, const u8* params, int n)
{
    // Tested before anything is formatted, so a command costs one call while the diagnostic is
    // off.
    if (!psx_netplay_cd_bisect_active())
        return;
    char line[512];
    cd_bisect_format_cmd(line, sizeof line, name, cmd, params, n);
    std::fputs(line, stderr);
    std::fflush(stderr);
}

void cd_bisect_read_arm(u32 first_delay)
{
    // Evaluated at the first stream start and then fixed for the process. Unset, empty and exactly
    // "0" mean off; other text turns it on.
    static const int on = [] {
        const char* v = psx_switch_text("PSX_RB_CD_BISECT");
        return v && *v && std::strcmp(v, "0") != 0;
    }();
    if (!on)
        return;
    const CdromState& s = g_cd;
    const u64 now = cd_now();
    const u32 present = s.irq_present_due > now ? u32(s.irq_present_due - now) : 0;
    // start_read_stream calls this last, so the position, command and mode printed are the new
    // stream's, and rd0 is the first delay after any speed-up.
    std::fprintf(stderr,
                 "corvane: rb cd-bisect ReadN-arm cyc=%llu csv=%u rd0=%d mode=%02x div=%d cmd=%02x lba=%d "
                 "seek=%02d:%02d:%02d irq_f=%02x present_d=%d\n",
                 (unsigned long long)now, interrupts_get_cycles_since_vblank(), int(first_delay), s.mode_reg,
                 s.disc_speed_divisor, s.read_cmd, cd_read_lba(), s.read_min, s.read_sec, s.read_sect, s.irq_flag,
                 int(present));
    std::fflush(stderr);
}
