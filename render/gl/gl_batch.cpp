// Primitive batching: the untextured batch (triangles, with native lines kept beside them in
// drawing order) and the textured batch, their admission keys and flush reasons, the flush
// itself (blending of the PS1 modes, the mask bit in stencil bit 0, the depth passes) and the
// batching diagnostics. The geometry assembly (gl_geometry.cpp) fills the batches; every
// routine that changes state a batch depends on flushes both first (untextured first).
#include <cstring>

#include "platform/plat_clock.h"
#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_wide.h"

// Collects triangles and lines in two arrays and draws each with as few GL calls as their state
// allows. An admit call compares the new primitive's keys with the pending batch, flushes that
// batch on a mismatch or lack of room, and returns space for the caller to fill. The flush uploads
// the array, draws it, passes the same draw to wide_mirror_batch and resets the GL state. The mask
// check is not stored with a batch but read when it is flushed, so pending batches have to be
// flushed before that setting changes.
u64 s_draw_calls;

namespace {

// The part beyond GL_FB_VERTS is for the lines, which the flush copies behind the triangles.
float s_fb[GL_FB_VERTS * GL_FB_FLOATS + GL_FB_LINES * 2 * GL_FB_FLOATS];
float s_fbl[GL_FB_LINES * 2 * GL_FB_FLOATS];
// For each line, the number of triangle vertices pending when it was added, which gives its place
// in drawing order.
int s_fbl_at[GL_FB_LINES];
int s_fb_n, s_fbl_n, s_fb_mode, s_fb_semi = -1, s_fb_mask, s_fb_gate, s_fb_depth;

float s_tb[GL_TB_VERTS * GL_TB_FLOATS];
int s_tb_n;
GlTexKeys s_tb_keys;
int s_tb_mask;

// Flush reasons: 0 texture or a triangle that must be alone, 1 semi key, 2 mask set, 3 filter, 4
// gate, 5 twin, 6 capacity, 7 depth.
u64 s_batch_total, s_batch_reason[8], s_cw_batches;
double s_cw_flush_ms;
// Nesting of textured flushes; only the outermost is timed, so no time is counted twice.
int s_flush_depth;
int s_twin_batching = 1;

struct Site {
    s32 id;
    u64 count;
};
Site s_batch_sites[2][128];

enum { k_site_key_change = 1, k_site_capacity = 2 };

// The factor of a constant-colour mode in the current colour basis.
float mode_constant(int mode)
{
    // With s_accurate_blend the factors are 128/255 (about 0.502) and 64/255 (about 0.251) instead
    // of an exact half and quarter.
    if (mode == 0)
        return s_accurate_blend ? 128.0f / 255.0f : 0.5f;
    return s_accurate_blend ? 64.0f / 255.0f : 0.25f;
}

void fb_flush_if(bool cond, int site)
{
    // The site is noted before the flush, because batch_site_note ignores an empty batch.
    if (cond && s_fb_n + s_fbl_n > 0) {
        batch_site_note(1, site);
        flush_flat_batch_impl();
    }
}

} // namespace

// Keys 0 to 3 are the PS1 modes B/2+F/2, B+F, B-F and B+F/4, with B the picture and F the new
// colour; a negative key turns blending off.
void gl_apply_blend(int key)
{
    if (key < 0) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    // Reverse subtract gives destination minus source. Alpha keeps the add equation, and with the
    // factors one and zero below the source alpha is stored unchanged.
    p_glBlendEquationSeparate(key == 2 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD, GL_FUNC_ADD);
    if (key == 1 || key == 2) {
        p_glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
    } else if (key == 0) {
        const float c = mode_constant(0);
        p_glBlendColor(c, c, c, c);
        p_glBlendFuncSeparate(GL_CONSTANT_COLOR, GL_CONSTANT_COLOR, GL_ONE, GL_ZERO);
    } else {
        const float c = mode_constant(3);
        p_glBlendColor(c, c, c, c);
        p_glBlendFuncSeparate(GL_CONSTANT_COLOR, GL_ONE, GL_ONE, GL_ZERO);
    }
}

void gl_apply_stencil(int mask_set, int mask_check)
{
    glEnable(GL_STENCIL_TEST);
    glStencilMask(1);
    if (mask_check) {
        glStencilFunc(GL_EQUAL, 0, 1);
        // INVERT turns the 0 that passed the test into 1; REPLACE would write the reference value,
        // which is 0 here.
        glStencilOp(GL_KEEP, GL_KEEP, mask_set ? GL_INVERT : GL_KEEP);
    } else {
        glStencilFunc(GL_ALWAYS, mask_set, 1);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    }
}

