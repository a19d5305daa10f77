// Frame generation's depth reprojection on the render thread: the captured picture of a real
// frame warped to the camera of the in-between moment through a per-pixel depth-and-class image
// built from the frame's primitives (once per real frame), with the parts that cannot be warped
// keeping the real or the previous frame's pixels. Owns the three programs, the depth image, the
// captured layer images and the staging arrays. Called by the generated-frame drawing.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/gl/gl_fg_internal.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_rt_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/fg_math.h"
#include "runtime/core/util/psx_switches.h"

// Draws an in-between moment by moving the pixels of a captured real frame to where the fitted
// camera puts them at time t. A capture call must first store the layer's picture in one of two
// slots; fg_reproject copies that picture to the target, paints the primitives into an image of
// inverse depth, class and view, warps a grid of cells over the copy, and finally restores pixels
// that must not move. The class picks a pixel's source: 0 the real frame, 1 the warp, 2 whatever
// the target already holds, 3 the previous frame.
int s_rp_ls_li[2] = {-1, -1}, s_rp_ls_S[2], s_rp_ls_w[2], s_rp_ls_h[2];
GLuint s_rp_ls_fbo[2], s_rp_ls_tex[2];
GLuint s_rp_ztex, s_rp_zfbo;
// The key starts at all ones, and returns to that value whenever the depth image is dropped, to
// force a rebuild on the next call.
u64 s_rp_key = ~u64(0), s_rp_frames, s_rp_fallback;
u32 s_rp_zn;
double s_rp_t_z, s_rp_t_w;
int s_rp_dbg, s_rp_noprev;
// Vertices of five floats: x, y, inverse depth, class, view. The array grows but is not shrunk
// here, so its size is a capacity and the vertex count travels separately.
std::vector<float> s_rp_v;
std::vector<u8> s_rp_needle;
// One-shot switch: it is cleared when it fires, and it fires only on a request that really needs
// more room.
int g_gl_test_fail_rp_grow;

namespace {

GLuint s_prog_resolve, s_prog_depth, s_prog_warp;
GLuint s_vao, s_vbo, s_vao_empty;
// Size of the depth image in texels, twice the layer's size each way; zero while there is no
// usable image.
int s_zw, s_zh;
// Four floats per view, for four views: screen centre x and y, projection scale, and 1 if the view
// was measured or 0 if not. The layout is shared with u_view in the warp shader.
float s_views[16];
// Smallest screen area a view may have and still be warped, set by estimate_views before
// build_vertices reads it.
float s_trust;

struct {
    GLint src, z, prev, has_prev, zsize, org, srcorg, S, dbg;
} s_ur;
struct {
    GLint size;
} s_ud;
struct {
    GLint z, zsize, zs, grid, size, ox, view, M, src, srcorg, S, dbg;
} s_uw;

// One triangle with corners (-1,-1), (3,-1) and (-1,3) covers the whole viewport after clipping,
// so no vertex buffer is needed.
const char* k_full_vs = R"(#version 330
void main() {
    vec2 c = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(c, 0.0, 1.0);
})";

// Runs after the warp and overwrites only what must not move. Class 3 takes the previous frame, or
// the real one when there is none; classes 1 and 2 discard, leaving the target alone; class 0
// takes the real frame, which also removes any warped pixels that landed there. At scale 4, target
// pixel 40 from the origin is layer pixel 10 and depth texel 20. Debug mode 2 paints the classes
// instead: 1 black, 2 yellow, 3 magenta, 0 red with half blue.
const char* k_resolve_fs = R"(#version 330
uniform sampler2D u_src, u_z, u_prev;
uniform int u_has_prev, u_dbg;
uniform vec2 u_zsize, u_org, u_srcorg;
uniform float u_S;
out vec4 o;
void main() {
    vec2 p = (gl_FragCoord.xy - u_org) / u_S;
    ivec2 zt = clamp(ivec2(p * 2.0), ivec2(0), ivec2(u_zsize) - 1);
    vec4 z = texelFetch(u_z, zt, 0);
    ivec2 t = ivec2(gl_FragCoord.xy - u_org + u_srcorg * u_S);
    if (u_dbg == 2) {
        o = vec4(abs(z.y - 1.0) > 0.5 ? 1.0 : 0.0, abs(z.y - 2.0) < 0.5 ? 1.0 : 0.0,
                 z.y > 2.5 ? 1.0 : (z.y < 0.5 ? 0.5 : 0.0), 1.0);
        return;
    }
    if (z.y > 2.5) {
        o = u_has_prev == 1 ? texelFetch(u_prev, t, 0) : texelFetch(u_src, t, 0);
        return;
    }
    if (z.y > 0.5)
        discard;
    o = texelFetch(u_src, t, 0);
})";

