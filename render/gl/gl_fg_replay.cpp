// Frame generation's geometry replay on the render thread: a finished frame list's kept
// commands drawn again through the direct OpenGL slots, every triangle at its position for the
// in-between moment (the camera placement, 2D primitives moved toward their matches), sub-pixel
// positions given as the precise triangle, the layer's native-wide drawing sent to the wide
// generation surface. Called by the tick for each generated frame; the depth reprojection's
// objects-only mode is not built.
#include <cmath>
#include <cstring>
#include <vector>

#include "render/gl/gl_draw.h"
#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"

float s_fg_margin[16];
std::vector<FgVertexMark> s_fg_verts;

namespace {

std::vector<float> s_fg_px, s_fg_py;

constexpr auto I = rt_word_int;
constexpr auto H = rt_word_u16;
constexpr auto F = rt_word_float;

int overlaps(const GlDrawArea& a, const FgFrameList* l)
{
    return a.x2 >= l->x && a.x1 < l->x + l->w && a.y2 >= l->y && a.y1 < l->y + l->h;
}

void clear_extras(void) { s_pc_valid = s_pq_valid = s_pz_valid = s_projected_uv_valid = 0; }

// Positions of one triangle command's vertices (x, y pairs by vertex) in its payload words.
const int k_xy[13][3] = {{}, {}, {}, {}, {}, {}, {}, {}, {}, {0, 2, 4}, {0, 3, 6}, {0, 4, 8}, {0, 5, 10}};

// Draws a triangle command with new screen positions (VRAM pixels).
void draw_triangle(const GpuBackend& d, int id, const u32* w, u32 bytes, const float x[3], const float y[3])
{
    if (id == 28) {
        if (bytes < 192 + 24)
            return;
        GlProjectedVertex v[3];
        std::memcpy(v, w, sizeof v);
        for (int k = 0; k < 3; k++) {
            v[k].x = double(x[k]) * v[k].w;
            v[k].y = double(y[k]) * v[k].w;
        }
        const u32* t = w + 48;
        gl_renderer_draw_projected_triangle(v, H(t, 0), H(t, 1), H(t, 2), I(t, 3), I(t, 4), I(t, 5));
        return;
    }
    int ix[3], iy[3], whole = 1;
    for (int k = 0; k < 3; k++) {
        ix[k] = int(std::floor(x[k] + 0.5f));
        iy[k] = int(std::floor(y[k] + 0.5f));
        whole &= float(ix[k]) == x[k] && float(iy[k]) == y[k];
    }
    if (!whole || s_pz_valid)
        d.set_precise_triangle(1, int(std::lrint(x[0] * 65536.0)), int(std::lrint(y[0] * 65536.0)),
                               int(std::lrint(x[1] * 65536.0)), int(std::lrint(y[1] * 65536.0)),
                               int(std::lrint(x[2] * 65536.0)), int(std::lrint(y[2] * 65536.0)));
    switch (id) {
    case 9: d.draw_flat_triangle(ix[0], iy[0], ix[1], iy[1], ix[2], iy[2], H(w, 6)); break;
    case 10:
        d.draw_gouraud_triangle(ix[0], iy[0], H(w, 2), ix[1], iy[1], H(w, 5), ix[2], iy[2], H(w, 8));
        break;
    case 11:
        d.draw_textured_triangle(ix[0], iy[0], I(w, 2), I(w, 3), ix[1], iy[1], I(w, 6), I(w, 7), ix[2], iy[2],
                                 I(w, 10), I(w, 11), H(w, 12), H(w, 13), H(w, 14));
        break;
    case 12:
        d.draw_shaded_textured_triangle(ix[0], iy[0], I(w, 2), I(w, 3), w[4], ix[1], iy[1], I(w, 7), I(w, 8), w[9],
                                        ix[2], iy[2], I(w, 12), I(w, 13), w[14], H(w, 15), H(w, 16), H(w, 17),
                                        I(w, 18));
        break;
    default: break;
    }
}

// Payload words each kept command needs before it is replayed.
u32 min_words(int id)
{
    static const u8 k[41] = {0, 2, 2, 1, 4, 7, 4, 5, 6, 7, 9, 15, 19, 5, 9, 11, 5, 6, 3, 4, 4, 2,
                             2, 4, 1, 1, 4, 5, 54, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 4, 0};
    return id >= 0 && id <= 40 ? k[id] : 0;
}

} // namespace

