// The widescreen and display commands: the widescreen engine's margins, HUD tagging,
// native-wide mode, backdrop handling, aspect-cone sites and HUD groups; the GTE's display
// squash, far-depth threshold and sky-dome expansion; the host presentation's display
// aspect, window size, scanlines and toggle keys; and the widescreen probes (the GTE's dome
// probe, the primitive census written as CSV, the background fresh-column fix). Most change
// a setting and answer the state after the change; nothing here is saved.
#include <cstring>
#include <memory>
#include <new>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "host/host_shell.h"
#include "host/present/host_frontend.h"
#include "render/gl/gl_wide.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"
#include "runtime/gpu/ws/ws_diag.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/gte/gte_host_settings.h"
#include "runtime/gte/gte_projection.h"

namespace {

// The value integer keys use for "leave unchanged" where -1 is a setting of its own.
constexpr int k_keep = -123456789;

// The address key is tested for presence first, since debug_hex_key's default of 0 could not be
// told from a real address 0. The mask keeps the low 29 bits, so the cached and uncached mirrors
// of an address name one site: 0x80012340 and 0xA0012340 both look up 0x00012340.
void handle_ws_aspect_cone_site(int id, const char* line)
{
    char text[32];
    if (!json_get_str(line, "address", text, sizeof text))
        return debug_send_error(id, "missing address");
    // Word 0 is the site's address and words 2 to 17 are eight 64-bit counters, low word first;
    // word 1 is not reported.
    u32 out[18];
    if (!gpu_ws_get_aspect_cone_site_debug(debug_hex_key(line, "address", 0) & 0x1FFFFFFFu, out))
        return debug_send_error(id, "aspect-cone site not configured");
    u64 c[8];
    // Counter i takes its low half from word 2 + 2i and its high half from word 3 + 2i, so i = 7
    // ends at out[17], the last word. The high half is widened before the shift because shifting a
    // 32-bit value by 32 is undefined. Low 5 with high 1 gives 4294967301.
    for (int i = 0; i < 8; i++)
        c[i] = u64(out[2 + 2 * i]) | u64(out[3 + 2 * i]) << 32;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"address\":\"0x%08X\",\"calls\":%llu,\"identity_43\":%llu,"
                          "\"vanilla_keep\":%llu,\"visible_keep\":%llu,\"guard_keep\":%llu,\"hysteresis_keep\":%llu,"
                          "\"outside_reject\":%llu,\"queue_reject\":%llu}",
        id, out[0], (unsigned long long)c[0], (unsigned long long)c[1], (unsigned long long)c[2],
        (unsigned long long)c[3], (unsigned long long)c[4], (unsigned long long)c[5], (unsigned long long)c[6],
        (unsigned long long)c[7]);
}

// An integer key that must be present and a number: the value, or k_keep.
int required_int(const char* line, const char* key)
{
    char text[32];
    if (!json_get_str(line, key, text, sizeof text))
        return k_keep;
    // One leading minus sign is stepped over so that "-1" counts as a number, while "-" alone or a
    // word gives k_keep, the same answer as an absent key.
    const char* p = text[0] == '-' ? text + 1 : text;
    if (*p < '0' || *p > '9')
        return k_keep;
    return json_read_int(line, key, k_keep);
}

void handle_ws_margin(int id, const char* line)
{
    const int v = required_int(line, "value");
    // Both 0 (force no margin) and -1 (clear the override) are real settings, so neither could
    // stand for a missing key.
    if (v == k_keep || v < -1)
        return debug_send_error(id, "missing value (>=0 to force, -1 to clear)");
    gpu_ws_set_margin_override(v);
    // The state is read after the override is set. The reply's override member only echoes the
    // request, while the margins and the active flag come from the engine.
    GpuWsDebug d {};
    gpu_ws_get_debug(&d);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"override\":%d,\"x_margin\":%d,\"activation_margin\":%d,\"active\":%d}",
        id, v, d.x_margin, d.activation_margin, d.active);
}

