// The run report's document (see psx_crash_trace.h): the members in their fixed order,
// formatted into one 8 MiB buffer with the append rule, written whole once before the
// native stack walk and once after it. Every buffer is static and every call here is
// async-signal-safe; one writer at a time.
#include <atomic>
#include <cstring>

#include "debug/debug_server.h"
#include "host/diag/crash_native_stack.h"
#include "host/diag/diag_fmt.h"
#include "host/diag/diag_guest.h"
#include "host/diag/psx_crash_trace.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "netplay/session/netplay.h"
#include "platform/plat_clock.h"
#include "platform/plat_raw_file.h"
#include "platform/plat_signals.h"
#include "runtime/core/cpu/psx_exec_account.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/dispatch/psx_draw_clamp.h"
#include "runtime/dispatch/psx_game_tables.h"
#include "runtime/overlay/overlay.h"

// Builds one JSON object by running a fixed series of append functions over a shared static
// buffer, with s_len as the common write position. The dump function claims the writer flag, takes
// the guest CPU pointer and a memory map, appends the guest and runtime state, saves a provisional
// document, then adds the native stack and the recent-activity tails before saving again. Because
// each member supplies its own trailing comma and the last one omits it, the order of the append
// calls is part of the format. Several larger members remember their start and roll back if they
// do not fit, so a partial member does not spoil the JSON.
extern const char k_diag_build_text[];

