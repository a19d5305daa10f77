// The CD-ROM drive's commands: its register and read state, the last delivered sector's
// bytes, and its three rings (delivered sectors, commands, register accesses and events),
// each with a clear. The drive writes the rings on this thread, so a walk sees them fixed;
// an entry is listed only while its slot still holds the sequence number looked for.
#include <cstdio>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "runtime/media/cdrom/cdrom_diag.h"

namespace {

// Answers the debug server's cdrom requests by turning what the cdrom_debug calls hand over into
// JSON. The state handler sends its reply directly in two pieces, while the dump and list handlers
// build theirs in one DebugText sized from the request before any text is written. The three ring
// handlers share a plan: clamp the count, fetch ring and total, write the head, walk, then close
// with the number emitted. Sector and command lists run newest first, whereas the trace runs
// oldest first. No handler keeps anything between requests.
const char* trace_kind_name(u8 letter)
{
    switch (letter) {
    case 'A':
        return "xa_audio";
    case 'C':
        return "cmd";
    case 'D':
        return "dma";
    case 'F':
        return "fire_irq";
    case 'I':
        return "set_irq";
    case 'N':
        return "init";
    case 'O':
        return "overwrite";
    case 'P':
        return "int1_lost";
    case 'R':
        return "read";
    case 'S':
        return "sector";
    case 'W':
        return "write";
    case 'X':
        return "xa_unsupported";
    case 'a':
        return "xa_skip";
    case 'd':
        return "cdda_sector";
    case 'f':
        return "irq_masked";
    case 's':
        return "sector_skip";
    default:
        return "unknown";
    }
}

// An entry's frame against the frame_lo / frame_hi keys (a negative bound is no bound).
bool frame_in(u32 frame, int lo, int hi)
{
    // Both bounds are inclusive, so 10 and 12 admit frames 10, 11 and 12. The frame is read as
    // signed before widening, so 0xFFFFFFFF counts as -1: it fails any lower bound in use and
    // passes any upper one.
    return !(lo >= 0 && s64(s32(frame)) < lo) && !(hi >= 0 && s64(s32(frame)) > hi);
}

void handle_cdrom_state(int id, const char*)
{
    // One snapshot feeds both pieces of the reply, so their fields describe the same moment.
    CdromDebugSnapshot s;
    cdrom_debug_snapshot(&s);
    const s32 delay = s.pending_left < 0 ? 0 : s.pending_left;
    // This piece leaves the object open after a comma and the next one closes it, so neither is
    // valid JSON alone. The line feed between them is plain white space to a JSON reader. The two
    // read_hold figures are fixed zeros in the text, not values from the snapshot.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"seq\":%llu,\"has_disc\":%d,\"index\":%u,\"stat\":\"0x%02X\","
        "\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\",\"mode\":\"0x%02X\","
        "\"param_count\":%d,\"response_read\":%d,\"response_count\":%d,\"sector_available\":%d,"
        "\"sector_read_pos\":%d,\"sector_size\":%d,\"reading\":%d,\"read_msf\":[%d,%d,%d],"
        "\"read_cmd\":\"0x%02X\",\"read_delay\":%d,\"read_hold_cycles\":0,\"read_hold_events\":0,",
        id, (unsigned long long)s.trace_total, s.has_disc, s.index, s.stat, s.request, s.irq_enable, s.irq_flag, s.mode,
        s.param_count, s.response_read, s.response_count, s.sector_avail, s.sector_pos, s.sector_size, s.reading,
        s.read_min, s.read_sec, s.read_sect, s.read_cmd, s.read_delay);
    // The pending delay is shown only while a command is pending; otherwise it reads 0, whatever
    // count the snapshot still holds. A negative count was already raised to 0 above.
    debug_server_send_fmt("\"int1_pended\":%llu,\"int1_lost\":%llu,\"int1_pending_now\":%u,"
                          "\"accel_consumer_waits\":%llu,\"accel_consumer_wait_cycles\":%llu,\"ring_starved\":%llu,"
                          "\"ring_dropped\":%llu,\"filter_file\":%u,\"filter_channel\":%u,\"muted\":%u,"
                          "\"seek_msf\":[%u,%u,%u],\"pending\":{\"cmd\":\"0x%02X\",\"active\":%d,\"delay\":%d,"
                          "\"phase\":%d},\"last_sector\":{\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\","
                          "\"have_raw\":%u},\"i_stat\":\"0x%08X\"}",
        (unsigned long long)s.int1_pended, (unsigned long long)s.int1_lost, s.pending_dataready,
        (unsigned long long)s.accel_consumer_waits, (unsigned long long)s.accel_consumer_wait_cycles,
        (unsigned long long)s.ring_starved, (unsigned long long)s.ring_dropped, s.filter_file, s.filter_channel,
        s.muted, s.seek_min, s.seek_sec, s.seek_sect, s.pending_cmd, s.pending_active, s.pending_active ? delay : 0,
        s.pending_phase, s.last_sector_lba, s.last_sector_size, s.last_sector_frame, s.last_sector_mode,
        s.last_sector_have_raw, s.i_stat);
}

