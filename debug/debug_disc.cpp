// How the guest reads its disc: the CD-ROM DMA log, the multi-disc roster with the disc
// swap and the lid cycle, the instant-read limit, interrupt overwrites, read bursts and
// timing, the turbo-load and audio-sink switches and the loading transitions.
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "host/frame/host_frame.h"
#include "host/host_shell.h"
#include "runtime/core/dma/psx_dma_diag.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/media/cdrom/cdrom_roster.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/media/disc/iso_access.h"

namespace {

// Answers debug commands about the emulated CD drive; each handler takes the request id and the
// raw request line and sends one JSON reply. A handler reads its keys, makes any requested change
// and only then reads the state it reports, so the reply shows the outcome. Commands that change a
// setting or the disc act as plain queries when their key is absent. Lists go out piece by piece
// while they are walked, except the disc roster, which is gathered in a buffer first.
void handle_cd_read_log(int id, const char* line)
{
    const int tail = json_read_int(line, "tail", 256);
    // The -1 defaults leave both ends open: a lower limit of -1 excludes no real sector, and an
    // upper one becomes 0xFFFFFFFF in the unsigned comparison below.
    const int lba_lo = json_read_int(line, "lba_lo", -1), lba_hi = json_read_int(line, "lba_hi", -1);
    const int max_entries = json_read_int(line, "max_entries", int(DMA_CD_LOG_ENTRIES));
    const u64 total = cd_dma_log_get_total();
    // A negative tail turns into a very large unsigned number and so asks for everything kept.
    // Clipping to total stops total - count from wrapping, and the second clip keeps the walk
    // within the log's capacity.
    u64 count = u64(u32(tail)) < total ? u64(u32(tail)) : total;
    if (count > DMA_CD_LOG_ENTRIES)
        count = DMA_CD_LOG_ENTRIES;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"count\":%u,\"entries\":[", id, u32(total), u32(count));
    int written = 0;
    for (u64 seq = total - count; seq < total; seq++) {
        s32 lba;
        u32 dest, size;
        cd_dma_log_get_entry(seq, &lba, &dest, &size);
        // This has to come before the range test: with both limits open, an lba of -1 would pass
        // it.
        if (lba < 0)
            continue;
        if (written >= max_entries)
            break;
        if (lba < lba_lo || u32(lba) > u32(lba_hi))
            continue;
        debug_server_send_fmt("%s{\"lba\":%d,\"dest\":\"0x%08X\",\"size\":%u}", written ? "," : "", lba, dest, size);
        written++;
    }
    debug_server_send_line("]}\n");
}

void handle_disc_select(int id, const char* line)
{
    const int count = cdrom_disc_roster_count();
    if (count == 0)
        return debug_send_error(id, "no multi-disc roster registered");
    // Discs count from 1; 0 or a missing key changes nothing and just reports the roster.
    const int n = json_read_int(line, "n", 0);
    bool ok = true;
    if (n != 0) {
        // The swap closes the mounted image before it opens the new one: a roster image that
        // cannot be opened would leave the game with no disc, so it is tried first.
        const char* path = cdrom_disc_roster_path(n);
        IsoHandle probe = path && path[0] ? iso_open(path) : nullptr;
        ok = probe != nullptr;
        if (probe) {
            iso_close(probe);
            ok = cdrom_disc_select(n) != 0;
        }
    }
    DebugText out(32768);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":%s,\"count\":%d,\"selected\":%d,\"discs\":[", id, ok ? "true" : "false", count,
        cdrom_disc_selected());
    static char escaped[2048];
    for (int i = 1; i <= count && out.len < 32704; i++) {
        debug_json_escape(escaped, sizeof escaped, cdrom_disc_roster_path(i));
        // Stopping at 32704 keeps 64 of the 32768 bytes for the closing members, which take at
        // most 62 characters with the widest numbers. The 4 covers a comma and two quotes, with
        // one to spare. A roster that is too long is cut between paths, so the JSON stays valid.
        if (out.len + std::strlen(escaped) + 4 >= 32704)
            break;
        out.add("%s\"%s\"", i > 1 ? "," : "", escaped);
    }
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    out.add("],\"has_disc\":%s,\"sectors\":%d,\"tracks\":%d}", s.has_disc ? "true" : "false",
        cdrom_mounted_sector_count(), cdrom_mounted_track_count());
    out.send();
}

void handle_cd_reinsert(int id, const char*)
{
    debug_force_cd_reinsert();
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"has_disc\":%s}", id, s.has_disc ? "true" : "false");
}

void handle_cdrom_instant_rate(int id, const char* line)
{
    const int n = json_read_int(line, "n", 0);
    if (n > 0)
        cdrom_set_instant_rate(n);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"instant_max_per_frame\":%d}\n", id, cdrom_get_instant_rate());
}

