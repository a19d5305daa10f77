// The guest's control flow and its use of the BIOS: the function-entry trace and its arming,
// the dispatches of addresses without a translation, the BIOS-call log, the guest's TTY
// output, the BIOS image in use, and the log of BIOS calls high-level emulation saw.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "runtime/core/bios/psx_bios_hle.h"
#include "runtime/core/bios/psx_bios_registry.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/psx_fntrace.h"

namespace {

// Answers debug commands about guest calls: a handler takes the request's id and JSON line and
// sends one JSON reply that carries the same id. The dump handlers read optional keys with
// defaults, turn them into a window of sequence numbers over a ring filled elsewhere, and print
// the records that pass the filters into a DebugText buffer, sent once at the end. Each of them
// stops adding records a little before its buffer is full, so the closing brackets still fit. The
// arm and clear handlers change the trace's state; the table at the end ties command names to
// handlers.
constexpr int k_summary_rows = 200;
// Upper bound on the bytes one guest_tty_dump returns. At two hex digits a byte that is at most
// 131072 characters of payload.
constexpr u32 k_tty_ring = 65536;

// A "number" key: C rules (0x hexadecimal, leading 0 octal, else decimal); present or not.
bool number_key(const char* line, const char* key, u64* out)
{
    // A missing key leaves *out untouched, so callers set their default first. Text that is no
    // number reads as 0 but still counts as present.
    char text[32];
    if (!json_get_str(line, key, text, sizeof text))
        return false;
    *out = std::strtoull(text, nullptr, 0);
    return true;
}

// The key's presence is tested apart from its value, because debug_hex_key's default of 0 could
// not be told from a target of 0 that was really sent.
void handle_fntrace_arm(int id, const char* line)
{
    char text[32];
    if (!json_get_str(line, "target", text, sizeof text))
        return debug_send_error(id, "missing target");
    const u32 target = debug_hex_key(line, "target", 0);
    fntrace_arm(target);
    // Target 0 has gone to fntrace_arm like any other, but its reply is the plain one, without
    // target or armed count.
    if (target == 0)
        return send_ok(id);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"target\":\"0x%08X\",\"armed\":%u}", id, target, fntrace_arm_count());
}

void handle_fntrace_arm_clear(int id, const char*)
{
    fntrace_arm_clear();
    send_ok(id);
}

void handle_fntrace_armed(int id, const char*)
{
    DebugText t(2048);
    if (!t.ok())
        return debug_send_error(id, "oom");
    const u32 n = fntrace_arm_count();
    t.add("{\"id\":%d,\"ok\":true,\"count\":%u,\"targets\":[", id, n);
    for (u32 i = 0; i < n; i++)
        t.add("%s\"0x%08X\"", i ? "," : "", fntrace_arm_get(i));
    t.text("]}");
    t.send();
}

void handle_fntrace_clear(int id, const char*)
{
    fntrace_clear();
    send_ok(id);
}

// Appends one record; first suppresses the leading comma, so the caller must pass what it has
// emitted so far, not its loop index, once filters skip records.
void fntrace_entry(DebugText& t, u64 seq, const FntraceEntry& e, bool first)
{
    t.add("%s{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"a2\":\"0x%08X\","
          "\"a3\":\"0x%08X\",\"s3\":\"0x%08X\",\"sp\":\"0x%08X\",\"frame\":%u}",
          first ? "" : ",", (unsigned long long)seq, e.pc, e.ra, e.a0, e.a1, e.a2, e.a3, e.s3, e.sp, e.frame);
}

