// The watch and write-trace commands: eight memory watch slots, the write-trace range table
// (the start-up's 22 default ranges, up to 64), and the write-trace, boot, all-writes,
// transition and call-focus buffers the start-up allocates. Nothing records into those
// buffers, so their dumps list nothing and their statistics report counts of 0 with the
// buffers' capacities; the keys are still checked as a client scripts against them. Also the
// CD-ROM sector timing log.
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_trace_state.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/media/cdrom/cdrom_diag.h"

namespace {

constexpr int k_watch_slots = 8;
constexpr int k_wtrace_max_ranges = 64;

// A slot is in use while enabled is nonzero. The table has static storage and starts zeroed, so
// all slots are free at first.
struct WatchSlot {
    u32 addr;
    u8 value;
    u32 enabled;
};
WatchSlot s_watch[k_watch_slots];

void handle_watch(int id, const char* line)
{
    u32 addr = 0;
    if (!debug_hex_text(line, "addr", &addr))
        return debug_send_error(id, "missing addr");
    // Takes the lowest free slot without looking for the address in the others, so watching one
    // address twice uses two slots.
    for (int i = 0; i < k_watch_slots; i++) {
        if (s_watch[i].enabled)
            continue;
        // The byte at the address is read at this moment and stored as the slot's starting value.
        s_watch[i] = WatchSlot{ addr, u8(psx_read_byte(addr)), 1 };
        return void(debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"addr\":\"0x%08X\"}", id, i, addr));
    }
    debug_send_error(id, "all watchpoint slots full (max 8)");
}

void handle_unwatch(int id, const char* line)
{
    u32 addr = 0;
    if (!debug_hex_text(line, "addr", &addr))
        return debug_send_error(id, "missing addr");
    // Frees the first match and stops, so an address watched twice needs two calls. The address is
    // compared exactly as it was given: 0x80010000 does not match a slot holding 0x00010000.
    for (WatchSlot& w : s_watch)
        if (w.enabled && w.addr == addr) {
            w.enabled = 0;
            return send_ok(id);
        }
    debug_send_error(id, "watchpoint not found");
}

void handle_wtrace_add(int id, const char* line)
{
    DebugTraceDefaults& d = g_debug_trace_defaults;
    if (d.wtrace_range_count >= k_wtrace_max_ranges)
        return debug_send_error(id, "max ranges reached (8)");
    // Both bounds are parsed before the count is raised, so a request with a missing key leaves
    // the table as it was.
    u32 lo = 0, hi = 0;
    if (!debug_hex_text(line, "lo", &lo))
        return debug_send_error(id, "missing lo");
    if (!debug_hex_text(line, "hi", &hi))
        return debug_send_error(id, "missing hi");
    const int slot = d.wtrace_range_count++;
    // Keeps the low 29 bits, which drops the MIPS segment: 0x80010000 and 0xA0010000 both become
    // 0x00010000. The reply shows the masked bounds, which may differ from those sent.
    d.wtrace_ranges[slot][0] = lo & 0x1FFFFFFFu;
    d.wtrace_ranges[slot][1] = hi & 0x1FFFFFFFu;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, slot,
        d.wtrace_ranges[slot][0], d.wtrace_ranges[slot][1]);
}

void handle_wtrace_del(int id, const char* line)
{
    DebugTraceDefaults& d = g_debug_trace_defaults;
    const int slot = json_read_int(line, "slot", -1);
    if (slot < 0 || slot >= d.wtrace_range_count)
        return debug_send_error(id, "invalid slot");
    // Closes the gap so the ranges stay contiguous from 0. Deleting slot 1 of 5 moves three pairs,
    // 2 to 4, down to 1 to 3; deleting the last moves none. The slot numbers behind the deleted
    // one drop by one, so a client must not keep using its old ones.
    std::memmove(d.wtrace_ranges[slot], d.wtrace_ranges[slot + 1],
        sizeof d.wtrace_ranges[0] * size_t(d.wtrace_range_count - slot - 1));
    // Lowered after the move, whose length is worked out from the old count.
    d.wtrace_range_count--;
    send_ok(id);
}