void gl_reset_draw_state(void)
{
    glDisable(GL_BLEND);
    p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
    glDisable(GL_STENCIL_TEST);
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    p_glBindVertexArray(0);
    p_glBindBuffer(GL_ARRAY_BUFFER, 0);
    p_glUseProgram(0);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void batch_site_note(int kind, int site)
{
    if (kind == 0 ? s_tb_n == 0 : s_fb_n + s_fbl_n == 0)
        return;
    Site* table = s_batch_sites[kind == 0 ? 0 : 1];
    for (int probe = 0; probe < 128; probe++) {
        // A site starts at the slot of its low seven bits and moves on past slots held by others;
        // once all 128 are taken, new sites are not counted.
        Site& e = table[(site + probe) & 127];
        if (e.count && e.id == site) {
            e.count++;
            return;
        }
        if (!e.count) {
            e = {site, 1};
            return;
        }
    }
}

// ---- Policy --------------------------------------------------------------------------------

u64 gl_batch_policy_lle(int semi, int mask_check, int batchable)
{
    if (semi < 0)
        return u64(u32(-1));
    // The key sits in the low word and bit 32 marks a draw that must not be batched: semi 1
    // without mask check gives 4, or 0x100000004 when batchable is 0. Mode 2 keeps its own key
    // because it needs another blend equation.
    const int key = mask_check ? semi : semi == 2 ? 2 : 4;
    return u64(u32(key)) | (u64(batchable ? 0 : 1) << 32);
}

u64 gl_batch_policy_hle(int semi, int mask_check, int batchable)
{
    // Without mask check, opaque draws and modes 0, 1 and 3 share key 4 and can therefore share a
    // batch. This test comes before the one for negative semi, so -1 also gives 4 here.
    if (semi != 2 && !mask_check)
        return 4;
    return gl_batch_policy_lle(semi, mask_check, batchable);
}

u64 gl_batch_classify(int semi, int mask_check, int batchable)
{
    // The policy in force; gl_batch_policy_name has to name the same one.
    return gl_batch_policy_hle(semi, mask_check, batchable);
}

const char* gl_batch_policy_name(void) { return "HLE"; }

// ---- Admission -----------------------------------------------------------------------------

int fb_pending(void) { return s_fb_n + s_fbl_n; }
int tb_pending(void) { return s_tb_n; }
const float* tb_vertices(void) { return s_tb; }

namespace {

// Flushes a pending batch that is not a triangle batch of these keys or has no room for
// `room` more vertices (and `line` more native lines), then takes the keys.
void fb_take_triangle_keys(int semi, int gate, int depth, int room, int line)
{
    // A batch of native lines alone has mode 1, so a triangle ends it. The new keys are stored
    // only after both checks, since the flush still needs the old ones.
    fb_flush_if(s_fb_mode != 0 || s_fb_semi != semi || s_fb_mask != s_mask_set || s_fb_gate != gate ||
                    s_fb_depth != depth,
                k_site_key_change);
    // With room 6, a batch of GL_FB_VERTS - 6 vertices is filled exactly, while one vertex more
    // causes a flush.
    fb_flush_if(s_fb_n > GL_FB_VERTS - room || s_fbl_n + line > GL_FB_LINES, k_site_capacity);
    s_fb_mode = 0;
    s_fb_semi = semi;
    s_fb_mask = s_mask_set;
    s_fb_gate = gate;
    s_fb_depth = depth;
}

float* fb_append(int count)
{
    // The vertices count as pending from here on, so the caller must fill them before anything can
    // flush.
    float* v = s_fb + size_t(s_fb_n) * GL_FB_FLOATS;
    s_fb_n += count;
    return v;
}

void fb_add_line(const float line[2 * GL_FB_FLOATS])
{
    std::memcpy(s_fbl + size_t(s_fbl_n) * 2 * GL_FB_FLOATS, line, sizeof(float) * 2 * GL_FB_FLOATS);
    s_fbl_at[s_fbl_n++] = s_fb_n;
}

} // namespace

float* fb_admit_triangle(int semi, int gate, int depth)
{
    fb_take_triangle_keys(semi, gate, depth, 3, 0);
    return fb_append(3);
}

float* fb_admit_quad(int semi, int gate)
{
    fb_take_triangle_keys(semi, gate, 0, 6, 0);
    return fb_append(6);
}

void fb_admit_native_line(int semi, const float v[2 * GL_FB_FLOATS], int gate)
{
    const bool empty = s_fb_n + s_fbl_n == 0;
    const bool same = s_fb_semi == semi && s_fb_mask == s_mask_set && s_fb_gate == gate && s_fb_depth == 0;
    // Keys of a flushed batch linger, so they are compared only while something is pending.
    fb_flush_if(!empty && !same, k_site_key_change);
    fb_flush_if(s_fb_n > GL_FB_VERTS - 2 || s_fbl_n >= GL_FB_LINES, k_site_capacity);
    if (s_fb_n == 0)
        s_fb_mode = 1;
    s_fb_semi = semi;
    s_fb_mask = s_mask_set;
    s_fb_gate = gate;
    s_fb_depth = 0;
    fb_add_line(v);
}

float* fb_admit_line_quad(int semi, const float line[2 * GL_FB_FLOATS], int gate)
{
    fb_take_triangle_keys(semi, gate, 0, 6, 1);
    // The line goes in first, so that its recorded position is the first vertex of the quad it
    // stands in for.
    fb_add_line(line);
    return fb_append(6);
}

float* tb_admit_triangle(const GlTexKeys& k)
{
    // Only the first mismatch is counted. A different filter matters only under mask check, and a
    // different twin is accepted when mask check is off and texture-window batching is on.
    if (s_tb_n > 0) {
        const GlTexKeys& b = s_tb_keys;
        int reason = -1;
        if (b.bank_tex != k.bank_tex || b.bank_live_clut != k.bank_live_clut || b.hd_tex != k.hd_tex || k.alone)
            reason = 0;
        else if (b.semi_key != k.semi_key)
            reason = 1;
        else if (s_tb_mask != s_mask_set)
            reason = 2;
        else if (s_mask_check && b.filter != k.filter)
            reason = 3;
        else if (b.gate != k.gate)
            reason = 4;
        else if (b.twin != k.twin && !(!s_mask_check && s_twin_batching))
            reason = 5;
        else if (b.depth != k.depth)
            reason = 7;
        if (reason >= 0) {
            s_batch_reason[reason]++;
            batch_site_note(0, k_site_key_change);
            flush_tex_batch_impl();
        }
    }
    if (s_tb_n > GL_TB_VERTS - 3) {
        s_batch_reason[6]++;
        batch_site_note(0, k_site_capacity);
        flush_tex_batch_impl();
    }
    // The batch keeps the keys of its first triangle; later ones match them except for a tolerated
    // filter or twin.
    if (s_tb_n == 0) {
        s_tb_keys = k;
        s_tb_mask = s_mask_set;
    }
    float* v = s_tb + size_t(s_tb_n) * GL_TB_FLOATS;
    s_tb_n += 3;
    return v;
}

// Call this once the triangle admitted with k has been filled in: one that must be alone is drawn
// at once, before another can join it.
void tb_after_triangle(const GlTexKeys& k)
{
    if (k.alone)
        flush_tex_batch_impl();
}

// ---- Flushes -------------------------------------------------------------------------------

void geo_draw_ex(GLenum mode, int first, int count, int depth)
{
    // Stretches between lines can be empty; they cost no depth set-up and are not counted as
    // draws.
    if (count <= 0)
        return;
    depth_apply_ex(depth, 0);
    glDrawArrays(mode, first, count);
    s_draw_calls++;
    depth_restore_ex(depth, 0, mode, first, count);
}

namespace {

// The pending untextured stream as drawn: triangles, lines behind them, the batch's mode.
struct FlatStream {
    // Held in a static because wide_mirror_batch takes draw_flat_stream as a function that
    // receives only a GlWideDraw.
    int n, lines, mode;
} s_flat_stream;

void draw_flat_stream(const GlWideDraw& d)
{
    const int n = s_flat_stream.n, lines = s_flat_stream.lines, depth = d.depth;
    if (s_flat_stream.mode == 1) {
        geo_draw_ex(GL_LINES, n, 2 * lines, depth);
    } else if (lines == 0) {
        geo_draw_ex(GL_TRIANGLES, 0, n, depth);
    } else {
        // Each run of lines whose quads follow each other stands in for those quads.
        int resume = 0;
        // With n 24 and line quads at 6 and 12, this draws triangle vertices 0 to 5, then both
        // lines from vertices 24 to 27 in one call, and resumes at 18 for vertices 18 to 23.
        for (int i = 0; i < lines;) {
            int j = i + 1;
            while (j < lines && s_fbl_at[j] == s_fbl_at[j - 1] + 6)
                j++;
            const int at = s_fbl_at[i];
            geo_draw_ex(GL_TRIANGLES, resume, at - resume, depth);
            geo_draw_ex(GL_LINES, n + 2 * i, 2 * (j - i), depth);
            resume = s_fbl_at[j - 1] + 6 <= n ? s_fbl_at[j - 1] + 6 : n;
            i = j;
        }
        geo_draw_ex(GL_TRIANGLES, resume, n - resume, depth);
    }
}

void draw_tex_passes(const GlWideDraw& d)
{
    depth_apply_ex(d.depth, 1);
    tex_draw_passes_ex(d.count, d.semi, d.mask_set, s_mask_check);
    depth_restore_ex(d.depth, 1, GL_TRIANGLES, 0, d.count);
}

} // namespace

void flush_flat_batch_impl(void)
{
    if (s_fb_n + s_fbl_n == 0 || !s_raster_ok)
        return;
    wide_stencil_ready();
    if (s_fb_mode == 1 || !s_hiw || s_hiw_n == 0)
        hiw_flush_queue();
    const int n = s_fb_n, lines = s_fbl_n, semi = s_fb_semi, depth = s_fb_depth;
    const int mode = s_fb_mode;
    // Emptied before the GL work, so that a flush reached from a call below returns at once
    // instead of drawing the batch twice.
    s_fb_n = s_fbl_n = 0;
    hr_begin(1);
    gl_apply_blend(semi);
    gl_apply_stencil(s_fb_mask, s_mask_check);
    p_glUseProgram(s_geo_prog);
    p_glBindVertexArray(s_geo_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_geo_vbo);
    // Lines go behind the triangles in the same buffer.
    std::memcpy(s_fb + size_t(n) * GL_FB_FLOATS, s_fbl, sizeof(float) * 2 * GL_FB_FLOATS * size_t(lines));
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * GL_FB_FLOATS * size_t(n + 2 * lines)), s_fb,
                   GL_STREAM_DRAW);
    s_flat_stream = {n, lines, mode};
    GlWideDraw d{};
    d.gate = s_fb_gate;
    d.depth = depth;
    d.semi = semi;
    d.mask_set = s_fb_mask;
    d.verts = mode == 1 ? s_fb + size_t(n) * GL_FB_FLOATS : s_fb;
    d.count = mode == 1 ? 2 * lines : n;
    draw_flat_stream(d);
    wide_mirror_batch(d, draw_flat_stream);
    gl_reset_draw_state();
}

