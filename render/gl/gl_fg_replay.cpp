// Frame generation's geometry replay on the render thread: a finished frame list's kept
// commands drawn again through the direct OpenGL slots, every triangle at its position for the
// in-between moment (the camera placement, 2D primitives moved toward their matches), sub-pixel
// positions given as the precise triangle, the layer's native-wide drawing sent to the wide
// generation surface. After a depth reprojection only the moving objects and the matched HUD
// elements are replayed (objects-only). Called by the tick for each generated frame.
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
int s_fg_replay_objects_only;

namespace {

std::vector<float> s_fg_px, s_fg_py;
double s_oo_t;  // phase of an objects-only replay
u32 s_oo_mask;  // views whose camera triangles were seen in this objects-only replay

// Objects-only replay of an unmatched triangle: skipped until its view's camera geometry was
// seen, then only small textured moving objects, placed by their own motion. 1 to draw.
int object_position(const FgFrameList* l, int prim, int id, float x[3], float y[3])
{
    if (s_fg_verts.size() < size_t(l->prims.count) * 3)
        return 0;
    const FgVertexMark* m = &s_fg_verts[3 * size_t(prim)];
    int v = m[0].view >= 0 ? m[0].view : m[1].view >= 0 ? m[1].view : m[2].view;
    v = v < 0 || v > 3 ? 4 : v;
    if (!(s_oo_mask & (1u << v))) {
        if (m[0].kind == FG_MARK_CAMERA || m[1].kind == FG_MARK_CAMERA || m[2].kind == FG_MARK_CAMERA)
            s_oo_mask |= 1u << v;
        return 0;
    }
    if ((id != 11 && id != 12 && id != 28) || !rp_is_car(&l->prims, u32(prim)))
        return 0;
    const FgPrim& p = l->prims.items[prim];
    const float ex = std::fmax(std::fmax(p.sx[0], p.sx[1]), p.sx[2]) - std::fmin(std::fmin(p.sx[0], p.sx[1]), p.sx[2]);
    const float ey = std::fmax(std::fmax(p.sy[0], p.sy[1]), p.sy[2]) - std::fmin(std::fmin(p.sy[0], p.sy[1]), p.sy[2]);
    if (!(ex <= 96 && ey <= 64))
        return 0;
    const double t = s_oo_t;
    for (int k = 0; k < 3; k++) {
        const double W = p.pos[k][2], D = m[k].partner[2], Z = D + (W - D) * t;
        if (!(W >= 1.0) || !(Z >= 1.0))
            return 0;
        const double s = p.proj[k];
        for (int c = 0; c < 2; c++) {
            const double A = m[k].partner[c], B = p.pos[k][c];
            const double d = s * ((A + (B - A) * t) / Z - B / W);
            (c ? y : x)[k] = float((c ? p.sy[k] : p.sx[k]) + d);
        }
    }
    return 1;
}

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
    const int oo = s_fg_replay_objects_only;
    const u8* needle = oo && s_rp_needle.size() == layer->prims.count ? s_rp_needle.data() : nullptr;
    s_oo_mask = 0;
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
        gl_rth_set_prim_class(head[1]);
        const int overlap = !oo && overlaps(s_draw_area, layer);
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
        case 33: gl_rth_set_composite(I(w, 0), I(w, 1), I(w, 2)); break;
        case 7: {
            const int x = I(w, 0), y = I(w, 1), fw = I(w, 2), fh = I(w, 3);
            if (!oo && drawn && x + fw > layer->x && x < layer->x + layer->w && y + fh > layer->y && y < layer->y + layer->h)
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
            const int marked = needle && needle[prim] && px;
            if (oo && !marked && !object_position(layer, prim, id, x, y)) {
                clear_extras();
                break;
            }
            for (int k = 0; k < 3; k++) {
                if (oo && !marked) {
                    // placed by its own motion above
                } else if (px) {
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
            if (!oo && wide_for(I(w, 0)) && d.wide_clear)
                d.wide_clear(I(w, 0), I(w, 1), I(w, 2), H(w, 3));
            break;
        case 27:
            if (!oo && wide_for(I(w, 0)) && d.wide_clear_margins)
                d.wide_clear_margins(I(w, 0), I(w, 1), I(w, 2), H(w, 3), I(w, 4));
            break;
        default: break; // not replayed
        }
    }
    s_rthx_prim = 0;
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
    s_oo_t = t;
    if (s_fg_replay_objects_only) {
        // Only the matched HUD elements use the arrays: their recorded positions moved.
        if (other && n && s_rp_needle.size() == n) {
            s_fg_px.resize(size_t(n) * 3);
            s_fg_py.resize(size_t(n) * 3);
            for (u32 i = 0; i < n; i++)
                for (int k = 0; k < 3; k++) {
                    s_fg_px[3 * i + k] = layer->prims.items[i].sx[k];
                    s_fg_py[3 * i + k] = layer->prims.items[i].sy[k];
                }
            fg_hud_lerp(&layer->prims, &other->prims, 1 - t, s_fg_px.data(), s_fg_py.data(), 24.0f);
            px = s_fg_px.data();
            py = s_fg_py.data();
        }
    } else if (n && s_fg_verts.size() >= size_t(n) * 3) {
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
