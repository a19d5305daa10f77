// How the dispatcher resolves guest addresses (static translations, misses, segment misses),
// the function-trace filter and its entry and exit buffers, the memory-card manager trace,
// and the device event ring. The dispatch history, the function buffers and the card manager
// trace have no recorder: their commands keep their shapes and answer with empty results.
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/diag/event_ring.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_draw_clamp.h"

namespace {

// Serves debug commands on address dispatch, function tracing and the event ring, each handler
// turning one request line into one JSON reply. Miss counters and events are read live from the
// runtime. The function-trace commands share one filter, kept in g_debug_trace_defaults: some
// handlers change it, and others report it beside fixed zero counts. Replies of variable size are
// built in a DebugText sized beforehand, so a failed allocation is reported as an error before any
// part of the reply has been sent.
constexpr int k_segment_rows = 200;
constexpr u32 k_segment_ring = 4096;

void handle_dispatch_stats(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"static_hits\":%llu,\"miss_total\":%llu,\"miss_unique\":%u,"
                          "\"segment_miss_total\":%llu,\"segment_miss_unique\":%u}",
                          id, (unsigned long long)g_dispatch_static_hits,
                          (unsigned long long)crash_trace_unknown_seq_get(), debug_unknown_unique_count(),
                          (unsigned long long)psx_segment_miss_total(), psx_segment_miss_unique());
}

// A tail below 1, which includes a missing key, gives summary rows with counts; a positive tail
// lists the newest misses one by one, oldest of them first.
void handle_segment_misses(int id, const char* line)
{
    constexpr u64 k_text = 524288;
    const int tail = json_read_int(line, "tail", 0);
    const u64 total = psx_segment_miss_total();
    DebugText t(k_text);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,", id, (unsigned long long)total,
          psx_segment_miss_unique());
    if (tail < 1) {
        // Static storage keeps about 4000 bytes off the stack but makes the handler unfit to run
        // on two threads at once. Rows past the returned number may be left from an earlier call.
        static u32 pcs[k_segment_rows], homes[k_segment_rows], kinds[k_segment_rows];
        static u64 counts[k_segment_rows];
        const int rows = psx_segment_miss_summary(pcs, homes, counts, kinds, k_segment_rows);
        t.text("\"summary\":[");
        for (int i = 0; i < rows && (i ? t.len < 524176 : t.len <= 524175); i++)
            t.add("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", pcs[i],
                  homes[i], (unsigned long long)counts[i], psx_segment_miss_kind_name(kinds[i]));
    } else {
        // n must not exceed total, because total - n below is unsigned.
        const u64 n = debug_tail_count(total, k_segment_ring, tail);
        t.add("\"tail\":%llu,\"entries\":[", (unsigned long long)n);
        // The first row and the later ones share one limit, 524128, which leaves 160 bytes of the
        // buffer. A row takes at most 132 characters besides its kind name, and the rest serves
        // that name and the closing text.
        for (u64 seq = total - n; seq < total && (seq == total - n ? t.len <= 524127 : t.len < 524128); seq++) {
            PsxSegmentMiss m;
            psx_segment_miss_get(&m, seq);
            t.add("%s{\"seq\":%llu,\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"ra\":\"0x%08X\",\"sp\":\"0x%08X\","
                  "\"frame\":%u,\"kind\":\"%s\"}",
                  seq == total - n ? "" : ",", (unsigned long long)m.seq, m.pc, m.home, m.ra, m.sp, m.frame,
                  psx_segment_miss_kind_name(m.kind));
        }
    }
    t.text("]}\n");
    t.send();
}

// No history is searched: found is true for address 0 alone, and total is fixed at 0.
void handle_dispatch_check(int id, const char* line)
{
    char text[32] = "0";
    json_get_str(line, "addr", text, sizeof text);
    // Base 0 lets the prefix choose the radix: "0x10" is 16, "10" is 10 and "010" is octal, so 8.
    const u32 addr = u32(std::strtoul(text, nullptr, 0));
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"addr\":\"0x%08X\",\"found\":%s,\"total\":0}\n", id, addr,
                          addr == 0 ? "true" : "false");
}

void handle_dispatch_tail(int id, const char* line)
{
    json_read_int(line, "count", 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"count\":0,", id);
    debug_server_send_line("\"addrs\":[]}\n");
}

void filter_reply(int id)
{
    const DebugTraceDefaults& d = g_debug_trace_defaults;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"lo\":\"0x%08X\",\"hi\":\"0x%08X\",\"active\":%d}\n", id,
                          d.fn_filter_lo, d.fn_filter_hi, d.fn_trace_active ? 1 : 0);
}

// The current bounds are passed as fallbacks, so one end can be moved without restating the other.
// The trace is switched on in every case, even when neither key is given.
void handle_fn_filter(int id, const char* line)
{
    DebugTraceDefaults& d = g_debug_trace_defaults;
    d.fn_filter_lo = debug_hex_key(line, "lo", d.fn_filter_lo);
    d.fn_filter_hi = debug_hex_key(line, "hi", d.fn_filter_hi);
    d.fn_trace_active = 1;
    filter_reply(id);
}

// Just the flag is cleared. The bounds stay, so a later fn_filter without keys takes up the same
// range.
void handle_fn_disable(int id, const char*)
{
    g_debug_trace_defaults.fn_trace_active = 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"active\":0}\n", id);
}

void handle_fn_clear(int id, const char*)
{
    for (DebugRingId r : { DBG_RING_FN_ENTRY, DBG_RING_FN_EXIT }) {
        DebugRing* ring = debug_ring(r);
        // A ring without storage is passed over; otherwise the whole storage is zeroed, while the
        // filter and its active flag stay as they are.
        if (ring->data)
            std::memset(ring->data, 0, size_t(ring->entries * ring->entry_bytes));
    }
    send_ok(id);
}