void handle_wtrace_disarm_all(int id, const char*)
{
    // Setting the count is enough: the pairs stay in the array, but entries at or beyond the count
    // are not listed and are overwritten by later adds.
    g_debug_trace_defaults.wtrace_range_count = 0;
    send_ok(id);
}

// Replaces the whole table, start-up ranges included, with a single range in slot 0, where
// wtrace_add appends. Equal bounds leave the table empty.
void handle_wtrace_range(int id, const char* line)
{
    u32 lo = 0, hi = 0;
    if (!debug_hex_text(line, "lo", &lo))
        return debug_send_error(id, "missing lo");
    if (!debug_hex_text(line, "hi", &hi))
        return debug_send_error(id, "missing hi");
    DebugTraceDefaults& d = g_debug_trace_defaults;
    d.wtrace_ranges[0][0] = lo & 0x1FFFFFFFu;
    d.wtrace_ranges[0][1] = hi & 0x1FFFFFFFu;
    d.wtrace_range_count = lo == hi ? 0 : 1;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", id, d.wtrace_ranges[0][0],
        d.wtrace_ranges[0][1]);
}

void handle_wtrace_ranges(int id, const char*)
{
    const DebugTraceDefaults& d = g_debug_trace_defaults;
    // An entry with its comma takes 48 characters at a two-digit slot, so 64 bytes for each range
    // suffices and the 2048 covers the head and the close.
    DebugText out(2048 + u64(d.wtrace_range_count) * 64);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"ranges\":[", id, d.wtrace_range_count);
    for (int i = 0; i < d.wtrace_range_count; i++)
        out.add("%s{\"slot\":%d,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\"}", i ? "," : "", i, d.wtrace_ranges[i][0],
            d.wtrace_ranges[i][1]);
    out.add("]}");
    out.send();
}

// Tells a buffer that was never allocated from one that is merely empty. The dumps answer the
// first with an error and the second with an empty list.
bool ring_present(DebugRingId ring)
{
    const DebugRing* r = debug_ring(ring);
    return r && r->data;
}

// An empty dump built in a buffer sized from count (per_record bytes each, plus 256).
void empty_dump(int id, const char* line, DebugRingId ring, const char* missing, int def, int hi, u32 per_record,
    const char* body)
{
    if (!ring_present(ring))
        return debug_send_error(id, missing);
    // The count sizes the buffer and does not appear in the reply. Clamping it first bounds the
    // allocation: 256 records of 512 bytes plus 256 make 131328.
    const int count = debug_clamp(json_read_int(line, "count", def), 1, hi);
    DebugText out(u64(count) * per_record + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    // body holds ready-made JSON members and goes in as an argument, not as part of the format, so
    // a percent sign in it would be printed as it is.
    out.add("{\"id\":%d,\"ok\":true,%s}", id, body);
    out.send();
}

void handle_wtrace_dump(int id, const char* line)
{
    if (!ring_present(DBG_RING_WTRACE))
        return debug_send_error(id, "trace not initialized");
    // Absent keys give the full range, 0 to 0xFFFFFFFF. The bounds are repeated in the reply,
    // which is why this dump builds its own text instead of using empty_dump's fixed body.
    const u32 pc_lo = debug_hex_key(line, "pc_lo", 0), pc_hi = debug_hex_key(line, "pc_hi", 0xFFFFFFFFu);
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, 2048);
    DebugText out(u64(count) * 512 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":0,\"available\":0,\"pc_lo\":\"0x%08X\",\"pc_hi\":\"0x%08X\","
            "\"entries\":[],\"emitted\":0}",
        id, pc_lo, pc_hi);
    out.send();
}

// Needs no ring_present test, as it reads nothing from the buffer. The one live figure is ranges,
// which follows wtrace_add, wtrace_del and the other range commands.
void handle_wtrace_stats(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":262144,\"oldest_seq\":0,\"newest_seq\":0,"
                          "\"ranges\":%d}",
        id, g_debug_trace_defaults.wtrace_range_count);
}