void handle_ws_hud_mode(int id, const char* line)
{
    const int v = required_int(line, "tag_rects");
    if (v == k_keep || v < 0)
        return debug_send_error(id, "missing tag_rects (0|1)");
    gpu_ws_set_nw_hud_tag_rects(v != 0);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"tag_rects\":%d}", id, ws_nw_hud_tag_rects ? 1 : 0);
}

// The text starts with a comma, so at least one member must already stand in the object before
// this is called.
void tag_stats_member(DebugText& out, const char* name, const WsTagStats& s)
{
    out.add(",\"%s\":{\"tag_calls\":%llu,\"tag_rejected\":%llu,\"hit\":%llu,\"stale\":%llu,\"guard_mismatch\":%llu,"
            "\"last_tag_frame\":%u,\"last_hit_frame\":%u}",
        name, (unsigned long long)s.requests, (unsigned long long)s.rejected, (unsigned long long)s.hits,
        (unsigned long long)s.stale, (unsigned long long)s.changed, s.last_insert_frame, s.last_hit_frame);
}

void handle_ws_tag_stats(int id, const char*)
{
    WsTagStats hud {}, bg {};
    gpu_ws_get_tag_stats(&hud, &bg);
    DebugText out(1024);
    out.add("{\"id\":%d,\"ok\":true,\"frame\":%llu", id, (unsigned long long)s_frame_count);
    tag_stats_member(out, "hud", hud);
    tag_stats_member(out, "background", bg);
    out.add("}");
    out.send();
}

void handle_ws_aspect(int id, const char* line)
{
    const int num = json_read_int(line, "num", -1), den = json_read_int(line, "den", -1);
    // The -1 defaults make a missing term fail the same test as a zero or negative one, so a zero
    // denominator never reaches the GTE setting.
    if (num <= 0 || den <= 0)
        return debug_send_error(id, "need num>0 den>0 (4 3 = squash off)");
    gte_set_display_aspect(num, den);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d}", id, num, den);
}

void handle_display_aspect(int id, const char* line)
{
    const int num = json_read_int(line, "num", -1), den = json_read_int(line, "den", -1);
    const int adaptive = json_read_int(line, "adaptive", 0) != 0;
    // The terms are not checked here: a missing one is passed on as 4294967295, and the reply
    // depends on psx_debug_display_aspect turning the pair down.
    if (!psx_debug_display_aspect(unsigned(num), unsigned(den), adaptive))
        return debug_send_error(id, "invalid display aspect (4:3 or wider, terms 1..99)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"num\":%d,\"den\":%d,\"adaptive\":%d}", id, num, den, adaptive);
}

void handle_window_size(int id, const char* line)
{
    const int w = json_read_int(line, "w", -1), h = json_read_int(line, "h", -1);
    // The range test runs first, so psx_debug_window_size is only called with sizes from 64 to
    // 16384. A bad size and a failed call share one error text.
    if (w < 64 || w > 16384 || h < 64 || h > 16384 || !psx_debug_window_size(w, h))
        return debug_send_error(id, "need a window and 64<=w,h<=16384");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"w\":%d,\"h\":%d}", id, w, h);
}