void handle_fntrace_dump(int id, const char* line)
{
    // The buffer is 4194304 bytes and the limit 256 below it: an entry stays under 200 characters,
    // so one more entry and the "emitted" tail still fit after the last check.
    constexpr u64 k_text = 4u << 20, k_room = 4194048;
    const u32 lo = debug_hex_key(line, "target_lo", 0), hi = debug_hex_key(line, "target_hi", 0xFFFFFFFFu);
    u64 seq_lo = 0, seq_hi = 0;
    const bool has_lo = number_key(line, "seq_lo", &seq_lo);
    const bool has_hi = number_key(line, "seq_hi", &seq_hi);
    // Either key alone selects the sequence mode; the other bound then keeps its 0 and is replaced
    // below by the end or start of what the ring holds.
    const bool seq_mode = has_lo || has_hi;
    // Limits entries emitted, not records examined: the address filter runs first, so a narrow
    // filter can search the whole window to find count matches.
    const int count = debug_clamp(json_read_int(line, "count", 256), 1, int(FNTRACE_RING));
    const u64 total = g_fntrace_seq, available = total < FNTRACE_RING ? total : u64(FNTRACE_RING);
    if (seq_mode) {
        // Clamps the window to records still held. With total 1000 and 600 available, seq_lo 100
        // becomes 400, and a seq_hi of 0, or one above 1000, becomes 1000.
        seq_hi = seq_hi >= 1 && seq_hi <= total ? seq_hi : total;
        seq_lo = seq_lo > total - available ? seq_lo : total - available;
        // A window that ends before the oldest held record becomes empty, which also keeps the
        // unsigned seq_hi - seq_lo from wrapping. In the example above, seq_hi 300 gives 300 to
        // 300.
        if (seq_lo > seq_hi)
            seq_lo = seq_hi;
    } else {
        seq_lo = seq_hi = 0;
    }
    DebugText t(k_text);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%llu,\"seq_lo\":%llu,\"seq_hi\":%llu,"
          "\"target_lo\":\"0x%08X\",\"target_hi\":\"0x%08X\",\"armed\":%u,\"entries\":[",
          id, (unsigned long long)total, (unsigned long long)available, (unsigned long long)seq_lo,
          (unsigned long long)seq_hi, lo, hi, fntrace_arm_count());
    int emitted = 0;
    // Oldest first over [seq_lo, seq_hi) in the sequence mode, else newest first.
    const u64 n = seq_mode ? seq_hi - seq_lo : available;
    for (u64 k = 0; k < n && emitted < count; k++) {
        // Without sequence keys k counts back from the newest: with total 10, k = 0 is record 9
        // and k = 1 is record 8.
        const u64 seq = seq_mode ? seq_lo + k : total - 1 - k;
        const FntraceEntry& e = g_fntrace_ring[seq % FNTRACE_RING];
        // The range is half open. To see only the function at 0x80010000, ask for target_lo
        // 0x80010000 and target_hi 0x80010001.
        if (e.pc < lo || e.pc >= hi)
            continue;
        if (t.len > k_room)
            break;
        fntrace_entry(t, seq, e, emitted == 0);
        emitted++;
    }
    t.add("],\"emitted\":%d}", emitted);
    t.send();
}

// A positive tail lists the latest single dispatches; without one the reply totals them by
// physical address, up to k_summary_rows rows.
void handle_unknown_dispatch_log(int id, const char* line)
{
    constexpr u64 k_text = 2u << 20, k_tail_room = 2096896, k_summary_room = 2097024;
    const int tail = json_read_int(line, "tail", 0);
    const u64 total = crash_trace_unknown_seq_get();
    DebugText t(k_text);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,", id, (unsigned long long)total,
          debug_unknown_unique_count());
    if (tail > 0) {
        // n must not exceed total, or total - n would wrap and the loop would not run.
        const u64 n = debug_tail_count(total, k_debug_unknown_ring, tail);
        t.add("\"tail\":%d,\"entries\":[", tail);
        for (u64 seq = total - n; seq < total && t.len <= k_tail_room; seq++) {
            // The record is copied out by sequence number; one that cannot be fetched is skipped
            // and the loop goes on.
            CrashTraceUnknownRecord r;
            if (!crash_trace_unknown_get(&r, seq))
                continue;
            t.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\","
                  "\"a1\":\"0x%08X\",\"frame\":%u}",
                  seq == total - n ? "" : ",", (unsigned long long)r.seq, r.addr, r.phys, r.ra, r.a0, r.a1, r.frame);
        }
    } else {
        u32 phys[k_summary_rows];
        u64 counts[k_summary_rows];
        const int rows = debug_unknown_summary(phys, counts, k_summary_rows);
        t.text("\"summary\":[");
        for (int i = 0; i < rows && t.len <= k_summary_room; i++)
            t.add("%s{\"phys\":\"0x%08X\",\"count\":%llu}", i ? "," : "", phys[i], (unsigned long long)counts[i]);
    }
    t.text("]}");
    t.send();
}