// Positions arrive already doubled to depth texels, so u_size is the depth image's own size. Class
// and view are flat because a blend of two class numbers would name a third.
const char* k_depth_vs = R"(#version 330
layout(location = 0) in vec4 a;
layout(location = 1) in float av;
uniform vec2 u_size;
out float v_iz;
flat out float v_cls, v_view;
void main() {
    v_iz = a.z;
    v_cls = a.w;
    v_view = av;
    gl_Position = vec4(a.x / u_size.x * 2.0 - 1.0, a.y / u_size.y * 2.0 - 1.0, 0.0, 1.0);
})";

const char* k_depth_fs = R"(#version 330
in float v_iz;
flat in float v_cls, v_view;
out vec4 o;
void main() { o = vec4(v_iz, v_cls, v_view, 1.0); })";

// No vertex data: gl_VertexID gives cell and corner. At width 320, vertex 1927 is cell 321, corner
// 1, so base (1,1) and grid point (2,1). A cell is bad unless its four corners are class 1, share
// a view and lie close in depth: nearest 1000 allows farthest 1064. This keeps the picture from
// stretching across an object's edge. A good corner is unprojected, transformed and projected
// again; its new depth is held at 16 or a quarter of the old, whichever is larger, so the divisor
// stays positive.
const char* k_warp_vs = R"(#version 330
uniform sampler2D u_z;
uniform vec2 u_zsize, u_grid, u_size, u_ox;
uniform float u_zs;
uniform vec4 u_view[4];
uniform vec4 u_M[12];
out vec2 v_grid;
flat out int v_bad;
vec4 zat(vec2 c) {
    return texelFetch(u_z, clamp(ivec2(c * u_zs), ivec2(0), ivec2(u_zsize) - 1), 0);
}
void main() {
    int cells = int(u_grid.x) - 1;
    int cell = gl_VertexID / 6, c = gl_VertexID - cell * 6;
    vec2 base = vec2(float(cell - (cell / cells) * cells), float(cell / cells));
    vec2 off = vec2((c == 1 || c == 3 || c == 4) ? 1.0 : 0.0, (c == 2 || c == 5 || c == 4) ? 1.0 : 0.0);
    vec4 z00 = zat(base), z10 = zat(base + vec2(1, 0)), z01 = zat(base + vec2(0, 1)), z11 = zat(base + vec2(1, 1));
    vec4 cls = vec4(z00.y, z10.y, z01.y, z11.y), iz = vec4(z00.x, z10.x, z01.x, z11.x);
    vec4 vw = vec4(z00.z, z10.z, z01.z, z11.z);
    vec4 zz = 1.0 / max(iz, vec4(1e-30));
    float zmin = min(min(zz.x, zz.y), min(zz.z, zz.w)), zmax = max(max(zz.x, zz.y), max(zz.z, zz.w));
    bool bad = any(lessThan(cls, vec4(0.5))) || any(greaterThan(cls, vec4(1.5))) ||
               any(lessThanEqual(iz, vec4(0.0))) || any(notEqual(vw, vec4(vw.x))) || zmax > zmin * 1.06 + 4.0;
    vec2 g = base + off;
    v_grid = g;
    v_bad = bad ? 1 : 0;
    vec2 q = g;
    float d = 0.0;
    if (!bad) {
        vec4 zc = zat(g);
        int view = int(zc.z + 0.5);
        vec4 V = u_view[view];
        float Z = 1.0 / zc.x;
        vec3 P = vec3((g - u_ox - V.xy) * Z / V.z, Z);
        vec3 M = vec3(dot(u_M[3 * view].xyz, P) + u_M[3 * view].w, dot(u_M[3 * view + 1].xyz, P) + u_M[3 * view + 1].w,
                      dot(u_M[3 * view + 2].xyz, P) + u_M[3 * view + 2].w);
        M.z = max(M.z, max(16.0, Z / 4.0));
        q = V.z * M.xy / M.z + V.xy + u_ox;
        d = clamp(M.z / 262144.0, 0.0, 1.0);
    }
    gl_Position = vec4(q / u_size * 2.0 - 1.0, d * 2.0 - 1.0, 1.0);
})";

// The cell's position has moved but v_grid still holds the unmoved coordinates, so each fragment
// fetches the pixel that belonged there in the capture. Discarding a bad cell also keeps its depth
// from being written, so it cannot hide good cells.
const char* k_warp_fs = R"(#version 330
uniform sampler2D u_src;
uniform vec2 u_srcorg;
uniform float u_S;
uniform int u_dbg;
in vec2 v_grid;
flat in int v_bad;
out vec4 o;
void main() {
    if (v_bad != 0)
        discard;
    if (u_dbg == 1) {
        o = vec4(fract(v_grid / 32.0), 0.5, 1.0);
        return;
    }
    o = texelFetch(u_src, ivec2((u_srcorg + v_grid) * u_S), 0);
})";

double ms_since(u64 t0_ns) { return double(host_now_ns_rthf() - t0_ns) / 1e6; }