void handle_cdrom_sector_dump(int id, const char* line)
{
    int offset = json_read_int(line, "offset", 0);
    // A negative offset must become 0 before the u32 conversion below, where -1 would turn into
    // 4294967295.
    if (offset < 1)
        offset = 0;
    // The upper limit equals the size of the buffer declared next, so the two must change
    // together.
    const int len = debug_clamp(json_read_int(line, "len", 128), 1, 2340);
    u8 bytes[2340];
    CdLastSectorInfo info {};
    // The copy comes before the text is sized because the room depends on how many bytes were
    // really delivered. The buffer starts uninitialised, so only its first `copied` bytes may be
    // read, and the reply's len gives that count rather than the one requested.
    const u32 copied = cdrom_debug_copy_last_sector(u32(offset), u32(len), bytes, &info);
    // Two digits a byte plus 512 for the fields around them: a full 2340 bytes ask for 5192
    // characters.
    DebugText out(u64(copied) * 2 + 512);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"current\":{\"available\":%d,\"read_pos\":%d,\"size\":%d},\"last\":{\"lba\":%d,"
            "\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u},\"offset\":%d,\"len\":%u,\"hex\":\"",
        id, info.available, info.read_pos, info.size, info.lba, info.last_size, info.frame, info.mode, info.have_raw,
        offset, copied);
    out.hex(bytes, copied, false);
    out.add("\"}");
    out.send();
}

void handle_cdrom_sector_history(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 64), 1, int(CDROM_SECTOR_ENTRIES));
    // The key is hexadecimal text, so a quoted "10" selects sector 16. The default has its top bit
    // set, which the next line takes as no filter; any other value from 0x80000000 up also
    // switches filtering off.
    const u32 lba = debug_hex_key(line, "lba", 0xFFFFFFFFu);
    const bool filter = lba < 0x80000000u;
    const CdSectorRecord* ring = nullptr;
    const u64 total = cdrom_debug_get_sector_history(&ring);
    const u64 oldest = debug_ring_oldest(total, CDROM_SECTOR_ENTRIES);
    DebugText out(u64(count) * 760 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.ring_head(id, total, oldest);
    int emitted = 0;
    // Here seq is one past the entry looked at, which lets the unsigned counter stop at oldest
    // without going below zero: with total 5 and oldest 0 the walk visits entries 4, 3, 2, 1, 0.
    // The size test starts an entry only while more than its 760-character share is free.
    for (u64 seq = total; seq > oldest && ring && emitted < count && out.len < out.size - 760; seq--) {
        const CdSectorRecord& e = ring[(seq - 1) % CDROM_SECTOR_ENTRIES];
        // Entries passed over do not use up count, so a filtered request searches the whole ring
        // for up to count matches.
        if (e.seq != seq - 1 || (filter && u32(e.lba) != lba))
            continue;
        out.add("%s{\"seq\":%llu,\"lba\":%d,\"size\":%d,\"frame\":%u,\"mode\":\"0x%02X\",\"have_raw\":%u,"
                "\"raw_mode\":\"0x%02X\",\"xa_file\":%u,\"xa_channel\":%u,\"xa_submode\":\"0x%02X\","
                "\"xa_coding\":\"0x%02X\",\"data_delivered\":%u,\"xa_audio_delivered\":%u,\"skip_reason\":%u,"
                "\"bytes_len\":%u,\"hex\":\"",
            emitted ? "," : "", (unsigned long long)e.seq, e.lba, e.size, e.frame, e.mode, e.have_raw, e.raw_mode,
            e.xa_file, e.xa_channel, e.xa_submode, e.xa_coding, e.data_delivered, e.xa_audio_delivered, e.skip_reason,
            e.bytes_len);
        // The hex text stops at the record's array size, while bytes_len above is reported as
        // recorded and can therefore be larger than the bytes shown.
        out.hex(e.bytes, e.bytes_len < sizeof e.bytes ? e.bytes_len : sizeof e.bytes, false);
        out.add("\"}");
        emitted++;
    }
    out.add("],\"emitted\":%d}", emitted);
    out.send();
}

