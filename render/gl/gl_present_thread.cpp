// The present thread's OpenGL side: the slot surfaces the render thread draws finished frames
// into (pt_target_fbo, which the framebuffer-0 redirect and the swap use), the shared context
// and slot format chosen at the render thread's start, the three callbacks the slot queue runs
// on its own thread (bind, show a slot and swap, drop a fence), the shutdown, and the request
// and status calls. Slot surfaces live on the main context, read framebuffers on the present
// context; fences order the two. While the present thread runs, the main context is bound to a
// hidden window of its own: with both contexts bound to the game window, Mesa updates that
// window's shared buffers from two threads after a resize (a heap corruption).
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "platform/sdl/plat_sdl.h"
#include "platform/sdl/plat_sdl_gl.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/pipeline/present_thread.h"

u8 s_pt_on;
std::atomic<int> s_pt_interval_gen;
void (*g_gl_test_pt_before_present)(int slot);

namespace {

int s_pt_want, s_pt_slots = 3;
void* s_pt_ctx;
SDL_Window* s_pt_main_win; // the main context's drawable while the present thread runs
GLenum s_pt_format = GL_RGBA8;

// Per slot, on the main context.
GLuint s_pts_tex[4], s_pts_rb[4], s_pts_fbo[4];
int s_pts_w[4], s_pts_h[4];
std::atomic<int> s_pts_gen[4];
// Per slot, on the present context.
GLuint s_ptp_fbo[4];
int s_ptp_gen[4];
int s_ptp_interval_gen = -1;

GLsync as_sync(u64 v) { return reinterpret_cast<GLsync>(uintptr_t(v)); }

void window_px(int* w, int* h)
{
    plat_sdl_gl_drawable_size(s_win, w, h);
    *w = *w < 1 ? 1 : *w;
    *h = *h < 1 ? 1 : *h;
}

void delete_slot(int i)
{
    if (s_pts_fbo[i]) {
        p_glDeleteFramebuffers(1, &s_pts_fbo[i]);
        p_glDeleteRenderbuffers(1, &s_pts_rb[i]);
        glDeleteTextures(1, &s_pts_tex[i]);
    }
    s_pts_fbo[i] = s_pts_rb[i] = s_pts_tex[i] = 0;
    s_pts_w[i] = s_pts_h[i] = 0;
}

int cb_ctx(void*, int on)
{
    if (on) {
        if (!plat_sdl_gl_make_current(s_win, s_pt_ctx))
            return 0;
        s_ptp_interval_gen = -1;
        return 1;
    }
    for (int i = 0; i < 4; i++) {
        if (s_ptp_fbo[i])
            p_glDeleteFramebuffers(1, &s_ptp_fbo[i]);
        s_ptp_fbo[i] = 0;
        s_ptp_gen[i] = 0;
    }
    glFinish();
    plat_sdl_gl_make_current(s_win, nullptr);
    return 1;
}

u64 cb_present(void*, int slot, u64 fence)
{
    if (g_gl_test_pt_before_present)
        g_gl_test_pt_before_present(slot);
    const int gen = s_pt_interval_gen.load(std::memory_order_acquire);
    if (s_ptp_interval_gen != gen) {
        s_ptp_interval_gen = gen;
        if (!plat_sdl_gl_set_swap_interval(s_swap_interval) && s_swap_interval < 0)
            plat_sdl_gl_set_swap_interval(1);
    }
    if (fence) {
        p_glWaitSync(as_sync(fence), 0, GL_TIMEOUT_IGNORED);
        p_glDeleteSync(as_sync(fence));
    }
    const int sgen = s_pts_gen[slot].load(std::memory_order_acquire);
    const int fresh = !s_ptp_fbo[slot];
    if (fresh)
        p_glGenFramebuffers(1, &s_ptp_fbo[slot]);
    // Framebuffer objects are not shared between contexts: the present context keeps its own,
    // attached again whenever the render thread re-created the slot texture.
    p_glBindFramebuffer_raw(GL_READ_FRAMEBUFFER, s_ptp_fbo[slot]);
    if (fresh || s_ptp_gen[slot] != sgen) {
        p_glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_pts_tex[slot], 0);
        s_ptp_gen[slot] = sgen;
    }
    p_glBindFramebuffer_raw(GL_DRAW_FRAMEBUFFER, 0);
    glDisable(GL_SCISSOR_TEST);
    int W = 0, H = 0;
    window_px(&W, &H);
    const int sw = s_pts_w[slot], sh = s_pts_h[slot];
    if (W == sw && H == sh) {
        p_glBlitFramebuffer(0, 0, sw, sh, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    } else {
        glViewport(0, 0, W, H);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        p_glBlitFramebuffer(0, 0, sw, sh, 0, 0, W, H, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    }
    const GLsync done = p_glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    plat_sdl_gl_swap_window(s_win);
    return u64(uintptr_t(done));
}

void cb_dispose(void*, u64 fence)
{
    if (fence)
        p_glDeleteSync(as_sync(fence));
}

// Alpha bits of the window's colour buffer decide the slot format; RGBA8 when unknown.
GLenum choose_format(void)
{
    p_glBindFramebuffer_raw(GL_FRAMEBUFFER, 0);
    while (glGetError() != GL_NO_ERROR) {
    }
    GLint alpha = 1;
    if (p_glGetFramebufferAttachmentParameteriv) {
        p_glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_BACK_LEFT, GL_FRAMEBUFFER_ATTACHMENT_ALPHA_SIZE,
                                                &alpha);
        if (glGetError() != GL_NO_ERROR)
            alpha = 1;
    }
    return alpha > 0 ? GL_RGBA8 : GL_RGB8;
}

// The main context back on the game window, its hidden one gone.
void release_main_window(void)
{
    plat_sdl_gl_make_current(s_win, s_ctx);
    plat_sdl_window_destroy(s_pt_main_win);
    s_pt_main_win = nullptr;
}

} // namespace

