// The renderer setting commands: each applies its key when it is 0 or more (the setter folds
// values out of range) and answers the value then in force, so a request without keys is a
// query; and the read-only report of temporal frame blending. `synth_recurse` answers nothing.
#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "render/gl/gl_draw.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_wide.h"
#include "runtime/gpu/gpu_frontend.h"

namespace {

// Applies the key to the setter when it is 0 or more.
template <typename Set> void apply_key(const char* line, const char* key, Set set)
{
    // A missing key or a value that is no number gives -1, and a negative number is below 0 as
    // well, so none of them reaches the setter. The number may be quoted and follows the C
    // prefixes: 0x10 sets 16, 010 sets 8.
    const int v = json_read_int(line, key, -1);
    if (v >= 0)
        set(v);
}

// The key goes into the JSON unescaped, so it must be a plain name; the callers pass literals.
void reply_int(int id, const char* key, int v) { debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"%s\":%d}", id, key, v); }

void handle_post_aa(int id, const char* line)
{
    // The setter runs before the reply's values are read, so the reply shows the mode after
    // folding and not the number that was asked for.
    apply_key(line, "mode", [](int v) { gl_renderer_set_post_aa(v); });
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"passes\":%llu,\"gpu_us\":%.1f}", id,
        gl_renderer_post_aa(), (unsigned long long)gl_renderer_post_aa_passes(), double(gl_renderer_post_aa_gpu_us()));
}

void handle_fmv_chroma(int id, const char* line)
{
    apply_key(line, "on", [](int v) { gl_renderer_set_fmv_chroma_smoothing(v); });
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"on\":%d,\"frames\":%llu}", id, gl_renderer_fmv_chroma_smoothing(),
        (unsigned long long)gl_renderer_fmv_chroma_frames());
}

// Both values go through one setter, so a key that was left out is filled with the value in force.
// With mode 1 set, a request holding only aniso 8 calls the setter with 1 and 8.
void handle_texture_lod(int id, const char* line)
{
    int mode = json_read_int(line, "mode", -1), aniso = json_read_int(line, "aniso", -1);
    // With neither key the setter is not called at all, so a query does not re-apply the settings.
    if (mode >= 0 || aniso >= 0)
        gl_renderer_set_texture_lod(mode >= 0 ? mode : gl_renderer_texture_lod(),
            aniso >= 0 ? aniso : gl_renderer_anisotropy());
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"mode\":%d,\"aniso\":%d}", id, gl_renderer_texture_lod(),
        gl_renderer_anisotropy());
}

void handle_accurate_blending(int id, const char* line)
{
    apply_key(line, "on", [](int v) { gl_renderer_set_accurate_blending(v); });
    reply_int(id, "on", gl_renderer_accurate_blending());
}

void handle_texture_filter(int id, const char* line)
{
    // apply_key lets through only 0 or more, so the cast cannot turn a negative number into a huge
    // one.
    apply_key(line, "mode", [](int v) { gr_set_texture_filter(unsigned(v)); });
    reply_int(id, "mode", int(gr_texture_filter()));
}

void handle_gl_ws_ablate(int id, const char* line)
{
    apply_key(line, "mode", [](int v) { gl_renderer_set_ws_ablate(v); });
    reply_int(id, "mode", gl_renderer_get_ws_ablate());
}

void handle_gl_wide_fast(int id, const char* line)
{
    apply_key(line, "on", [](int v) { gl_renderer_set_wide_fast(v); });
    reply_int(id, "on", gl_renderer_get_wide_fast());
}

void handle_gl_texwin_batch(int id, const char* line)
{
    apply_key(line, "on", [](int v) { gl_renderer_set_texture_window_batching(v); });
    reply_int(id, "on", gl_renderer_get_texture_window_batching());
}

void handle_gl_interp(int id, const char*)
{
    int on = 0, suspended = 0, history = 0, source = 0, flip_period = 0;
    double host_hz = 0, target_hz = 0;
    u64 swaps = 0, captures = 0, duplicates = 0;
    // The locals filled through these pointers start at 0, so a value that a call leaves alone is
    // reported as 0.
    gl_renderer_interpolation_diag(&on, &suspended, &history, &host_hz, &target_hz, &swaps);
    gl_renderer_interpolation_source_diag(&source, &flip_period, &captures, &duplicates);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"enabled\":%d,\"suspended\":%d,\"history\":%d,\"host_hz\":%.3f,"
                          "\"target_hz\":%.3f,\"swaps\":%llu,\"source\":\"%s\",\"flip_period\":%u,\"captures\":%llu,"
                          "\"duplicates\":%llu}",
        id, on, suspended, history, host_hz, target_hz, (unsigned long long)swaps, source ? "flip" : "vblank",
        u32(flip_period), (unsigned long long)captures, (unsigned long long)duplicates);
}

// Appends nothing: the client sees the connection close without a reply.
void handle_synth_recurse(int, const char*) {}

} // namespace

// The handlers are local to this file and are reached through this table. The null pair marks its
// end, so a new entry goes above it. extern gives the array external linkage, which a const array
// lacks by default in C++.
extern const DebugCommand k_debug_render_setting_commands[] = {
    { "post_aa", handle_post_aa },
    { "fmv_chroma", handle_fmv_chroma },
    { "texture_lod", handle_texture_lod },
    { "accurate_blending", handle_accurate_blending },
    { "texture_filter", handle_texture_filter },
    { "gl_ws_ablate", handle_gl_ws_ablate },
    { "gl_wide_fast", handle_gl_wide_fast },
    { "gl_texwin_batch", handle_gl_texwin_batch },
    { "gl_interp", handle_gl_interp },
    { "synth_recurse", handle_synth_recurse },
    { nullptr, nullptr },
};
