// The native overlay loader and autocompile commands: the dirty-RAM runs written to files,
// the loader's status and counters, its candidates, native-call ring and shadow results; the
// native, diff and interrupt-suppression switches, the native block list, the candidate
// probe, the capture log and the cache rescan; the autocapture state and the compile
// worker. Replies whose format ends in its own line feed leave an empty line after them.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "platform/plat_dir.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq_diag.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay.h"
#include "runtime/overlay/overlay_candidates.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_controls.h"
#include "runtime/overlay/overlay_diag.h"
#include "runtime/overlay/overlay_image_warm.h"
#include "runtime/overlay/overlay_lazy_index.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/overlay/overlay_loader_log.h"

namespace {

// One bit of the dirty bitmap stands for one page of this size.
constexpr u32 k_page = 4096;

// The shift binds tighter than the mask, so the page's bit is moved down first and then isolated.
// Page 152 is bit 24 of word 4.
bool page_dirty(u32 page) { return dirty_ram_get_bitmap_word(page / 32) >> (page % 32) & 1; }

// Walks the dirty bitmap upward from a first page, joins neighbouring dirty pages into runs, and
// lists each run with its address, size and CRC. Each file is named after its CRC, so runs with
// equal contents share one file.
void handle_overlay_dump(int id, const char* line)
{
    // The default start is page 152. A given lo is read with base 0, so a 0x prefix means hex and
    // a plain number decimal, and it is rounded down to its page. It is an offset into RAM; a
    // start past the bitmap gives an empty list.
    u32 first = 0x98000 / k_page;
    char text[32];
    if (json_get_str(line, "lo", text, sizeof text))
        first = u32(std::strtoul(text, nullptr, 0)) / k_page;
    char dir[512] = "";
    json_get_str(line, "dir", dir, sizeof dir);
    if (!dir[0])
        std::strcpy(dir, "overlays");
    // The folder and its files stay inside the working folder; a refused one writes nothing.
    const bool dir_ok = debug_request_folder_ok(dir);
    // A refused folder stops the file writes but not the scan, so the reply still lists the runs.
    if (dir_ok)
        plat_mkdir(dir);
    const u32 pages = dirty_ram_get_bitmap_word_count() * 32;
    DebugText out(65536);
    out.add("{\"id\":%d,\"ok\":true,\"regions\":[", id);
    int listed = 0;
    for (u32 p = first; p < pages;) {
        if (!page_dirty(p)) {
            p++;
            continue;
        }
        // Finds the first clean page after p. With pages 152 to 154 dirty and 155 clean, end is
        // 155, and the run has address 0x98000 and size 0x3000.
        u32 end = p;
        while (end < pages && page_dirty(end))
            end++;
        const u32 addr = p * k_page, size = (end - p) * k_page;
        const u32 crc = crc32_compute(g_psx_ram + addr, size);
        char name[16], path[540];
        // Eight digits and the extension take 12 characters, and the folder at most 511, so both
        // buffers have room for the full name.
        std::snprintf(name, sizeof name, "%08X.bin", crc);
        std::snprintf(path, sizeof path, "%s/%s", dir, name);
        // A file that cannot be opened is passed over; its run is still added to the reply.
        if (std::FILE* f = dir_ok ? debug_open_request_file(path) : nullptr) {
            std::fwrite(g_psx_ram + addr, 1, size, f);
            std::fclose(f);
        }
        out.add("%s{\"addr\":\"0x%08X\",\"size\":%u,\"crc32\":\"0x%08X\",\"file\":\"%s\"}", listed++ ? "," : "", addr,
            size, crc, name);
        // The scan goes on at the first page after the run, so no page is listed twice.
        p = end;
    }
    out.add("]}\n");
    out.send();
}

// Collects the loader's state through several getters and then builds one JSON object in pieces.
// The getters fill separate groups of values through pointers, and the locals start at zero so
// that one left unset prints as zero.
void handle_overlay_loader_status(int id, const char*)
{
    int active = 0, valid = 0, checked = 0, region_count = 0, file_found = 0;
    char root[512] = "", game[64] = "";
    u32 regions[8] = {}, last_crc = 0;
    overlay_loader_get_status(&active, &valid, &checked, root, sizeof root, game, sizeof game, regions, 8,
        &region_count, &last_crc, &file_found);
    u32 modules = 0, invalidations = 0, no_manifest = 0, wpc = 0, waddr = 0, wsize = 0, modules2 = 0, reval = 0;
    u64 disp_native = 0, disp_interp = 0, stale = 0;
    overlay_loader_get_counters(&modules, &invalidations, &no_manifest, &disp_native, &disp_interp, &stale, &wpc,
        &waddr, &wsize, &modules2, &reval);
    int r_valid = 0, r_cands = 0, r_modules = 0;
    u32 selfmod = 0, r_crc = 0, r_crc2 = 0;
    u64 rehash = 0, rehash_miss = 0;
    overlay_loader_get_reload_debug(&r_valid, &selfmod, &r_cands, &r_modules, &r_crc, &rehash, &rehash_miss, &r_crc2);
    // The order of these six counters is fixed by the getter and must match the labels in the last
    // piece: defer, delivery, then the skips for none, sr, cooldown and nested.
    u64 irq[6] = {};
    psx_interrupt_delivery_diag(&irq[0], &irq[1], &irq[2], &irq[3], &irq[4], &irq[5]);
    // Folder, game and message are free text and may hold quotes or backslashes, so they are
    // escaped before they are placed between quotes.
    char root_esc[768], game_esc[400], msg_esc[512];
    debug_json_escape(root_esc, sizeof root_esc, root);
    debug_json_escape(game_esc, sizeof game_esc, game);
    const char* msg = overlay_loader_last_msg();
    debug_json_escape(msg_esc, sizeof msg_esc, msg ? msg : "");
    DebugText out(4096);
    out.add("{\"id\":%d,\"ok\":true,\"active\":%d,\"registered\":%d,\"regions_checked\":%d,\"last_crc\":\"0x%08X\","
            "\"file_found\":%d,\"cache_dir\":\"%s\",\"game_id\":\"%s\",\"last_msg\":\"%s\"",
        id, active != 0, valid, checked, last_crc, file_found != 0, root_esc, game_esc, msg_esc);
    // The key is left out when no region was checked. The loop is bounded by 8 as well as by
    // region_count, since regions holds eight entries.
    if (checked > 0) {
        out.add(",\"checked\":[");
        for (int i = 0; i < region_count && i < 8; i++)
            out.add("%s\"0x%08X\"", i ? "," : "", regions[i]);
        out.add("]");
    }
    // The same module count is reported under two keys, regions and loads.
    out.add(",\"regions\":%u,\"loads\":%u,\"invalidations\":%u,\"revalidations\":%u,\"unregistered_funcs\":%u,"
            "\"dispatch_native\":%llu,\"dispatch_interp_fallback\":%llu,\"stale_blocked\":%llu,"
            "\"last_write_pc\":\"0x%08X\",\"last_write_addr\":\"0x%08X\",\"last_write_size\":%u",
        modules, modules, invalidations, reval, no_manifest, (unsigned long long)disp_native,
        (unsigned long long)disp_interp, (unsigned long long)stale, wpc, waddr, wsize);
    // Several locals have names unlike their keys: r_cands and r_modules are printed as the bounds
    // r0_fn_lo and r0_fn_hi, selfmod as the writes since the invalidation, and rehash as the
    // revalidation attempts. Keep the argument order when changing the format.
    out.add(",\"r0_valid\":%d,\"r0_writes_since_invalid\":%u,\"r0_fn_lo\":\"0x%08X\",\"r0_fn_hi\":\"0x%08X\","
            "\"r0_crc_live\":\"0x%08X\",\"reval_attempts\":%llu,\"reval_crc_miss\":%llu,\"last_reval_crc\":\"0x%08X\","
            "\"gen_fastpath\":%llu,\"range_links\":%d,\"range_index_overflow\":%d,\"lazy_manifests\":%d,"
            "\"lazy_manifest_overflow\":%d,\"candidate_overflow\":%llu,\"pair_aliases\":%llu,"
            "\"segment_alias_interp\":%llu,\"segment_native\":%llu",
        r_valid, selfmod, u32(r_cands), u32(r_modules), r_crc, (unsigned long long)rehash,
        (unsigned long long)rehash_miss, r_crc2, (unsigned long long)overlay_loader_gen_fastpath(),
        overlay_lazy_link_count(), overlay_cand_range_overflow(), overlay_lazy_count(), overlay_lazy_overflow(),
        (unsigned long long)overlay_cand_overflow(), (unsigned long long)overlay_loader_pair_aliases(),
        (unsigned long long)overlay_loader_segment_alias_interp(), (unsigned long long)overlay_loader_segment_native());
    // This piece closes the object, so a new field must be added before its final brace.
    out.add(",\"irq_need_defer\":%llu,\"irq_need_delivery\":%llu,\"irq_skip_none\":%llu,\"irq_skip_sr\":%llu,"
            "\"irq_skip_cooldown\":%llu,\"irq_skip_nested\":%llu,\"image_warm_loaded\":%d,\"image_warm_pending\":%d}\n",
        (unsigned long long)irq[0], (unsigned long long)irq[1], (unsigned long long)irq[2], (unsigned long long)irq[3],
        (unsigned long long)irq[4], (unsigned long long)irq[5], int(g_overlay_image_warm_loaded.load()),
        int(g_overlay_image_warm_pending.load()));
    out.send();
}

// A loader text placed as the value of key; "null" when the writer left nothing.
void send_loader_text(int id, const char* key, const char* text, const char* tail)
{
    // The text goes in without quotes or escaping, so it has to be a complete JSON value by
    // itself.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%s}%s", id, key, text[0] ? text : "null", tail);
}

void handle_overlay_candidates(int id, const char* line)
{
    // The buffer is static to keep 64 KB off the stack. It therefore survives between calls and is
    // emptied first, so that a writer that leaves nothing yields null and not the previous answer.
    static char buf[65536];
    buf[0] = 0;
    char text[32];
    // With a pc, lazy chooses between the lazy entries and the candidates at that address. Without
    // one, lazy is not read and the general candidate dump is sent.
    if (json_get_str(line, "pc", text, sizeof text)) {
        const u32 pc = debug_hex_key(line, "pc", 0);
        if (json_read_int(line, "lazy", 0) != 0)
            overlay_loader_dump_lazy_at(pc, buf, sizeof buf);
        else
            overlay_loader_dump_candidates_at(pc, buf, sizeof buf);
    } else {
        overlay_loader_dump_candidates(buf, sizeof buf);
    }
    send_loader_text(id, "candidates", buf, "\n");
}

// Keeps the command name answered: each request gets the same error, whatever its keys.
void handle_overlay_static_entries(int id, const char*)
{
    debug_send_error(id, "no static overlay dispatcher linked (GAME_OVERLAY_STATIC_C unset)");
}

void handle_overlay_native_ring(int id, const char*)
{
    static char buf[2 << 20];
    buf[0] = 0;
    const int n = overlay_loader_dump_native_ring(buf, sizeof buf);
    // A positive result is taken as the length of the text. For zero or less the length is
    // measured instead, which works because the first byte was cleared beforehand.
    const size_t len = n < 1 ? std::strlen(buf) : size_t(n);
    // The ring text can approach 2 MB, so the reply is allocated to fit, with 128 bytes for the
    // JSON around it. The nothrow form turns a failed allocation into the null test below, and the
    // pointer frees the reply after it is sent.
    std::unique_ptr<char[]> reply(new (std::nothrow) char[len + 128]);
    if (!reply) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"oom\"}\n", id);
        return;
    }
    std::snprintf(reply.get(), len + 128, "{\"id\":%d,\"ok\":true,\"ring\":%s}", id, buf[0] ? buf : "null");
    debug_server_send_line(reply.get());
}

