// The video set-up commands: every layer's resolution, scale and window figures in one reply,
// the texture-replacement report and its switches, and dynamic resolution's status, forced
// scale and check (the GL renderer stepped through scales while the emulated VRAM must stay
// the same, compared by fingerprint).
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "host/present/dynres_host.h"
#include "host/present/host_frontend.h"
#include "render/gl/gl_dynres.h"
#include "render/gl/gl_renderer.h"
#include "render/textures/gpu_hd_textures.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"

namespace {

// Value 1 is OpenGL and 2 is Vulkan; 0 or any other value reads as software. handle_hd_textures
// tests for the same 1 when it reports replacement_backend_supported, so the two must change
// together.
const char* backend_name(void)
{
    const int b = gr_backend();
    return b == 1 ? "opengl" : b == 2 ? "vulkan" : "software";
}

void handle_video_info(int id, const char*)
{
    int dynamic = 0, level = 0, floor = 0;
    psx_dynres_summary(&dynamic, &level, &floor, nullptr);
    // Zeroed before the call, so a field that the call leaves alone prints as 0. The alloc_scale
    // and gl keys go by gl_ready instead of by the struct's contents.
    GlScaleInfo gl {};
    const int gl_ready = gl_renderer_scale_info(&gl);
    int preset = 0, ref_lines = 0, requested = 0, hidpi = 0, win_w = 0, win_h = 0, draw_w = 0, draw_h = 0;
    psx_video_resolution_info(&preset, &ref_lines, &requested, &hidpi, &win_w, &win_h, &draw_w, &draw_h);
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int scale = gr_scale();
    // A scale of 1 or below counts as 1, so the product never drops under the display height:
    // scale 4 with height 240 gives 960, and scale 0 gives 240.
    const u32 internal_lines = u32(scale > 1 ? scale : 1) * u32(info.height);
    // The arguments are matched to the keys by position alone, and several keys are named
    // differently from their fields: gl_max_dim prints gl.limit, gl_max_scale gl.reachable,
    // hr_scale gl.scale, windowed gl.hiw, and the hires_ keys the tile fields. A new key needs its
    // argument at the same place in the list.
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"dynamic\":%d,\"level\":%d,\"floor\":%d,\"alloc_scale\":%d,\"backend\":\"%s\","
        "\"preset\":%d,\"reference_lines\":%d,\"requested_scale\":%d,\"effective_scale\":%d,\"texture_filter\":%u,"
        "\"internal_lines\":%u,\"gl\":%d,\"gl_max_dim\":%d,\"gl_max_scale\":%d,\"gl_swap_interval\":%d,"
        "\"gl_clamp_reason\":%d,\"gl_alloc_retries\":%d,\"gl_budget_mib\":%d,\"fbo_w\":%d,\"fbo_h\":%d,"
        "\"hidpi_window\":%d,\"window_w\":%d,\"window_h\":%d,\"drawable_w\":%d,\"drawable_h\":%d,"
        "\"display_x\":%u,\"display_y\":%u,\"display_w\":%u,\"display_h\":%u,\"hr_scale\":%d,\"windowed\":%d,"
        "\"hires_window_x\":%d,\"hires_window_w\":%d,\"hires_fbo_w\":%d,\"hires_fbo_h\":%d,"
        "\"hires_window_grows\":%d,\"hires_window_tiles\":%d,\"hires_window_mib\":%d}",
        id, dynamic, level, floor, gl_ready ? gl.ceiling : 0, backend_name(), preset, ref_lines, requested, scale,
        gr_texture_filter(), internal_lines, gl_ready ? 1 : 0, gl.limit, gl.reachable, gl_renderer_get_swap_interval(),
        gl.clamp_reasons, gl.alloc_retries, gl.budget_mib, gl.surface_w, gl.surface_h, hidpi, win_w, win_h, draw_w,
        draw_h, u32(info.vram_x), u32(info.vram_y), u32(info.width), u32(info.height), gl.scale, gl.hiw, gl.tile_x0,
        gl.tile_w, gl.tile_out_w, gl.tile_out_h, gl.tile_grows, gl.tiles, gl.tiles_mib);
}