void flush_line_batch(void)
{
    if (s_fbl_n > 0)
        flush_flat_batch_impl();
}

// The key picks the passes: negative draws unblended, 4 without mask check draws one blended pass,
// and the rest draw pass 1 unblended and then pass 2 blended. The semipass uniform tells the
// shader which pass is running.
void tex_draw_passes_ex(int count, int key, int mask_set, int mask_check)
{
    const GLint semipass = s_tex_pass_u.semipass, semimode = s_tex_pass_u.semimode;
    p_glUniform1i(semimode, key > 0 ? key : 0);
    auto draw = [&](int pass) {
        p_glUniform1i(semipass, pass);
        glDrawArrays(GL_TRIANGLES, 0, count);
        s_draw_calls++;
    };
    if (key < 0) {
        glDisable(GL_BLEND);
        gl_apply_stencil(mask_set, mask_check);
        draw(0);
        // This second draw changes no colour: it only sets the stencil bit where pass 2 leaves
        // fragments and the bit is still 0.
        if (mask_check) {
            glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
            glStencilFunc(GL_EQUAL, 0, 1);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
            draw(2);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        }
    } else if (key == 4 && !mask_check) {
        glEnable(GL_BLEND);
        p_glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        // The destination is multiplied by the shader's second alpha output, so each pixel brings
        // its own factor; that lets opaque and blended triangles share one draw.
        p_glBlendFuncSeparate(GL_ONE, GL_SRC1_ALPHA, GL_ONE, GL_ZERO);
        if (mask_set) {
            glEnable(GL_STENCIL_TEST);
            glStencilMask(1);
            glStencilFunc(GL_ALWAYS, 1, 1);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        } else {
            glDisable(GL_STENCIL_TEST);
        }
        draw(0);
    } else {
        glDisable(GL_BLEND);
        gl_apply_stencil(mask_set, mask_check);
        draw(1);
        gl_apply_blend(key);
        glEnable(GL_STENCIL_TEST);
        glStencilMask(1);
        // Pass 2 sets the stencil bit whatever mask_set says, unlike pass 1.
        if (mask_check) {
            glStencilFunc(GL_EQUAL, 0, 1);
            glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
        } else {
            glStencilFunc(GL_ALWAYS, 1, 1);
            glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        }
        draw(2);
    }
    // With neither mask setting in force the stencil may no longer match the picture (the single
    // blended pass even switches it off), so it is marked as not valid.
    if (!mask_check && !mask_set)
        s_stencil_valid = 0;
}

