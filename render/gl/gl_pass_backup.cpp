// The surfaces under a render pass: at begin the scaled surface (colour and mask stencil), the
// raw-word surface, the wide surface's rows and the CPU image's rows under the rectangle are
// copied aside with the coherence state, and at end written back, after the write journal
// (writes outside the rectangle the guest was allowed to make) is undone newest first. The
// backups stay for the next pass on the same rectangle. Verification reads the surfaces and
// hashes the CPU image at begin and compares after a discard.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/gl/gl_pass_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_present_internal.h"
#include "render/gl/gl_wide.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/util/psx_switches.h"

// Each pass goes through the same cycle here: the surfaces under its rectangle are copied into
// cached textures and one heap buffer, the guest draws over them, and the restore puts them back.
// The rectangle itself lives in the shared pass state, which must be set before anything is read
// for verification. Writes that fall outside it are recorded in two steps, first a copy is
// prepared and then it is filled, before the write lands. Restoring runs the journal first, then
// the rectangle, then the coherence state. A discarded pass leaves the backup usable for the next
// begin, while a kept one invalidates it.
u64 s_pb_reused, s_pj_total;
int s_pv_ok = 1;
// pass_make_color_fbo raises the counter when it builds textures. The cost measurement compares it
// with its value at begin to tell a pass that had to allocate from one that did not.
u32 s_pass_allocs, s_pass_allocs_begin;
const char* s_pass_stage;
int g_gl_test_pass_journal_fail;
int g_gl_test_pass_stencil_blit;