namespace {

constexpr size_t k_report_bytes = 8 * 1024 * 1024;
constexpr const char* k_report_path = "psx_last_run_report.json";
constexpr const char* k_report_tmp = "psx_last_run_report.json.tmp";

char s_report[k_report_bytes];
size_t s_len;
// The four scratch buffers below each receive one module's text before append_section copies it;
// being static, they cost no stack inside a signal handler and are covered by the same writer flag
// as the report.
char s_reentry[8 * 1024];
char s_stack_profile[24576];
char s_xprobe[1024 * 1024];
char s_ce_profile[49152];
std::atomic_flag s_writing = ATOMIC_FLAG_INIT;

// The result is used as a success flag: callers chain it with && and undo their member when it is
// zero.
int ap(const char* text) { return diag_append(s_report, k_report_bytes, &s_len, text); }

#define AP_FMT(...) append_fmt(s_report, k_report_bytes, &s_len, __VA_ARGS__)

// One peek member (the report's own form of diag_append_peek).
void append_ram_peek(size_t* length, const char* name, u32 guest_address, u32 bytes_wanted, int with_comma)
{
    // Caps a peek at 64 bytes whatever the caller asks for, which bounds the hex text to 128
    // digits.
    diag_append_peek(
        s_report, k_report_bytes, length, name, guest_address, bytes_wanted > 64 ? 64 : bytes_wanted, with_comma);
}

void write_file(size_t len) { plat_raw_replace(k_report_path, k_report_tmp, s_report, len); }

// Opens the document's outer object and leaves it open; the closing brace comes from the
// placeholder or from the end of psx_crash_trace_dump. Text from outside is escaped into local
// buffers first, so quotes or control characters in a reason cannot break the JSON.
void append_head(const char* reason, const char* origin)
{
    char when[32];
    diag_utc_text(plat_wall_seconds(), when);
    const char* degraded = autocompile_degraded_reason();
    char degraded_text[640];
    diag_escape(degraded_text, 638, degraded, DIAG_ESCAPE_SPACE_BLANKS);
    char reason_text[384];
    // A reason that escapes to nothing is replaced, so the member is not left as an empty string.
    if (diag_escape(reason_text, sizeof reason_text, reason, DIAG_ESCAPE_DROP_CONTROL) == 0)
        diag_format(reason_text, sizeof reason_text, "(unknown)");
    char interp_reason[384];
    // The interpreter's reason pointer is null until something sets it, hence the substitute text.
    diag_escape(interp_reason, sizeof interp_reason,
        g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "(none)", DIAG_ESCAPE_DROP_CONTROL);

    ap("{\n");
    AP_FMT("  \"reason\": \"%s\",\n", reason_text);
    AP_FMT("  \"exit_origin\": \"%s\",\n", origin);
    AP_FMT("  \"autocompile_degraded\": %d,\n", degraded ? 1 : 0);
    AP_FMT("  \"autocompile_degraded_reason\": \"%s\",\n", degraded_text);
    AP_FMT("  \"build\": \"%s\",\n", k_diag_build_text);
    AP_FMT("  \"timestamp\": \"%s\",\n", when);
    AP_FMT("  \"frame\": %llu,\n", (unsigned long long)s_frame_count);
    AP_FMT("  \"dispatch_depth\": %d,\n", int(g_psx_dispatch_depth));
    AP_FMT("  \"last_func_addr\": \"0x%08X\",\n", g_debug_current_func_addr);
    AP_FMT("  \"last_store_pc\": \"0x%08X\",\n", g_debug_last_store_pc);
    ap("  \"interp_unsupported\": {\n");
    AP_FMT("    \"midblock_count\": %llu,\n", (unsigned long long)g_dirty_ram_unsupported_midblock);
    AP_FMT("    \"pc\": \"0x%08X\",\n", g_dirty_ram_last_unsupported_pc);
    AP_FMT("    \"insn\": \"0x%08X\",\n", g_dirty_ram_last_unsupported_insn);
    AP_FMT("    \"reason\": \"%s\",\n", interp_reason);
    AP_FMT("    \"block_entry\": \"0x%08X\",\n", g_dirty_ram_last_unsupported_entry);
    AP_FMT("    \"entry_ra\": \"0x%08X\",\n", g_dirty_ram_last_unsupported_entry_ra);
    AP_FMT("    \"entry_sp\": \"0x%08X\",\n", g_dirty_ram_last_unsupported_entry_sp);
    AP_FMT("    \"insns_into_block\": %u\n", u32(g_dirty_ram_last_unsupported_insns));
    ap("  },\n");
}

// The tail is the text after the closing brace: a comma when another account follows, empty for
// the last one.
void append_exec_paths(const char* key, const PsxExecAccount& a, const char* tail)
{
    AP_FMT("    \"%s\": {\"native\": %llu, \"changed_ram_interp\": %llu, \"fast_interp\": %llu, \"other\": %llu, "
           "\"native_entries\": %llu}%s\n",
        key, (unsigned long long)a.cycles[PSX_EXEC_NATIVE], (unsigned long long)a.cycles[PSX_EXEC_INTERP],
        (unsigned long long)a.cycles[PSX_EXEC_FAST], (unsigned long long)a.cycles[PSX_EXEC_OTHER],
        (unsigned long long)a.native_entries, tail);
}

// Guest cycles by the path that ran them, since the reset and since the BIOS handed over
// to the program (zeros until it did).
void append_guest_cycles(void)
{
    PsxExecAccount total, since;
    psx_exec_account_total(&total);
    const int handed_over = psx_exec_account_since_handover(&since);
    ap("  \"guest_cycles\": {\n");
    AP_FMT("    \"handed_over\": %d,\n", handed_over);
    append_exec_paths("since_reset", total, ",");
    append_exec_paths("since_handover", since, "");
    ap("  },\n");
}

void append_cpu(const CPUState* cpu)
{
    if (!cpu) {
        ap("  \"cpu\": null,\n");
        return;
    }
    // The start is kept so that a member that does not fit can be removed whole, terminator
    // included, leaving the text as it was before the call.
    const size_t start = s_len;
    // The && chain stops at the first append that fails, so nothing is written after a gap.
    if (!(ap("  \"cpu\": {") && diag_append_cpu_members(s_report, k_report_bytes, &s_len, cpu) && ap("},\n"))) {
        s_len = start;
        s_report[start] = '\0';
    }
}

void append_peeks(const CPUState* cpu)
{
    DiagPeekAddrs at;
    diag_peek_addrs(cpu, &at);
    const size_t start = s_len;
    ap("  \"ram_peeks\": {");
    // The first peek passes 0 for the comma because it directly follows the opening brace; the
    // later ones pass 1 and bring their own.
    append_ram_peek(&s_len, "ra", at.ra, 64, 0);
    append_ram_peek(&s_len, "s0", at.s0, 48, 1);
    // Without a jump target, an empty entry of the same shape is written, so readers find the key
    // in both cases.
    if (at.has_jal)
        append_ram_peek(&s_len, "jal_target", at.jal, 64, 1);
    else
        ap(",\"jal_target\":{\"addr\":\"0x00000000\",\"len\":0,\"hex\":\"\"}");
    append_ram_peek(&s_len, "overlay_80165000", 0x80165000u, 64, 1);
    const u8* pad = nullptr;
    const u32 n = diag_peek_bytes(0x1F800000u, 1024, &pad);
    // The scratchpad length is the number of bytes actually obtained, which may be below the 1024
    // requested. A failure here rolls back the whole ram_peeks member, not just the scratchpad,
    // because the object would otherwise stay unclosed.
    if (!(AP_FMT(",\"scratchpad\":{\"addr\":\"0x1F800000\",\"len\":%u,\"hex\":\"", n)
            && diag_append_hex(s_report, k_report_bytes, &s_len, pad, n) && ap("\"}},\n"))) {
        s_len = start;
        s_report[start] = '\0';
    }
}

void append_overlay_loader(void)
{
    // Everything starts at zero, and outputs that the report does not use are passed as null.
    int active = 0, valid = 0, regions = 0, region_count = 0, file_found = 0;
    u32 last_crc = 0, loads = 0, invalidations = 0, revalidations = 0;
    u64 native = 0, interp = 0, stale = 0;
    overlay_loader_get_status(
        &active, &valid, &regions, nullptr, 0, nullptr, 0, nullptr, 0, &region_count, &last_crc, &file_found);
    overlay_loader_get_counters(&loads, &invalidations, nullptr, &native, &interp, &stale, nullptr, nullptr, nullptr, nullptr,
                                &revalidations);
    const int frozen = overlay_loader_load_frozen();
    const int resim = psx_netplay_is_resimulating();
    ap("  \"overlay_loader\": {\n");
    AP_FMT("    \"inprogress\": \"0x%08X\",\n", overlay_loader_get_inprogress());
    AP_FMT("    \"load_freeze\": %d,\n", frozen);
    AP_FMT("    \"resimulating\": %d,\n", resim);
    // Derived from the two values above: loading counts as allowed only when it is neither frozen
    // nor resimulating.
    AP_FMT("    \"loads_allowed\": %d,\n", !frozen && !resim);
    AP_FMT("    \"active\": %d,\n", active);
    AP_FMT("    \"valid_count\": %d,\n", valid);
    AP_FMT("    \"registered\": %d,\n", overlay_loader_module_count());
    AP_FMT("    \"regions_checked\": %d,\n", regions);
    AP_FMT("    \"last_crc\": \"0x%08X\",\n", last_crc);
    AP_FMT("    \"last_file_found\": %d,\n", file_found);
    AP_FMT("    \"loads\": %u,\n", loads);
    AP_FMT("    \"invalidations\": %u,\n", invalidations);
    AP_FMT("    \"revalidations\": %u,\n", revalidations);
    AP_FMT("    \"stale_blocked\": %llu,\n", (unsigned long long)stale);
    AP_FMT("    \"disp_native\": %llu,\n", (unsigned long long)native);
    AP_FMT("    \"disp_interp\": %llu\n", (unsigned long long)interp);
    ap("  },\n");
}

void append_recent_functions(void)
{
    AP_FMT("  \"recursion_func\": \"0x%08X\",\n", g_psx_recursion_func);
    // The running total is read once, so the count and the indices below agree even if the global
    // moves on.
    const u32 total = g_psx_recent_fn_i;
    const u32 count = total < 64 ? total : 64;
    AP_FMT("  \"recent_fn\": {\"total\":%u,\"count\":%u,\"addrs\":[", total, count);
    // Lists the ring oldest first. With a total of 70 the count is 64, the first index is (70 - 64
    // + 0) & 63 = 6 and the last is (70 - 64 + 63) & 63 = 5, the newest entry.
    for (u32 i = 0; i < count; i++)
        AP_FMT("%s\"0x%08X\"", i ? "," : "", g_psx_recent_fn[(total - count + i) & 63]);
    ap("]},\n");
}

// A module's own JSON text, inserted whole or not at all.
void append_section(const char* key, int (*writer)(char*, int), char* scratch, int size)
{
    const int n = writer(scratch, size);
    // A length equal to or above the buffer size is treated as cut text and the section is
    // dropped; below it, there is room for the terminator written next.
    if (n <= 0 || n >= size)
        return;
    scratch[n] = '\0';
    const size_t start = s_len;
    // With a null key the writer's text is copied as it stands, so it must hold complete members
    // with their own names and trailing commas. With a key, the text is only the value and the
    // comma is added here.
    if (key ? !(AP_FMT("  \"%s\": ", key) && ap(scratch) && ap(",\n")) : !ap(scratch)) {
        s_len = start;
        s_report[start] = '\0';
    }
}

// Writes the last members of the document, so its final line has no trailing comma; a member added
// after it would need one there.
void append_tails(void)
{
    const u64 total = crash_trace_dispatch_seq_get();
    u64 count = total < 256 ? total : 256;
    AP_FMT("  \"dispatch_tail\": {\"total\":%llu,\"count\":%llu,\"addrs\":[", (unsigned long long)total,
        (unsigned long long)count);
    // Sequence numbers run without wrapping and only the ring index is masked. With a total of 300
    // the loop covers 44 to 299, the latest 256 dispatches.
    for (u64 s = total - count; s < total; s++)
        AP_FMT("%s\"0x%08X\"", s != total - count ? "," : "", crash_trace_dispatch_ring_get(u32(s & 0xFFFF)));
    ap("]},\n");

    const u64 unknown = crash_trace_unknown_seq_get();
    count = unknown < 50 ? unknown : 50;
    AP_FMT("  \"unknown_dispatch_tail\": {\"total\":%llu,\"count\":%llu,\"entries\":[", (unsigned long long)unknown,
        (unsigned long long)count);
    // Records that cannot be fetched are skipped, so the comma depends on whether an entry was
    // already written, not on the loop position. The count member is the number asked for, and the
    // list can be shorter.
    int first = 1;
    for (u64 s = unknown - count; s < unknown; s++) {
        CrashTraceUnknownRecord r = {};
        if (!crash_trace_unknown_get(&r, s))
            continue;
        AP_FMT("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"phys\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":"
               "\"0x%08X\",\"frame\":%u}",
            first ? "" : ",", (unsigned long long)r.seq, r.addr, r.phys, r.ra, r.a0, r.a1, r.frame);
        first = 0;
    }
    ap("]},\n");

    u32 pcs[50], homes[50], kinds[50];
    u64 counts[50];
    // The limit of 50 must match the size of the four arrays, which are filled in parallel: index
    // i describes one miss in each.
    const int n = psx_segment_miss_summary(pcs, homes, counts, kinds, 50);
    AP_FMT("  \"segment_misses\": {\"total\":%llu,\"unique\":%u,\"top\":[",
        (unsigned long long)psx_segment_miss_total(), psx_segment_miss_unique());
    for (int i = 0; i < n; i++)
        AP_FMT("%s{\"pc\":\"0x%08X\",\"home\":\"0x%08X\",\"count\":%llu,\"kind\":\"%s\"}", i ? "," : "", pcs[i],
            homes[i], (unsigned long long)counts[i], psx_segment_miss_kind_name(kinds[i]));
    ap("]},\n");

    const u64 blocks = g_dirty_ram_block_log_seq;
    // The block log holds a single record, so the count is 1 once a block has been logged and 0
    // before that, whatever the total.
    AP_FMT("  \"dirty_block_tail\": {\"total\":%llu,\"count\":%d,\"entries\":[", (unsigned long long)blocks,
        blocks ? 1 : 0);
    if (blocks) {
        const DirtyRamBlockLogRecord& r = g_dirty_ram_block_log;
        AP_FMT(
            "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\",\"frame\":%u}",
            (unsigned long long)r.seq, r.target, r.ra, r.a0, r.a1, r.frame);
    }
    ap("]}\n");
}

} // namespace