// Writes bytes as a JSON array of texts, such as ["0x01","0xFF"], and an empty one for n 0. The
// stop length is tested before each byte, up to 7 characters with its comma, so the caller picks
// it low enough to keep room for the closing bracket.
void byte_texts(DebugText& out, const u8* bytes, u32 n, u64 stop)
{
    out.add("[");
    for (u32 i = 0; i < n && out.len < stop; i++)
        out.add("%s\"0x%02X\"", i ? "," : "", bytes[i]);
    out.add("]");
}

void handle_cdrom_command_history(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 128), 1, int(CDROM_COMMAND_ENTRIES));
    const int lo = json_read_int(line, "frame_lo", -1), hi = json_read_int(line, "frame_hi", -1);
    const CdCommandRecord* ring = nullptr;
    const u64 total = cdrom_debug_get_command_history(&ring);
    const u64 oldest = debug_ring_oldest(total, CDROM_COMMAND_ENTRIES);
    DebugText out(u64(count) * 800 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.ring_head(id, total, oldest);
    int emitted = 0;
    // Same backward walk as the sector list, with 800 characters as an entry's share. Frames
    // outside the bounds are skipped without counting, so older matches are still reached.
    for (u64 seq = total; seq > oldest && ring && emitted < count && out.len < out.size - 800; seq--) {
        const CdCommandRecord& e = ring[(seq - 1) % CDROM_COMMAND_ENTRIES];
        if (e.seq != seq - 1 || !frame_in(e.frame, lo, hi))
            continue;
        out.add("%s{\"seq\":%llu,\"cycle\":%llu,\"frame\":%u,\"kind\":\"%s\",\"cmd\":\"0x%02X\",\"param_count\":%u,"
                "\"params\":",
            emitted ? "," : "", (unsigned long long)e.seq, (unsigned long long)e.cycle, e.frame,
            e.kind == 'C'       ? "exec"
                : e.kind == 'Q' ? "queued"
                                : "unknown",
            e.cmd, e.param_count);
        // At most 16 bytes are read whatever the record claims: a param_count of 20 is reported as
        // 20 but lists 16.
        byte_texts(out, e.params, e.param_count < 16 ? e.param_count : 16, out.size - 96);
        out.add(",\"stat\":\"0x%02X\",\"request\":\"0x%02X\",\"irq_enable\":\"0x%02X\",\"irq_flag\":\"0x%02X\","
                "\"mode\":\"0x%02X\",\"seek_msf\":[%u,%u,%u],\"read_msf\":[%u,%u,%u],\"read_cmd\":\"0x%02X\","
                "\"reading\":%u,\"pending_cmd\":\"0x%02X\",\"pending\":%u,\"queued_cmd\":\"0x%02X\",\"queued\":%u,"
                "\"func\":\"0x%08X\",\"pc\":\"0x%08X\",\"i_stat\":\"0x%08X\",\"response\":",
            e.stat, e.request, e.irq_enable, e.irq_flag, e.mode, e.seek_msf[0], e.seek_msf[1], e.seek_msf[2],
            e.read_msf[0], e.read_msf[1], e.read_msf[2], e.read_cmd, e.reading, e.pending_cmd, e.pending, e.queued_cmd,
            e.queued, e.func, e.pc, e.i_stat);
        // The reply has no response count of its own, so the length of this array is the only sign
        // of it, and it too ends at 16.
        byte_texts(out, e.response, e.response_count < 16 ? e.response_count : 16, out.size - 16);
        out.add("}");
        emitted++;
    }
    out.add("],\"emitted\":%d}", emitted);
    out.send();
}

