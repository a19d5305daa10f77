// Writes the PNG pictures of gpu_png.h with the host's PNG writer. Each 5-bit channel widens
// to 8 bits as c << 3 | c >> 2, the same rule as the display read-out.
#include "runtime/gpu/gpu_png.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "host/host_png.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"

// True for a regular file itself (not a link, a device or a pipe the caller named).
static bool is_own_regular_file(const char* path)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(std::filesystem::symlink_status(path, ec));
}

// A regular file that could not be written whole is removed, never left half made; whatever
// else the name stands for (a link, a device such as /dev/full) is left in place.
static int write_rgb(const char* path, int w, int h, const std::vector<u8>& rgb)
{
    if (!path || !path[0]) {
        std::fprintf(stderr, "corvane: no PNG file name given\n");
        return 0;
    }
    std::FILE* f = std::fopen(path, "wb");
    int ok = f && png_write_rgb(f, rgb.data(), u32(w), u32(h));
    if (f && std::fclose(f) != 0)
        ok = 0;
    if (!ok) {
        if (f && is_own_regular_file(path))
            std::remove(path);
        std::fprintf(stderr, "corvane: cannot write PNG \"%s\"\n", path);
        return 0;
    }
    return 1;
}

static void argb_to_rgb(const u32* px, size_t n, u8* out)
{
    for (size_t k = 0; k < n; k++) {
        out[3 * k] = (u8)(px[k] >> 16);
        out[3 * k + 1] = (u8)(px[k] >> 8);
        out[3 * k + 2] = (u8)px[k];
    }
}

int gpu_write_vram_png(const char* path)
{
    const u16* v = gpu_get_vram();
    std::vector<u8> rgb((size_t)1024 * 512 * 3);
    for (size_t k = 0; k < (size_t)1024 * 512; k++)
        for (int ch = 0; ch < 3; ch++) {
            const unsigned c = v[k] >> (5 * ch) & 31;
            rgb[3 * k + ch] = (u8)(c << 3 | c >> 2);
        }
    return write_rgb(path, 1024, 512, rgb);
}

int gpu_display_picture_argb(std::vector<u32>* pixels, int* width, int* height)
{
    GpuDisplayInfo info;
    gpu_get_display_info(&info);
    const int w = info.width, h = info.height;
    if (w < 1 || h < 1)
        return 0;
    std::vector<u32>& px = *pixels;
    px.assign((size_t)w * h, 0xFF000000u); // a blanked display shows black
    if (info.disabled) {
    } else if (info.depth24) {
        for (int y = 0; y < h; y++)
            gpu_depth24_present_row(&info, (u32)y, px.data() + (size_t)y * w, (u32)w);
    } else {
        gr_render_display(px.data(), w * 4, info.vram_x, info.vram_y, w, h);
    }
    *width = w;
    *height = h;
    return 1;
}

int gpu_write_display_png(const char* path)
{
    std::vector<u32> px;
    int w = 0, h = 0;
    if (!gpu_display_picture_argb(&px, &w, &h)) {
        GpuDisplayInfo info;
        gpu_get_display_info(&info);
        std::fprintf(stderr, "corvane: the display shows no picture (%d x %d)\n", info.width, info.height);
        return 0;
    }
    std::vector<u8> rgb(px.size() * 3);
    argb_to_rgb(px.data(), px.size(), rgb.data());
    return write_rgb(path, w, h, rgb);
}