// The callers pass what the loader's setter returned, so the reply shows the loader's answer and
// not merely the value that was asked for.
void reply_flag(int id, const char* key, int v) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%d}\n", id, key, v); }

void handle_irq_suppress_on(int id, const char*) { reply_flag(id, "irq_suppress", overlay_loader_set_irq_suppress(1, 0)); }

// The count is read before the switch is turned off, so the reply gives the figure as it stood
// while suppression was still set.
void handle_irq_suppress_off(int id, const char*)
{
    int on = 0;
    u32 limit = 0;
    u64 suppressed = 0;
    overlay_loader_get_irq_suppress(&on, &limit, &suppressed);
    overlay_loader_set_irq_suppress(0, 0);
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"irq_suppress\":0,\"was_suppressed\":%llu}\n", id, (unsigned long long)suppressed);
}

void handle_irq_ratelimit(int id, const char* line)
{
    const int n = json_read_int(line, "n", 1);
    // Values of 1 or less become 1: n of -3 gives 1 and n of 20 stays 20. A limit of 0 is what
    // overlay_irq_suppress_on passes, so this command cannot send it by accident.
    const u32 limit = n <= 1 ? 1 : u32(n);
    overlay_loader_set_irq_suppress(1, limit);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"irq_suppress\":1,\"ratelimit\":%u}\n", id, limit);
}