// Two views of the same log under one filter: counts for each table and index pair, or with a
// positive tail the latest single calls.
void handle_bioscall_dump(int id, const char* line)
{
    constexpr u64 k_text = 2u << 20, k_counts_room = 2096896, k_tail_room = 2096640;
    const int tail = json_read_int(line, "tail", 0);
    const int index = json_read_int(line, "index", -1);
    u64 table = 0;
    // Table filtering depends on the key being present, so table 0 can be asked for too, whereas
    // an index below 0 means any index.
    const bool by_table = number_key(line, "table", &table);
    const u64 total = debug_bioscall_seq();
    DebugText t(k_text);
    if (!t.ok())
        return debug_send_error(id, "oom");
    // table stays 64 bits wide in the comparison, so a value above 0xFFFFFFFF matches nothing
    // instead of being cut down to a valid table.
    auto wanted = [&](u32 tab, u32 idx) { return (index < 0 || idx == u32(index)) && (!by_table || tab == table); };
    bool first = true;
    if (tail < 1) {
        t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"unique\":%u,\"counts\":[", id, (unsigned long long)total,
              debug_bioscall_unique_count());
        const DebugBioscallCount* slots = debug_bioscall_counts();
        // Walks the whole slot array and skips zero counts, so used slots need not be contiguous
        // or sorted.
        for (u32 i = 0; i < k_debug_bioscall_unique && t.len <= k_counts_room; i++) {
            const DebugBioscallCount& c = slots[i];
            if (!c.count || !wanted(c.table, c.index))
                continue;
            t.add("%s{\"table\":\"0x%08X\",\"index\":%u,\"count\":%llu}", first ? "" : ",", c.table, c.index,
                  (unsigned long long)c.count);
            first = false;
        }
    } else {
        t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%d,\"entries\":[", id, (unsigned long long)total, tail);
        // The tail is taken before the filter: tail 100 with an index examines the last 100 calls
        // and may list fewer. This differs from fntrace_dump, whose count applies after filtering.
        const u64 n = debug_tail_count(total, k_debug_bioscall_ring, tail);
        const DebugBioscallRecord* ring = debug_bioscall_ring();
        for (u64 seq = total - n; seq < total && t.len <= k_tail_room; seq++) {
            const DebugBioscallRecord& r = ring[seq % k_debug_bioscall_ring];
            if (!wanted(r.table, r.index))
                continue;
            t.add("%s{\"seq\":%llu,\"table\":\"0x%08X\",\"index\":%u,\"func\":\"0x%08X\",\"a0\":\"0x%08X\","
                  "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"current_func\":\"0x%08X\","
                  "\"in_exc\":%u,\"frame\":%u}",
                  first ? "" : ",", (unsigned long long)r.seq, r.table, r.index, r.func, r.a0, r.a1, r.a2, r.a3, r.ra,
                  r.current_func, r.in_exc, r.frame);
            first = false;
        }
    }
    t.text("]}");
    t.send();
}

void handle_guest_tty_dump(int id, const char* line)
{
    const int want = json_read_int(line, "tail", 4096);
    // Below 1 becomes 0 before the cast, as a negative number would turn into a huge unsigned one
    // and be raised to the full ring size.
    const u32 tail = want < 1 ? 0 : u32(want) > k_tty_ring ? k_tty_ring : u32(want);
    // The extra byte keeps the allocation non-empty for a tail of 0. nothrow makes failure a null
    // pointer, which is answered as "oom" below.
    std::unique_ptr<char[]> bytes(new (std::nothrow) char[tail + 1]);
    u64 total = 0;
    const size_t got = bytes ? psx_guest_tty_snapshot(bytes.get(), tail, &total) : 0;
    // Sized from what was really read: two digits a byte and 160 for the rest, so 4096 bytes need
    // 8352.
    DebugText t(u64(got) * 2 + 160);
    if (!bytes || !t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"tail\":%llu,\"hex\":\"", id, (unsigned long long)total,
          (unsigned long long)got);
    // Sent as hex because guest output can hold any byte, including quotes and control characters
    // that would break a JSON string.
    t.hex(reinterpret_cast<const u8*>(bytes.get()), u32(got), false);
    t.text("\"}");
    t.send();
}

// Sets the facts recorded for the BIOS image beside the checksum of the one in memory; match is 1
// only if the two word sums are equal.
void handle_bios_info(int id, const char*)
{
    const PsxBiosImage& b = psx_bios_image;
    char image_id[256], sha[160];
    debug_json_escape(image_id, sizeof image_id, b.image_id ? b.image_id : "");
    debug_json_escape(sha, sizeof sha, b.sha256 ? b.sha256 : "");
    const u32 loaded = memory_get_bios_checksum();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"image_id\":\"%s\",\"sha256\":\"%s\",\"crc32\":\"%08X\",\"size\":%u,"
                          "\"bundled\":%d,\"kbless_ram_lo\":\"0x%X\",\"kbless_ram_hi\":\"0x%X\","
                          "\"kbless_rom_off\":\"0x%X\",\"shell_entry_phys\":\"0x%X\",\"deliver_event_ret\":\"0x%X\","
                          "\"image_wordsum\":\"%08X\",\"loaded_wordsum\":\"%08X\",\"match\":%d}",
                          id, image_id, sha, b.crc32, b.size, b.bundled, b.kbless_ram_lo, b.kbless_ram_hi,
                          b.kbless_rom_off, b.shell_entry_phys, b.deliver_event_ret, b.image_wordsum, loaded,
                          b.image_wordsum == loaded ? 1 : 0);
}