// Only the filter bounds and the active flag are live values. The capacities are literals in the
// text, so they do not follow a change in ring size.
void handle_fn_stats(int id, const char*)
{
    const DebugTraceDefaults& d = g_debug_trace_defaults;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"entry_total\":0,\"exit_total\":0,\"stack_top\":0,"
                          "\"unmatched_returns\":0,\"stack_overflows\":0,\"tail_calls\":0,\"entry_capacity\":262144,"
                          "\"exit_capacity\":262144,\"filter_lo\":\"0x%08X\",\"filter_hi\":\"0x%08X\",\"active\":%d,"
                          "\"direct_seen\":0,\"direct_no_cpu\":0,\"direct_filtered\":0}\n",
                          id, d.fn_filter_lo, d.fn_filter_hi, d.fn_trace_active ? 1 : 0);
}

// The entry and exit dumps: the filter keys read, the (empty) result sized from the count.
void fn_dump(int id, const char* line, DebugRingId ring, u64 per_entry)
{
    if (!debug_ring(ring)->data)
        return debug_send_error(id, "not initialized");
    u64 seq_lo = 0, seq_hi = 0;
    u32 addr_lo = 0, addr_hi = 0;
    int count = 0;
    // Of the parsed keys, count sizes the buffer and seq_lo is echoed in the reply. A count of 64
    // with 640 bytes per entry reserves 64 * 640 + 256 = 41216 bytes.
    fn_dump_parse(line, &seq_lo, &seq_hi, &addr_lo, &addr_hi, &count);
    DebugText t(u64(count) * per_entry + 256);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":0,\"oldest\":0,\"seq_lo\":%llu,\"seq_hi\":0,\"entries\":[],\"emitted\":0}",
          id, (unsigned long long)seq_lo);
    t.send();
}

void handle_fn_entry_dump(int id, const char* line) { fn_dump(id, line, DBG_RING_FN_ENTRY, 640); }
void handle_fn_exit_dump(int id, const char* line) { fn_dump(id, line, DBG_RING_FN_EXIT, 512); }

void handle_fn_entry_tail(int id, const char* line)
{
    if (!debug_ring(DBG_RING_FN_ENTRY)->data)
        return debug_send_error(id, "not initialized");
    // The clamp bounds the allocation below at 256 * 512 + 256 = 131328 bytes.
    const int count = debug_clamp(json_read_int(line, "count", 64), 1, 256);
    DebugText t(u64(count) * 512 + 256);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":0,\"entries\":[],\"emitted\":0}", id);
    t.send();
}

void handle_card_mgr_trace(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"total\":0,\"oldest\":0,\"entries\":[]}", id);
}

void handle_card_mgr_clear(int id, const char*) { send_ok(id); }

void handle_event_ring_dump(int id, const char* line)
{
    char path[256];
    if (!json_get_str(line, "path", path, sizeof path))
        std::strcpy(path, "event_ring.json");
    std::FILE* f = debug_open_request_file(path);
    if (!f)
        return debug_send_error(id, debug_request_file_failure("event_ring file open failed"));
    const int written = event_ring_write_json(f);
    // Closing comes first in the test, so the file is closed even when writing failed. Its result
    // matters too: buffered data may reach the disk only here, and a full disk can show up as late
    // as this.
    if (std::fclose(f) != 0 || written < 0)
        return debug_send_error(id, debug_request_file_failure("event_ring file open failed"));
    // The path is escaped, so a name holding a quote still gives a valid reply.
    char name[1100];
    debug_json_escape(name, sizeof name, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}\n", id, name, written);
}

void handle_event_ring_tail(int id, const char* line)
{
    const int n = debug_clamp(json_read_int(line, "n", 64), 1, 4000);
    DebugText t(u64(n) * 256 + 512);
    if (!t.ok())
        return debug_send_error(id, "alloc failed");
    t.add("{\"id\":%d,\"ok\":true,\"ring\":", id);
    const int room = int(t.size - t.len);
    // The ring's JSON is written straight into the reply as the value of "ring", so len has to be
    // advanced by hand. A result of room or more counts as cut off: with room 1000 and a result of
    // 1200, len moves by 999, which leaves a byte for the terminator.
    const int wrote = event_ring_dump_json(t.data + t.len, room, n);
    t.len += u64(wrote < room ? wrote : room - 1);
    t.data[t.len] = '\0';
    t.text("}");
    t.send();
}

void handle_event_ring_clear(int id, const char*)
{
    event_ring_clear();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"cleared\":true}\n", id);
}

} // namespace

// Each handler gets the raw request line and parses its own keys; the null pair must stay last.
const DebugCommand k_debug_dispatch_commands[] = {
    { "dispatch_stats", handle_dispatch_stats },
    { "segment_misses", handle_segment_misses },
    { "dispatch_check", handle_dispatch_check },
    { "dispatch_tail", handle_dispatch_tail },
    { "fn_filter", handle_fn_filter },
    { "fn_disable", handle_fn_disable },
    { "fn_clear", handle_fn_clear },
    { "fn_stats", handle_fn_stats },
    { "fn_entry_dump", handle_fn_entry_dump },
    { "fn_entry_tail", handle_fn_entry_tail },
    { "fn_exit_dump", handle_fn_exit_dump },
    { "card_mgr_trace", handle_card_mgr_trace },
    { "card_mgr_clear", handle_card_mgr_clear },
    { "event_ring_dump", handle_event_ring_dump },
    { "event_ring_tail", handle_event_ring_tail },
    { "event_ring_clear", handle_event_ring_clear },
    { nullptr, nullptr },
};