void handle_event_granularity(int id, const char* line)
{
    char mode[32];
    if (!json_get_str(line, "mode", mode, sizeof mode)) {
        debug_server_send_fmt("{\"id\":%d,\"ok\":false,\"error\":\"missing mode (conservative|normal)\"}\n", id);
        return;
    }
    // Only the exact word "conservative" sets the flag; other text, a misspelling included,
    // selects normal. The reply names the mode now in force, and a request without mode leaves the
    // flag as it was.
    g_event_step_conservative = std::strcmp(mode, "conservative") == 0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"event_granularity\":\"%s\"}\n", id,
        g_event_step_conservative ? "conservative" : "normal");
}

void handle_diff_on(int id, const char*) { reply_flag(id, "diff_mode", overlay_loader_set_diff_mode(1)); }
void handle_diff_off(int id, const char*) { reply_flag(id, "diff_mode", overlay_loader_set_diff_mode(0)); }

void handle_shadow_dump(int id, const char*)
{
    // The buffer holds 262144 bytes and, as in handle_overlay_candidates, is static and cleared
    // before each dump.
    static char buf[256 << 10];
    buf[0] = 0;
    overlay_loader_dump_shadow(buf, sizeof buf);
    send_loader_text(id, "shadow", buf, "\n");
}

void handle_shadow_detail(int id, const char*)
{
    static char buf[8192];
    buf[0] = 0;
    overlay_loader_dump_shadow_detail(buf, sizeof buf);
    send_loader_text(id, "detail", buf, "\n");
}

