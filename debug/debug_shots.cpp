// The screenshot commands: the display at native and at internal resolution, the widescreen
// picture and the renderer's whole wide surface, a 512 x 240 window of VRAM, the host's
// on-screen text layer and a shot the presenter takes of its next frame. Each writes one PNG
// file the request names (inside the working folder; the presenter's inside its screenshots
// folder) and answers its path and size; each failure answers its text in the order checked.
#include <cstdlib>
#include <cstring>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_trace_state.h"
#include "host/host_osd.h"
#include "host/host_png.h"
#include "host/present/present.h"
#include "render/gl/gl_present.h"
#include "render/gl/gl_renderer.h"
#include "render/vulkan/vk_renderer.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/gpu_ws.h"

namespace {

// The first two clip the display shots; the third is the wide_full buffer in pixels, 16 MiB at
// four bytes each.
enum { SHOT_MAX_W = 640, SHOT_MAX_H = 512, WIDE_FULL_PIXELS = 4194304 };
// Pixel counts for screenshot_wide_hires: a need between lo and hi gets a buffer of just that
// size, anything else the default. The upper limit keeps the count within an int, as
// gr_wide_dump_full is passed one.
constexpr u64 k_wide_hires_default = 67108864, k_wide_hires_lo = 67108865, k_wide_hires_hi = 268435455;

// The raw path opens the file and the escaped one goes into the reply. A full path of 511
// characters, each needing a backslash, takes 1,022 and still fits.
struct ShotPath {
    char path[512];
    char escaped[1100];
};

void read_path(const char* line, const char* def, ShotPath* p)
{
    if (!json_get_str(line, "path", p->path, sizeof p->path)) {
        // strncpy adds no terminator when the source fills the space, hence the explicit one
        // below.
        std::strncpy(p->path, def, sizeof p->path - 1);
        p->path[sizeof p->path - 1] = '\0';
    }
    debug_json_escape(p->escaped, sizeof p->escaped, p->path);
}

bool display_disabled(const GpuDisplayInfo& info) { return info.disabled || info.width == 0 || info.height == 0; }

// Called before pixels are read through gpu_display_pixel_rgb. Both renderers are asked, so
// callers need not know which one is drawing.
void sync_renderers(void)
{
    gl_renderer_sync_cpu();
    vk_renderer_sync_cpu();
}

// 0x00RRGGBB words to R, G, B bytes (null when they cannot be had).
u8* to_rgb(const u32* px, u64 n)
{
    // A zero count still asks for one byte, so a null result means only that memory ran out. The
    // caller frees the bytes.
    u8* rgb = static_cast<u8*>(std::malloc(size_t(n ? n * 3 : 1)));
    if (!rgb)
        return nullptr;
    for (u64 k = 0; k < n; k++) {
        rgb[3 * k] = u8(px[k] >> 16);
        rgb[3 * k + 1] = u8(px[k] >> 8);
        rgb[3 * k + 2] = u8(px[k]);
    }
    return rgb;
}

// Opens, encodes and closes: null when written, else the failure text (the file left as
// written when the encoding failed).
const char* write_png(const char* path, const u8* rgb, u32 w, u32 h, const char* encode_error)
{
    std::FILE* f = debug_open_request_file(path);
    if (!f)
        return debug_request_file_failure("cannot open file");
    const int ok = png_write_rgb(f, rgb, w, h);
    // fclose comes first in the test so the file is closed even when encoding failed. A failed
    // close counts as an encoding failure, since buffered data may be written only then.
    return std::fclose(f) == 0 && ok == 1 ? nullptr : encode_error;
}

void reply_size(int id, const ShotPath& p, u32 w, u32 h)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u}", id, p.escaped, w, h);
}