void handle_cd_overwrite(int id, const char*)
{
    CdIrqOverwrites o {};
    cdrom_get_irq_overwrites(&o);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"overwrites\":%u,\"first\":{\"prev_int\":%u,\"new_int\":%u,"
                          "\"frame\":%u},\"last\":{\"prev_int\":%u,\"new_int\":%u,\"frame\":%u}}\n",
        id, o.count, o.first_prev, o.first_new, o.first_frame, o.last_prev, o.last_new, o.last_frame);
}

void handle_cdrom_bursts(int id, const char* line)
{
    // The upper limit is the length of the array below, which the getter fills with up to count
    // records.
    const int count = debug_clamp(json_read_int(line, "count", 32), 1, int(CDROM_BURST_RECORDS));
    CdReadBurst bursts[CDROM_BURST_RECORDS];
    const int n = cdrom_get_bursts(bursts, count);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%u,\"instant_max_per_frame\":%d,\"bursts\":[", id,
        u32(cdrom_get_burst_total()), cdrom_get_instant_rate());
    for (int i = 0; i < n; i++) {
        const CdReadBurst& b = bursts[i];
        // Both end frames belong to the burst: frames 100 to 104 give 104 - 100 + 1 = 5.
        debug_server_send_fmt("%s{\"start_frame\":%u,\"end_frame\":%u,\"frames\":%u,\"ms\":%llu,\"sectors\":%u,"
                              "\"rate\":%u,\"divisor\":%u}",
            i ? "," : "", b.start_frame, b.end_frame, b.end_frame - b.start_frame + 1,
            (unsigned long long)(b.end_ms - b.start_ms), b.sectors, b.rate, b.divisor);
    }
    debug_server_send_line("]}\n");
}

void handle_cdrom_timing(int id, const char* line)
{
    // The reset runs before the figures are read, so a request with reset 1 does not return the
    // old ones; fetch those first.
    if (json_read_int(line, "reset", 0) == 1)
        cdrom_timing_reset();
    char members[2048];
    members[0] = '\0';
    const int n = cdrom_timing_stats_json(members, sizeof members);
    // The statistics come as bare members without a leading comma, so one is added here when there
    // is text to follow it.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}\n", id, n > 0 && members[0] ? "," : "", members);
}

// n 0 or 1 sets a switch; other values leave it.
void switch_key(const char* line, int* value)
{
    // A missing key reads as -1, which sets nothing, so a bare command is a query.
    const int n = json_read_int(line, "n", -1);
    if (n == 0 || n == 1)
        *value = n;
}

void handle_turbo_loads(int id, const char* line)
{
    switch_key(line, &g_turbo_loads_enabled);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"load_active\":%d,\"game_started\":%d,"
                          "\"turbo_frames\":%llu}\n",
        id, g_turbo_loads_enabled, cdrom_load_in_progress(), fntrace_is_game_started(),
        (unsigned long long)g_turbo_loads_frames);
}

void handle_turbo_audio_sink(int id, const char* line)
{
    switch_key(line, &g_turbo_audio_sink_enabled);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"active\":%d,\"discarded_spu_frames\":%llu}\n", id,
        g_turbo_audio_sink_enabled, g_turbo_audio_sink_active, (unsigned long long)g_turbo_audio_sink_frames);
}

void handle_load_transitions(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 128), 1, LOAD_TRANSITION_RING);
    const u64 total = load_transition_total();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":%llu,\"edges\":[", id, (unsigned long long)total);
    int written = 0;
    // Subtracting the smaller of total and count keeps the start from wrapping: with count 128, a
    // total of 50 starts at 0 and a total of 1000 at 872.
    for (u64 seq = total - (total < u64(count) ? total : u64(count)); seq < total; seq++) {
        LoadTransition t;
        // The comma depends on written and not on seq, so a skipped first entry leaves no stray
        // comma.
        if (!load_transition_get(seq, &t))
            continue;
        debug_server_send_fmt("%s{\"seq\":%llu,\"frame\":%u,\"host_ms\":%u,\"read\":%u,\"load\":%u,\"turbo\":%u,"
                              "\"load_run\":%u}",
            written++ ? "," : "", (unsigned long long)seq, t.frame, t.ticks, t.reading, t.loading, t.turbo, t.load_run);
    }
    debug_server_send_line("]}\n");
}

} // namespace

// The null pair marks the end, since the array carries no length; new commands go above it.
extern const DebugCommand k_debug_disc_commands[] = {
    { "cd_read_log", handle_cd_read_log },
    { "disc_select", handle_disc_select },
    { "cd_reinsert", handle_cd_reinsert },
    { "cdrom_instant_rate", handle_cdrom_instant_rate },
    { "cd_overwrite", handle_cd_overwrite },
    { "cdrom_bursts", handle_cdrom_bursts },
    { "cdrom_timing", handle_cdrom_timing },
    { "turbo_loads", handle_turbo_loads },
    { "turbo_audio_sink", handle_turbo_audio_sink },
    { "load_transitions", handle_load_transitions },
    { nullptr, nullptr },
};
