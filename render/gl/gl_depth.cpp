// Precise (PGXP) depth on top of the PS1's painter's order: which triangles are depth-tested,
// when the depth buffer is cleared, the two-pass depth drawing both batches use, seam
// expansion of depth-tested triangles with their attributes re-interpolated, the switches and
// counters, and the triangle log. Called by the geometry assembly and the batch flushes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "runtime/core/util/psx_switches.h"

// Sorts opaque triangles against a depth buffer while the rest keep pure draw order. depth_key_for
// picks a triangle and, through depth_before_tri, may first flush both batches and draw a
// depth-clearing quad; depth_finish_triangle then widens the vertices and writes the depth code
// into them. At flush time depth_apply_ex and depth_restore_ex bracket the batch's draw call. The
// current triangle reaches these functions through the shared s_pz and s_pq arrays and their valid
// flags, so those must be set beforehand.
int s_pgxp_depth, s_pgxp_cpersp, s_pgxp_seam;
// s_depth_need_clear runs opposite to its name: 0 means a clear is pending, 1 means the buffer is
// current. Its zero start value therefore makes the first depth-tested triangle clear.
int s_depth_need_clear, s_depth_need_reason, s_depth_used;
u8 s_tri_log_off;

namespace {

// Smallest rise in average depth from one tested triangle to the next that forces a clear; zero or
// below turns this trigger off.
float s_pgxp_depth_threshold = 4096.0f;
float s_depth_last_avg;
u64 s_depth_tris, s_depth_clears, s_depth_clear_reason[5], s_seam_tris;

// The tunables read once, on first use.
struct DepthTunables {
    bool read;
    float tol, near_limit, fine_px;
    char log_name[400];
};
DepthTunables s_tun;
FILE* s_log;

// The fallback covers only null or empty text. Text that is not a number goes through strtof and
// yields 0, so "abc" gives 0 and not the fallback.
float env_number(const char* text, float fallback)
{
    if (!text || !*text)
        return fallback;
    return std::strtof(text, nullptr);
}

const DepthTunables& tunables(void)
{
    if (!s_tun.read) {
        s_tun.read = true;
        const float tol = env_number(psx_switch_text("PSX_PGXP_DEPTH_TOL"), 0.02f);
        // Clamped to 0..0.5: a setting of 0.8 becomes 0.5 and -1 becomes 0.
        s_tun.tol = tol < 0 ? 0 : tol > 0.5f ? 0.5f : tol;
        s_tun.near_limit = env_number(psx_switch_text("PSX_PGXP_DEPTH_NEAR"), 1024.0f);
        const float px = env_number(psx_switch_text("PSX_PGXP_SEAM_PX"), 1.0f);
        s_tun.fine_px = px < 0 ? 0 : px;
        const char* name = psx_switch_text("PSX_PGXP_TRI_LOG");
        std::snprintf(s_tun.log_name, sizeof s_tun.log_name, "%s", name ? name : "");
        // Stays 0 until the tunables are first read, then becomes 1 when no log name is set.
        s_tri_log_off = !s_tun.log_name[0];
    }
    return s_tun;
}

// The log is live only while NAME.on exists; it is opened on demand and closed when that
// control file goes away.
FILE* tri_log(void)
{
    const DepthTunables& t = tunables();
    if (!t.log_name[0])
        return nullptr;
    char control[420];
    // The name holds at most 399 characters, so with ".on" and the terminator it needs 403 bytes
    // and fits in 420.
    std::snprintf(control, sizeof control, "%s.on", t.log_name);
    FILE* probe = std::fopen(control, "rb");
    if (!probe) {
        if (s_log) {
            std::fclose(s_log);
            s_log = nullptr;
        }
        return nullptr;
    }
    std::fclose(probe);
    if (!s_log)
        s_log = std::fopen(t.log_name, "ab");
    return s_log;
}

int render_wanted(void) { return s_pgxp_depth || s_pgxp_cpersp || s_pgxp_seam > 0; }

} // namespace