void handle_hle_dump(int id, const char* line)
{
    constexpr u64 k_text = 8u << 20, k_room = 8388096;
    const int tail = json_read_int(line, "tail", 0);
    const u64 total = psx_hle_ring_seq();
    // Without a positive tail only the status is sent and no buffer is allocated. The cast lets
    // this void handler return the call directly. It also means that "since" has an effect only
    // together with a tail of 1 or more.
    if (tail < 1)
        return (void)debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"backend\":\"%s\",\"boot_skip\":%d,"
                                           "\"boot_turbo_active\":%d,\"total\":%llu}",
                                           id, psx_bios_hle_backend_name(), psx_bios_hle_boot_skip_enabled(),
                                           psx_bios_hle_boot_turbo_active(), (unsigned long long)total);
    const int fn = json_read_int(line, "fn", -1), route = json_read_int(line, "route", -1);
    u64 start = total - debug_tail_count(total, PSX_HLE_RING_SIZE, tail);
    char text[32];
    if (json_get_str(line, "since", text, sizeof text)) {
        const int since = json_read_int(line, "since", -1);
        // "since" replaces the start taken from the tail and is inclusive; a negative one is
        // ignored. Adding the ring size to it, rather than subtracting from total, avoids a wrap
        // while total is still below the ring size. A value at or past total gives an empty list.
        if (since >= 0)
            start = u64(since) + PSX_HLE_RING_SIZE < total ? total - PSX_HLE_RING_SIZE : u64(since);
    }
    DebugText t(k_text);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"start\":%llu,\"entries\":[", id, (unsigned long long)total,
          (unsigned long long)start);
    bool first = true;
    int truncated = 0;
    for (u64 seq = start; seq < total; seq++) {
        const PsxHleRecord* r = psx_hle_ring_entry(seq);
        if (!r || (fn >= 0 && r->function != u32(fn)) || (route >= 0 && r->tier != u32(route)))
            continue;
        // Tested after the filters, so truncated is 1 only if a matching record was left out. A
        // caller can go on with "since" set to the last seq received plus 1.
        if (t.len > k_room) {
            truncated = 1;
            break;
        }
        t.add("%s{\"seq\":%llu,\"cycle\":%llu,\"cycle_last\":%llu,\"vec\":\"0x%X\",\"fn\":\"0x%02X\",\"a0\":\"0x%08X\","
              "\"a1\":\"0x%08X\",\"a2\":\"0x%08X\",\"a3\":\"0x%08X\",\"ra\":\"0x%08X\",\"v0\":\"0x%08X\",\"repeat\":%u,"
              "\"tcb\":\"0x%08X\",\"exc\":%u,\"route\":%u}",
              first ? "" : ",", (unsigned long long)r->seq, (unsigned long long)r->first_cycle,
              (unsigned long long)r->last_cycle, r->vector, r->function, r->a0, r->a1, r->a2, r->a3, r->ra, r->result,
              r->repeat, r->thread, r->in_exception, r->tier);
        first = false;
    }
    t.add("],\"truncated\":%d}", truncated);
    t.send();
}

} // namespace

// The null pair marks the end of the table, so new commands go above it.
const DebugCommand k_debug_calls_commands[] = {
    { "fntrace_arm", handle_fntrace_arm },
    { "fntrace_arm_clear", handle_fntrace_arm_clear },
    { "fntrace_armed", handle_fntrace_armed },
    { "fntrace_clear", handle_fntrace_clear },
    { "fntrace_dump", handle_fntrace_dump },
    { "unknown_dispatch_log", handle_unknown_dispatch_log },
    { "bioscall_dump", handle_bioscall_dump },
    { "guest_tty_dump", handle_guest_tty_dump },
    { "bios_info", handle_bios_info },
    { "hle_dump", handle_hle_dump },
    { nullptr, nullptr },
};