void handle_wtrace_boot_dump(int id, const char* line)
{
    empty_dump(id, line, DBG_RING_WTRACE_BOOT, "boot trace not initialized", 256, 1024, 512,
        "\"total\":0,\"stored\":0,\"entries\":[],\"emitted\":0");
}

void handle_wtrace_boot_summary(int id, const char*)
{
    if (!ring_present(DBG_RING_WTRACE_BOOT))
        return debug_send_error(id, "boot trace not initialized");
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"stored\":0,\"distinct\":0,\"overflow\":false,\"entries\":[]}", id);
}

// The start-up's boot-range error as the inside of a JSON string.
struct EnvError {
    // Escaped on construction, so text can go straight between quotes. The handler keeps the
    // object as a local, which holds the array alive until the reply has been formatted.
    EnvError() { debug_json_escape(text, sizeof text, g_debug_trace_defaults.wtrace_env_error); }
    char text[200];
};

void handle_wtrace_boot_stats(int id, const char*)
{
    const DebugTraceDefaults& d = g_debug_trace_defaults;
    const EnvError env_error;
    // ranges here is the boot trace's own count, separate from the table that wtrace_add edits, so
    // adding a range does not change it. env_ranges and env_error are shared with the transition
    // statistics.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"stored\":0,\"capacity\":262144,\"newest_seq\":0,"
                          "\"ranges\":%d,\"full\":false,\"env_ranges\":%d,\"env_error\":\"%s\"}",
        id, d.wtrace_boot_range_count, d.wtrace_env_ranges, env_error.text);
}

void handle_wtrace_all_dump(int id, const char* line)
{
    empty_dump(id, line, DBG_RING_WTRACE_ALL, "wtrace_all not initialized", 256, 2048, 200,
        "\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0");
}

void handle_wtrace_all_stats(int id, const char*)
{
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":4194304,\"oldest_seq\":0,\"newest_seq\":0}", id);
}

void handle_wtrace_trans_dump(int id, const char* line)
{
    empty_dump(id, line, DBG_RING_WTRACE_TRANS, "wtrace_trans not initialized", 256, 2048, 448,
        "\"total\":0,\"available\":0,\"entries\":[],\"emitted\":0");
}

void handle_wtrace_trans_stats(int id, const char*)
{
    const DebugTraceDefaults& d = g_debug_trace_defaults;
    const EnvError env_error;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":1048576,\"oldest_seq\":0,\"newest_seq\":0,"
                          "\"ranges\":%d,\"env_ranges\":%d,\"env_error\":\"%s\"}",
        id, d.wtrace_trans_range_count, d.wtrace_env_ranges, env_error.text);
}

void handle_call_focus_dump(int id, const char* line)
{
    // Has the largest allowance for each record, 1280 bytes, and so the smallest default and cap,
    // 128 and 512. At the default the buffer is 164096 bytes.
    empty_dump(id, line, DBG_RING_CALL_FOCUS, "call_focus not initialized", 128, 512, 1280,
        "\"total\":0,\"available\":0,\"oldest\":0,\"seq_lo\":0,\"seq_hi\":0,\"entries\":[],\"emitted\":0");
}

void handle_call_focus_stats(int id, const char*)
{
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"total\":0,\"capacity\":1048576,\"oldest_seq\":0,\"newest_seq\":0}", id);
}