void handle_ws_nw(int id, const char* line)
{
    const int on = json_read_int(line, "on", -1), pc = json_read_int(line, "projection_correction", -1);
    // Each key is applied only when given and not negative, so a request with neither is a plain
    // query. Both are applied before anything is read back, so the reply shows the new state.
    if (on >= 0)
        psx_ws_set_native_wide(on != 0);
    if (pc >= 0)
        psx_mod_set_native_wide_projection_correction(pc != 0);
    GpuWsDebug d {};
    gpu_ws_get_debug(&d);
    u64 vertices = 0;
    // This call returns the flag and fills the vertex count through its pointer. It stays a
    // statement of its own because the order in which the reply's arguments are evaluated is not
    // fixed.
    const int correction = gpu_ws_native_wide_projection_correction(&vertices);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"native_wide\":%d,\"mode\":%d,\"nw_extra\":%d,"
                          "\"projection_correction\":%d,\"projection_vertices\":%llu,\"nclip_rescues\":%llu,"
                          "\"oversize_triangles\":%llu}",
        id, psx_ws_get_native_wide(), d.mode, d.nw_extra, correction, (unsigned long long)vertices,
        (unsigned long long)gpu_ws_native_wide_nclip_rescues(),
        (unsigned long long)gl_renderer_wide_triangle_recovery_count());
}

void handle_debug_key(int id, const char* line)
{
    static char state[256];
    // The buffer is static, and an unknown key skips the toggle call, so without the clearing such
    // a reply would repeat the previous key's text.
    std::memset(state, 0, sizeof state);
    const int key = json_read_int(line, "key", -1);
    // Only 0 to 9 and 110 to 112 are passed on. Any other number, or no key, is answered with ok
    // false and an empty state rather than an error reply.
    const bool known = (key >= 0 && key <= 9) || (key >= 110 && key <= 112);
    const int ok = known ? psx_debug_toggle_key(key, state, sizeof state) : 0;
    for (char* p = state; *p; p++)
        if (*p == '"' || *p == '\\')
            *p = '\'';
    char escaped[1600];
    debug_json_escape(escaped, sizeof escaped, state);
    debug_server_send_fmt("{\"id\":%d,\"ok\":%s,\"state\":\"%s\"}", id, ok ? "true" : "false", escaped);
}

void handle_scanline(int id, const char* line)
{
    float strength = 0;
    // The setter takes both values at once, so the current pair is read first to fill in whatever
    // the request leaves out. A pct outside 0 to 100 also keeps the present strength.
    const int current = psx_video_get_scanlines(&strength);
    const int on = json_read_int(line, "on", -1), pct = json_read_int(line, "pct", -1);
    psx_video_set_scanlines(on < 0 ? current : on != 0, pct >= 0 && pct <= 100 ? float(pct) / 100.0f : strength);
    float after = 0;
    const int now = psx_video_get_scanlines(&after);
    // Adding 0.5 before the cut to int rounds to the nearest percent: a strength of 0.376 is
    // reported as 38, not 37.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"scanlines\":%d,\"strength_pct\":%d}", id, now, int(after * 100.0f + 0.5f));
}

// A writer's members placed after the head in one working area.
void reply_members(int id, size_t size, size_t (*write)(char*, size_t))
{
    // The nothrow form gives null when memory runs out, so the failure can be answered as an error
    // instead of ending in an exception.
    std::unique_ptr<char[]> area(new (std::nothrow) char[size]);
    if (!area)
        return debug_send_error(id, "alloc failed");
    int head = std::snprintf(area.get(), size, "{\"id\":%d,\"ok\":true,", id);
    // The writer is offered what the head leaves, less four bytes for the closing brace and
    // terminator. With id 7 the head is 18 characters, so a 65536-byte area offers 65514. The
    // writer must return the number of characters it wrote, because the brace goes at head + n.
    size_t n = write(area.get() + head, size - size_t(head) - 4);
    if (n == 0 && head > 0)
        head--; // no members: the head's comma goes
    std::snprintf(area.get() + head + n, size - size_t(head) - n, "}");
    debug_server_send_line(area.get());
}

void handle_ws_backdrop_ring(int id, const char*) { reply_members(id, 64 * 1024, psx_ws_backdrop_ring_json); }
void handle_ws_ui_groups(int id, const char*) { reply_members(id, 512 * 1024, psx_ws_ui_groups_json); }

