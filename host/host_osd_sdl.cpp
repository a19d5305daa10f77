// host_osd_draw_sdl and sdl_blit_argb (see host_osd_sdl.h). Positions follow the output:
// scale s = height / 480 (1..8), margin 8s; the text panel at the top left, the volume bar
// centred on the right edge, the rewind strip sliding up from the bottom; the save-state
// menu under them, over the whole picture.
#include "host/host_osd_sdl.h"

#include <algorithm>
#include <cstring>

#include "host/host_osd.h"
#include "platform/sdl/plat_sdl.h"
#include "runtime/snapshot/savestate.h"

namespace {

constexpr int k_base_h = 480;
constexpr int k_scale_max = 8;
constexpr int k_margin = 8;
constexpr int k_fallback_w = 640, k_fallback_h = 480;
constexpr int k_rewind_fit_h = 3840; // below H x h of this the strip keeps its own height

struct OverlayTexture {
    SDL_Texture* tex;
    int w, h;
};

} // namespace

static OverlayTexture s_sdl_osd, s_sdl_vol, s_sdl_rw, s_sdl_ssm;

namespace {

// The logical presentation size when one is set, else the output size; 640 x 480 for
// whatever cannot be had.
void target_size(SDL_Renderer* r, int* w, int* h)
{
    int lw = 0, lh = 0;
    if (!plat_sdl_render_logical_presentation(r, &lw, &lh) || lw < 1 || lh < 1) {
        lw = lh = 0;
        plat_sdl_render_output_size(r, &lw, &lh);
    }
    *w = lw < 1 ? k_fallback_w : lw;
    *h = lh < 1 ? k_fallback_h : lh;
}

int blit(SDL_Renderer* r, OverlayTexture* t, const u32* px, int w, int h, int x, int y, int dw, int dh)
{
    return sdl_blit_argb(r, &t->tex, &t->w, &t->h, px, w, h, x, y, dw, dh);
}

} // namespace

int sdl_blit_argb(SDL_Renderer* renderer, SDL_Texture** texture, int* tex_w, int* tex_h, const u32* pixels, int w,
    int h, int x, int y, int dst_w, int dst_h)
{
    if (!*texture || *tex_w != w || *tex_h != h || plat_sdl_texture_renderer(*texture) != renderer) {
        plat_sdl_texture_destroy(*texture);
        *texture = plat_sdl_texture_create_argb(renderer, w, h);
        *tex_w = *texture ? w : 0;
        *tex_h = *texture ? h : 0;
        if (!*texture)
            return 0;
    }
    void* dst = nullptr;
    int pitch = 0;
    if (plat_sdl_texture_lock(*texture, &dst, &pitch)) {
        for (int row = 0; row < h; row++)
            std::memcpy(
                static_cast<u8*>(dst) + size_t(row) * size_t(pitch), pixels + size_t(row) * size_t(w), size_t(w) * 4);
        plat_sdl_texture_unlock(*texture);
    }
    return plat_sdl_render_texture(
        renderer, *texture, float(x), float(y), float(dst_w < 1 ? w : dst_w), float(dst_h < 1 ? h : dst_h));
}

void host_osd_draw_sdl(SDL_Renderer* renderer)
{
    if (!renderer)
        return;
    int W, H;
    target_size(renderer, &W, &H);
    const int s = std::clamp(H / k_base_h, 1, k_scale_max);
    const int m = k_margin * s;
    const u32* px;
    int w, h;
    // The menu covers the picture; the toasts it causes ("Slot 3 is empty") go over it.
    if (psx_savestate_menu_overlay_image(&px, &w, &h))
        blit(renderer, &s_sdl_ssm, px, w, h, 0, 0, W, H);
    const bool text = host_osd_image(&px, &w, &h);
    if (text)
        blit(renderer, &s_sdl_osd, px, w, h, m, m, s * w, s * h);
    const bool volume = host_osd_volume_image(&px, &w, &h);
    if (volume) {
        const int bw = s * w, bh = s * h;
        const int x = W - m - bw > 0 ? W - m - bw : m;
        const int y = H > bh ? (H - bh) / 2 : m;
        blit(renderer, &s_sdl_vol, px, w, h, x, y, bw, bh);
    }
    if (!text && !volume)
        host_osd_present_done(); // this present clears what was shown last
    if (psx_rewind_overlay_image(&px, &w, &h)) {
        target_size(renderer, &W, &H);
        const int t = H * h < k_rewind_fit_h ? h : H * h / k_base_h;
        const int y = H - int(psx_rewind_slide() * float(t) + 0.5f);
        blit(renderer, &s_sdl_rw, px, w, h, 0, y, W, t);
    }
}

void host_osd_sdl_release(void)
{
    for (OverlayTexture* t : { &s_sdl_osd, &s_sdl_vol, &s_sdl_rw, &s_sdl_ssm }) {
        plat_sdl_texture_destroy(t->tex);
        *t = OverlayTexture {};
    }
}