// Returns 1 after writing a report and 0 when another dump holds the flag; the exit watcher relies
// on the 0 to keep waiting. A null exception means an ordinary exit: the exception member is left
// out and the stack walk starts from the current stack pointer.
int psx_crash_trace_dump(const char* reason, const PlatCrashContext* exception)
{
    // Taken before any static buffer is touched. It does not wait, so a crash inside the writer,
    // which re-enters through the signal handler on the same thread, returns at once instead of
    // deadlocking.
    if (s_writing.test_and_set(std::memory_order_acquire))
        return 0;
    s_len = 0;
    s_report[0] = '\0';
    const CPUState* cpu = debug_cpu_ptr;
    CrashMapView map;
    // One snapshot of the map serves both the exception member and the stack walk, so their
    // addresses are resolved against the same layout.
    crash_map_snapshot(&map);

    append_head(reason, psx_crash_trace_exit_origin());
    if (exception)
        crash_append_exception(s_report, k_report_bytes, &s_len, &map, exception);
    append_cpu(cpu);
    append_peeks(cpu);
    append_overlay_loader();
    append_recent_functions();
    append_guest_cycles();
    append_section(nullptr, dirty_ram_re954_json, s_reentry, int(sizeof s_reentry));
    append_section("stack_profile", stack_profile_json, s_stack_profile, int(sizeof s_stack_profile));
    append_section("xprobe", dirty_ram_xprobe_json, s_xprobe, int(sizeof s_xprobe));
    append_section("ce_profile", ce_profile_json, s_ce_profile, int(sizeof s_ce_profile));

    // A complete document before the stack walk: a crash inside the walk still leaves it.
    static const char k_placeholder[] = "  \"native_stack\": null\n}\n";
    // The size includes the terminator, so the test leaves room for it, while the file length
    // subtracts it again.
    if (s_len + sizeof k_placeholder <= k_report_bytes) {
        std::memcpy(s_report + s_len, k_placeholder, sizeof k_placeholder);
        write_file(s_len + sizeof k_placeholder - 1);
        // s_len was not advanced, so restoring the terminator drops the placeholder from the text
        // and the real native_stack member is written over it.
        s_report[s_len] = '\0';
    }

    // After a crash the walk starts at the interrupted code's stack pointer, not at the handler's
    // own.
    const u64 start_sp = exception ? exception->rsp : plat_current_sp();
    crash_append_native_stack(s_report, k_report_bytes, &s_len, &map, start_sp);
    append_tails();
    ap("}\n");
    write_file(s_len);
    // Released only after the final write; the release pairs with the acquire above, so the next
    // writer sees the buffers settled.
    s_writing.clear(std::memory_order_release);
    return 1;
}