namespace {

GLuint s_pb_hr_tex, s_pb_hr_rb, s_pb_hr_fbo;
int s_pb_hr_w, s_pb_hr_h;
GLuint s_pb_raw_tex, s_pb_raw_fbo;
int s_pb_raw_w, s_pb_raw_h;
GLuint s_pb_wide_tex, s_pb_wide_rb, s_pb_wide_fbo;
int s_pb_wide_w, s_pb_wide_h;
u16* s_pb_cpu;
size_t s_pb_cpu_cap;

// The coherence state as it was at begin.
struct PassCoherence {
    GlRect cpu_dirty, pack_dirty;
    GlRect up_rects[GL_UP_MAX];
    int up_n;
    int gpu_dirty, stencil_valid;
    u64 present_dirty[32];
    int force_present, last_path, last_dx, last_dy, last_dw, last_dh;
};
PassCoherence s_pb_state;

int s_pb_valid, s_pb_x, s_pb_y, s_pb_w, s_pb_h, s_pb_scale;
// The framebuffer handed to pass_backup_take, stored even when no slot was found for it, so that
// the reuse check compares like with like. The slot is then -1 and the wide restore is skipped.
GLuint s_pb_wide_src;
int s_pb_wide_slot = -1;

// The journal's copies of what the allowed writes outside the rectangle covered.
struct PassJournalCopy {
    GLuint hr_tex, hr_rb, hr_fbo;
    int hr_w, hr_h;
    GLuint raw_tex, raw_fbo;
    int raw_w, raw_h;
};
RenderPassJournal s_pj;
// Parallel to s_pj: entry i here holds the pixels covered by the rectangle s_pj.x[i], y[i], w[i],
// h[i].
PassJournalCopy s_pj_gl[RENDER_PASS_JOURNAL_ENTRIES];

// -1 means not read yet. The first query reads the switch and keeps the answer until
// gl_pass_forget sets it back to -1.
int s_pass_verify = -1, s_pass_force_refuse = -1;
std::vector<u8> s_pv_hr, s_pv_raw;
u64 s_pv_cpu_hash;

// One rectangle from framebuffer to framebuffer, no filtering; the masks opened for it.
void blit(GLuint src, int sx, int sy, int w, int h, GLuint dst, int dx, int dy, GLbitfield mask)
{
    GLboolean colour[4];
    GLint stencil_mask = 0xFF;
    glGetBooleanv(GL_COLOR_WRITEMASK, colour);
    glGetIntegerv(GL_STENCIL_WRITEMASK, &stencil_mask);
    // The scissor test clips a blit, so with it on part of the rectangle would keep its old
    // pixels. It is not switched on again: on return scissoring is off and framebuffer 0 is bound,
    // while the colour and stencil masks are put back.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glStencilMask(0xFF);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    p_glBindFramebuffer(GL_DRAW_FRAMEBUFFER, dst);
    p_glBlitFramebuffer(sx, sy, sx + w, sy + h, dx, dy, dx + w, dy + h, mask, GL_NEAREST);
    p_glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glColorMask(colour[0], colour[1], colour[2], colour[3]);
    glStencilMask(GLuint(stencil_mask));
}

int scale(void) { return s_hr_scale > 0 ? s_hr_scale : 1; }

// Whether the context copies between images directly (4.3 or later): a blit of the mask
// stencil runs per pixel on software drivers, a copy moves the depth-stencil words as they are.
int s_copy_image = -1;

// The answer is cached, so the first call needs a current context. 4.3 and 5.0 pass, 4.2 does not,
// and the entry point must have been loaded as well.
int copy_image_ok(void)
{
    if (s_copy_image < 0) {
        GLint major = 0, minor = 0;
        glGetIntegerv(GL_MAJOR_VERSION, &major);
        glGetIntegerv(GL_MINOR_VERSION, &minor);
        s_copy_image = p_glCopyImageSubData && (major > 4 || (major == 4 && minor >= 3)) ? 1 : 0;
    }
    return s_copy_image;
}

// The scaled surface's rectangle from one framebuffer to another: colour as asked, the
// depth-stencil renderbuffer copied whole where the context can, else blitted with the colour.
void blit_hr(GLuint src_fbo, GLuint src_rb, int sx, int sy, int w, int h, GLuint dst_fbo, GLuint dst_rb, int dx,
             int dy, int colour)
{
    // The stencil moves on either path, while colour moves only when asked. With colour 0 the blit
    // mask is the stencil bit alone, which is how pass_restore leaves the new picture in place.
    if (!src_rb || !dst_rb || g_gl_test_pass_stencil_blit || !copy_image_ok()) {
        blit(src_fbo, sx, sy, w, h, dst_fbo, dx, dy,
             (colour ? GL_COLOR_BUFFER_BIT : 0) | GL_STENCIL_BUFFER_BIT);
        return;
    }
    if (colour)
        blit(src_fbo, sx, sy, w, h, dst_fbo, dx, dy, GL_COLOR_BUFFER_BIT);
    p_glCopyImageSubData(src_rb, GL_RENDERBUFFER, 0, sx, sy, 0, dst_rb, GL_RENDERBUFFER, 0, dx, dy, 0, w, h, 1);
}

// Must list the same fields as load_coherence. A field saved but not loaded would, after the pass,
// still describe what the pass did to the surfaces rather than what they hold once restored.
void save_coherence(PassCoherence* c)
{
    c->cpu_dirty = s_cpu_dirty;
    c->pack_dirty = s_pack_dirty;
    std::memcpy(c->up_rects, s_up_rects, sizeof c->up_rects);
    c->up_n = s_up_nrects;
    c->gpu_dirty = s_gpu_dirty;
    c->stencil_valid = s_stencil_valid;
    std::memcpy(c->present_dirty, s_present_dirty, sizeof c->present_dirty);
    c->force_present = s_force_present_remaining;
    c->last_path = s_last_present_path;
    c->last_dx = s_last_dx;
    c->last_dy = s_last_dy;
    c->last_dw = s_last_dw;
    c->last_dh = s_last_dh;
}

void load_coherence(const PassCoherence& c)
{
    s_cpu_dirty = c.cpu_dirty;
    s_pack_dirty = c.pack_dirty;
    std::memcpy(s_up_rects, c.up_rects, sizeof s_up_rects);
    s_up_nrects = c.up_n;
    s_gpu_dirty = c.gpu_dirty;
    s_stencil_valid = c.stencil_valid;
    std::memcpy(s_present_dirty, c.present_dirty, sizeof s_present_dirty);
    s_force_present_remaining = c.force_present;
    s_last_present_path = c.last_path;
    s_last_dx = c.last_dx;
    s_last_dy = c.last_dy;
    s_last_dw = c.last_dw;
    s_last_dh = c.last_dh;
}

// 64-bit FNV-1a over the CPU image's 64-bit words.
u64 cpu_hash(void)
{
    u64 h = 0xCBF29CE484222325ull;
    // Without a CPU image the bare seed is returned, so the hashes at begin and at end still
    // compare equal.
    if (!s_vram)
        return h;
    // 1024 * 512 pixels of 16 bits, four to a word, make 131072 rounds.
    for (size_t i = 0; i < 1024 * 512 / 4; i++) {
        u64 word;
        std::memcpy(&word, s_vram + i * 4, sizeof word);
        h = (h ^ word) * 1099511628211ull;
    }
    return h;
}

// The scaled and raw surfaces under the pass rectangle.
void read_surfaces(std::vector<u8>* hr, std::vector<u8>* raw)
{
    const int S = scale();
    // The scaled reading takes four bytes a pixel and the raw one two. For a 320 by 240 rectangle
    // at scale 2 that is 640 * 480 * 4 = 1228800 bytes and 320 * 240 * 2 = 153600 bytes.
    hr->assign(size_t(s_pass_w) * S * size_t(s_pass_h) * S * 4, 0);
    raw->assign(size_t(s_pass_w) * size_t(s_pass_h) * 2, 0);
    // Raw rows are w * 2 bytes long. At an alignment of 4 a row of 5 pixels would be padded from
    // 10 to 12 bytes and the read would run past the end of the vector.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_hr_fbo);
    glReadPixels(s_pass_x * S, s_pass_y * S, s_pass_w * S, s_pass_h * S, GL_RGBA, GL_UNSIGNED_BYTE, hr->data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, s_raw_fbo);
    glReadPixels(s_pass_x, s_pass_y, s_pass_w, s_pass_h, GL_RED_INTEGER, GL_UNSIGNED_SHORT, raw->data());
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

// Strides count pixels, not bytes, so the same routine packs VRAM rows into a buffer of stride w
// and spreads them out again.
void copy_cpu_rows(u16* to, int to_stride, const u16* from, int from_stride, int w, int h)
{
    for (int row = 0; row < h; row++)
        std::memcpy(to + size_t(row) * size_t(to_stride), from + size_t(row) * size_t(from_stride),
                    size_t(w) * sizeof(u16));
}

} // namespace

GLenum pass_first_error(void)
{
    // Empties the error queue and keeps the oldest entry. Calling it just before an operation
    // therefore makes the next call report only that operation's errors.
    GLenum first = GL_NO_ERROR;
    for (GLenum e; (e = glGetError()) != GL_NO_ERROR;)
        if (first == GL_NO_ERROR)
            first = e;
    return first;
}

int pass_verify_switch(void)
{
    if (s_pass_verify < 0)
        s_pass_verify = psx_switch_on("PSX_RENDER_PASS_VERIFY");
    return s_pass_verify;
}

int pass_refuse_forced(void)
{
    if (s_pass_force_refuse < 0) {
        s_pass_force_refuse = psx_switch_on("PSX_RENDER_PASS_REFUSE");
        if (s_pass_force_refuse)
            std::fprintf(stderr, "corvane: render passes refused by the backend (PSX_RENDER_PASS_REFUSE, debug)\n");
    }
    return s_pass_force_refuse;
}

int gl_renderer_pass_force_refuse(int on)
{
    gl_rth_acquire("pass_force_refuse");
    s_pass_force_refuse = on != 0;
    return s_pass_force_refuse;
}

int pass_make_color_fbo(GLuint* tex, GLuint* rb, GLuint* fbo, int* w, int* h, int want_w, int want_h,
                        GLenum internal_format, GLenum format, GLenum type)
{
    // Only an exact size match is kept. Larger textures are rebuilt too, because their size is
    // part of what callers rely on.
    if (*fbo && *w == want_w && *h == want_h)
        return 1;
    RenderPassBeginDiag& d = s_pass_begin_diag;
    d.gl_error_before = pass_first_error();
    GLuint none = 0;
    // delete_surface takes a renderbuffer pointer, so surfaces without one pass the address of a
    // zero name.
    delete_surface(tex, rb ? rb : &none, fbo);
    s_pass_allocs++;
    *tex = make_tex(internal_format, want_w, want_h, format, type);
    if (rb)
        *rb = make_depth_stencil(want_w, want_h);
    const int complete = make_fbo(fbo, *tex, rb ? *rb : 0); // prints an incomplete status
    d.fbo_status = s_last_fbo_status;
    d.gl_error = pass_first_error();
    // Zeroing the stored size makes the next call miss the early return above and build the
    // surface again instead of reusing an incomplete one.
    if (!complete) {
        *w = *h = 0;
        return 0;
    }
    *w = want_w;
    *h = want_h;
    return 1;
}

// The texture must already have storage for the region read: r.w by r.h times the scale, or for a
// wide rectangle the full wide width by r.h times the slot's own scale. If no wide slot matches
// r.x the texture keeps its old contents.
void pass_capture_into(GLuint tex, const GlPassRect& r)
{
    hiw_flush_queue();
    GLuint src = s_hr_fbo;
    int sx = r.x * scale(), sy = r.y * scale(), sw = r.w * scale(), sh = r.h * scale();
    if (r.wide) {
        const int slot = wide_slot_of_base(r.x);
        if (slot < 0)
            return;
        const int ws = s_wide_as[slot] > 0 ? s_wide_as[slot] : 1;
        src = s_wide_fbo[slot];
        // Before the read, the columns starting at r.x are copied into the middle of the same
        // surface, leaving g_wide_off columns on each side. With a width of 424 and an offset of
        // 52, for example, 320 columns go to 52..371.
        if (wide_fast_active() && glw::g_wide_w > 2 * glw::g_wide_off) {
            const int cols = glw::g_wide_w - 2 * glw::g_wide_off;
            blit(src, r.x * ws, r.y * ws, cols * ws, r.h * ws, src, glw::g_wide_off * ws, r.y * ws,
                 GL_COLOR_BUFFER_BIT);
            wst_add(slot, glw::g_wide_off, r.y, glw::g_wide_off + cols, r.y + r.h);
        }
        // A wide picture is read from column 0 across the full width; r.x served only to find the
        // slot.
        sx = 0;
        sy = r.y * ws;
        sw = glw::g_wide_w * ws;
        sh = r.h * ws;
    }
    glDisable(GL_SCISSOR_TEST);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, src);
    glBindTexture(GL_TEXTURE_2D, tex);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sx, sy, sw, sh);
    glBindTexture(GL_TEXTURE_2D, 0);
    p_glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

