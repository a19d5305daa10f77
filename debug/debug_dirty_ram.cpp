// The changed-RAM dispatcher's figures: its counters and per-address table, the written-page
// and text bitmaps, the interpreter's last stop on an unsupported instruction, and the
// one-record block, flow and instruction logs (the last two can be written to files). The
// logs keep fewer fields than they report; what they do not keep reads 0, and nothing keeps
// a flow record yet.
#include <cstdio>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/dispatch/interp/interp.h"

namespace {

// Reports the counters and logs that the changed-RAM dispatcher and interpreter keep in globals,
// either as replies or as files. The statistics reply packs counters, a pageable address table and
// three bitmaps into one buffer of fixed size, so its loops watch the room left. The log replies
// share log_head, which opens the object that each handler must then finish. Both file commands go
// through dump_file, which writes the record without any range filter.
constexpr u64 k_stats_text = 65536;
// Lengths past which no further table row or bitmap word is started. In the 65,536-character
// buffer they leave at least 2,049 characters after the table check and 65 after the word check.
constexpr u64 k_per_pc_room = 63487, k_word_room = 65471;

void word_array(DebugText& t, const char* key, u32 (*word)(u32), u32 words)
{
    t.add(",\"%s\":[", key);
    for (u32 i = 0; i < words; i++) {
        // The first word is tried regardless of room. Stopping early leaves the array shorter than
        // the bitmap, with no mark in the reply, and a count of 0 gives an empty array.
        if (i && t.len > k_word_room)
            break;
        t.add("%s\"0x%08X\"", i ? "," : "", word(i));
    }
    t.text("]");
}

void handle_dirty_ram_stats(int id, const char* line)
{
    char text[32];
    // The mask drops the segment bits, so 0x80010000 and 0x00010000 name the same place. Table
    // addresses are masked the same way before they are compared.
    const u32 lo = debug_hex_key(line, "lo", 0) & 0x1FFFFFFFu;
    // Presence is looked up separately because a missing key and a given 0 both read as 0 below:
    // no hi means no upper bound, while hi 0 matches nothing.
    const bool bounded = json_get_str(line, "hi", text, sizeof text) != nullptr;
    const u32 hi = debug_hex_key(line, "hi", 0) & 0x1FFFFFFFu;
    const int skip = json_read_int(line, "skip", 0);
    DebugText t(k_stats_text);
    if (!t.ok())
        return debug_send_error(id, "oom");
    t.add("{\"id\":%d,\"ok\":true,\"blocks_run\":%llu,\"insns_run\":%llu,\"aborts\":%llu,\"guard_yields\":%llu,"
          "\"native_handoffs\":%llu,\"dirty_bitmap\":\"0x%08X\",\"per_pc\":[",
          id, (unsigned long long)g_dirty_ram_blocks_run, (unsigned long long)g_dirty_ram_insns_run,
          (unsigned long long)g_dirty_ram_aborts, (unsigned long long)g_dirty_ram_guard_yields,
          (unsigned long long)g_dirty_ram_native_handoffs, dirty_ram_get_bitmap_word(0));
    int matching = 0, emitted = 0;
    for (u32 i = 0; i < DIRTY_RAM_PC_TABLE; i++) {
        const DirtyRamPcEntry& e = g_dirty_ram_pc_table[i];
        // An entry with no address or no hits is passed over and is not counted as a match.
        if (!e.pc || !e.hits)
            continue;
        const u32 pc = e.pc & 0x1FFFFFFFu;
        if (pc < lo || (bounded && pc >= hi))
            continue;
        // The count goes up for each match, listed or not, so per_pc_matching stays the full
        // number after the room runs out. With skip 100 the first row shown is the 101st match;
        // adding per_pc_emitted to skip asks for the next page, in table order rather than by
        // address.
        if (matching++ < skip || t.len > k_per_pc_room)
            continue;
        t.add("%s{\"pc\":\"0x%08X\",\"hits\":%llu,\"insns\":%llu,\"entries\":%llu,\"occ_crc\":\"0x%08X\",\"occ_ok\":%u,"
              "\"ext_ra\":\"0x%08X\"}",
              emitted ? "," : "", e.pc, (unsigned long long)e.hits, (unsigned long long)e.insns,
              (unsigned long long)e.entries, e.occ_crc, e.occ_ok, e.ext_ra);
        emitted++;
    }
    // Zeroed first, so the text_exact_last fields read 0 if the call has no mismatch to fill in.
    DirtyRamMismatch last {};
    const u64 mismatches = dirty_ram_text_exact_mismatch_stats(&last);
    // The skipped figure never exceeds the matches: 30 matches with skip 50 report 30, and a
    // negative skip reports 0.
    t.add("],\"per_pc_matching\":%d,\"per_pc_skipped\":%d,\"per_pc_emitted\":%d", matching,
          matching < skip ? matching : skip < 0 ? 0 : skip, emitted);
    const u32 words = dirty_ram_get_bitmap_word_count();
    word_array(t, "dirty_bitmap_words", dirty_ram_get_bitmap_word, words);
    t.add(",\"text_native_blocked\":%llu,\"text_diverged_pages\":%u,\"text_exact_mismatches\":%llu,"
          "\"text_exact_last_range\":\"0x%08X\",\"text_exact_last_len\":%u,\"text_exact_last_mismatch\":\"0x%08X\","
          "\"text_exact_last_live\":%u,\"text_exact_last_ref\":%u",
          (unsigned long long)dirty_ram_text_native_blocked(), dirty_ram_text_diverged_pages(),
          (unsigned long long)mismatches, last.range_start, last.range_length, last.first_diff, last.ram_byte,
          last.ref_byte);
    word_array(t, "text_modified_bitmap_words", dirty_ram_text_modified_bitmap_word, words);
    word_array(t, "text_diverged_bitmap_words", dirty_ram_text_diverged_bitmap_word, words);
    t.text("}");
    t.send();
}

void handle_dirty_ram_unsupported(int id, const char*)
{
    char reason[256];
    // The reason pointer may be null, in which case the reply carries an empty text.
    debug_json_escape(reason, sizeof reason, g_dirty_ram_last_unsupported_reason ? g_dirty_ram_last_unsupported_reason : "");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"aborts\":%llu,\"midblock\":%llu,\"entry\":\"0x%08X\","
                          "\"entry_ra\":\"0x%08X\",\"entry_sp\":\"0x%08X\",\"entry_insns\":%u,\"last_pc\":\"0x%08X\","
                          "\"last_insn\":\"0x%08X\",\"reason\":\"%s\"}",
                          id, (unsigned long long)g_dirty_ram_aborts, (unsigned long long)g_dirty_ram_unsupported_midblock,
                          g_dirty_ram_last_unsupported_entry, g_dirty_ram_last_unsupported_entry_ra,
                          g_dirty_ram_last_unsupported_entry_sp, u32(g_dirty_ram_last_unsupported_insns),
                          g_dirty_ram_last_unsupported_pc, g_dirty_ram_last_unsupported_insn, reason);
}

