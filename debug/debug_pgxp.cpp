// The geometry correction and PGXP commands: the correction switches with their counters,
// the PGXP settings and statistics, the OpenGL renderer's precise depth, the three PGXP rings
// (triangles, stores, failed word lookups) and the precise shadows of words and registers.
// Only pgxp changes settings.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "render/gl/gl_draw.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

namespace {

// The reply is one JSON object put together in pieces: the first add opens the root, the second
// opens "pgxp" and leaves it open, and the last closes "word", "pgxp" and the root with three
// braces. A new piece must keep that nesting.
void handle_geom_correction(int id, const char*)
{
    u32 lookups = 0, hits = 0, unrecorded = 0, ambiguous = 0;
    gte_geometry_correction_stats(&lookups, &hits, &unrecorded, &ambiguous);
    u64 tc[5] = {};
    gpu_texture_correction_stats(&tc[0], &tc[1], &tc[2], &tc[3], &tc[4]);
    // The code below reads st[0] to st[26], so PGXP_STAT_COUNT must be at least 27.
    u64 st[PGXP_STAT_COUNT];
    pgxp_get_stats(st);
    DebugText out(4096);
    out.add("{\"id\":%d,\"ok\":true,\"geometry_correction\":%d,\"texture_correction\":%d,\"geometry_vertex_hits\":%u,"
            "\"perspective_triangles\":%u,\"texcorr\":{\"attempts\":%llu,\"armed\":%llu,\"no_correction\":%llu,"
            "\"no_source\":%llu,\"no_depth\":%llu},\"lookups\":%u,\"miss_unrecorded\":%u,\"miss_ambiguous\":%u,",
        id, gte_geometry_correction_enabled(), gpu_texture_correction_enabled(), hits,
        u32(gpu_texture_correction_hits()), (unsigned long long)tc[0], (unsigned long long)tc[1],
        (unsigned long long)tc[2], (unsigned long long)tc[3], (unsigned long long)tc[4], lookups, unrecorded,
        ambiguous);
    out.add("\"pgxp\":{\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,\"position_fallback\":%d,"
            "\"preserve_projection\":%d,\"culling\":%d",
        pgxp_enabled(), pgxp_cpu_mode(), double(pgxp_tolerance()), pgxp_position_fallback(),
        pgxp_preserve_projection(), pgxp_culling());
    // Names are matched to counters by position: k_names[i] labels st[i], so "lookups" is st[0]
    // and "nclip_corrected" is st[20]. A counter inserted or moved among the statistics shifts
    // every later label unless this list and the fixed indices 21 to 26 below change with it.
    static const char* const k_names[21] = { "lookups", "dataflow_hit", "fallback_hit", "native", "value_mismatch",
        "trunc_reject", "tolerance_reject", "depth_only", "w_valid", "produced", "swc2_stores", "ppp_produced",
        "ppp_window_fallback", "tri_precise", "tri_mixed", "tri_native", "rect_bypass", "rect_partial",
        "nclip_precise", "nclip_disagree", "nclip_corrected" };
    for (int i = 0; i < 21; i++)
        out.add(",\"%s\":%llu", k_names[i], (unsigned long long)st[i]);
    out.add(",\"word\":{\"lookups\":%llu,\"hit\":%llu,\"untracked\":%llu,\"mismatch\":%llu,\"partial\":%llu,"
            "\"no_z\":%llu}}}",
        (unsigned long long)st[21], (unsigned long long)st[22], (unsigned long long)st[23],
        (unsigned long long)st[24], (unsigned long long)st[25], (unsigned long long)st[26]);
    out.send();
}

// The tolerance key: after its name, spaces, colons and quotes are skipped; a number beginning
// with a digit, a point or a minus sign is taken, anything else leaves the tolerance. So is one
// that is no finite float ("-inf", "-nan", 1e39): the reply could not carry it as JSON.
void apply_tolerance(const char* line)
{
    const char* p = std::strstr(line, "\"tolerance\"");
    if (!p)
        return;
    // The quoted key is 11 characters long, nine letters and two quotes, so p now stands just
    // after it. For "tolerance": "0.5" the loop then skips the colon, the space and the opening
    // quote, and strtod reads 0.5 and stops at the closing quote.
    p += 11;
    while (*p == ' ' || *p == ':' || *p == '"')
        p++;
    // strtod also accepts words such as "inf" and returns 0 where it finds no number, so a first
    // character outside this set ends the function before a stray word can set the tolerance to 0.
    if (!((*p >= '0' && *p <= '9') || *p == '.' || *p == '-'))
        return;
    const float v = float(std::strtod(p, nullptr));
    if (std::isfinite(v))
        pgxp_set_tolerance(v);
}

// Each integer key is read with -1 as its default, and a negative value leaves its setting alone,
// so a request without keys only reports. The reply is filled from the getters after the changes,
// and therefore shows the state in force rather than the values asked for.
void handle_pgxp(int id, const char* line)
{
    const int geometry = json_read_int(line, "geometry", -1), texture = json_read_int(line, "texture", -1);
    if (geometry >= 0)
        gte_geometry_correction_set(geometry != 0);
    // Setting texture correction decides the PGXP switch, so a geometry change sets it again.
    if (texture >= 0)
        gpu_texture_correction_set(texture != 0);
    else if (geometry >= 0)
        gpu_texture_correction_set(gpu_texture_correction_enabled());
    // Each row ties a request key to its setter, and the loop below treats them alike. A further
    // on/off switch needs a row here and its own field in the reply.
    const struct {
        const char* key;
        void (*set)(int);
    } k_switches[] = { { "cpu_mode", pgxp_set_cpu_mode }, { "position_fallback", pgxp_set_position_fallback },
        { "preserve_projection", pgxp_set_preserve_projection }, { "culling", pgxp_set_culling } };
    for (const auto& s : k_switches) {
        const int v = json_read_int(line, s.key, -1);
        // Any value above 0 is passed on as 1, so "culling":2 and "culling":1 have the same
        // effect.
        if (v >= 0)
            s.set(v != 0);
    }
    apply_tolerance(line);
    // The reasons are read by position: entries 0 to 4 go out as config, area, fill, threshold and
    // present.
    u64 tris = 0, clears = 0, seams = 0, reasons[5] = {};
    gl_renderer_pgxp_render_stats(&tris, &clears, &seams);
    gl_renderer_pgxp_depth_clear_reasons(reasons);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"cpu_mode\":%d,\"tolerance\":%.3f,"
                          "\"position_fallback\":%d,\"preserve_projection\":%d,\"culling\":%d,\"suppress\":%u,"
                          "\"active\":%d,\"depth_buffer\":%d,\"depth_tris\":%llu,\"depth_clears\":%llu,\"seam_tris\":%llu,"
                          "\"depth_clear_reasons\":{\"config\":%llu,\"area\":%llu,\"fill\":%llu,\"threshold\":%llu,"
                          "\"present\":%llu}}",
        id, pgxp_enabled(), pgxp_cpu_mode(), double(pgxp_tolerance()), pgxp_position_fallback(),
        pgxp_preserve_projection(), pgxp_culling(), u32(pgxp_test_suppress_depth()), pgxp_test_active(),
        gl_renderer_get_pgxp_depth(), (unsigned long long)tris, (unsigned long long)clears, (unsigned long long)seams,
        (unsigned long long)reasons[0], (unsigned long long)reasons[1], (unsigned long long)reasons[2],
        (unsigned long long)reasons[3], (unsigned long long)reasons[4]);
}