int grow(u32 floats)
{
    if (floats <= s_rp_v.size())
        return 1;
    if (g_gl_test_fail_rp_grow) {
        g_gl_test_fail_rp_grow = 0;
        return 0;
    }
    // The first allocation is 327680 floats, room for 65536 vertices; after that the size doubles
    // until the request fits. resize keeps the vertices already written.
    size_t cap = s_rp_v.empty() ? 0x50000 : s_rp_v.size();
    while (cap < floats)
        cap *= 2;
    // Running out of memory is reported as 0, so the caller can draw the vertices it has so far.
    try {
        s_rp_v.resize(cap);
    } catch (...) {
        return 0;
    }
    return 1;
}

int push_vertex(u32* n, float x, float y, float iz, float cls, float view)
{
    // Room is checked before the data pointer is taken, since growing may move the array.
    if (!grow((*n + 1) * 5))
        return 0;
    float* v = s_rp_v.data() + size_t(*n) * 5;
    v[0] = x;
    v[1] = y;
    v[2] = iz;
    v[3] = cls;
    v[4] = view;
    ++*n;
    return 1;
}

// Area of a fitted view's screen rectangle.
float view_area(int v)
{
    const float* a = s_fg_fit.views[v].area;
    const float w = a[2] - a[0], h = a[3] - a[1];
    // An empty or inverted rectangle counts as no area, so two negative sides cannot multiply into
    // a positive one.
    return w > 0 && h > 0 ? w * h : 0;
}

// Recovers each view's centre and scale by undoing the projection of its camera-marked vertices
// and averaging the results. A vertex at X 100 and depth 400 with scale 200 sits 50 from the
// centre, so screen x 210 gives centre 160.
void estimate_views(const FgFrameList* layer)
{
    double sx[4] = {}, sy[4] = {}, ss[4] = {};
    u32 cnt[4] = {};
    const u32 n = layer->prims.count;
    // Marks are stored three per primitive; if there are too few for the whole list none are read,
    // and all views stay unmeasured.
    for (u32 i = 0; i < n && s_fg_verts.size() >= size_t(n) * 3; i++) {
        const FgPrim& p = layer->prims.items[i];
        for (int k = 0; k < 3; k++) {
            const FgVertexMark& m = s_fg_verts[3 * i + k];
            const float W = p.pos[k][2], s = p.proj[k];
            // The negated comparisons also reject NaN, which would otherwise spoil the whole
            // average.
            if (m.kind != FG_MARK_CAMERA || m.view < 0 || m.view > 3 || !(W >= 1.0f) || !(s > 0))
                continue;
            sx[m.view] += p.sx[k] - p.pos[k][0] * s / W;
            sy[m.view] += p.sy[k] - p.pos[k][1] * s / W;
            ss[m.view] += s;
            cnt[m.view]++;
        }
    }
    for (int v = 0; v < 4; v++) {
        float* o = s_views + 4 * v;
        if (cnt[v]) {
            o[0] = float(sx[v] / cnt[v]);
            o[1] = float(sy[v] / cnt[v]);
            o[2] = float(ss[v] / cnt[v]);
            o[3] = 1;
        } else {
            // An unmeasured view gets scale 1 rather than 0, as the warp shader divides by it; the
            // zero flag keeps triangles from being classed for warping in it.
            o[0] = o[1] = 0;
            o[2] = 1;
            o[3] = 0;
        }
    }
    float largest = 0;
    for (u32 v = 0; v < s_fg_fit.view_count && v < 4; v++)
        largest = view_area(int(v)) > largest ? view_area(int(v)) : largest;
    // With a largest view of 320 by 240, or 76800, views below 11520 are treated as small insets
    // and are not warped.
    s_trust = 0.15f * largest;
}

int cmd_id(const FgFrameList* l, u32 i, const u32** w, u32* bytes)
{
    // A command is a 16-bit id, two further bytes, a 32-bit byte count, then its words from offset
    // 8. The header is copied out with memcpy, so it needs no alignment.
    const u8* at = l->bytes + l->starts[i];
    u16 head[2];
    std::memcpy(head, at, 4);
    std::memcpy(bytes, at + 4, 4);
    *w = reinterpret_cast<const u32*>(at + 8);
    return head[0];
}

int is_triangle(int id) { return (id >= 9 && id <= 12) || id == 28; }

int prim_of(const FgFrameList* l, u32 i)
{
    // Returns -1 when the list has no command map or the command lies beyond it; callers skip such
    // commands.
    return l->command_prim && i < l->map_capacity ? l->command_prim[i] : -1;
}

int sourceless(const FgPrim& p) { return !p.source_id[0] && !p.source_id[1] && !p.source_id[2]; }

// The rectangle of a rectangle command (13 flat, 14 textured, 15 scaled), relative to the frame.
int rect_of(int id, const u32* w, u32 bytes, const FgFrameList* l, float r[4])
{
    // Four words are read below, hence the 16-byte minimum. A rectangle without width or height
    // returns 0 although r has been filled.
    if (bytes < 16 || id < 13 || id > 15)
        return 0;
    const int x = rt_word_int(w, 0), y = rt_word_int(w, 1), rw = rt_word_int(w, 2), rh = rt_word_int(w, 3);
    r[0] = float(x - l->x);
    r[1] = float(y - l->y);
    r[2] = float(x - l->x + rw);
    r[3] = float(y - l->y + rh);
    return rw > 0 && rh > 0;
}