// A file a request names for the loader to write: relative, without "..", inside the working
// folder, and so is the folder holding it.
bool request_file_ok(const char* path)
{
    // The path is checked as a whole and then its parent again: "a/b/fp.json" is followed by a
    // check of "a/b". A bare file name has no slash, so the first check is enough.
    if (!debug_request_folder_ok(path))
        return false;
    const char* slash = std::strrchr(path, '/');
    return !slash || debug_request_folder_ok(std::string(path, size_t(slash - path)).c_str());
}

void handle_fp_dump(int id, const char* line)
{
    char path[512] = "";
    json_get_str(line, "path", path, sizeof path);
    if (!path[0])
        std::strcpy(path, "overlay_fp.json");
    // A refused path gets the same marker, 0xFFFFFFFF, that stands for a failed write, and the
    // reply turns it into -1 entries. A client must look at entries, since ok is true in both
    // cases.
    const u32 n = request_file_ok(path) ? overlay_loader_write_fp_file(path) : 0xFFFFFFFFu;
    char escaped[1600];
    debug_json_escape(escaped, sizeof escaped, path);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"file\":\"%s\",\"entries\":%lld}\n", id, escaped,
        n == 0xFFFFFFFFu ? -1ll : (long long)n);
}

void handle_native_on(int id, const char*) { reply_flag(id, "native_exec", overlay_loader_set_native_exec(1)); }
void handle_native_off(int id, const char*) { reply_flag(id, "native_exec", overlay_loader_set_native_exec(0)); }