// Walks a ring from its newest record down over min(total, capacity) records and keeps the
// sequences of the newest count that pass; returns how many, -1 when the list cannot be had.
template <typename Record, typename Pass>
int choose_newest(const Record* ring, u32 capacity, u64 total, int count, std::unique_ptr<u64[]>& chosen, Pass pass)
{
    // The nothrow form turns a failed allocation into a null pointer, which the handlers report as
    // "oom", instead of an exception passing through the command handler.
    chosen.reset(new (std::nothrow) u64[size_t(count)]);
    if (!chosen)
        return -1;
    // Sequences count from 0 over the ring's whole life, and sequence s sits in slot s % capacity,
    // so just the last capacity records can still be there. With capacity 4 and total 10 the span
    // is 4, and the walk visits sequences 9, 8, 7 and 6 in slots 1, 0, 3 and 2.
    const u64 span = total < capacity ? total : capacity;
    int n = 0;
    // With total 0 the body does not run, so neither the ring pointer nor the modulo is used. k
    // stays below span, which is at most total, so total - 1 - k cannot wrap below zero.
    for (u64 k = 0; k < span && n < count; k++) {
        const u64 seq = total - 1 - k;
        if (pass(ring[seq % capacity]))
            chosen[size_t(n++)] = seq;
    }
    return n;
}