// The depth vertices of layer (and the small 2D parts of other) into s_rp_v; the vertex count.
u32 build_vertices(const FgFrameList* layer, const FgFrameList* other, float wide_off)
{
    u32 n = 0;
    // Flags are used only if there is one for each primitive of the layer; otherwise none of its
    // triangles gets class 3.
    const u8* needle = s_rp_needle.size() >= layer->prims.count ? s_rp_needle.data() : nullptr;
    const int have_marks = s_fg_verts.size() >= size_t(layer->prims.count) * 3;
    // First pass, in command order: later entries paint over earlier ones in the depth image, so
    // the last primitive drawn on a pixel decides its class.
    for (u32 i = 0; i < layer->count; i++) {
        const u32* w;
        u32 bytes;
        const int id = cmd_id(layer, i, &w, &bytes);
        float r[4];
        if (rect_of(id, w, bytes, layer, r)) {
            // Coordinates are doubled because the depth image has two texels per layer pixel. A
            // failed push ends the build, and the vertices gathered so far are still drawn.
            if (!rp_push_quad(&n, (r[0] + wide_off) * 2, r[1] * 2, (r[2] + wide_off) * 2, r[3] * 2))
                return n;
            continue;
        }
        const int pi = is_triangle(id) ? prim_of(layer, i) : -1;
        if (pi < 0)
            continue;
        const FgPrim& p = layer->prims.items[pi];
        const int car = have_marks ? rp_is_car(&layer->prims, u32(pi)) : 0;
        // view starts at -2 for "none seen yet", takes the first vertex's view, and falls to -1
        // for good on a mismatch: views 0, 0, 1 end as -1.
        int usable = have_marks, view = -2, small_view = 0;
        for (int k = 0; k < 3; k++) {
            const FgVertexMark* m = have_marks ? &s_fg_verts[3 * size_t(pi) + k] : nullptr;
            // Object vertices count as still scenery unless the whole triangle is a car, since the
            // camera transform alone cannot place something that moved by itself.
            const int ok = m && (m->kind == FG_MARK_CAMERA || (m->kind == FG_MARK_OBJECT && !car)) && p.pos[k][2] >= 1.0f;
            usable &= ok;
            if (ok && m->view >= 0 && m->view < 4 && view_area(m->view) < s_trust)
                small_view = 1;
            const int mv = m ? m->view : -1;
            view = view == -2 ? mv : (view == mv ? view : -1);
        }
        // Class 2 is the fallback, for cars among others: the resolve pass leaves the target as it
        // is there, and cells touching it are not warped.
        float cls = 2, v = 0, iz[3] = {};
        if (usable && view >= 0 && view < 4 && s_views[4 * view + 3] > 0 && u32(view) < s_fg_fit.view_count &&
            s_fg_fit.views[view].ok && view_area(view) >= s_trust) {
            cls = 1;
            v = float(view);
            for (int k = 0; k < 3; k++)
                iz[k] = 1.0f / p.pos[k][2];
        } else if (sourceless(p) || small_view) {
            // 2D triangles and those in small views stay put. A flagged one shows the previous
            // frame's pixels, the others the real frame's.
            cls = needle && needle[pi] ? 3 : 0;
        }
        for (int k = 0; k < 3; k++)
            if (!push_vertex(&n, (p.sx[k] + wide_off) * 2, p.sy[k] * 2, iz[k], cls, v))
                return n;
    }
    // Small 2D parts of both frames keep the real frame's pixels.
    const FgFrameList* lists[2] = {layer, other && other->valid ? other : nullptr};
    // Second pass, last on purpose, so that its class 0 overwrites scenery painted in the first.
    // The other frame's list is included so the places its small parts occupied are pinned too.
    for (int li = 0; li < 2; li++) {
        const FgFrameList* l = lists[li];
        if (!l)
            continue;
        // The other frame may have been recorded with a different wide offset; the difference
        // brings its x positions into this layer's coordinates.
        const float off = wide_off + (li ? float(l->wide_off - layer->wide_off) : 0.0f);
        for (u32 i = 0; i < l->count; i++) {
            const u32* w;
            u32 bytes;
            const int id = cmd_id(l, i, &w, &bytes);
            float r[4];
            if (rect_of(id, w, bytes, l, r)) {
                if (r[2] - r[0] <= 160 && r[3] - r[1] <= 120 &&
                    !rp_push_quad(&n, (r[0] + off) * 2, r[1] * 2, (r[2] + off) * 2, r[3] * 2))
                    return n;
                continue;
            }
            const int pi = is_triangle(id) ? prim_of(l, i) : -1;
            if (pi < 0)
                continue;
            const FgPrim& p = l->prims.items[pi];
            const float ex = std::fmax(std::fmax(p.sx[0], p.sx[1]), p.sx[2]) - std::fmin(std::fmin(p.sx[0], p.sx[1]), p.sx[2]);
            const float ey = std::fmax(std::fmax(p.sy[0], p.sy[1]), p.sy[2]) - std::fmin(std::fmin(p.sy[0], p.sy[1]), p.sy[2]);
            const float aw = p.area[2] - p.area[0], ah = p.area[3] - p.area[1];
            const int flat = sourceless(p) && ex <= 160 && ey <= 120;
            // A triangle qualifies by being small and 2D, or by a non-empty drawing area below the
            // trust limit. An empty area does not count as small.
            if (!flat && !(aw > 0 && ah > 0 && aw * ah < s_trust))
                continue;
            // Flagged triangles were given class 3 in the first pass and must not be reset to 0.
            // The flags are indexed by this layer's primitives, so they say nothing about the
            // other list.
            if (li == 0 && sourceless(p) && needle && needle[pi])
                continue;
            for (int k = 0; k < 3; k++)
                if (!push_vertex(&n, (p.sx[k] + off) * 2, p.sy[k] * 2, 0, 0, 0))
                    return n;
        }
    }
    return n;
}