void gl_depth_reset_tunables_for_tests(void)
{
    // Closing the log as well lets a changed log name take effect on the next read.
    s_tun.read = false;
    s_tri_log_off = 0;
    if (s_log) {
        std::fclose(s_log);
        s_log = nullptr;
    }
}

namespace {

void set_zbias(int textured, float bias)
{
    p_glUniform1f(textured ? s_tex_u.zbias : s_geo_u.zbias, bias);
}

// Perspective-correct (q given) or linear re-evaluation of an attribute at moved vertices.
void seam_attr(const float w[9], float* verts, int floats, int first, int comps, const float* q)
{
    // All three old values are copied before any is written, because each moved vertex blends all
    // three. The array limits comps to 5.
    float old[3][5];
    for (int v = 0; v < 3; v++)
        for (int c = 0; c < comps; c++)
            old[v][c] = verts[v * floats + first + c];
    for (int v = 0; v < 3; v++) {
        const float* b = w + 3 * v;
        float den = 0;
        // The perspective form divides the q-weighted sum by the blended q. Moved vertices lie
        // outside the triangle, so weights can be negative and den can reach zero or below; the
        // linear form takes over then.
        if (q)
            den = b[0] * q[0] + b[1] * q[1] + b[2] * q[2];
        for (int c = 0; c < comps; c++) {
            float value;
            if (q && den > 1e-12f)
                value = (b[0] * q[0] * old[0][c] + b[1] * q[1] * old[1][c] + b[2] * q[2] * old[2][c]) / den;
            else
                value = b[0] * old[0][c] + b[1] * old[1][c] + b[2] * old[2][c];
            verts[v * floats + first + c] = value;
        }
    }
}

} // namespace

// ---- Which triangles, and the clear policy -------------------------------------------------

int depth_key_for(int semi)
{
    // A non-negative semi never gets a depth key, and neither does a triangle lacking valid
    // precise positions or depths.
    if (semi >= 0 || !s_pgxp_depth || !s_pc_valid || !s_pz_valid)
        return 0;
    // One vertex nearer than the limit excludes the whole triangle: with the default 1024, depths
    // 900, 3000 and 3000 give key 0.
    const float nearest = std::fmin(s_pz[0], std::fmin(s_pz[1], s_pz[2]));
    if (nearest < tunables().near_limit)
        return 0;
    // Can flush both batches and draw the clear quad, so it has to run before this triangle is
    // admitted to a batch.
    depth_before_tri();
    return 1;
}

void depth_mark_clear(int reason)
{
    // Only records the request; the clear is drawn when the next depth-tested triangle arrives. A
    // later mark replaces the reason of an earlier pending one.
    s_depth_need_clear = 0;
    s_depth_need_reason = reason;
}

void depth_before_tri(void)
{
    const float avg = (s_pz[0] + s_pz[1] + s_pz[2]) / 3.0f;
    // Only a jump to greater depth counts, not a drop. With the default 4096, going from an
    // average of 1000 to 5200 clears, while 5200 to 1000 does not.
    if (s_depth_used && s_pgxp_depth_threshold > 0 && avg - s_depth_last_avg >= s_pgxp_depth_threshold)
        depth_mark_clear(3);
    if (!s_depth_need_clear) {
        // Triangles already queued must be drawn against the old depth contents, before the quad
        // overwrites them.
        flush_flat_batch_impl();
        flush_tex_batch_impl();
        const GlDrawArea& a = s_draw_area;
        // The area's far edges are inclusive, hence the + 1: rows 0 to 239 give y from 0 to 240.
        const float x0 = float(a.x1 - 1024), x1 = float(a.x2 + 1 + 1024);
        const float y0 = float(a.y1), y1 = float(a.y2 + 1);
        float* v = fb_admit_triangle(-1, 0, 2);
        const float corners[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x0, y1}, {x1, y1}};
        // A quad is two triangles; the second admission keeps the same keys.
        for (int k = 0; k < 3; k++) {
            float* p = v + k * GL_FB_FLOATS;
            p[0] = corners[k][0], p[1] = corners[k][1], p[2] = p[3] = p[4] = 0, p[5] = -1;
        }
        v = fb_admit_triangle(-1, 0, 2);
        for (int k = 0; k < 3; k++) {
            float* p = v + k * GL_FB_FLOATS;
            p[0] = corners[3 + k][0], p[1] = corners[3 + k][1], p[2] = p[3] = p[4] = 0, p[5] = -1;
        }
        flush_flat_batch_impl();
        s_depth_clears++;
        // Reasons outside 0..4 are counted in slot 4, which keeps the index inside the array.
        s_depth_clear_reason[s_depth_need_reason >= 0 && s_depth_need_reason < 5 ? s_depth_need_reason : 4]++;
        pgxp_tri_log_line("C");
        s_depth_need_clear = 1;
    }
    s_depth_last_avg = avg;
    s_depth_used = 1;
    s_depth_tris++;
}