void handle_cdrom_timing_dump(int id, const char* line)
{
    const int tail = debug_clamp(json_read_int(line, "tail", 1024), 1, 4096);
    const int lba_lo = json_read_int(line, "lba_lo", -1), lba_hi = json_read_int(line, "lba_hi", -1);
    const u64 total = cdrom_timing_total();
    // The smaller of the two, so total - n below can't wrap: with 10 records and a tail of 1024, n
    // is 10 and the walk starts at 0. An empty log still gets 256 bytes and a valid empty list.
    const u64 n = total < u64(tail) ? total : u64(tail);
    // At full width in every number an entry stays under 250 characters, so 320 for each record
    // leaves room and the loop needs no length check.
    DebugText out(n * 320 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    bool first = true;
    for (u64 s = total - n; s < total; s++) {
        CdSectorTiming t;
        if (!cdrom_timing_record(s, &t))
            continue;
        // A negative bound is open and both ends are inclusive: lba_lo 150 alone keeps sector 150
        // and up. The filter works within the last n records, so matches older than the tail are
        // not searched for.
        if ((lba_lo >= 0 && t.lba < lba_lo) || (lba_hi >= 0 && t.lba > lba_hi))
            continue;
        // Shifts bind tighter than &, so each term picks one bit of flags, bit 0 first: 0x0B gives
        // data 1, dma 1, pended 0, lost 1 and the last two 0.
        out.add("%s{\"seq\":%llu,\"lba\":%d,\"frame\":%u,\"due\":%llu,\"buffer\":%llu,\"irq_arm\":%llu,\"intc\":%llu,"
                "\"data\":%u,\"dma\":%u,\"pended\":%u,\"lost\":%u,\"irq_armed\":%u,\"intc_seen\":%u}",
            first ? "" : ",", (unsigned long long)t.seq, t.lba, t.frame, (unsigned long long)t.due,
            (unsigned long long)t.buffer, (unsigned long long)t.irq_arm, (unsigned long long)t.intc, t.flags & 1u,
            t.flags >> 1 & 1u, t.flags >> 2 & 1u, t.flags >> 3 & 1u, t.flags >> 4 & 1u, t.flags >> 5 & 1u);
        first = false;
    }
    out.add("]}");
    out.send();
}

} // namespace

// Several names share a handler: wtrace_arm is wtrace_add, wtrace_disarm is wtrace_del, and
// wtrace_clear is wtrace_reset. The resets are one template instantiated by ring id, so a new ring
// needs just a table line for its reset. The null pair ends the table.
extern const DebugCommand k_debug_watch_commands[] = {
    { "watch", handle_watch },
    { "unwatch", handle_unwatch },
    { "wtrace_add", handle_wtrace_add },
    { "wtrace_arm", handle_wtrace_add },
    { "wtrace_del", handle_wtrace_del },
    { "wtrace_disarm", handle_wtrace_del },
    { "wtrace_disarm_all", handle_wtrace_disarm_all },
    { "wtrace_range", handle_wtrace_range },
    { "wtrace_ranges", handle_wtrace_ranges },
    { "wtrace_clear", debug_handle_ring_reset<DBG_RING_WTRACE> },
    { "wtrace_reset", debug_handle_ring_reset<DBG_RING_WTRACE> },
    { "wtrace_dump", handle_wtrace_dump },
    { "wtrace_stats", handle_wtrace_stats },
    { "wtrace_boot_dump", handle_wtrace_boot_dump },
    { "wtrace_boot_summary", handle_wtrace_boot_summary },
    { "wtrace_boot_stats", handle_wtrace_boot_stats },
    { "wtrace_boot_reset", debug_handle_ring_reset<DBG_RING_WTRACE_BOOT> },
    { "wtrace_all_dump", handle_wtrace_all_dump },
    { "wtrace_all_stats", handle_wtrace_all_stats },
    { "wtrace_all_reset", debug_handle_ring_reset<DBG_RING_WTRACE_ALL> },
    { "wtrace_trans_dump", handle_wtrace_trans_dump },
    { "wtrace_trans_stats", handle_wtrace_trans_stats },
    { "wtrace_trans_reset", debug_handle_ring_reset<DBG_RING_WTRACE_TRANS> },
    { "call_focus_dump", handle_call_focus_dump },
    { "call_focus_stats", handle_call_focus_stats },
    { "call_focus_reset", debug_handle_ring_reset<DBG_RING_CALL_FOCUS> },
    { "cdrom_timing_dump", handle_cdrom_timing_dump },
    { nullptr, nullptr },
};