GLuint pt_target_fbo(void)
{
    const int i = pt_current();
    if (i < 0)
        return 0;
    int W = 0, H = 0;
    window_px(&W, &H);
    if (s_pts_fbo[i] && s_pts_w[i] == W && s_pts_h[i] == H)
        return s_pts_fbo[i];
    GLint tex = 0, rb = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &tex);
    glGetIntegerv(GL_RENDERBUFFER_BINDING, &rb);
    delete_slot(i);
    glGenTextures(1, &s_pts_tex[i]);
    glBindTexture(GL_TEXTURE_2D, s_pts_tex[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(s_pt_format), W, H, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    p_glGenRenderbuffers(1, &s_pts_rb[i]);
    p_glBindRenderbuffer(GL_RENDERBUFFER, s_pts_rb[i]);
    p_glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, W, H);
    p_glGenFramebuffers(1, &s_pts_fbo[i]);
    p_glBindFramebuffer_raw(GL_FRAMEBUFFER, s_pts_fbo[i]);
    p_glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_pts_tex[i], 0);
    p_glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, s_pts_rb[i]);
    if (p_glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        std::printf("corvane: present thread: slot FBO incomplete\n");
    glBindTexture(GL_TEXTURE_2D, GLuint(tex));
    p_glBindRenderbuffer(GL_RENDERBUFFER, GLuint(rb));
    s_pts_w[i] = W;
    s_pts_h[i] = H;
    s_pts_gen[i].fetch_add(1, std::memory_order_release);
    return s_pts_fbo[i];
}

int pt_is_slot_fbo(GLuint fbo)
{
    for (GLuint f : s_pts_fbo)
        if (fbo && f == fbo)
            return 1;
    return 0;
}