// Without replacements, dump or reload this is a plain query. With one of them the change is
// applied first and the same report then serves as the confirmation.
void handle_hd_textures(int id, const char* line)
{
    // A missing key reads as -1, meaning leave that switch as it is, so an explicit -1 has the
    // same effect. For reload the neutral value is 0.
    const int replacements = json_read_int(line, "replacements", -1);
    const int dump = json_read_int(line, "dump", -1);
    const int reload = json_read_int(line, "reload", 0);
    GpuHdTextureDiag d {};
    gpu_hd_textures_get_diag(&d);
    if (replacements != -1 || dump != -1 || reload != 0) {
        // The bounds let -1 through beside 0 and 1, since one switch may be given without the
        // other; 2 or -2 is refused before anything is changed.
        if (replacements < -1 || replacements > 1 || dump < -1 || dump > 1)
            return debug_send_error(id, "replacements and dump must be 0 or 1");
        if (!d.root || !d.root[0])
            return debug_send_error(id, "no texture pack is configured; enable the mod and click Play");
        char error[512] = "";
        if (replacements != -1) {
            const std::string root = d.root; // the session the call replaces owns the text
            // Configuring sets both switches at once, so an absent dump has to be filled in with
            // its current state: replacements 1 alone, while dumping is on, passes 1 and 1. The
            // reload key isn't looked at on this path.
            if (!gpu_hd_textures_configure(root.c_str(), replacements, dump != -1 ? dump : int(d.dump), error,
                    sizeof error))
                return debug_send_error(id, error);
        } else {
            if (dump != -1)
                gpu_hd_textures_set_dump_enabled(dump);
            if (reload != 0 && !gpu_hd_textures_reload(error, sizeof error))
                return debug_send_error(id, error);
        }
        // Read again, because the pointers and counts fetched above describe the state before the
        // change, and root may point into a session that is gone.
        gpu_hd_textures_get_diag(&d);
    }
    // Path and diagnostic are free text, so they are escaped before they go between quotes. A null
    // pointer becomes an empty string.
    char root[8192], diagnostic[4096];
    debug_json_escape_cut(root, sizeof root, d.root ? d.root : "");
    debug_json_escape_cut(diagnostic, sizeof diagnostic, d.diagnostic ? d.diagnostic : "");
    const auto b = [](u32 v) { return v ? "true" : "false"; };
    const auto u = [](u64 v) { return (unsigned long long)v; };
    debug_server_send_fmt(
        "{\"id\":%d,\"ok\":true,\"root\":\"%s\",\"active\":%s,\"replacements\":%s,\"dump\":%s,\"format\":%u,"
        "\"backend\":\"%s\",\"replacement_backend_supported\":%s,\"replacement_count\":%llu,\"draw_queries\":%llu,"
        "\"matched_draws\":%llu,\"ready_draws\":%llu,\"applied_draws\":%llu,\"dumped_textures\":%llu,"
        "\"pending_dump_sources\":%llu,\"composition_hits\":%llu,\"composition_builds\":%llu,"
        "\"composition_pixels\":%llu,\"gl_uploads\":%llu,\"gl_evictions\":%llu,\"decoded_images\":%llu,"
        "\"decode_evictions\":%llu,\"decoded_bytes\":%llu,\"diagnostic\":\"%s\"}",
        id, root, b(d.active), b(d.replacements), b(d.dump), d.format, backend_name(), b(gr_backend() == 1),
        u(d.replacement_count), u(d.draw_queries), u(d.matched_draws), u(d.ready_draws), u(d.applied_draws),
        u(d.dumped_textures), u(d.pending_dump_sources), u(d.composition_hits), u(d.composition_builds),
        u(d.composition_pixels), u(d.gl_uploads), u(d.gl_evictions), u(d.decoded_images), u(d.decode_evictions),
        u(d.decoded_bytes), diagnostic);
}

void handle_dynres(int id, const char*)
{
    // The status text is a run of object members without braces, spliced in after ok. The comma is
    // added only when there is text, as a trailing one would break the JSON.
    char status[2048];
    const int n = psx_dynres_status_json(status, sizeof status);
    // A negative result makes the text empty. A result of 2048 or more means it did not fit, and
    // the last byte, index 2047, is forced to the terminator so that %s stops inside the buffer.
    if (n < 0 || n >= int(sizeof status))
        status[n < 0 ? 0 : sizeof status - 1] = '\0';
    debug_server_send_fmt("{\"id\":%d,\"ok\":true%s%s}", id, status[0] ? "," : "", status);
}