void flush_tex_batch_impl(void)
{
    if (s_tb_n == 0 || !s_raster_ok)
        return;
    wide_stencil_ready();
    if (!s_hiw || s_hiw_n == 0)
        hiw_flush_queue();
    const int n = s_tb_n;
    const GlTexKeys k = s_tb_keys;
    const int mask_set = s_tb_mask;
    // Emptied early for the same reason as in flush_flat_batch_impl; keys and mask were copied
    // first.
    s_tb_n = 0;
    const bool outer = s_flush_depth++ == 0;
    const u64 t0 = outer ? plat_mono_ns() : 0;
    s_cw_batches++;
    s_batch_total++;
    hr_begin(1);
    p_glUseProgram(s_tex_prog);
    p_glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, k.bank_tex ? k.bank_tex : s_raw_tex);
    p_glActiveTexture(GL_TEXTURE1);
    // For a live-palette bank unit 1 goes back to s_raw_tex, and only unit 0 reads the bank.
    glBindTexture(GL_TEXTURE_2D, k.bank_tex && !k.bank_live_clut ? k.bank_tex : s_raw_tex);
    p_glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, k.hd_tex ? k.hd_tex : s_up_tex);
    p_glActiveTexture(GL_TEXTURE0);
    p_glUniform1i(s_tex_pass_u.maskset, mask_set);
    p_glBindVertexArray(s_tex_vao);
    p_glBindBuffer(GL_ARRAY_BUFFER, s_tex_vbo);
    p_glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(float) * GL_TB_FLOATS * size_t(n)), s_tb, GL_STREAM_DRAW);
    GlWideDraw d{};
    d.textured = 1;
    d.gate = k.gate;
    d.depth = k.depth;
    d.semi = k.semi_key;
    d.mask_set = mask_set;
    d.verts = s_tb;
    d.count = n;
    // These repeat the texture choices bound above; keep the two in step, since wide_mirror_batch
    // is handed these names.
    d.tex0 = k.bank_tex ? k.bank_tex : s_raw_tex;
    d.tex1 = k.bank_tex && !k.bank_live_clut ? k.bank_tex : s_raw_tex;
    d.tex2 = k.hd_tex ? k.hd_tex : s_up_tex;
    draw_tex_passes(d);
    wide_mirror_batch(d, draw_tex_passes);
    // Counts down so that unit 0 is the active one afterwards.
    for (int unit = 2; unit >= 0; unit--) {
        p_glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    gl_reset_draw_state();
    if (outer)
        s_cw_flush_ms += double(plat_mono_ns() - t0) / 1e6;
    s_flush_depth--;
}

// ---- Exported settings and diagnostics -----------------------------------------------------

void gl_renderer_set_texture_window_batching(int on)
{
    gl_rth_acquire("set_texture_window_batching");
    s_twin_batching = on != 0;
}

int gl_renderer_get_texture_window_batching(void) { return s_twin_batching; }

void gl_renderer_batch_diag(u64 out[9])
{
    gl_rth_acquire("batch_diag");
    out[0] = s_batch_total;
    // Reason i lands in out[1 + i], so out[7] is the capacity count and out[8] the depth count.
    for (int i = 0; i < 8; i++)
        out[1 + i] = s_batch_reason[i];
}

int gl_renderer_batch_sites(int untextured, int* ids, u64* counts, int max)
{
    gl_rth_acquire("batch_sites");
    const Site* table = s_batch_sites[untextured ? 1 : 0];
    int n = 0;
    // Sites come out in table order, not sorted by count, and stop at max.
    for (int i = 0; i < 128 && n < max; i++) {
        if (!table[i].count)
            continue;
        if (ids)
            ids[n] = table[i].id;
        if (counts)
            counts[n] = table[i].count;
        n++;
    }
    return n;
}