void delete_program(GLuint* p)
{
    // The handle is zeroed afterwards, so a second call does nothing.
    if (*p)
        p_glDeleteProgram(*p);
    *p = 0;
}

} // namespace

int rp_push_quad(u32* counter, float x0, float y0, float x1, float y1)
{
    const float c[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
    // Room for all six vertices is secured first, so a quad is added whole or not at all and the
    // pushes below cannot fail.
    if (!grow((*counter + 6) * 5))
        return 0;
    for (const auto& v : c)
        push_vertex(counter, v[0], v[1], 0, 0, 0);
    return 1;
}

// Tells a moving object from still scenery: each vertex is carried by the view's transform at t =
// 0 and compared with its recorded partner position. If the camera explains the motion, the two
// agree. All three vertices must be object-marked with a usable view, but one that strays is
// enough.
int rp_is_car(const FgPrimList* prims, u32 index)
{
    if (!prims || index >= prims->count || s_fg_verts.size() < size_t(prims->count) * 3)
        return 0;
    const FgPrim& p = prims->items[index];
    int moved = 0;
    for (int k = 0; k < 3; k++) {
        const FgVertexMark& m = s_fg_verts[3 * size_t(index) + k];
        float M[9], b[3];
        if (m.kind != FG_MARK_OBJECT || m.view < 0 || !fg_view_affine(&s_fg_fit, m.view, 0, M, b))
            return 0;
        const float* B = p.pos[k];
        double d2 = 0;
        for (int r = 0; r < 3; r++) {
            const double q = M[3 * r] * B[0] + M[3 * r + 1] * B[1] + M[3 * r + 2] * B[2] + b[r] - m.partner[r];
            d2 += q * q;
        }
        // The tolerance grows with distance: at depth 999 a vertex must be more than 40 units off.
        const double lim = (std::fabs(B[2]) + 1) * 0.04;
        moved |= d2 > lim * lim;
    }
    return moved;
}

int rp_resources(void)
{
    // The warp program stands for the whole set: it is non-zero only when all three were built.
    if (s_prog_warp)
        return 1;
    // The cost record must be initialised before fg_cost_cold uses it, and this may be its first
    // use.
    if (!s_fg_cost_init) {
        fg_cost_init(&s_fg_cost, 2, 16);
        s_fg_cost_init = 1;
    }
    fg_cost_cold(&s_fg_cost, 4);
    s_prog_resolve = build_program_ex(k_full_vs, k_resolve_fs, 0);
    s_prog_depth = build_program_ex(k_depth_vs, k_depth_fs, 0);
    s_prog_warp = build_program_ex(k_warp_vs, k_warp_fs, 0);
    if (!s_prog_resolve || !s_prog_depth || !s_prog_warp || !p_glUniform4fv) {
        delete_program(&s_prog_resolve);
        delete_program(&s_prog_depth);
        delete_program(&s_prog_warp);
        // A failed build switches reprojection off, so it is not left enabled without its
        // programs.
        s_fg_reproject = 0;
        return 0;
    }
    auto loc = [](GLuint p, const char* n) { return p_glGetUniformLocation(p, n); };
    // Values are assigned by position, so this list must follow the field order of s_ur; the same
    // holds for s_uw below.
    s_ur = {loc(s_prog_resolve, "u_src"),   loc(s_prog_resolve, "u_z"),     loc(s_prog_resolve, "u_prev"),
            loc(s_prog_resolve, "u_has_prev"), loc(s_prog_resolve, "u_zsize"), loc(s_prog_resolve, "u_org"),
            loc(s_prog_resolve, "u_srcorg"), loc(s_prog_resolve, "u_S"),     loc(s_prog_resolve, "u_dbg")};
    s_ud.size = loc(s_prog_depth, "u_size");
    s_uw = {loc(s_prog_warp, "u_z"),    loc(s_prog_warp, "u_zsize"), loc(s_prog_warp, "u_zs"),
            loc(s_prog_warp, "u_grid"), loc(s_prog_warp, "u_size"),  loc(s_prog_warp, "u_ox"),
            loc(s_prog_warp, "u_view"), loc(s_prog_warp, "u_M"),     loc(s_prog_warp, "u_src"),
            loc(s_prog_warp, "u_srcorg"), loc(s_prog_warp, "u_S"),   loc(s_prog_warp, "u_dbg")};
    // Read once per program build: 1 shows the warp grid, 2 the classes. PSX_RP_NOPREV counts as
    // set unless it is empty or "0".
    s_rp_dbg = int(psx_switch_int("PSX_RP_DEBUG"));
    const char* np = psx_switch_text("PSX_RP_NOPREV");
    s_rp_noprev = np && *np && std::strcmp(np, "0") != 0;
    p_glGenVertexArrays(1, &s_vao);
    p_glGenBuffers(1, &s_vbo);
    p_glBindVertexArray(s_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_vbo);
    p_glEnableVertexAttribArray(0);
    // The stride of 20 bytes is the five floats of push_vertex: the first four form attribute 0,
    // and the view at byte 16 is attribute 1.
    p_glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 20, nullptr);
    p_glEnableVertexAttribArray(1);
    p_glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, 20, reinterpret_cast<const void*>(16));
    // A core profile refuses to draw without a bound vertex array, even when the shader reads no
    // attributes.
    p_glGenVertexArrays(1, &s_vao_empty);
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
    return 1;
}