// The test for -2 has to come before the one for negatives, or adaptive would be named whole-row.
// So -1 gives whole-row, 0 off and 8 widen-cols.
const char* backdrop_mode(int m) { return m == -2 ? "adaptive" : m < 0 ? "whole-row" : m == 0 ? "off" : "widen-cols"; }

void handle_ws_backdrop_margin(int id, const char* line)
{
    // Negative margins are modes, so k_keep marks the absent key, and a request without m just
    // reports the margin.
    const int m = json_read_int(line, "m", k_keep);
    if (m != k_keep)
        g_ws_bd_margin = m;
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"margin\":%d,\"mode\":\"%s\"}", id, g_ws_bd_margin, backdrop_mode(g_ws_bd_margin));
}

void handle_ws_backdrop_stretch(int id, const char* line)
{
    // The two arrays are matched by index and must keep the same order. Index 0 is reduced to 0 or
    // 1, so "on":5 stores 1; the others are stored as given.
    s32* const settings[4] = { &g_ws_bd_stretch_on, &g_ws_bd_stretch_pct, &g_ws_bd_phase_thresh, &g_ws_bd_phase_mode };
    static const char* const k_keys[4] = { "on", "pct", "thresh", "mode" };
    for (int i = 0; i < 4; i++) {
        const int v = json_read_int(line, k_keys[i], -1);
        if (v >= 0)
            *settings[i] = i == 0 ? v != 0 : v;
    }
    // The applied member here carries latched_tagged_matches. The ws_dbg_stretch reply calls that
    // same field matched_tagged and uses applied for f.matches, so the two applied figures are not
    // comparable.
    const WsPrimFilter& f = ws_prim_filter;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"pct\":%d,\"thresh\":%d,\"mode\":%d,\"dbg\":{\"applied\":%d,"
                          "\"prims\":%d,\"wide_cur\":%d,\"base\":%d,\"wide_w\":%d,\"off\":%d,\"bd_lo\":\"%08x\","
                          "\"bd_hi\":\"%08x\",\"src_lo\":\"%08x\",\"src_hi\":\"%08x\"}}",
        id, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, g_ws_bd_phase_thresh, g_ws_bd_phase_mode,
        int(f.latched_tagged_matches), int(f.latched_matches), glw::g_wide_cur != 0, glw::g_wide_cur_base, glw::g_wide_w, glw::g_wide_off,
        g_ws_backdrop_lo, g_ws_backdrop_hi, f.src_lo, f.src_hi);
}

void handle_ws_dbg_stretch(int id, const char* line)
{
    WsPrimFilter& f = ws_prim_filter;
    const int mode = json_read_int(line, "mode", -1), pct = json_read_int(line, "pct", -1);
    // Giving any mode, 0 included, also switches the stretch on and sets its phase mode to 1.
    // These are the globals ws_backdrop_stretch sets, and they stay changed until that command
    // changes them back.
    if (mode >= 0) {
        f.mode = mode;
        g_ws_bd_stretch_on = 1;
        g_ws_bd_phase_mode = 1;
    }
    if (pct >= 0)
        g_ws_bd_stretch_pct = pct;
    // The text is used only to see whether a key is present; the value is parsed again as hex.
    // Without the test an absent key would overwrite its bound with 0. Addresses are cut to 29
    // bits, so 0x800A0000 is stored as 0x000A0000.
    char text[40];
    if (json_get_str(line, "lo", text, sizeof text))
        f.lo = debug_hex_key(line, "lo", 0) & 0x1FFFFFFFu;
    if (json_get_str(line, "hi", text, sizeof text))
        f.hi = debug_hex_key(line, "hi", 0) & 0x1FFFFFFFu;
    if (json_get_str(line, "clut", text, sizeof text))
        f.value = debug_hex_key(line, "clut", 0) & 0xFFFFu;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"on\":%d,\"pct\":%d,\"lo\":\"%08x\",\"hi\":\"%08x\","
                          "\"clut\":\"%04x\",\"matched\":%d,\"matched_tagged\":%d,\"applied\":%d}",
        id, f.mode, g_ws_bd_stretch_on, g_ws_bd_stretch_pct, f.lo, f.hi, f.value & 0xFFFFu, int(f.latched_matches),
        int(f.latched_tagged_matches), int(f.matches));
}