void handle_native_block(int id, const char* line)
{
    // Clearing comes before adding, so a request with both keys replaces the list with the one new
    // address. A request with neither just reads the list.
    if (json_read_int(line, "clear", 0) != 0)
        overlay_loader_native_block_clear();
    char text[32];
    if (json_get_str(line, "addr", text, sizeof text))
        overlay_loader_native_block_add(debug_hex_key(line, "addr", 0));
    u32 list[OVERLAY_NATIVE_BLOCK_CAP];
    const int count = overlay_loader_native_block_list(list, OVERLAY_NATIVE_BLOCK_CAP);
    DebugText out(2048);
    out.add("{\"id\":%d,\"ok\":true,\"count\":%d,\"hits\":%llu,\"blocked\":[", id, count,
        (unsigned long long)overlay_loader_native_block_hits());
    // The count is reported as the loader gives it, while the loop also stops at the capacity of
    // the local array.
    for (int i = 0; i < count && i < OVERLAY_NATIVE_BLOCK_CAP; i++)
        out.add("%s\"0x%08X\"", i ? "," : "", list[i]);
    out.add("]}\n");
    out.send();
}

// Sets the probe address if one is given and then reads the probe in the same request. A request
// without addr therefore fetches the results without disturbing the probe.
void handle_cps_probe(int id, const char* line)
{
    char text[32];
    if (json_get_str(line, "addr", text, sizeof text))
        overlay_loader_cps_probe_set(debug_hex_key(line, "addr", 0));
    u32 addr = 0, hits = 0, entry = 0;
    int cand = 0, nranges = 0, match = 0, outcome = 0, holding = 0;
    overlay_loader_cps_probe_get(&addr, &hits, &entry, &cand, &nranges, &match, &outcome, &holding);
    // The last values are printed in another order than the getter fills them: cands_in_range
    // comes from holding and crc_matched from match.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"probe_pc\":\"0x%08X\",\"count\":%llu,\"chosen_addr\":\"0x%08X\","
                          "\"ci\":%d,\"chosen_nranges\":%d,\"cands_in_range\":%d,\"crc_matched\":%d,\"outcome\":%d}\n",
        id, addr, (unsigned long long)hits, entry, cand, nranges, holding, match, outcome);
}

void handle_capture_dump(int id, const char*)
{
    // The capture log is written out before the reply is built, so the client hears back after the
    // write call has returned.
    overlay_capture_write_json();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"capture_entries\":%d}\n", id, overlay_capture_count());
}

void handle_rescan(int id, const char*)
{
    overlay_loader_rescan();
    debug_server_send_fmt("{\"id\":%d,\"ok\":true}\n", id);
}