int rp_capture_layer(int li, int keep_li, GLuint src_fbo, int x, int y, int w, int h, int S)
{
    // A layer already stored reuses its slot; otherwise the slot not holding keep_li is
    // overwritten. With layers 0 and 1 stored, capturing 2 while keeping 0 goes to slot 1.
    int slot = s_rp_ls_li[0] == li ? 0 : s_rp_ls_li[1] == li ? 1 : s_rp_ls_li[0] == keep_li ? 1 : 0;
    if (w < 1 || h < 1 || S < 1)
        return 0;
    if (!s_rp_ls_fbo[slot] || s_rp_ls_w[slot] != w * S || s_rp_ls_h[slot] != h * S) {
        GLuint rb = 0;
        delete_surface(&s_rp_ls_tex[slot], &rb, &s_rp_ls_fbo[slot]);
        s_rp_ls_tex[slot] = make_tex(GL_RGBA8, w * S, h * S, GL_RGBA, GL_UNSIGNED_BYTE);
        if (!s_rp_ls_tex[slot] || !make_fbo(&s_rp_ls_fbo[slot], s_rp_ls_tex[slot], 0)) {
            delete_surface(&s_rp_ls_tex[slot], &rb, &s_rp_ls_fbo[slot]);
            // The old picture is gone by now, so the slot is marked empty and fg_reproject will
            // not find it.
            s_rp_ls_li[slot] = -1;
            return 0;
        }
    }
    fg_blit2(src_fbo, s_rp_ls_fbo[slot], x * S, y * S, 0, 0, w * S, h * S);
    s_rp_ls_li[slot] = li;
    s_rp_ls_S[slot] = S;
    s_rp_ls_w[slot] = w * S;
    s_rp_ls_h[slot] = h * S;
    return 1;
}

int rp_capture_wide_layer(int li, int keep_li)
{
    const FgFrameList& l = s_fg_frames.l[li];
    // The rows are clipped to the 512-line surface: y 400 with height 240 captures 112 rows.
    // fg_reproject must be given that same height or it falls back.
    const int y0 = l.y > 0 ? l.y : 0, y1 = l.y + l.h < 512 ? l.y + l.h : 512;
    if (l.wide_w != glw::g_wide_w || l.wide_w < 1 || y1 <= y0)
        return 0;
    for (int i = 0; i < GL_WIDE_SLOTS; i++)
        if (s_wide_fbo[i] && s_wide_base[i] == l.x) {
            wide_blit_center(s_wide_fbo[i], l.x); // the picture as presented
            return rp_capture_layer(li, keep_li, s_wide_fbo[i], 0, y0, l.wide_w, y1 - y0, s_wide_as[i]);
        }
    return 0;
}