// All four sides belong to the box. With x0 greater than x1, or y0 greater than y1, no vertex
// passes.
bool vertex_in_box(const PgxpTriangleVertex& v, int x0, int y0, int x1, int y1)
{
    return v.x >= x0 && v.x <= x1 && v.y >= y0 && v.y <= y1;
}

// The filters are combined: a record must match the frame and the pass where those are given, and
// the box where one is given. One vertex inside the box is enough, so a large triangle that covers
// the box with all three corners outside it is not listed.
void handle_pgxp_tri_ring(int id, const char* line)
{
    const int frame = json_read_int(line, "frame", -1), pass = json_read_int(line, "pass", -1);
    // The presence of the x0 key alone turns the box on. Sides left out then take the defaults
    // below, so x0 by itself selects triangles with a vertex at or right of x0, within -2048 to
    // 2047 otherwise.
    const bool boxed = std::strstr(line, "\"x0\"") != nullptr;
    const int x0 = json_read_int(line, "x0", -2048), y0 = json_read_int(line, "y0", -2048);
    const int x1 = json_read_int(line, "x1", 2047), y1 = json_read_int(line, "y1", 2047);
    const int count = debug_count_key(line, "count", 4096, 16384);
    const PgxpTriangleRecord* ring = nullptr;
    u32 capacity = 0;
    u64 total = 0;
    pgxp_tri_ring(&ring, &capacity, &total);
    // A null ring is answered as an empty list and not as an error: total 0 keeps choose_newest
    // from following the pointer.
    if (!ring)
        total = 0;
    std::unique_ptr<u64[]> chosen;
    const int n = choose_newest(ring, capacity ? capacity : 1, total, count, chosen, [&](const PgxpTriangleRecord& r) {
        if (frame >= 0 && r.frame != u32(frame))
            return false;
        // Only the low byte of the requested pass is compared, so 257 selects the same records as
        // 1.
        if (pass >= 0 && r.checkpoint_open != (pass & 0xFF))
            return false;
        return !boxed || vertex_in_box(r.v[0], x0, y0, x1, y1) || vertex_in_box(r.v[1], x0, y0, x1, y1) ||
               vertex_in_box(r.v[2], x0, y0, x1, y1);
    });
    // The text buffer grows with the number of records chosen, 400 bytes for each and 256 for the
    // frame around them: 100 triangles give 40256 bytes. The -1 of a failed selection counts as 0
    // here, since converting it to u64 would ask for an enormous buffer before the error is sent.
    DebugText out(u64(n < 0 ? 0 : n) * 400 + 256);
    if (n < 0 || !out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%d,\"tris\":[", id, (unsigned long long)total, n);
    // chosen runs from newest to oldest, so walking it backwards lists the triangles oldest first.
    // The first one printed is therefore k == n - 1, the one without a leading comma.
    for (int k = n - 1; k >= 0; k--) {
        const PgxpTriangleRecord& r = ring[chosen[size_t(k)] % capacity];
        out.add("%s{\"seq\":%llu,\"f\":%u,\"a\":\"0x%08X\",\"op\":\"0x%02X\",\"pass\":%u,\"v\":[", k == n - 1 ? "" : ",",
            (unsigned long long)r.sequence, r.frame, r.source, r.command, r.checkpoint_open);
        // A vertex goes out as an array without keys, so clients depend on the order of these
        // eight values.
        for (int i = 0; i < 3; i++) {
            const PgxpTriangleVertex& v = r.v[i];
            out.add("%s[%u,\"0x%08X\",%d,%d,%d,%d,%u,%u]", i ? "," : "", v.word_index, v.word, v.x, v.y, v.x16, v.y16,
                v.found, v.depth);
        }
        out.add("]}");
    }
    out.add("]}");
    out.send();
}