void pt_begin(void)
{
    if (!s_pt_want || s_pt_on || !s_win || !s_ctx)
        return;
    if (!p_glFenceSync || !p_glWaitSync || !p_glDeleteSync) {
        std::printf("corvane: present thread: no sync objects; swaps stay on the render thread\n");
        return;
    }
    s_pt_format = choose_format();
    s_pt_main_win = plat_sdl_window_create("corvane render", 1, 1, PLAT_SDL_WINDOW_OPENGL | PLAT_SDL_WINDOW_HIDDEN);
    if (!s_pt_main_win) {
        std::printf("corvane: present thread: no drawable for the main context (%s); swaps stay on the render "
                    "thread\n",
                    plat_sdl_error());
        return;
    }
    s_pt_ctx = plat_sdl_gl_create_shared_context(s_win);
    if (!s_pt_ctx) {
        std::printf("corvane: present thread: shared context failed (%s); swaps stay on the render thread\n",
                    plat_sdl_error());
        release_main_window();
        return;
    }
    plat_sdl_gl_make_current(s_win, nullptr);
    if (!plat_sdl_gl_make_current(s_pt_main_win, s_ctx)) {
        std::printf("corvane: present thread: main context refused its drawable (%s); swaps stay on the render "
                    "thread\n",
                    plat_sdl_error());
        plat_sdl_gl_destroy_context(s_pt_ctx);
        s_pt_ctx = nullptr;
        release_main_window();
        return;
    }
    for (int i = 0; i < 4; i++) {
        s_pts_fbo[i] = s_pts_rb[i] = s_pts_tex[i] = 0;
        s_pts_w[i] = s_pts_h[i] = 0;
    }
    const PtConfig cfg{s_pt_slots, cb_ctx, cb_present, cb_dispose, nullptr};
    if (pt_start(&cfg)) {
        s_pt_on = 1;
        std::printf("corvane: present thread on (%d slots)\n", s_pt_slots);
        return;
    }
    std::printf("corvane: present thread: start failed; swaps stay on the render thread\n");
    plat_sdl_gl_destroy_context(s_pt_ctx);
    s_pt_ctx = nullptr;
    release_main_window();
}

void pt_end(void)
{
    if (!s_pt_on)
        return;
    glFlush();
    pt_stop();
    s_pt_on = 0;
    for (int i = 0; i < 4; i++)
        delete_slot(i);
    plat_sdl_gl_destroy_context(s_pt_ctx);
    s_pt_ctx = nullptr;
    release_main_window();
    p_glBindFramebuffer_raw(GL_FRAMEBUFFER, 0);
}

SDL_Window* pt_main_drawable(void) { return s_pt_on ? s_pt_main_win : s_win; }

void gl_renderer_set_present_thread(int enable, int slots)
{
    s_pt_want = enable != 0;
    s_pt_slots = slots < 2 ? 2 : slots > 4 ? 4 : slots;
}

int gl_renderer_present_thread_active(void) { return s_pt_on; }

int gl_renderer_present_thread_json(char* buf, int size)
{
    if (!buf || size < 1)
        return 0;
    PtStats pt{};
    pt_get_stats(&pt);
    const int n = std::snprintf(
        buf, size_t(size),
        "\"present_thread\":{\"active\":%d,\"slots\":%d,\"submits\":%llu,\"presents\":%llu,"
        "\"waits\":%llu,\"wait_ms\":%.3f,\"swap_ms_avg\":%.3f,\"swap_ms_max\":%.3f,\"queued_high\":%d}",
        int(s_pt_on), pt.slots, (unsigned long long)pt.submits, (unsigned long long)pt.presents,
        (unsigned long long)pt.producer_waits, pt.producer_wait_ns / 1e6,
        pt.presents ? double(pt.present_ns_total) / double(pt.presents) / 1e6 : 0.0, pt.present_ns_max / 1e6,
        pt.queued_high);
    if (n < 0 || n >= size) {
        buf[0] = 0;
        return 0;
    }
    return n;
}