// ---- Depth passes --------------------------------------------------------------------------

void depth_apply_ex(int mode, int textured)
{
    // Mode 2 overwrites depth unconditionally and leaves colour untouched, which is how a drawn
    // quad acts as a clear. Mode 1 draws colour with the tolerance bias but stores no depth;
    // depth_restore_ex adds that in a second pass. Other modes change nothing.
    if (mode == 2) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_ALWAYS);
        glDepthMask(GL_TRUE);
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    } else if (mode == 1) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glDepthMask(GL_FALSE);
        set_zbias(textured, tunables().tol);
    }
}

void depth_restore_ex(int mode, int textured, GLenum prim, int first, int count)
{
    if (mode == 0)
        return;
    // Draws the same vertices again with zero bias, writing depth only. The stored depth is thus
    // the triangle's own, without the tolerance used for the colour test. prim, first and count
    // must match the colour draw, and the LEQUAL test set by depth_apply_ex is still active.
    if (mode == 1) {
        set_zbias(textured, 0.0f);
        // Stencil and blend differ between batches, so their state is read here and put back after
        // the pass.
        const GLboolean stencil = glIsEnabled(GL_STENCIL_TEST), blend = glIsEnabled(GL_BLEND);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_BLEND);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glDepthMask(GL_TRUE);
        if (textured)
            p_glUniform1i(s_tex_pass_u.semipass, 0);
        glDrawArrays(prim, first, count);
        s_draw_calls++;
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        if (stencil)
            glEnable(GL_STENCIL_TEST);
        if (blend)
            glEnable(GL_BLEND);
    }
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    if (mode == 2)
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

// ---- Seams and depth codes -----------------------------------------------------------------

int seam_expand(const float* xs, const float* ys, float width, float out[9], float nx[3], float ny[3])
{
    if (width <= 0)
        return 0;
    // Twice the signed area: its sign gives the winding, and it divides the weights below, so
    // near-degenerate triangles are refused.
    const float area2 = (xs[1] - xs[0]) * (ys[2] - ys[0]) - (xs[2] - xs[0]) * (ys[1] - ys[0]);
    if (std::fabs(area2) < 0.0001f)
        return 0;
    // Edge k runs from vertex k to vertex k + 1; its outward normal depends on the winding.
    float ex[3], ey[3];
    for (int k = 0; k < 3; k++) {
        const int j = (k + 1) % 3;
        const float dx = xs[j] - xs[k], dy = ys[j] - ys[k];
        const float len = std::sqrt(dx * dx + dy * dy);
        if (len < 0.00001f)
            return 0;
        const float s = area2 > 0 ? 1.0f : -1.0f;
        ex[k] = s * dy / len;
        ey[k] = -s * dx / len;
    }
    for (int v = 0; v < 3; v++) {
        const int a = (v + 2) % 3, b = v; // the two edges meeting at vertex v
        const float sx = ex[a] + ex[b], sy = ey[a] + ey[b];
        // Dividing the summed unit normals by 1 + their dot product moves both edges outward by
        // exactly width. For (0,0), (4,0), (0,4) and width 1, vertex 0 has normals (-1,0) and
        // (0,-1), div is 1, and it moves to (-1,-1).
        const float div = 1.0f + ex[a] * ex[b] + ey[a] * ey[b];
        float mx, my;
        // At sharp corners the offset grows as sqrt(2 / div), about 2.83 widths at 0.25, so below
        // that it is held to 2 widths.
        if (div < 0.25f) {
            const float len = std::sqrt(sx * sx + sy * sy);
            mx = len < 0.000001f ? sx : 2.0f * sx / len;
            my = len < 0.000001f ? sy : 2.0f * sy / len;
        } else {
            mx = sx / div;
            my = sy / div;
        }
        nx[v] = xs[v] + width * mx;
        ny[v] = ys[v] + width * my;
        // Barycentric weights of the moved vertex in the unexpanded triangle.
        const float px = nx[v], py = ys[v] + width * my;
        // Continuing that example, vertex 0 at (-1,-1) gets weights 1.5, -0.25 and -0.25. The
        // third is derived from the other two, so they sum to 1.
        const float w0 = ((xs[1] - px) * (ys[2] - py) - (xs[2] - px) * (ys[1] - py)) / area2;
        const float w1 = ((xs[2] - px) * (ys[0] - py) - (xs[0] - px) * (ys[2] - py)) / area2;
        out[3 * v + 0] = w0;
        out[3 * v + 1] = w1;
        out[3 * v + 2] = 1.0f - w0 - w1;
    }
    return 1;
}

