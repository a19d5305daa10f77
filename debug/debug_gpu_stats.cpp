// Statistics of the geometry coprocessor and the OpenGL renderer: precise normal-clip
// figures with their per-function and per-site tables (the reply shows the state before the
// request's reset and exact-mode switch), the renderer's frame performance aggregate (it
// collects no timings, so the command answers its failure), and the batch flush sites.
#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_renderer.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte_nclip.h"

namespace {

using ull = unsigned long long;
// BATCH_STOP lies 65 bytes below BATCH_TEXT. The longest entry, a comma with a signed 32-bit id
// and a 64-bit count, takes 35, so one started at the limit still leaves room for the brackets and
// the second list's key.
enum { NCLIP_TABLE = 256, BATCH_SITES = 128, BATCH_TEXT = 8192, BATCH_STOP = 8127 };

// Starts with a comma, so it must follow a member already in the object. Rows are unnamed arrays
// to keep the reply short; their order of key, count, disagree, extra and last_frame is what a
// reader depends on.
void add_nclip_table(DebugText& out, const char* key, const GteNclipStat* t, u32 n)
{
    out.add(",\"%s\":[", key);
    for (u32 i = 0; i < n; i++)
        out.add("%s[\"0x%08X\",%u,%u,%u,%u]", i ? "," : "", t[i].key, t[i].count, t[i].disagree, t[i].extra,
            t[i].last_frame);
    out.add("]");
}

void handle_nclip_stats(int id, const char* line)
{
    // Static storage keeps 512 records off the stack. The handler therefore shares one set between
    // calls and must not run twice at the same time.
    static GteNclipStat funcs[NCLIP_TABLE], sites[NCLIP_TABLE];
    u64 hits = 0, fallbacks = 0, disagreements = 0;
    gte_nclip_precise_stats(&hits, &fallbacks, &disagreements);
    const u32 nf = gte_nclip_func_stats(funcs, NCLIP_TABLE);
    const u32 ns = gte_nclip_site_stats(sites, NCLIP_TABLE);
    // 72 bytes cover the longest row, which takes 59. Two full tables need 512 * 72 + 256 = 37120
    // bytes.
    DebugText out(u64(nf + ns) * 72 + 256);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"exact\":%d,\"hits\":%llu,\"fallbacks\":%llu,"
            "\"disagreements\":%llu",
        id, gpu_ws_precise_nclip_enabled(), gte_nclip_exact_enabled(), ull(hits), ull(fallbacks), ull(disagreements));
    add_nclip_table(out, "funcs", funcs, nf);
    add_nclip_table(out, "sites", sites, ns);
    out.add("}");
    // The reset and the switch come after all figures are in the text. An allocation failure
    // returns earlier, so then neither takes place.
    if (json_read_int(line, "reset", 0) != 0)
        gte_nclip_stats_reset();
    // An absent or negative value leaves the mode alone; 0 turns it off and any positive number
    // turns it on.
    const int exact = json_read_int(line, "exact", -1);
    if (exact >= 0)
        gte_nclip_exact_set_enabled(exact != 0);
    out.send();
}

void handle_frame_perf(int id, const char*)
{
    GlPerfAggregate all {}, wide {}, narrow {};
    const int samples = gl_renderer_perf_aggregate(-1, &all);
    gl_renderer_perf_aggregate(1, &wide);
    gl_renderer_perf_aggregate(0, &narrow);
    // With no samples the answer is an error, so a caller cannot mistake zeros for measured times.
    if (samples < 1)
        return debug_send_error(id, "no frame_perf samples (GL timer queries unavailable, or no GL frames yet)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"samples\":%llu,\"mean_ms\":%.3f,\"max_ms\":%.3f}", id,
        ull(all.samples), all.mean_ms, all.max_ms);
}

// Writes one named list of [site, count] pairs from two parallel arrays. It may stop before all n
// sites are written when the text is nearly full, but it still closes the bracket.
void add_sites(DebugText& out, const char* key, int kind)
{
    int ids[BATCH_SITES];
    u64 counts[BATCH_SITES];
    const int n = gl_renderer_batch_sites(kind, ids, counts, BATCH_SITES);
    out.add("\"%s\":[", key);
    for (int i = 0; i < n && out.len <= BATCH_STOP; i++)
        out.add("%s[%d,%llu]", i ? "," : "", ids[i], ull(counts[i]));
    out.add("]");
}

// Both lists share one buffer, so a long first list leaves less room for the second.
void handle_batch_sites(int id, const char*)
{
    DebugText out(BATCH_TEXT);
    if (!out.ok())
        return debug_send_error(id, "alloc failed");
    out.add("{\"id\":%d,\"ok\":true,", id);
    add_sites(out, "tex", 0);
    out.add(",");
    add_sites(out, "flat", 1);
    out.add("}");
    out.send();
}

} // namespace

extern const DebugCommand k_debug_gpu_stat_commands[] = {
    { "nclip_stats", handle_nclip_stats },
    { "frame_perf", handle_frame_perf },
    { "batch_sites", handle_batch_sites },
    { nullptr, nullptr },
};