// Returns 1 when the picture was drawn and 0 when the caller needs another way. layer, and other
// if given, must point into s_fg_frames.l, as their indices come from pointer subtraction.
// Afterwards framebuffer 0 is bound, the depth test is off and the depth function is GL_LEQUAL,
// whatever they were before.
int fg_reproject(const FgFrameList* layer, const FgFrameList* other, double t, GLuint target_fbo, int x, int y,
                 int w, int h, float wide_offset, int scale)
{
    if (w < 1 || h < 1 || !layer || !rp_resources())
        return 0;
    GLint vp[4], sb[4];
    GLboolean depth_mask = GL_FALSE;
    glGetIntegerv(GL_VIEWPORT, vp);
    glGetIntegerv(GL_SCISSOR_BOX, sb);
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
    const GLboolean sc = glIsEnabled(GL_SCISSOR_TEST), bl = glIsEnabled(GL_BLEND), st = glIsEnabled(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_STENCIL_TEST);
    auto restore_enables = [&] {
        glViewport(vp[0], vp[1], vp[2], vp[3]);
        glScissor(sb[0], sb[1], sb[2], sb[3]);
        glDepthMask(depth_mask);
        if (sc) glEnable(GL_SCISSOR_TEST);
        if (bl) glEnable(GL_BLEND);
        if (st) glEnable(GL_STENCIL_TEST);
    };
    // Shared exit for failures after the state was changed: it restores that state and counts the
    // fallback. The target may already hold the plain copy of the real frame.
    auto give_up = [&] {
        p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
        restore_enables();
        s_rp_fallback++;
        return 0;
    };
    const int li = int(layer - s_fg_frames.l);
    // No other frame gives -2, which cannot match the -1 of an empty slot.
    const int oi = other ? int(other - s_fg_frames.l) : -2;
    const int slot = s_rp_ls_li[0] == li ? 0 : s_rp_ls_li[1] == li ? 1 : -1;
    const int W = w * scale, H = h * scale;
    // Only a capture with exactly this scale and size will do, because the shaders address its
    // texels directly.
    if (slot < 0 || s_rp_ls_S[slot] != scale || s_rp_ls_w[slot] != W || s_rp_ls_h[slot] != H)
        return give_up();
    const int ps = 1 - slot;
    const int has_prev = s_rp_ls_li[ps] == oi && s_rp_ls_fbo[ps] && s_rp_ls_w[ps] == W && s_rp_ls_h[ps] == H;
    // The unmoved picture goes in first, so holes opened by the warp and cells it rejects show the
    // real frame instead of nothing.
    fg_blit2(s_rp_ls_fbo[slot], target_fbo, 0, 0, x * scale, y * scale, W, H);
    estimate_views(layer);
    // Time t is not in the key: several moments between the same frames share one depth image and
    // differ only in the matrices.
    const u64 key = s_fg_flips * 4096 + u64(w) + u64(li) * 1024;
    if (key != s_rp_key || s_zw != 2 * w || s_zh != 2 * h) {
        const u64 t0 = host_now_ns_rthf();
        if (s_zw != 2 * w || s_zh != 2 * h || !s_rp_ztex) {
            GLuint rb = 0;
            delete_surface(&s_rp_ztex, &rb, &s_rp_zfbo);
            // Size and key are reset before allocating, so after a failure the next call tries
            // again.
            s_zw = s_zh = 0;
            s_rp_key = ~u64(0);
            fg_cost_cold(&s_fg_cost, 3);
            s_rp_ztex = make_tex(GL_RGBA32F, 2 * w, 2 * h, GL_RGBA, GL_FLOAT);
            if (!s_rp_ztex || !make_fbo(&s_rp_zfbo, s_rp_ztex, 0)) {
                delete_surface(&s_rp_ztex, &rb, &s_rp_zfbo);
                return give_up();
            }
            s_zw = 2 * w;
            s_zh = 2 * h;
        }
        s_rp_needle.assign(layer->prims.count, 0);
        if (layer->prims.count)
            fg_hud_match(&layer->prims, other && other->valid ? &other->prims : nullptr, 24, s_rp_needle.data());
        const u32 n = build_vertices(layer, other, wide_offset);
        p_glBindFramebuffer(GL_FRAMEBUFFER, s_rp_zfbo);
        glViewport(0, 0, s_zw, s_zh);
        // Zero means class 0, so pixels no primitive covers take the real frame.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        if (n) {
            p_glUseProgram(s_prog_depth);
            p_glUniform2f(s_ud.size, float(s_zw), float(s_zh));
            p_glBindVertexArray(s_vao);
            p_glBindBuffer(GL_ARRAY_BUFFER, s_vbo);
            p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(n) * 20, s_rp_v.data(), GL_STREAM_DRAW);
            glDrawArrays(GL_TRIANGLES, 0, GLsizei(n));
            p_glBindBuffer(GL_ARRAY_BUFFER, 0);
        }
        // Stored only once the image is complete.
        s_rp_key = key;
        s_rp_zn = n;
        s_rp_t_z = ms_since(t0);
    }
    // Three rows of four floats per view, matching u_M[3 * view + row]. A view without a transform
    // keeps zero rows, which send all its corners to one point, so its cells cover nothing and the
    // copy stays visible.
    float M[48] = {};
    for (u32 v = 0; v < s_fg_fit.view_count && v < 4; v++) {
        float m[9], b[3];
        if (!fg_view_affine(&s_fg_fit, int(v), t, m, b))
            continue;
        for (int r = 0; r < 3; r++) {
            float* row = M + 12 * v + 4 * r;
            row[0] = m[3 * r];
            row[1] = m[3 * r + 1];
            row[2] = m[3 * r + 2];
            row[3] = b[r];
        }
    }
    const u64 t1 = host_now_ns_rthf();
    p_glBindFramebuffer(GL_FRAMEBUFFER, target_fbo);
    glViewport(x * scale, y * scale, W, H);
    glScissor(x * scale, y * scale, W, H);
    // glClear obeys the depth write mask, so writing must be enabled before the clear.
    glDepthMask(GL_TRUE);
    glClearDepth(1.0);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // Warped cells can land on each other; the one nearest the camera wins whatever the drawing
    // order.
    glDepthFunc(GL_LESS);
    p_glUseProgram(s_prog_warp);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s_rp_ls_tex[slot]);
    p_glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, s_rp_ztex);
    p_glUniform1i(s_uw.src, 0);
    p_glUniform1i(s_uw.z, 1);
    p_glUniform2f(s_uw.zsize, float(s_zw), float(s_zh));
    p_glUniform1f(s_uw.zs, 2.0f);
    // There is one more grid point than cells in each direction, as the shader derives the cell
    // count by subtracting one.
    p_glUniform2f(s_uw.grid, float(w + 1), float(h + 1));
    p_glUniform2f(s_uw.size, float(w), float(h));
    p_glUniform2f(s_uw.ox, wide_offset, 0);
    p_glUniform4fv(s_uw.view, 4, s_views);
    p_glUniform4fv(s_uw.M, 12, M);
    p_glUniform2f(s_uw.srcorg, 0, 0);
    p_glUniform1f(s_uw.S, float(scale));
    p_glUniform1i(s_uw.dbg, s_rp_dbg);
    p_glBindVertexArray(s_vao_empty);
    // Six vertices per layer pixel, whatever the scale: 320 by 240 gives 460800.
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(w) * h * 6);
    // The resolve triangle must reach every pixel, so testing is off, and the second clear leaves
    // none of the warp's depth to later drawing.
    glDisable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glClear(GL_DEPTH_BUFFER_BIT);
    p_glUseProgram(s_prog_resolve);
    p_glActiveTexture(GL_TEXTURE2);
    // Without a matching previous picture the current one is bound, so the sampler still has a
    // valid texture.
    glBindTexture(GL_TEXTURE_2D, has_prev ? s_rp_ls_tex[ps] : s_rp_ls_tex[slot]);
    p_glUniform1i(s_ur.src, 0);
    p_glUniform1i(s_ur.z, 1);
    p_glUniform1i(s_ur.prev, 2);
    p_glUniform1i(s_ur.has_prev, has_prev && !s_rp_noprev);
    p_glUniform2f(s_ur.zsize, float(s_zw), float(s_zh));
    p_glUniform2f(s_ur.org, float(x * scale), float(y * scale));
    p_glUniform2f(s_ur.srcorg, 0, 0);
    p_glUniform1f(s_ur.S, float(scale));
    p_glUniform1i(s_ur.dbg, s_rp_dbg);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // This is the time spent issuing the calls; the GPU may still be working on them.
    s_rp_t_w = ms_since(t1);
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glActiveTexture(GL_TEXTURE0);
    p_glBindVertexArray(0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    restore_enables();
    s_rp_frames++;
    return 1;
}