// The w x h pixels of a display read through the GPU's display pixel reader into the file:
// null when written, else the failure text in its order (open, allocation, encoding).
const char* write_display_pixels(const char* path, const GpuDisplayInfo& info, u32 w, u32 h)
{
    // The file is opened before the pixel buffer is allocated, so a bad path is the failure
    // reported first. From here on each way out has to close it.
    std::FILE* f = debug_open_request_file(path);
    if (!f)
        return debug_request_file_failure("cannot open file");
    u8* rgb = static_cast<u8*>(std::malloc(size_t(w) * h * 3));
    if (!rgb) {
        std::fclose(f);
        return "alloc failed";
    }
    for (u32 y = 0; y < h; y++)
        for (u32 x = 0; x < w; x++) {
            // Rows are packed without padding: in a picture 320 wide, x 2 of row 1 starts at byte
            // (320 + 2) * 3 = 966.
            u8* o = rgb + (size_t(y) * w + x) * 3;
            gpu_display_pixel_rgb(&info, x, y, &o[0], &o[1], &o[2]);
        }
    const int ok = png_write_rgb(f, rgb, w, h);
    std::free(rgb);
    return std::fclose(f) == 0 && ok == 1 ? nullptr : "png encode failed";
}

void handle_screenshot_file(int id, const char* line)
{
    ShotPath p;
    read_path(line, "psx_screenshot.png", &p);
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (display_disabled(info))
        return debug_send_error(id, "display disabled");
    // A larger display is cropped to its top left corner, not scaled: 700 x 480 is written as 640
    // x 480.
    const u32 w = u32(info.width < SHOT_MAX_W ? info.width : SHOT_MAX_W);
    const u32 h = u32(info.height < SHOT_MAX_H ? info.height : SHOT_MAX_H);
    // Renderers are synced only for a 15-bit display; a 24-bit one is read as it stands.
    if (!info.depth24)
        sync_renderers();
    if (const char* error = write_display_pixels(p.path, info, w, h))
        return debug_send_error(id, error);
    reply_size(id, p, w, h);
}

// Tries up to three sources in turn: the OpenGL read-back, the renderer's scaled display, then the
// native display. The first accepted one fills px, and only then is the file opened, so a missing
// surface creates none.
void handle_screenshot_hires(int id, const char* line)
{
    ShotPath p;
    read_path(line, "psx_screenshot_hires.png", &p);
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    if (display_disabled(info))
        return debug_send_error(id, "display disabled");
    if (info.depth24)
        return debug_send_error(id, "24bpp scanout (unsupported)");
    const int w = info.width < SHOT_MAX_W ? info.width : SHOT_MAX_W;
    const int h = info.height < SHOT_MAX_H ? info.height : SHOT_MAX_H;
    int s = gr_scale() > 1 ? gr_scale() : 1;
    // Widened to 64 bits before multiplying. A 320 x 240 display at scale 4 needs 1280 * 960 =
    // 1,228,800 pixels.
    const u64 n = u64(w) * s * u64(h) * s;
    u32* px = static_cast<u32*>(std::calloc(size_t(n), 4));
    if (!px)
        return debug_send_error(id, "alloc failed");
    bool got = false;
    if (gr_backend() == 1 && s > 1) {
        int ow = 0, oh = 0;
        // The reported size must match exactly, because the conversion below takes rows to be w *
        // s pixels long.
        got = gl_renderer_read_display_hires(info.vram_x, info.vram_y, w, h, px, int(n), &ow, &oh) >= 1
            && ow == w * s && oh == h * s;
    }
    if (!got)
        got = u64(gr_render_display_hires(px, w * s * 4, info.vram_x, info.vram_y, w, h)) >= n;
    if (!got && gr_render_display(px, w * 4, info.vram_x, info.vram_y, w, h) >= w * h) {
        got = true;
        // The native picture fills only the front of the buffer, so the scale drops to 1 to make
        // the written size and the replied scale agree with it.
        s = 1;
    }
    if (!got) {
        std::free(px);
        return debug_send_error(id, "no display surface");
    }
    const u32 ow = u32(w * s), oh = u32(h * s);
    u8* rgb = to_rgb(px, u64(ow) * oh);
    // Freed before rgb is tested, so neither outcome leaks it.
    std::free(px);
    if (!rgb)
        return debug_send_error(id, "alloc failed");
    const char* error = write_png(p.path, rgb, ow, oh, "png encode failed");
    std::free(rgb);
    if (error)
        return debug_send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u,\"scale\":%d}", id,
        p.escaped, ow, oh, s);
}