void fg_replay_at(const FgFrameList* layer, const float* px, const float* py, GLuint wide_target)
{
    const GpuBackend& d = *gl_backend_direct();
    // The layer's wide drawing goes to the generation surface; other bases' drawing nowhere.
    auto wide_for = [&](int base) { return wide_target && base == layer->x ? wide_target : 0; };
    fg_state_apply(layer->state, layer->state[FG_ST_WIDE_ACTIVE] ? int(wide_for(layer->state[FG_ST_WIDE_BASE])) : 0);
    int drawn = 0;
    for (u32 i = 0; i < layer->count; i++) {
        const u8* at = layer->bytes + layer->starts[i];
        u16 head[2];
        u32 bytes;
        std::memcpy(head, at, 4);
        std::memcpy(&bytes, at + 4, 4);
        const int id = head[0];
        const u32* w = reinterpret_cast<const u32*>(at + 8);
        if (bytes / 4 < min_words(id))
            continue;
        const int overlap = overlaps(s_draw_area, layer);
        switch (id) {
        case 1: d.set_semi_transparency(I(w, 0), I(w, 1) & 3); break;
        case 2: d.set_mask_bits(I(w, 0), I(w, 1)); break;
        case 3: d.set_texture_window(w[0]); break;
        case 4: d.set_color_modulation(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
        case 6: d.set_perspective_triangle(I(w, 0) && F(w, 1) > 0 && F(w, 2) > 0 && F(w, 3) > 0, F(w, 1), F(w, 2), F(w, 3)); break;
        case 39: d.set_depth_triangle(I(w, 0) && F(w, 1) > 0 && F(w, 2) > 0 && F(w, 3) > 0, F(w, 1), F(w, 2), F(w, 3)); break;
        case 20: d.set_draw_area(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
        case 21: d.set_draw_offset(I(w, 0), I(w, 1)); break;
        case 23: if (d.wide_set_view) d.wide_set_view(I(w, 0), I(w, 1), I(w, 2), I(w, 3)); break;
        case 7: {
            const int x = I(w, 0), y = I(w, 1), fw = I(w, 2), fh = I(w, 3);
            if (drawn && x + fw > layer->x && x < layer->x + layer->w && y + fh > layer->y && y < layer->y + layer->h)
                d.fill_rect(x, y, fw, fh, H(w, 4));
            break;
        }
        case 9: case 10: case 11: case 12: case 28: {
            const int prim = layer->command_prim && i < layer->map_capacity ? layer->command_prim[i] : -1;
            if (prim < 0) {
                clear_extras();
                break;
            }
            float x[3], y[3];
            int ok = 1;
            for (int k = 0; k < 3; k++) {
                if (px) {
                    x[k] = px[3 * prim + k];
                    y[k] = py[3 * prim + k];
                } else {
                    x[k] = layer->prims.items[prim].sx[k];
                    y[k] = layer->prims.items[prim].sy[k];
                }
                ok &= std::isfinite(x[k]) && std::isfinite(y[k]);
                x[k] += float(layer->x);
                y[k] += float(layer->y);
            }
            if (!ok) {
                clear_extras();
                break;
            }
            draw_triangle(d, id, w, bytes, x, y);
            clear_extras();
            drawn = 1;
            break;
        }
        case 13: if (overlap) d.draw_flat_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), H(w, 4)); drawn |= overlap; break;
        case 14:
            if (overlap)
                d.draw_textured_rect(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), H(w, 6), H(w, 7), H(w, 8));
            drawn |= overlap;
            break;
        case 15:
            if (overlap)
                d.draw_textured_rect_scaled(I(w, 0), I(w, 1), I(w, 2), I(w, 3), I(w, 4), I(w, 5), I(w, 6), I(w, 7),
                                            H(w, 8), H(w, 9), H(w, 10));
            drawn |= overlap;
            break;
        case 16: if (overlap) d.draw_line(I(w, 0), I(w, 1), I(w, 2), I(w, 3), H(w, 4)); drawn |= overlap; break;
        case 17:
            if (overlap)
                d.draw_shaded_line(I(w, 0), I(w, 1), H(w, 2), I(w, 3), I(w, 4), H(w, 5));
            drawn |= overlap;
            break;
        case 24:
        case 25:
            flush_flat_batch_impl();
            flush_tex_batch_impl();
            glw::g_wide_cur = id == 24 ? wide_for(I(w, 0)) : 0;
            if (id == 24)
                glw::g_wide_cur_base = I(w, 0);
            break;
        case 26:
            if (wide_for(I(w, 0)) && d.wide_clear)
                d.wide_clear(I(w, 0), I(w, 1), I(w, 2), H(w, 3));
            break;
        case 27:
            if (wide_for(I(w, 0)) && d.wide_clear_margins)
                d.wide_clear_margins(I(w, 0), I(w, 1), I(w, 2), H(w, 3), I(w, 4));
            break;
        default: break; // not replayed
        }
    }
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    hiw_flush_queue();
}

void fg_replay(const FgFrameList* other, const FgFrameList* layer, double t, GLuint wide_target)
{
    std::memset(s_fg_margin, 0, sizeof s_fg_margin);
    const u32 n = layer->prims.count;
    const float* px = nullptr;
    const float* py = nullptr;
    if (n && s_fg_verts.size() >= size_t(n) * 3) {
        s_fg_px.resize(size_t(n) * 3);
        s_fg_py.resize(size_t(n) * 3);
        fg_cam_place(&layer->prims, &s_fg_fit, s_fg_verts.data(), t, s_fg_px.data(), s_fg_py.data(), s_fg_margin);
        if (other)
            fg_hud_lerp(&layer->prims, &other->prims, 1 - t, s_fg_px.data(), s_fg_py.data(), 24.0f);
        px = s_fg_px.data();
        py = s_fg_py.data();
    }
    fg_replay_at(layer, px, py, wide_target);
}