// Deletes the GL objects, so their context must be current, then lets rp_forget reset the
// bookkeeping.
void rp_free(void)
{
    delete_program(&s_prog_resolve);
    delete_program(&s_prog_depth);
    delete_program(&s_prog_warp);
    if (s_vbo)
        p_glDeleteBuffers(1, &s_vbo);
    if (s_vao)
        p_glDeleteVertexArrays(1, &s_vao);
    if (s_vao_empty)
        p_glDeleteVertexArrays(1, &s_vao_empty);
    GLuint rb = 0;
    delete_surface(&s_rp_ztex, &rb, &s_rp_zfbo);
    for (int i = 0; i < 2; i++)
        delete_surface(&s_rp_ls_tex[i], &rb, &s_rp_ls_fbo[i]);
    rp_forget();
}

// Drops the names without any GL call, for use when the objects are already gone. With s_prog_warp
// at zero, the next rp_resources call builds everything again.
void rp_forget(void)
{
    s_prog_resolve = s_prog_depth = s_prog_warp = 0;
    s_vao = s_vbo = s_vao_empty = 0;
    s_rp_ztex = s_rp_zfbo = 0;
    s_zw = s_zh = 0;
    s_rp_key = ~u64(0);
    for (int i = 0; i < 2; i++) {
        s_rp_ls_fbo[i] = s_rp_ls_tex[i] = 0;
        s_rp_ls_li[i] = -1;
        s_rp_ls_S[i] = s_rp_ls_w[i] = s_rp_ls_h[i] = 0;
    }
}