void handle_dynres_force(int id, const char* line)
{
    // A missing key reads as -1 and is refused together with negative values, which keeps 0 free
    // to mean release. The reply's forced is therefore 0 for scale 0 and 1 for any other accepted
    // scale.
    const int scale = json_read_int(line, "scale", -1);
    if (scale < 0)
        return debug_send_error(id, "need scale (0 releases)");
    const int level = psx_dynres_force(scale);
    if (level < 0)
        return debug_send_error(id, "dynamic resolution is not on");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"level\":%d,\"forced\":%d}", id, level, scale != 0 ? 1 : 0);
}

// The emulated VRAM's 64-bit FNV-1a, row by row, each pixel's low byte first.
u64 vram_fingerprint(void)
{
    u64 h = 0x14650FB0739D0383ull;
    for (u32 y = 0; y < 512; y++)
        for (u32 x = 0; x < 1024; x++) {
            // A pixel of 0x7C1F feeds 0x1F and then 0x7C. Splitting it by shifts keeps the result
            // independent of the host's byte order, and the multiplication wraps modulo 2^64 as
            // unsigned arithmetic does.
            const u16 p = gpu_vram_peek(x, y);
            h = (h ^ u8(p)) * 0x100000001B3ull;
            h = (h ^ u8(p >> 8)) * 0x100000001B3ull;
        }
    return h;
}

// The sync must come before the hash: the pixels are read through gpu_vram_peek, and without it
// the comparison could miss what the renderer has drawn but not yet handed back.
u64 synced_fingerprint(void)
{
    gl_renderer_sync_cpu();
    return vram_fingerprint();
}

// Takes a fingerprint, steps through the comma-separated scales in seq with a new fingerprint
// after each, then returns to the starting level and compares once more. The work is done in
// place, so the reply comes after the last step.
void handle_dynres_check(int id, const char* line)
{
    char seq[256];
    if (!json_get_str(line, "seq", seq, sizeof seq))
        return debug_send_error(id, "need seq");
    GlDynresStats st {};
    gl_renderer_dynres_stats(&st);
    if (st.ceiling <= 1)
        return debug_send_error(id, "runtime scale steps are not available");
    // Saved now because st is overwritten after each step, and the starting level would be lost.
    const int restore = st.level;
    const u64 hash0 = synced_fingerprint();
    // Allocated before the first step, so that running out of memory leaves the scale untouched.
    DebugText steps(4096);
    if (!steps.ok())
        return debug_send_error(id, "alloc failed");
    int mismatches = 0;
    bool first = true;
    // strtok_r cuts seq up in place and skips empty items, so "2,,3" is two steps. Past 3935 bytes
    // of the 4096 the loop ends, and the remaining steps are neither run nor reported.
    for (char* save = nullptr, *tok = strtok_r(seq, ",", &save); tok && steps.len <= 3935;
         tok = strtok_r(nullptr, ",", &save)) {
        const long v = std::strtol(tok, nullptr, 10);
        // long can be wider than int, so the value is clamped instead of being cut to its low
        // bits. Text that is no number gives 0.
        const int to = v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : int(v);
        const int ok = gl_renderer_step_internal_scale_now(to);
        gl_renderer_dynres_stats(&st);
        // Compared with the first fingerprint and not with the previous step's, so a lasting
        // change counts again at each later step. A step that reports failure is checked too.
        const int same = synced_fingerprint() == hash0;
        mismatches += !same;
        steps.add("%s{\"to\":%d,\"ok\":%d,\"level\":%d,\"same\":%d,\"ms\":%.3f,\"rects\":%d}", first ? "" : ",", to, ok,
            st.level, same, st.last_ms, st.rects);
        first = false;
    }
    gl_renderer_step_internal_scale_now(restore);
    // The return to the old level is a step like the others and can add one more mismatch: three
    // clean steps and a bad restore give mismatches 1 with same 1 in every entry.
    mismatches += synced_fingerprint() != hash0;
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"hash0\":\"%016llx\",\"mismatches\":%d,\"restored\":%d,"
                          "\"steps\":[%s]}",
        id, (unsigned long long)hash0, mismatches, restore, steps.data);
}

} // namespace

// A const object at namespace scope is local to its file by default; extern makes the table
// visible to others. The null pair marks its end and must stay last.
extern const DebugCommand k_debug_video_commands[] = {
    { "video_info", handle_video_info },
    { "hd_textures", handle_hd_textures },
    { "dynres", handle_dynres },
    { "dynres_force", handle_dynres_force },
    { "dynres_check", handle_dynres_check },
    { nullptr, nullptr },
};