// Joins the autocapture counters, the gates that hold it back and the compile worker's own status
// text into one reply.
void handle_autocompile_status(int id, const char*)
{
    int enabled = 0, active = 0, writer = 0, job = 0, pending = 0;
    u32 triggers = 0, mult = 0, futile = 0, job_failures = 0, attempts = 0;
    u64 pressure = 0;
    overlay_autocapture_get_status(&enabled, &triggers, &pressure);
    overlay_autocapture_get_futility(&mult, &futile);
    overlay_autocapture_get_gates(&active, &writer, &job, &job_failures, &pending, &attempts);
    const u64 since = overlay_autocapture_ms_since_sample();
    const char* gate = overlay_autocapture_gate_name();
    char gate_esc[200];
    debug_json_escape(gate_esc, sizeof gate_esc, gate ? gate : "");
    // The worker writes a finished JSON object, which is inserted unquoted; if it reports no
    // length or leaves no text, null takes its place to keep the reply valid.
    static char compile[4096];
    compile[0] = 0;
    const int n = autocompile_status_json(compile, sizeof compile);
    // The wedged flag is worked out here: autocapture is enabled and more than 30000 ms have
    // passed since the last sample, so 30000 gives 0 and 30001 gives 1. The key write_job_attempts
    // carries job_failures.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"autocapture_enabled\":%d,\"triggers\":%u,\"futile_skips\":%u,\"backoff_mult\":%u,"
        "\"last_pressure\":%llu,\"last_insns_pressure\":%llu,\"autocapture\":{\"wedged\":%d,\"gate\":\"%s\","
        "\"ms_since_sample\":%llu,\"capture_active\":%d,\"write_state\":%d,\"write_job_pending\":%d,"
        "\"write_job_attempts\":%u,\"provider_pending\":%d,\"provider_attempts\":%u},\"compile\":%s}\n",
        id, enabled, triggers, futile, mult, (unsigned long long)pressure,
        (unsigned long long)overlay_autocapture_last_insns_delta(), enabled && since > 30000, gate_esc,
        (unsigned long long)since, active, writer, job, job_failures, pending, attempts,
        n > 0 && compile[0] ? compile : "null");
}

void handle_autocompile_run(int id, const char*)
{
    // There may be no active provider, or one without a request function or a name. Each case is
    // answered with started 0 or an empty backend, and ok stays true, so started tells whether a
    // run began.
    const CodeProviderOps* p = code_provider_active();
    const int started = p && p->request ? p->request() : 0;
    char backend[200];
    debug_json_escape(backend, sizeof backend, p && p->name ? p->name : "");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"started\":%d,\"backend\":\"%s\"}\n", id, started, backend);
}

} // namespace

// A const object at namespace scope has internal linkage by default, so extern is needed for other
// source files to reach the table. The null pair ends it.
extern const DebugCommand k_debug_overlay_commands[] = {
    { "overlay_dump", handle_overlay_dump },
    { "overlay_loader_status", handle_overlay_loader_status },
    { "overlay_candidates", handle_overlay_candidates },
    { "overlay_static_entries", handle_overlay_static_entries },
    { "overlay_native_ring", handle_overlay_native_ring },
    { "overlay_irq_suppress_on", handle_irq_suppress_on },
    { "overlay_irq_suppress_off", handle_irq_suppress_off },
    { "overlay_irq_ratelimit", handle_irq_ratelimit },
    { "overlay_native_event_granularity", handle_event_granularity },
    { "overlay_diff_on", handle_diff_on },
    { "overlay_diff_off", handle_diff_off },
    { "overlay_shadow_dump", handle_shadow_dump },
    { "overlay_shadow_detail", handle_shadow_detail },
    { "overlay_fp_dump", handle_fp_dump },
    { "overlay_native_on", handle_native_on },
    { "overlay_native_off", handle_native_off },
    { "overlay_native_block", handle_native_block },
    { "overlay_cps_probe", handle_cps_probe },
    { "overlay_capture_dump", handle_capture_dump },
    { "overlay_rescan", handle_rescan },
    { "autocompile_status", handle_autocompile_status },
    { "autocompile_run", handle_autocompile_run },
    { nullptr, nullptr },
};