// write_wide_png produces the file and the failure text; this handler supplies the default name
// and replies with the size handed back.
void handle_wide_shot(int id, const char* line)
{
    ShotPath p;
    read_path(line, "psx_wide.png", &p);
    u32 w = 0;
    s32 h = 0;
    if (const char* error = write_wide_png(p.path, &w, &h))
        return debug_send_error(id, error);
    reply_size(id, p, w, u32(h));
}

// Copies rows [top, top + rows) of a surface w wide to R, G, B and writes them.
const char* write_band(const char* path, const u32* px, u32 w, u32 top, u32 rows)
{
    // px must hold at least top + rows full rows, as nothing is checked here. The offset is
    // computed in 64 bits.
    u8* rgb = to_rgb(px + u64(top) * w, u64(w) * rows);
    if (!rgb)
        return "alloc failed";
    const char* error = write_png(path, rgb, w, rows, "png encode failed");
    std::free(rgb);
    return error;
}

void handle_wide_full(int id, const char* line)
{
    // The default is column 0, whereas screenshot_wide_hires starts from the display's own column.
    const int base_x = json_read_int(line, "base_x", 0);
    ShotPath p;
    read_path(line, "psx_wide_full.png", &p);
    u32* px = static_cast<u32*>(std::malloc(size_t(WIDE_FULL_PIXELS) * 4));
    if (!px)
        return debug_send_error(id, "alloc failed");
    u32 w = 0, h = 0;
    // The capacity goes along with the buffer, and the true size comes back in w and h. An empty
    // surface is refused like a missing one, so write_band gets real dimensions.
    if (gr_wide_dump_full(px, WIDE_FULL_PIXELS, &w, &h, base_x) < 1 || w == 0 || h == 0) {
        std::free(px);
        return debug_send_error(id, "no wide surface (SW backend? native-wide engaged?)");
    }
    const char* error = write_band(p.path, px, w, 0, h);
    std::free(px);
    if (error)
        return debug_send_error(id, error);
    reply_size(id, p, w, h);
}

void handle_screenshot_wide_hires(int id, const char* line)
{
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int base_x = json_read_int(line, "base_x", info.vram_x);
    ShotPath p;
    read_path(line, "psx_screenshot_wide_hires.png", &p);
    // The display's width is not tested, since the picture takes its width from the wide surface.
    if (info.disabled || info.height == 0)
        return debug_send_error(id, "display disabled");
    const u64 s = u64(gr_scale() > 1 ? gr_scale() : 1);
    const u64 surface_w = u64(ws_nw_present_width() > 0 ? ws_nw_present_width() : 0);
    // Counts the rows from the top of the surface down to the display's lower edge, scaled both
    // ways. Scale 4, width 428, row 240 and height 240 need 16 * 428 * 480 = 3,287,040 pixels, so
    // the default is used; scale 16, width 1024 and 512 rows need 134,217,728, which becomes the
    // capacity.
    const u64 needed = s * s * surface_w * u64(info.vram_y + info.height);
    const u64 capacity = needed >= k_wide_hires_lo && needed <= k_wide_hires_hi ? needed : k_wide_hires_default;
    u32* px = static_cast<u32*>(std::malloc(size_t(capacity) * 4));
    if (!px)
        return debug_send_error(id, "alloc failed");
    u32 w = 0, h = 0;
    if (gr_wide_dump_full(px, int(capacity), &w, &h, base_x) < 1) {
        std::free(px);
        return debug_send_error(id, "no wide surface (native-wide not engaged?)");
    }
    // The dump is the whole surface, so the display's band is cut out in scaled rows. At scale 2,
    // row 240 and height 240 give top 480 and 480 rows; a surface 900 high leaves 420.
    const s64 top_raw = s64(s) * info.vram_y;
    const u32 top = top_raw < 1 ? 0 : u32(top_raw);
    s64 rows = s64(s) * info.height;
    // Signed on purpose: a band starting below the surface makes rows negative, which the next
    // test catches, where unsigned arithmetic would wrap to a huge count.
    if (rows > s64(h) - s64(top))
        rows = s64(h) - s64(top);
    if (rows < 1) {
        std::free(px);
        return debug_send_error(id, "display band outside the surface");
    }
    const char* error = write_band(p.path, px, w, top, u32(rows));
    std::free(px);
    if (error)
        return debug_send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"width\":%u,\"height\":%u,\"scale\":%llu}", id,
        p.escaped, w, u32(rows), (unsigned long long)s);
}