// One log's reply: its head, the record when kept and inside [lo, hi), and the count shown.
// A log holds one record, so its reply needs no more than a page.
constexpr u64 k_log_text = 4096;
// The names under which a log's range bounds are echoed: target for the block and flow logs, pc
// for the instruction log.
struct LogReply {
    const char* lo_key;
    const char* hi_key;
};

// False means only that the buffer could not be had, and the caller then answers "oom". On success
// the object is left open without a trailing comma, so what follows must begin with one and end
// with the closing brace.
bool log_head(DebugText& t, int id, const LogReply& r, u64 total, u32 lo, u32 hi)
{
    if (!t.ok())
        return false;
    t.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"available\":%d,\"%s\":\"0x%08X\",\"%s\":\"0x%08X\"", id,
          (unsigned long long)total, total ? 1 : 0, r.lo_key, lo, r.hi_key, hi);
    return true;
}

void handle_dirty_block_log(int id, const char* line)
{
    const LogReply r { "target_lo", "target_hi" };
    // Unlike the statistics bounds, these are compared unmasked: a record at 0x80010000 lies
    // outside 0x10000 to 0x20000. The upper bound is exclusive, so even the default leaves out
    // 0xFFFFFFFF itself.
    const u32 lo = debug_hex_key(line, "target_lo", 0), hi = debug_hex_key(line, "target_hi", 0xFFFFFFFFu);
    DebugText t(k_log_text);
    if (!log_head(t, id, r, g_dirty_ram_block_log_seq, lo, hi))
        return debug_send_error(id, "oom");
    const DirtyRamBlockLogRecord& b = g_dirty_ram_block_log;
    // The sequence is tested first so that a log with nothing in it is not listed as a record with
    // target 0.
    const bool shown = g_dirty_ram_block_log_seq && b.target >= lo && b.target < hi;
    t.text(",\"entries\":[");
    if (shown)
        t.add("{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
              "\"a2\":\"0x00000000\",\"a3\":\"0x00000000\",\"sp\":\"0x00000000\",\"t0\":\"0x00000000\","
              "\"t1\":\"0x00000000\",\"t2\":\"0x00000000\",\"frame\":%u}",
              (unsigned long long)b.seq, b.target, b.ra, b.a0, b.a1, b.frame);
    t.add("],\"emitted\":%d}", shown ? 1 : 0);
    t.send();
}