void depth_finish_triangle(float* verts, int floats, int depth_key, int textured)
{
    // Depth codes are written even when depth_key is 0; the key only gates the seam expansion.
    if (!s_pc_valid || !s_pz_valid)
        return;
    const float* q = s_pq_valid ? s_pq : nullptr;
    float z[3] = {s_pz[0], s_pz[1], s_pz[2]};
    if (depth_key == 1 && s_pgxp_seam > 0) {
        float width = 0;
        // At output scale 1 the width stays 0 and seam_expand declines. Setting 2 uses a fixed
        // 0.5, otherwise the pixel width is divided by the scale: 1.0 at scale 4 gives 0.25.
        if (s_out_scale >= 2)
            width = s_pgxp_seam == 2 ? 0.5f : tunables().fine_px / float(s_out_scale);
        float xs[3], ys[3], w[9], nx[3], ny[3];
        for (int v = 0; v < 3; v++) {
            xs[v] = verts[v * floats];
            ys[v] = verts[v * floats + 1];
        }
        if (seam_expand(xs, ys, width, w, nx, ny)) {
            for (int v = 0; v < 3; v++) {
                verts[v * floats] = nx[v];
                verts[v * floats + 1] = ny[v];
            }
            float inv_z[3] = {1.0f / z[0], 1.0f / z[1], 1.0f / z[2]};
            // Colours stay linear unless perspective colour is on; then q is preferred and 1/z
            // stands in when there is none.
            const float* colour_q = s_pgxp_cpersp ? (q ? q : inv_z) : nullptr;
            if (textured) {
                seam_attr(w, verts, floats, 2, 2, q);
                seam_attr(w, verts, floats, 4, 3, colour_q);
            } else {
                seam_attr(w, verts, floats, 2, 3, s_pgxp_cpersp ? inv_z : nullptr);
            }
            float nz[3], nq[3];
            for (int v = 0; v < 3; v++) {
                const float* b = w + 3 * v;
                // 1/z, not z, is linear across the screen, so the reciprocals are blended and
                // inverted back. The clamp to 1..65535 keeps the result below the 65536 offset
                // added further down.
                const float s = b[0] / z[0] + b[1] / z[1] + b[2] / z[2];
                float value = s > 1e-9f ? 1.0f / s : z[v];
                nz[v] = value < 1 ? 1 : value > 65535 ? 65535 : value;
                if (q) {
                    const float sq = b[0] * q[0] + b[1] * q[1] + b[2] * q[2];
                    nq[v] = sq > 1e-9f ? sq : q[v];
                }
            }
            // Written back only after the loop above, since each new depth needs all three old
            // ones.
            for (int v = 0; v < 3; v++) {
                z[v] = nz[v];
                if (q && textured)
                    verts[v * floats + 19] = nq[v];
            }
            s_seam_tris++;
        }
    }
    // The offset marks perspective colour within the depth code: a depth of 300 is sent as 300
    // without it and 65836 with it.
    const float cp = s_pgxp_cpersp ? 65536.0f : 0.0f;
    for (int v = 0; v < 3; v++) {
        // Written as negated comparisons so that NaN is skipped along with zero and negative
        // depths; such a vertex keeps the value it had.
        if (!(z[v] > 0) || !(z[v] + cp > 0))
            continue;
        if (textured)
            verts[v * floats + 7] = -(z[v] + cp);
        else
            verts[v * floats + 5] += 2.0f * (z[v] + cp);
    }
}