// The chosen handler reads the request again, so the default file name depends on the choice:
// psx_wide.png or psx_screenshot.png.
void handle_screenshot(int id, const char* line)
{
    if (gr_wide_supported() && ws_nw_extra() >= 1)
        return handle_wide_shot(id, line);
    handle_screenshot_file(id, line);
}

// Does not ask for the display's state, so it also answers while the display is disabled. The
// zeroed info leaves depth24 and disabled off.
void handle_dump_buffer(int id, const char* line)
{
    const int y = json_read_int(line, "y", 0);
    ShotPath p;
    read_path(line, "psx_buffer.png", &p);
    sync_renderers();
    // The window read as a 15-bit display placed at column 0, row y.
    GpuDisplayInfo info {};
    info.vram_y = y;
    info.width = 512;
    info.height = info.out_height = 240;
    if (const char* error = write_display_pixels(p.path, info, 512, 240))
        return debug_send_error(id, error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"y\":%d}", id, p.escaped, y);
}

void handle_host_osd_shot(int id, const char* line)
{
    // The path is required here and never escaped, so p.escaped stays unset and the reply must not
    // use it.
    ShotPath p;
    if (!json_get_str(line, "path", p.path, sizeof p.path))
        return debug_send_error(id, "need path");
    // Points at pixels the text layer owns; only the converted copy is freed here.
    const u32* px = nullptr;
    int w = 0, h = 0;
    if (!host_osd_image(&px, &w, &h) || !px || w < 1 || h < 1)
        return debug_send_error(id, "no host OSD text image");
    u8* rgb = to_rgb(px, u64(w) * u64(h));
    if (!rgb)
        return debug_send_error(id, "alloc failed");
    const char* error = write_png(p.path, rgb, u32(w), u32(h), "png write failed");
    std::free(rgb);
    // A plain open failure is reported with the same text as a failed write; other failure texts
    // pass through unchanged.
    if (error)
        return debug_send_error(id, std::strcmp(error, "cannot open file") == 0 ? "png write failed" : error);
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"width\":%d,\"height\":%d}", id, w, h);
}

// Only stages the shot: the reply goes out without waiting for the file, so its ok means the
// request was accepted. The client asks present_shot_seq afterwards for the counter and whether
// the file was written.
void handle_present_shot(int id, const char* line)
{
    ShotPath p;
    read_path(line, "psx_present_shot.png", &p);
    if (!present_shot_request(p.path))
        return debug_send_error(id, "present_shot unavailable (headless, or the Vulkan backend which has no present readback)");
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"path\":\"%s\",\"staged\":true,\"seq\":%u}", id, p.escaped,
        present_shot_seq());
}

void handle_present_shot_seq(int id, const char*)
{
    debug_server_send_fmt("{\"id\":%d,\"ok\":true,\"seq\":%u,\"wrote\":%s}", id, present_shot_seq(),
        present_shot_ok() ? "true" : "false");
}

} // namespace

// A const array is local to its file by default, so extern is needed for the dispatcher to link to
// it. The null pair ends the table and must stay last.
extern const DebugCommand k_debug_shot_commands[] = {
    { "screenshot", handle_screenshot },
    { "screenshot_file", handle_screenshot_file },
    { "screenshot_hires", handle_screenshot_hires },
    { "wide_shot", handle_wide_shot },
    { "wide_full", handle_wide_full },
    { "screenshot_wide_hires", handle_screenshot_wide_hires },
    { "dump_buffer", handle_dump_buffer },
    { "host_osd_shot", handle_host_osd_shot },
    { "present_shot", handle_present_shot },
    { "present_shot_seq", handle_present_shot_seq },
    { nullptr, nullptr },
};