void handle_dirty_flow_log(int id, const char* line)
{
    const LogReply r { "target_lo", "target_hi" };
    DebugText t(k_log_text);
    // The fixed total of 0 makes available 0 as well; the bounds are read only to be echoed.
    if (!log_head(t, id, r, 0, debug_hex_key(line, "target_lo", 0), debug_hex_key(line, "target_hi", 0xFFFFFFFFu)))
        return debug_send_error(id, "oom");
    t.text(",\"entries\":[],\"emitted\":0}");
    t.send();
}

void handle_dirty_insn_log(int id, const char* line)
{
    const LogReply r { "pc_lo", "pc_hi" };
    const u32 lo = debug_hex_key(line, "pc_lo", 0), hi = debug_hex_key(line, "pc_hi", 0xFFFFFFFFu);
    // Any non-zero number turns this on. An unquoted true does not start with a digit, so it reads
    // as the default 0.
    const int changed_only = json_read_int(line, "changed_only", 0) != 0;
    DebugText t(k_log_text);
    if (!log_head(t, id, r, g_dirty_ram_insn_log_seq, lo, hi))
        return debug_send_error(id, "oom");
    const DirtyRamInsnLogRecord& e = g_dirty_ram_insn_log;
    // The log keeps no s0, so before and after are equal: a changed-only request shows nothing.
    const bool shown = g_dirty_ram_insn_log_seq && e.pc >= lo && e.pc < hi && !changed_only;
    t.add(",\"changed_only\":%d,\"entries\":[", changed_only);
    if (shown) {
        t.add("{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x00000000\",\"next_pc\":\"0x00000000\",\"target\":\"0x%08X\"",
              (unsigned long long)e.seq, e.pc, e.target);
        static const char* const k_zero[] = { "before_s0", "after_s0", "sp", "ra", "v0", "v1", "a0", "a1", "a2", "a3",
                                              "t0", "t1", "t2", "at", "k0", "k1", "current_tcb", "task_ptr",
                                              "task_mode", "task_submode" };
        // Keys without a kept value are still written, so a reader finds the same set of keys in
        // each listed record.
        for (const char* key : k_zero)
            t.add(",\"%s\":\"0x00000000\"", key);
        t.add(",\"frame\":%u,\"transferred\":%u}", e.frame, e.transferred);
    }
    t.add("],\"emitted\":%d}", shown ? 1 : 0);
    t.send();
}