// ---- Triangle log --------------------------------------------------------------------------

void pgxp_tri_log_line(const char* line)
{
    if (FILE* f = tri_log()) {
        std::fprintf(f, "%s\n", line);
        std::fflush(f);
    }
}

void pgxp_tri_log_tri_write(char tag, int depth_key, int semi, const float* verts, int floats)
{
    FILE* f = tri_log();
    if (!f)
        return;
    std::fprintf(f, "%c %d %d %d", tag, depth_key, semi, s_pz_valid);
    // Depths are logged as 0.0 when the precise ones are not valid.
    for (int v = 0; v < 3; v++)
        std::fprintf(f, " %.3f %.3f %.1f", double(verts[v * floats]), double(verts[v * floats + 1]),
                     double(s_pz_valid ? s_pz[v] : 0.0f));
    const GlDrawArea& a = s_draw_area;
    std::fprintf(f, " area %d %d %d %d\n", a.x1, a.y1, a.x2, a.y2);
    std::fflush(f);
}

// ---- Exported switches ---------------------------------------------------------------------

int gl_renderer_set_pgxp_depth(int on)
{
    gl_rth_acquire("set_pgxp_depth");
    s_pgxp_depth = on != 0;
    // Depth stored before the switch no longer matches what is drawn, so the next tested triangle
    // clears, and the current depths are dropped until new ones are supplied.
    depth_mark_clear(0);
    s_pz_valid = 0;
    return render_wanted();
}

int gl_renderer_set_pgxp_color_perspective(int on)
{
    gl_rth_acquire("set_pgxp_color_perspective");
    s_pgxp_cpersp = on != 0;
    return render_wanted();
}

int gl_renderer_set_pgxp_seam(int n)
{
    gl_rth_acquire("set_pgxp_seam");
    // Clamped to 0..2, so 5 becomes 2 and negative values turn seams off.
    s_pgxp_seam = n < 0 ? 0 : n > 2 ? 2 : n;
    return render_wanted();
}

void gl_renderer_set_pgxp_depth_threshold(float threshold)
{
    gl_rth_acquire("set_pgxp_depth_threshold");
    s_pgxp_depth_threshold = threshold;
}

int gl_renderer_get_pgxp_depth(void) { return s_pgxp_depth; }
int gl_renderer_get_pgxp_color_perspective(void) { return s_pgxp_cpersp; }
int gl_renderer_get_pgxp_seam(void) { return s_pgxp_seam; }
int gl_renderer_pgxp_render_wanted(void) { return render_wanted(); }

void gl_renderer_pgxp_depth_clear_reasons(u64 out[5])
{
    gl_rth_acquire("pgxp_depth_clear_reasons");
    // Copies all five counters, so out needs room for five u64 values; the counts keep running.
    std::memcpy(out, s_depth_clear_reason, sizeof s_depth_clear_reason);
}

void gl_renderer_pgxp_render_stats(u64* tris, u64* clears, u64* seams)
{
    gl_rth_acquire("pgxp_render_stats");
    // A null pointer skips that counter.
    if (tris)
        *tris = s_depth_tris;
    if (clears)
        *clears = s_depth_clears;
    if (seams)
        *seams = s_seam_tris;
}