void pass_flush_drawing(void)
{
    flush_flat_batch_impl();
    flush_tex_batch_impl();
    flush_cpu_upload();
}

// Returns null on success, or the name of the step that failed. Reuse compares rectangle, scale
// and wide framebuffer but never looks at pixels, so may_reuse is only right when the caller knows
// the surfaces and the coherence state have not changed since the last backup.
const char* pass_backup_take(int x, int y, int w, int h, GLuint wide_fbo, int may_reuse)
{
    const int S = scale();
    if (may_reuse && s_pb_valid && s_pb_x == x && s_pb_y == y && s_pb_w == w && s_pb_h == h && s_pb_scale == S &&
        s_pb_wide_src == wide_fbo) {
        s_pb_reused++;
        return nullptr;
    }
    // The backup counts as invalid until the last copy is done, so a failure half way cannot leave
    // a mixed backup that a later begin would reuse.
    s_pb_valid = 0;
    s_pass_stage = "backup_hr";
    if (!pass_make_color_fbo(&s_pb_hr_tex, &s_pb_hr_rb, &s_pb_hr_fbo, &s_pb_hr_w, &s_pb_hr_h, w * S, h * S, GL_RGBA8,
                             GL_RGBA, GL_UNSIGNED_BYTE))
        return "backup_hr";
    s_pass_stage = "backup_raw";
    if (!pass_make_color_fbo(&s_pb_raw_tex, nullptr, &s_pb_raw_fbo, &s_pb_raw_w, &s_pb_raw_h, w, h, GL_R16UI,
                             GL_RED_INTEGER, GL_UNSIGNED_SHORT))
        return "backup_raw";
    blit_hr(s_hr_fbo, s_hr_rb, x * S, y * S, w * S, h * S, s_pb_hr_fbo, s_pb_hr_rb, 0, 0, 1);
    blit(s_raw_fbo, x, y, w, h, s_pb_raw_fbo, 0, 0, GL_COLOR_BUFFER_BIT);
    s_pb_wide_slot = wide_fbo ? wide_slot_of(wide_fbo) : -1;
    if (s_pb_wide_slot >= 0) {
        const int ws = s_wide_as[s_pb_wide_slot] > 0 ? s_wide_as[s_pb_wide_slot] : 1;
        s_pass_stage = "backup_wide";
        if (!pass_make_color_fbo(&s_pb_wide_tex, &s_pb_wide_rb, &s_pb_wide_fbo, &s_pb_wide_w, &s_pb_wide_h,
                                 glw::g_wide_w * ws, h * ws, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE))
            return "backup_wide";
        // The wide surface is saved across its full width and only limited in rows, hence x 0 on
        // both sides.
        blit(wide_fbo, 0, y * ws, glw::g_wide_w * ws, h * ws, s_pb_wide_fbo, 0, 0,
             GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    }
    const size_t need = size_t(w) * size_t(h);
    if (s_pb_cpu_cap < need) {
        // The buffer only grows. When realloc fails the old block is still valid, and pointer and
        // capacity are left untouched so they stay in step.
        u16* grown = static_cast<u16*>(std::realloc(s_pb_cpu, need * sizeof(u16)));
        if (!grown)
            return "backup_cpu";
        s_pb_cpu = grown;
        s_pb_cpu_cap = need;
    }
    // VRAM rows are 1024 pixels apart, so x 320, y 240 starts at pixel 240 * 1024 + 320 = 246080.
    copy_cpu_rows(s_pb_cpu, w, s_vram + size_t(y) * 1024 + size_t(x), 1024, w, h);
    save_coherence(&s_pb_state);
    s_pb_valid = 1;
    s_pb_x = x;
    s_pb_y = y;
    s_pb_w = w;
    s_pb_h = h;
    s_pb_scale = S;
    s_pb_wide_src = wide_fbo;
    return nullptr;
}

void pass_verify_begin(void)
{
    // Cleared even when verification is off: empty vectors are how pass_restore knows that no
    // reading was taken at begin.
    s_pv_hr.clear();
    s_pv_raw.clear();
    if (!pass_verify_switch())
        return;
    read_surfaces(&s_pv_hr, &s_pv_raw);
    s_pv_cpu_hash = cpu_hash();
}

// With keep set, the colour drawn by the pass stays on the scaled and wide surfaces, while
// stencil, raw words, CPU rows and coherence state still go back. With keep 0 everything goes
// back. Does nothing when no pass is open.
void pass_restore(int keep)
{
    if (!s_pass_active)
        return;
    const int S = scale();
    // Order matters where entries overlap: a later copy already contains the earlier write's
    // result, so entry 0 has to be put back last for the contents from begin to win.
    for (int i = s_pj.count - 1; i >= 0; i--) {
        const PassJournalCopy& e = s_pj_gl[i];
        blit(e.hr_fbo, 0, 0, s_pj.w[i] * S, s_pj.h[i] * S, s_hr_fbo, s_pj.x[i] * S, s_pj.y[i] * S,
             GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        blit(e.raw_fbo, 0, 0, s_pj.w[i], s_pj.h[i], s_raw_fbo, s_pj.x[i], s_pj.y[i], GL_COLOR_BUFFER_BIT);
    }
    render_pass_journal_rollback(&s_pj, s_vram, 1024);

    const int x = s_pass_x, y = s_pass_y, w = s_pass_w, h = s_pass_h;
    blit_hr(s_pb_hr_fbo, s_pb_hr_rb, 0, 0, w * S, h * S, s_hr_fbo, s_hr_rb, x * S, y * S, !keep);
    blit(s_pb_raw_fbo, 0, 0, w, h, s_raw_fbo, x, y, GL_COLOR_BUFFER_BIT);
    const int wide_now = wide_slot_of_base(x);
    // The wide rows are written back only if the slot for this base still has the framebuffer they
    // were copied from; otherwise they would land in a different surface.
    if (s_pb_wide_src && s_pb_wide_slot >= 0 && wide_now >= 0 && s_wide_fbo[wide_now] == s_pb_wide_src) {
        const int ws = s_wide_as[s_pb_wide_slot] > 0 ? s_wide_as[s_pb_wide_slot] : 1;
        blit(s_pb_wide_fbo, 0, 0, glw::g_wide_w * ws, h * ws, s_pb_wide_src, 0, y * ws,
             keep ? GL_STENCIL_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        wst_add(s_pb_wide_slot, 0, y, glw::g_wide_w, y + h);
    }
    copy_cpu_rows(s_vram + size_t(y) * 1024 + size_t(x), 1024, s_pb_cpu, w, w, h);
    // Comes after the copies, so that the state describes the restored surfaces.
    load_coherence(s_pb_state);
    s_pass_active = 0;
    s_pass_local = 0;
    if (keep) {
        // The surfaces now hold the pass's colour, so the backup no longer matches them and must
        // not be reused.
        s_pb_valid = 0;
        // Marked after load_coherence, which overwrites the present dirty map and would wipe an
        // earlier mark. The corners are inclusive: x 0 with w 320 ends at 319.
        present_dirty_rect(x, y, x + w - 1, y + h - 1, 1);
        s_pv_ok = 1;
        return;
    }
    if (!pass_verify_switch()) {
        s_pv_ok = 1;
        return;
    }
    std::vector<u8> hr, raw;
    // If nothing was read at begin there is nothing to compare with, and the check reports failure
    // rather than success. Only discarded passes are compared, since a kept one changes the colour
    // on purpose.
    const int had = !s_pv_hr.empty() && !s_pv_raw.empty();
    read_surfaces(&hr, &raw);
    s_pv_ok = had && hr == s_pv_hr && raw == s_pv_raw && cpu_hash() == s_pv_cpu_hash;
}

// ---- The write journal's GL side -----------------------------------------------------------

int gl_renderer_pass_open_rect(int rect[4])
{
    if (!s_pass_active)
        return 0;
    rect[0] = s_pass_x;
    rect[1] = s_pass_y;
    rect[2] = s_pass_w;
    rect[3] = s_pass_h;
    return 1;
}

RenderPassJournal* gl_renderer_pass_journal(void) { return &s_pj; }

u16* gl_renderer_pass_cpu_vram(void) { return s_vram; }

// Does the steps that can fail, or that must come first, before the copy. Only the size matters
// here, because the saved pixels sit at the copy's own corner.
int gl_renderer_pass_journal_prepare(int index, int x, int y, int w, int h)
{
    if (!s_pass_active || index < 0 || index >= RENDER_PASS_JOURNAL_ENTRIES || w <= 0 || h <= 0 ||
        g_gl_test_pass_journal_fail)
        return 0;
    (void)x;
    (void)y;
    const int S = scale();
    PassJournalCopy& e = s_pj_gl[index];
    if (!pass_make_color_fbo(&e.hr_tex, &e.hr_rb, &e.hr_fbo, &e.hr_w, &e.hr_h, w * S, h * S, GL_RGBA8, GL_RGBA,
                             GL_UNSIGNED_BYTE) ||
        !pass_make_color_fbo(&e.raw_tex, nullptr, &e.raw_fbo, &e.raw_w, &e.raw_h, w, h, GL_R16UI, GL_RED_INTEGER,
                             GL_UNSIGNED_SHORT))
        return 0;
    // Batched drawing and pending CPU uploads have to reach the surfaces first, or the copy that
    // follows would miss them.
    pass_flush_drawing();
    return 1;
}

// Must run before the outside write reaches the surfaces, and after a prepare for the same index
// and size. A missing or too small copy is refused with 0 and nothing is counted.
int gl_renderer_pass_journal_copy(int index, int x, int y, int w, int h)
{
    if (!s_pass_active || index < 0 || index >= RENDER_PASS_JOURNAL_ENTRIES)
        return 0;
    const int S = scale();
    const PassJournalCopy& e = s_pj_gl[index];
    if (!e.hr_fbo || !e.raw_fbo || e.hr_w < w * S || e.hr_h < h * S)
        return 0;
    blit(s_hr_fbo, x * S, y * S, w * S, h * S, e.hr_fbo, 0, 0, GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    blit(s_raw_fbo, x, y, w, h, e.raw_fbo, 0, 0, GL_COLOR_BUFFER_BIT);
    s_pj_total++;
    return 1;
}

// Only the count is reset. The textures stay allocated for the next pass that journals a write of
// the same size.
void pass_journal_clear(void) { s_pj.count = 0; }

// Drops the GL names without deleting them, for use when they no longer belong to the current
// context. The zeroed sizes make every surface be built again on next use. The CPU buffer and its
// capacity stay, as heap memory does not depend on the context.
void gl_pass_forget(void)
{
    s_pb_hr_tex = s_pb_hr_rb = s_pb_hr_fbo = 0;
    s_pb_raw_tex = s_pb_raw_fbo = 0;
    s_pb_wide_tex = s_pb_wide_rb = s_pb_wide_fbo = 0;
    s_pb_hr_w = s_pb_hr_h = s_pb_raw_w = s_pb_raw_h = s_pb_wide_w = s_pb_wide_h = 0;
    s_pb_valid = 0;
    s_pb_wide_src = 0;
    std::memset(s_pj_gl, 0, sizeof s_pj_gl);
    s_pj.count = 0;
    s_pass_active = s_pass_local = 0;
    s_pass_verify = s_pass_force_refuse = -1;
    s_copy_image = -1;
}