// A log written to a file of the working folder: "[", the record when kept, "]" and a line feed.
void dump_file(int id, const char* line, const char* fallback, bool block)
{
    char path[512];
    // Without a path key the command's own default name is used. A given name is cut to 511
    // characters.
    if (!json_get_str(line, "path", path, sizeof path))
        std::snprintf(path, sizeof path, "%s", fallback);
    std::FILE* f = debug_open_request_file(path);
    if (!f)
        return debug_send_error(id, debug_request_file_failure("open failed"));
    // Used only as zero or not zero: however large the sequence is, the file holds at most the one
    // record.
    const u64 count = block ? g_dirty_ram_block_log_seq : g_dirty_ram_insn_log_seq;
    std::fputs("[", f);
    if (count && block) {
        const DirtyRamBlockLogRecord& b = g_dirty_ram_block_log;
        std::fprintf(f,
                     "{\"seq\":%llu,\"target\":\"0x%08X\",\"ra\":\"0x%08X\",\"a0\":\"0x%08X\",\"a1\":\"0x%08X\","
                     "\"a2\":\"0x00000000\",\"a3\":\"0x00000000\",\"t0\":\"0x00000000\",\"t1\":\"0x00000000\","
                     "\"t2\":\"0x00000000\",\"sp\":\"0x00000000\",\"frame\":%u}",
                     (unsigned long long)b.seq, b.target, b.ra, b.a0, b.a1, b.frame);
    } else if (count) {
        const DirtyRamInsnLogRecord& e = g_dirty_ram_insn_log;
        std::fprintf(f, "{\"seq\":%llu,\"pc\":\"0x%08X\",\"insn\":\"0x00000000\",\"next_pc\":\"0x00000000\","
                        "\"target\":\"0x%08X\"",
                     (unsigned long long)e.seq, e.pc, e.target);
        // This list has 13 keys against 20 in the dirty_insn_log reply, so the file and the reply
        // differ in shape and a key added to one does not appear in the other.
        static const char* const k_zero[] = { "before_s0", "after_s0", "sp", "ra", "v0", "v1", "a0",
                                              "a1", "a2", "a3", "t0", "t1", "t2" };
        for (const char* key : k_zero)
            std::fprintf(f, ",\"%s\":\"0x00000000\"", key);
        std::fprintf(f, ",\"frame\":%u,\"transferred\":%u}", e.frame, e.transferred);
    }
    std::fputs("]\n", f);
    // Closing flushes the buffered text, so a write failure such as a full disk may show up only
    // here. Success is therefore reported after the close, not before.
    const bool written = std::fclose(f) == 0;
    if (!written)
        return debug_send_error(id, debug_request_file_failure("open failed"));
    char name[1100];
    debug_json_escape(name, sizeof name, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%d}", id, name, count ? 1 : 0);
}

// The last argument picks the log: false for the instruction record, true for the block record.
void handle_dirty_insn_dump_file(int id, const char* line) { dump_file(id, line, "dirty_insn_log.json", false); }
void handle_dirty_block_dump_file(int id, const char* line) { dump_file(id, line, "dirty_block_log.json", true); }

} // namespace

const DebugCommand k_debug_dirty_ram_commands[] = {
    { "dirty_ram_stats", handle_dirty_ram_stats },
    { "dirty_ram_unsupported", handle_dirty_ram_unsupported },
    { "dirty_block_log", handle_dirty_block_log },
    { "dirty_flow_log", handle_dirty_flow_log },
    { "dirty_insn_log", handle_dirty_insn_log },
    { "dirty_insn_dump_file", handle_dirty_insn_dump_file },
    { "dirty_block_dump_file", handle_dirty_block_dump_file },
    { nullptr, nullptr },
};