// The address filter is half open: addr_lo is included and addr_hi is not. The range 0x80010000 to
// 0x80010004 covers the four byte addresses of one word, and a store is matched by its start
// address alone.
void handle_pgxp_store_ring(int id, const char* line)
{
    const u32 lo = debug_hex_key(line, "addr_lo", 0), hi = debug_hex_key(line, "addr_hi", 0xFFFFFFFFu);
    char pc_text[32];
    // The text is fetched just to learn whether the key is there. The parsed value cannot tell,
    // because 0 is also what a missing pc gives, and a missing pc must not filter.
    const bool by_pc = json_get_str(line, "pc", pc_text, sizeof pc_text) != nullptr;
    const u32 pc = debug_hex_key(line, "pc", 0);
    const int frame = json_read_int(line, "frame", -1);
    const int count = debug_count_key(line, "count", 1024, 65536);
    const PgxpStoreRecord* ring = nullptr;
    u32 capacity = 0;
    pgxp_store_ring(&ring, &capacity);
    // A ring with capacity 0 has to be refused before choose_newest, which takes sequences modulo
    // the capacity.
    if (capacity == 0)
        return debug_send_error(id, "pgxp store ring not allocated (engine never armed)");
    const u64 total = pgxp_store_ring_total();
    std::unique_ptr<u64[]> chosen;
    const int n = choose_newest(ring, capacity, total, count, chosen, [&](const PgxpStoreRecord& r) {
        return (frame < 0 || r.frame == u32(frame)) && r.address >= lo && r.address < hi && (!by_pc || r.pc == pc);
    });
    DebugText out(u64(n < 0 ? 0 : n) * 200 + 256);
    if (n < 0 || !out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"count\":%d,\"stores\":[", id, (unsigned long long)total, n);
    for (int k = n - 1; k >= 0; k--) {
        const PgxpStoreRecord& r = ring[chosen[size_t(k)] % capacity];
        out.add("%s{\"seq\":%llu,\"f\":%u,\"pc\":\"0x%08X\",\"a\":\"0x%08X\",\"v\":\"0x%08X\",\"op\":\"0x%02X\","
                "\"reg\":%u,\"src_live\":%u,\"src_flags\":%u,\"dst_flags\":%u,\"x16\":%d,\"y16\":%d}",
            k == n - 1 ? "" : ",", (unsigned long long)r.sequence, r.frame, r.pc, r.address, r.value, r.opcode,
            r.source_reg, r.source_valid, r.source_flags, r.result_flags, r.x, r.y);
    }
    out.add("]}");
    out.send();
}