void handle_cdrom_trace_dump(int id, const char* line)
{
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, int(CDROM_TRACE_ENTRIES));
    const int lo = json_read_int(line, "frame_lo", -1), hi = json_read_int(line, "frame_hi", -1);
    const CdTraceEntry* ring = nullptr;
    const u64 total = cdrom_debug_get_trace(&ring);
    const u64 oldest = debug_ring_oldest(total, CDROM_TRACE_ENTRIES);
    // Picks the last count entries: total 1000 and count 256 start at 744, while total 100 starts
    // at 0. Comparing the difference first keeps the unsigned subtraction from wrapping. The frame
    // bounds are applied inside this window only, so a matching entry older than it is not listed;
    // a larger count is needed to reach it.
    const u64 first = total - oldest > u64(count) ? total - u64(count) : oldest;
    // The full 65,536 entries ask for 41,943,296 characters, which stays below the 64 MiB limit on
    // a reply.
    DebugText out(u64(count) * 640 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.ring_head(id, total, oldest);
    // This lies 640 characters before the end of the buffer, one entry's share. Since count is at
    // least 1, the subtraction cannot wrap: the smallest result is 256.
    const u64 stop = u64(count) * 640 - 384;
    int emitted = 0;
    for (u64 seq = first; seq < total && ring && out.len < stop; seq++) {
        const CdTraceEntry& e = ring[seq % CDROM_TRACE_ENTRIES];
        if (e.seq != seq || !frame_in(e.frame, lo, hi))
            continue;
        // The largest reply of the family (65,536 entries) is written without printf.
        out.text(emitted ? ",{\"seq\":" : "{\"seq\":");
        out.dec(s64(e.seq));
        out.text(",\"kind\":\"");
        out.text(trace_kind_name(e.kind));
        // Adds the closing quote itself, so each key text passed in must end with the opening one.
        const auto word = [&out](const char* key, u32 v, int digits) {
            out.text(key);
            out.hex_word(v, digits);
            out.text("\"");
        };
        const auto number = [&out](const char* key, s64 v) {
            out.text(key);
            out.dec(v);
        };
        // The leading quote of this key closes the kind text written just above; moving or
        // removing this field would leave that text open.
        word("\",\"addr\":\"", e.addr, 8);
        word(",\"val\":\"", e.val, 8);
        number(",\"w\":", e.w);
        word(",\"func\":\"", e.func, 8);
        word(",\"pc\":\"", e.pc, 8);
        number(",\"frame\":", e.frame);
        word(",\"i_stat\":\"", e.i_stat, 8);
        number(",\"index\":", e.index);
        word(",\"stat\":\"", e.stat, 2);
        word(",\"request\":\"", e.request, 2);
        word(",\"irq_enable\":\"", e.irq_enable, 2);
        word(",\"irq_flag\":\"", e.irq_flag, 2);
        word(",\"mode\":\"", e.mode, 2);
        number(",\"param\":", e.param);
        number(",\"resp_read\":", e.resp_read);
        number(",\"resp_count\":", e.resp_count);
        number(",\"sector_avail\":", e.sector_avail);
        // The s32 casts let an all-ones 32-bit value print as -1; widened straight from an
        // unsigned field it would print as 4294967295.
        number(",\"sector_pos\":", s32(e.sector_pos));
        number(",\"sector_size\":", s32(e.sector_size));
        word(",\"pending_cmd\":\"", e.pending_cmd, 2);
        number(",\"pending\":", e.pending);
        number(",\"pending_delay\":", s32(e.pending_delay));
        number(",\"reading\":", e.reading);
        word(",\"read_cmd\":\"", e.read_cmd, 2);
        number(",\"read_delay\":", e.read_delay);
        out.text("}");
        emitted++;
    }
    out.add("],\"emitted\":%d}", emitted);
    out.send();
}

void handle_cdrom_sector_history_clear(int id, const char*)
{
    cdrom_debug_clear_sector_history();
    send_ok(id);
}

void handle_cdrom_command_history_clear(int id, const char*)
{
    cdrom_debug_clear_command_history();
    send_ok(id);
}

void handle_cdrom_trace_clear(int id, const char*)
{
    cdrom_debug_clear_trace();
    send_ok(id);
}

} // namespace

// A const object at namespace scope is private to its file by default in C++, so extern is what
// lets the family list refer to this table. The last row must keep its null name, because the
// search has no other end mark.
extern const DebugCommand k_debug_cdrom_commands[] = {
    { "cdrom_state", handle_cdrom_state },
    { "cdrom_sector_dump", handle_cdrom_sector_dump },
    { "cdrom_sector_history", handle_cdrom_sector_history },
    { "cdrom_sector_history_clear", handle_cdrom_sector_history_clear },
    { "cdrom_command_history", handle_cdrom_command_history },
    { "cdrom_command_history_clear", handle_cdrom_command_history_clear },
    { "cdrom_trace_dump", handle_cdrom_trace_dump },
    { "cdrom_trace_clear", handle_cdrom_trace_clear },
    { nullptr, nullptr },
};