void handle_ws_far_threshold(int id, const char* line)
{
    const int t = json_read_int(line, "t", k_keep);
    if (t != k_keep)
        gte_ws_set_far_threshold(t);
    s32 lo = 0, hi = 0, n = 0, far = 0;
    gte_ws_get_sz_stats(&lo, &hi, &n, &far);
    // With no samples counted there is no minimum, so sz_min is sent as 0 instead of whatever lo
    // holds.
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"threshold\":%d,\"sz_min\":%d,\"sz_max\":%d,\"sz_n\":%u,\"sz_far\":%u}",
        id, gte_ws_get_far_threshold(), n ? lo : 0, hi, u32(n), u32(far));
}

void handle_ws_dome(int id, const char* line)
{
    // Unlike the commands that keep absent settings, this one has working defaults: sent with no
    // keys it turns the expansion on at 16:9, so it cannot serve as a query.
    const int on = json_read_int(line, "on", 1) != 0;
    const int num = json_read_int(line, "num", 16), den = json_read_int(line, "den", 9);
    gte_ws_set_dome_expand(on, num, den);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"num\":%d,\"den\":%d}", id, on, num, den);
}

void handle_ws_dome_probe(int id, const char* line)
{
    const int on = json_read_int(line, "on", -1), thr = json_read_int(line, "thr", -1);
    // A thr without on changes nothing and the request only dumps; an on without thr passes -1 as
    // the threshold.
    if (on >= 0)
        gte_dome_probe(on, thr);
    u32 sites[GTE_DOME_PROBE_ENTRIES], counts[GTE_DOME_PROBE_ENTRIES], depths[GTE_DOME_PROBE_ENTRIES];
    const u32 n = gte_dome_probe_dump(sites, counts, depths, GTE_DOME_PROBE_ENTRIES);
    // Sorting comes before writing so that, if the reply fills up, the entries left out are those
    // with the lowest counts.
    debug_sort_probe_entries(sites, counts, depths, n);
    DebugText out(4096);
    out.add("{\"id\":%d,\"ok\":true,\"n\":%u,\"funcs\":[", id, n);
    // An entry is at most 56 characters, so one begun at length 4015 ends by 4071 and the closing
    // brackets still fit in 4096. The n in the head counts all entries dumped and can exceed the
    // number listed.
    for (u32 k = 0; k < n && out.len <= 4015; k++)
        out.add("%s{\"ra\":\"0x%08X\",\"n\":%u,\"max_sz\":%d}", k ? "," : "", sites[k], counts[k], s32(depths[k]));
    out.add("]}");
    out.send();
}

void handle_ws_census(int id, const char* line)
{
    // The results of the reads into action and out are ignored, so both defaults depend on
    // json_get_str leaving the buffer alone when the key is absent. An action other than on or off
    // goes on to the dump.
    char action[16] = "";
    json_get_str(line, "action", action, sizeof action);
    if (std::strcmp(action, "on") == 0 || std::strcmp(action, "off") == 0) {
        const int on = action[1] == 'n';
        gpu_ws_census_set(on);
        debug_server_send_fmt(
            "{\"id\":%d,\"ok\":true,\"on\":%d,\"seq\":%llu}", id, on, (unsigned long long)gpu_ws_census_seq());
        return;
    }
    char end_text[32];
    const int start = json_read_int(line, "start", -1), end = json_read_int(line, "end", -1);
    if (!json_get_str(line, "end", end_text, sizeof end_text) || start < 0 || end < 0)
        return debug_send_error(id, "missing start/end (or action on|off)");
    char out[256] = "psx_census.csv";
    json_get_str(line, "out", out, sizeof out);
    // The path check must stay ahead of the dump, which opens the file.
    if (debug_request_path_outside(out))
        return debug_send_error(id, "path outside the working folder");
    const u32 rows = gpu_ws_census_dump(u32(start), u32(end), out);
    // All ones means the file could not be opened, while 0 rows is a valid result. The test comes
    // before the cast to int, which would send the failure out as -1 rows.
    if (rows == 0xFFFFFFFFu)
        return debug_send_error(id, "census dump: cannot open file");
    char escaped[1600];
    debug_json_escape(escaped, sizeof escaped, out);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"rows\":%d,\"path\":\"%s\",\"seq\":%llu}", id, int(rows), escaped,
        (unsigned long long)gpu_ws_census_seq());
}