// The reply is written straight into one static buffer that every call overwrites, so two calls
// must not run at the same time. Room for the closing characters is kept by the two length checks
// in the loop.
void handle_pgxp_shadow(int id, const char* line)
{
    static char area[28800];
    char space[16] = "";
    json_get_str(line, "space", space, sizeof space);
    // Kind 1 is the gpr space and kind 2 the gte space. Any other text, or no space key, selects
    // kind 0, which is addressed through addr.
    const int kind = std::strcmp(space, "gpr") == 0 ? 1 : std::strcmp(space, "gte") == 0 ? 2 : 0;
    u32 key = kind ? u32(json_read_int(line, "index", 0)) : debug_hex_key(line, "addr", 0);
    const int count = debug_count_key(line, "count", 1, 256);
    int len = std::snprintf(area, sizeof area, "{\"id\":%d,\"ok\":true,\"slots\":[", id);
    // Registers are numbered one by one and memory goes in words of four bytes: index 4 with count
    // 3 asks for 4, 5 and 6, while addr 0x80010000 with count 2 asks for 0x80010000 and
    // 0x80010004. The length limit matters because 256 slots at their longest, 126 characters
    // each, would need 32256 bytes.
    for (int n = 0; n < count && len <= 28671; n++, key += kind ? 1 : 4) {
        int live = 0;
        u32 value = 0, flags = 0;
        s32 x = 0, y = 0, z = 0;
        // The first key that is refused ends the list, so the reply may hold fewer slots than
        // asked for, or none.
        if (!pgxp_debug_shadow(kind, key, &live, &value, &flags, &x, &y, &z))
            break;
        // z is shown as its low 16 bits without a sign, so -1 appears as 65535, while x and y keep
        // theirs.
        len += std::snprintf(area + len, sizeof area - size_t(len),
            "%s{\"key\":\"0x%08X\",\"live\":%d,\"value\":\"0x%08X\",\"flags\":%u,\"x16\":%d,\"y16\":%d,\"z\":%u}",
            n ? "," : "", key, live, value, flags, x, y, u32(u16(z)));
        // Three bytes must stay free for the closing bracket, the brace and the terminating null.
        // A slot begun at 28671 and 126 characters long ends at 28797, where these three exactly
        // fit.
        if (len >= int(sizeof area) - 3)
            break;
    }
    std::snprintf(area + len, sizeof area - size_t(len), "]}");
    debug_server_send_line(area);
}

// Codes 1 to 4 have names; 0 and anything above 4 give "?", so an unexpected code cannot index
// past the table.
const char* miss_reason(u32 reason)
{
    static const char* const k_reasons[5] = { "?", "untracked", "mismatch", "partial", "no_z" };
    return reason <= 4 ? k_reasons[reason] : "?";
}

void handle_pgxp_miss_ring(int id, const char* line)
{
    const int count = json_read_int(line, "count", 256);
    const PgxpWordMissRecord* ring = nullptr;
    u32 capacity = 0;
    pgxp_word_miss_ring(&ring, &capacity);
    const u64 total = pgxp_word_miss_ring_total();
    // A count below 1 asks for no entries instead of being raised to 1. The n entries sent are the
    // last ones in ascending order: total 1000 and n 256 give sequences 744 to 999.
    const u64 n = debug_tail_count(total, capacity, count < 1 ? 0 : count);
    DebugText out(n * 160 + 256);
    if (!out.ok())
        return debug_send_error(id, "oom");
    out.add("{\"id\":%d,\"ok\":true,\"total\":%llu,\"entries\":[", id, (unsigned long long)total);
    for (u64 seq = total - n; seq < total; seq++) {
        const PgxpWordMissRecord& r = ring[seq % capacity];
        out.add("%s{\"seq\":%llu,\"addr\":\"0x%08X\",\"packet\":\"0x%08X\",\"shadow\":\"0x%08X\",\"flags\":%u,"
                "\"live\":%u,\"reason\":\"%s\"}",
            seq == total - n ? "" : ",", (unsigned long long)r.sequence, r.address, r.asked, r.shadow_value, r.flags,
            r.current, miss_reason(r.reason));
    }
    out.add("]}");
    out.send();
}

} // namespace

// Without extern a const array at namespace scope would be private to this file. The null pair
// marks the end of the table and must stay last.
extern const DebugCommand k_debug_pgxp_commands[] = {
    { "geom_correction", handle_geom_correction },
    { "pgxp", handle_pgxp },
    { "pgxp_tri_ring", handle_pgxp_tri_ring },
    { "pgxp_store_ring", handle_pgxp_store_ring },
    { "pgxp_shadow", handle_pgxp_shadow },
    { "pgxp_miss_ring", handle_pgxp_miss_ring },
    { nullptr, nullptr },
};
