// Screenshots of the frame about to be swapped, overlays included: a single shot per
// request, or with PSX_PRESENT_SHOT_BURST a burst of consecutive swaps kept in memory and
// written as a whole when it ends (files "<path>_NN_<r|g>_f<flips>.png"). Requests and
// results go through the host's shot interface; every file is published whole (temporary
// file renamed over the name), so a failed shot leaves nothing broken behind.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_png.h"
#include "host/host_present.h"
#include "render/gl/gl_present_internal.h"
#include "runtime/core/util/psx_switches.h"

int s_fg_presenting;
u64 s_fg_flips;
int (*g_gl_test_shot_take)(char* buffer, int size);
void (*g_gl_test_shot_done)(int ok);

namespace {

enum { k_path_bytes = 512, k_burst_max = 240 };

struct Burst {
    int active;
    int w, h, next;
    char path[k_path_bytes];
    u8* frames[k_burst_max];
    char kinds[k_burst_max];
    u64 flips[k_burst_max];
};
Burst s_burst;

int shot_take(char* buffer, int size)
{
    return g_gl_test_shot_take ? g_gl_test_shot_take(buffer, size) : present_shot_take(buffer, size);
}

void shot_done(int ok)
{
    if (g_gl_test_shot_done)
        g_gl_test_shot_done(ok);
    else
        present_shot_done(ok);
}

// The window as RGB rows top to bottom; null when memory cannot be had.
u8* capture(int W, int H)
{
    const size_t row = size_t(W) * 3;
    u8* rgb = static_cast<u8*>(std::malloc(row * size_t(H)));
    u8* tmp = static_cast<u8*>(std::malloc(row));
    if (!rgb || !tmp) {
        std::free(rgb);
        std::free(tmp);
        return nullptr;
    }
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    for (int y = 0; y < H / 2; y++) { // GL's rows are bottom first
        u8* a = rgb + size_t(y) * row;
        u8* b = rgb + size_t(H - 1 - y) * row;
        std::memcpy(tmp, a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, tmp, row);
    }
    std::free(tmp);
    return rgb;
}

int burst_capture(int slot, int W, int H)
{
    s_burst.frames[slot] = capture(W, H);
    s_burst.kinds[slot] = s_fg_presenting ? 'g' : 'r';
    s_burst.flips[slot] = s_fg_flips;
    return s_burst.frames[slot] != nullptr;
}

// Writes every slot held and frees them; 1 only when all N slots existed and were written.
int burst_finish(int n)
{
    int ok = 1;
    for (int i = 0; i < n; i++) {
        char name[k_path_bytes];
        const int len = std::snprintf(name, sizeof name, "%s_%02d_%c_f%llu.png", s_burst.path, i,
                                      s_burst.kinds[i], (unsigned long long)s_burst.flips[i]);
        if (!s_burst.frames[i] || len < 0 || len >= int(sizeof name)) {
            ok = 0; // a name that does not fit would land elsewhere: the shot fails
        } else if (!png_write_rgb_file(name, s_burst.frames[i], u32(s_burst.w), u32(s_burst.h))) {
            std::fprintf(stderr, "corvane: GL cannot write screenshot \"%s\"\n", name);
            ok = 0;
        }
        std::free(s_burst.frames[i]);
        s_burst.frames[i] = nullptr;
    }
    s_burst.active = 0;
    return ok;
}

} // namespace

void gl_shots_after_overlays(int W, int H)
{
    const int n = int(psx_switch_int("PSX_PRESENT_SHOT_BURST"));
    if (n > 0) {
        int ended = 0;
        if (!s_burst.active) {
            if (!shot_take(s_burst.path, k_path_bytes))
                return;
            s_burst.w = W;
            s_burst.h = H;
            if (!burst_capture(0, W, H)) {
                shot_done(0);
                return;
            }
            s_burst.active = 1;
            s_burst.next = 1;
        } else if (W == s_burst.w && H == s_burst.h && burst_capture(s_burst.next, W, H)) {
            s_burst.next++;
        } else {
            ended = 1;
        }
        if (ended || s_burst.next >= n) {
            const int ok = burst_finish(ended ? n : s_burst.next);
            shot_done(ok);
        }
        return;
    }
    if (psx_switch_on("PSX_PRESENT_SHOT_GENERATED") && !s_fg_presenting)
        return; // requests wait for a generated frame
    char path[k_path_bytes];
    if (!shot_take(path, k_path_bytes))
        return;
    u8* rgb = capture(W, H);
    int ok = rgb && png_write_rgb_file(path, rgb, u32(W), u32(H));
    if (rgb && !ok)
        std::fprintf(stderr, "corvane: GL cannot write screenshot \"%s\"\n", path);
    std::free(rgb);
    shot_done(ok);
}

void gl_shots_shutdown(void)
{
    if (s_burst.active)
        shot_done(burst_finish(s_burst.next));
}