void handle_dorn_freshfix(int id, const char* line)
{
    const int on = json_read_int(line, "on", -1), validate = json_read_int(line, "validate", 0);
    if (on >= 0)
        gpu_ws_dorn_set_freshfix(on != 0);
    // A validate_bad of -1 means no validation ran, as distinct from 0 mismatches found.
    // Validation follows the freshfix change, so it runs under the new setting.
    int total = 0, bad = -1;
    if (validate > 0) {
        u32 mismatch = 0;
        total = int(gpu_ws_dorn_validate(&mismatch));
        bad = int(mismatch);
    }
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"freshfix\":%d,\"last_refill_cols\":%d,\"validate_total\":%d,\"validate_bad\":%d}", id,
        gpu_ws_dorn_freshfix_get(), int(gpu_ws_dorn_refill_cols()), total, bad);
}

} // namespace

// An insertion sort by count, highest first, that moves the three arrays together so each index
// still describes one site. The strict comparison keeps equal counts in their original order, and
// n of 0 or 1 does nothing. Counts 3, 9, 5 become 9, 3, 5 and then 9, 5, 3.
void debug_sort_probe_entries(u32* sites, u32* counts, u32* depths, u32 n)
{
    for (u32 i = 1; i < n; i++) {
        const u32 s = sites[i], c = counts[i], d = depths[i];
        u32 j = i;
        for (; j > 0 && counts[j - 1] < c; j--) {
            sites[j] = sites[j - 1], counts[j] = counts[j - 1], depths[j] = depths[j - 1];
        }
        sites[j] = s, counts[j] = c, depths[j] = d;
    }
}

// The handlers have internal linkage, so other files reach them only through this table. The
// extern is needed because a const array at namespace scope is otherwise private to its file. The
// null pair marks the end, so new commands go above it.
extern const DebugCommand k_debug_widescreen_commands[] = {
    { "ws_aspect_cone_site", handle_ws_aspect_cone_site },
    { "ws_margin", handle_ws_margin },
    { "ws_hud_mode", handle_ws_hud_mode },
    { "ws_tag_stats", handle_ws_tag_stats },
    { "ws_aspect", handle_ws_aspect },
    { "display_aspect", handle_display_aspect },
    { "window_size", handle_window_size },
    { "ws_nw", handle_ws_nw },
    { "debug_key", handle_debug_key },
    { "scanline", handle_scanline },
    { "ws_backdrop_ring", handle_ws_backdrop_ring },
    { "ws_ui_groups", handle_ws_ui_groups },
    { "ws_backdrop_margin", handle_ws_backdrop_margin },
    { "ws_backdrop_stretch", handle_ws_backdrop_stretch },
    { "ws_dbg_stretch", handle_ws_dbg_stretch },
    { "ws_far_threshold", handle_ws_far_threshold },
    { "ws_dome", handle_ws_dome },
    { "ws_dome_probe", handle_ws_dome_probe },
    { "ws_census", handle_ws_census },
    { "dorn_freshfix", handle_dorn_freshfix },
    { nullptr, nullptr },
};
