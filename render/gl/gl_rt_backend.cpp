// GL_RT_BACKEND: the renderer table the GPU core uses while the render thread runs. Drawing
// and state slots write one ring record each (little-endian 32-bit words in argument order,
// 16-bit values zero-extended) for gl_rth_exec to replay; slots that must answer borrow the
// context and act directly; scale, filter and draw-area queries answer from the emulation-side
// mirror. Called on the emulation thread only; owns the mirror (s_rthm_*).
#include <cstring>

#include "render/gl/gl_internal.h"
#include "render/gl/gl_render_thread.h"
#include "render/gl/gl_rt_internal.h"
#include "render/pipeline/render_thread.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/ws/ws_hud.h"

// Each drawing or state call ends either as a ring record or as a direct call, never as both. A
// recording slot asks rth_record_mode first and, outside recording, makes the direct call and
// returns. When recording, it brings the mirror up to date where a later decision or query reads
// it, then writes the record through record(). If the ring refuses, record() borrows the context
// and the slot makes the direct call itself, which keeps the call in its place in the order.
// gl_rt_backend hands out the table, less the native-wide slots when the direct table cannot show
// wide surfaces.
int s_rthm_scale, s_rthm_wide_w, s_rthm_wide_off, s_rthm_cur;
// s_rthm_base holds the bases of up to four wide surfaces, a negative entry being free;
// s_rthm_area holds x1, y1, x2, y2 as last recorded.
int s_rthm_base[4], s_rthm_area[4];

// Must be evaluated while the primitive is being recorded, since the answer concerns the primitive
// in hand and travels in the record's header for the replay. Without a wide surface or with
// backdrop stretching off the class is 0, unclassified.
s16 gl_rth_draw_class(void)
{
    if (s_rthm_wide_w <= 0 || !g_ws_bd_stretch_on)
        return 0;
    // The mask keeps the phase within bits 2-3. Phase 2 gives 1 + 4 * 2 = 9, binary 1001:
    // classified, not tagged, phase 2. The largest value is 13.
    if (g_ws_bd_phase_mode)
        return s16(1 + 4 * (psx_ws_prim_in_backdrop() & 3));
    return psx_ws_prim_is_tagged() ? 3 : 1;
}

namespace {

const GpuBackend& direct(void) { return *gl_backend_direct(); }

u32 word(int v) { return u32(v); }
u32 word(u32 v) { return v; }
u32 word(unsigned short v) { return v; }
u32 word(float f)
{
    // The bits are copied, not converted, so that rt_word_float restores exactly the same float on
    // replay.
    u32 w;
    std::memcpy(&w, &f, 4);
    return w;
}

// Writes one command of fixed words; a refused record is drawn directly after a borrow, so no
// drawing is lost. Returns 1 when recorded.
template <class... A> int record(u16 id, s16 flags, A... args)
{
    // One word for each argument, so argument order and count are the payload's layout. At least
    // one argument is needed, because an empty pack would leave an array without elements.
    const u32 words[] = {word(args)...};
    void* p = rt_cmd_begin(id, flags, sizeof words);
    if (!p) {
        // The borrow has to come before the return: callers answer a 0 with a direct call, which
        // needs the context on this thread.
        gl_rth_acquire("record_refused");
        return 0;
    }
    std::memcpy(p, words, sizeof words);
    rt_cmd_commit();
    return 1;
}

// A native-wide surface can be allocated at the larger of the mirrored and allocation scales.
bool wide_can_allocate(void)
{
    // The products below are 64-bit because s is. With scale 4 and a width of 640 the limit must
    // be at least 2560 for the width and 2048 for the 512 lines; a limit below 1 counts as no
    // limit.
    const long long s = s_rthm_scale > s_alloc_scale ? s_rthm_scale : s_alloc_scale;
    const long long m = s_gl_max_dim;
    return m < 1 || (m >= s_rthm_wide_w * s && m >= 512 * s);
}

// Gives the entry's index, so 0 is a hit and callers must test for >= 0 rather than for non-zero.
int mirrored_base(int base)
{
    for (int i = 0; i < 4; i++)
        if (s_rthm_base[i] == base)
            return i;
    return -1;
}

// Does not look for duplicates: callers check mirrored_base first, or one base would use up two
// entries. With all four taken it returns 0 and evicts nothing.
int take_free_base(int base)
{
    for (int i = 0; i < 4; i++)
        if (s_rthm_base[i] < 0) {
            s_rthm_base[i] = base;
            return 1;
        }
    return 0;
}

// Runs the direct slot when this call must not record (before it the mode may have borrowed).
#define RTB_DIRECT_UNLESS_RECORDING(slot, ...)                                                     \
    do {                                                                                           \
        if (!rth_record_mode()) {                                                                  \
            direct().slot(__VA_ARGS__);                                                            \
            return;                                                                                \
        }                                                                                          \
    } while (0)
// Records, or acts directly when the ring refuses (after the borrow that refusal made).
#define RTB_RECORD(slot, id, flags, ...)                                                           \
    do {                                                                                           \
        if (!record(id, flags, __VA_ARGS__))                                                       \
            direct().slot(__VA_ARGS__);                                                            \
    } while (0)
// Expands to two statements, the first of which may return from the enclosing function, so it fits
// only void slots and must not follow an unbraced if. The flags expression is evaluated only when
// recording, so a direct call never computes the draw class.
#define RTB_SLOT(slot, id, flags, ...)                                                             \
    RTB_DIRECT_UNLESS_RECORDING(slot, __VA_ARGS__);                                                \
    RTB_RECORD(slot, id, flags, __VA_ARGS__)

// True when the render thread is running, the caller is another thread and rt_held reports no
// hold. Getters then answer from the mirror, because the direct table's state may lag behind
// records still queued.
bool owns_context(void) { return s_rth_on && !rt_on_render_thread() && !rt_held(); }

void rtb_init(u16* vram)
{
    if (s_rth_on && !rt_on_render_thread())
        gl_rth_acquire("init");
    // The shared image is noted before the direct init, since gl_rth_after_init runs last and may
    // point the rasteriser at the private image instead.
    if (s_rth_on)
        s_rth_vram_pub = vram;
    direct().init(vram);
    gl_rth_after_init();
}

// Leaves s_rthm_scale alone; gl_rth_seed_mirror is what loads the mirror from the real state.
void rtb_set_scale(int n)
{
    gl_rth_acquire("set_scale");
    direct().set_scale(n);
}

int rtb_scale(void) { return owns_context() ? s_rthm_scale : direct().scale(); }

void rtb_set_texture_filter(unsigned f)
{
    gl_rth_acquire("texture_filter");
    direct().set_texture_filter(f);
}

// Needs no mirror: no record carries the filter, and the setter borrows before changing it, so a
// queued command cannot make this answer out of date.
unsigned rtb_texture_filter(void) { return direct().texture_filter(); }

// The number after the slot name is the command id and must match what gl_rth_exec replays. State
// commands pass 0 as flags; the drawing commands 9 to 17 pass the widescreen class there.
void rtb_set_semi_transparency(int enabled, int mode) { RTB_SLOT(set_semi_transparency, 1, 0, enabled, mode); }
void rtb_set_mask_bits(int set, int check) { RTB_SLOT(set_mask_bits, 2, 0, set, check); }
void rtb_set_texture_window(u32 raw) { RTB_SLOT(set_texture_window, 3, 0, raw); }
void rtb_set_color_modulation(int r, int g, int b, int raw) { RTB_SLOT(set_color_modulation, 4, 0, r, g, b, raw); }
void rtb_set_precise_triangle(int valid, int x0, int y0, int x1, int y1, int x2, int y2)
{
    RTB_SLOT(set_precise_triangle, 5, 0, valid, x0, y0, x1, y1, x2, y2);
}
void rtb_set_perspective_triangle(int valid, float q0, float q1, float q2)
{
    RTB_SLOT(set_perspective_triangle, 6, 0, valid, q0, q1, q2);
}
void rtb_fill_rect(int x, int y, int w, int h, u16 c) { RTB_SLOT(fill_rect, 7, 0, x, y, w, h, c); }
void rtb_copy_rect(int sx, int sy, int dx, int dy, int w, int h) { RTB_SLOT(copy_rect, 8, 0, sx, sy, dx, dy, w, h); }
void rtb_draw_flat_triangle(int x0, int y0, int x1, int y1, int x2, int y2, u16 c)
{
    RTB_SLOT(draw_flat_triangle, 9, gl_rth_draw_class(), x0, y0, x1, y1, x2, y2, c);
}
void rtb_draw_gouraud_triangle(int x0, int y0, u16 c0, int x1, int y1, u16 c1, int x2, int y2, u16 c2)
{
    RTB_SLOT(draw_gouraud_triangle, 10, gl_rth_draw_class(), x0, y0, c0, x1, y1, c1, x2, y2, c2);
}
void rtb_draw_textured_triangle(int x0, int y0, int u0, int v0, int x1, int y1, int u1, int v1, int x2, int y2,
                                int u2, int v2, u16 cx, u16 cy, u16 tp)
{
    RTB_SLOT(draw_textured_triangle, 11, gl_rth_draw_class(), x0, y0, u0, v0, x1, y1, u1, v1, x2, y2, u2, v2, cx, cy, tp);
}
void rtb_draw_shaded_textured_triangle(int x0, int y0, int u0, int v0, u32 c0, int x1, int y1, int u1, int v1,
                                       u32 c1, int x2, int y2, int u2, int v2, u32 c2, u16 cx, u16 cy, u16 tp,
                                       int raw)
{
    RTB_SLOT(draw_shaded_textured_triangle, 12, gl_rth_draw_class(), x0, y0, u0, v0, c0, x1, y1, u1, v1, c1, x2, y2, u2,
             v2, c2, cx, cy, tp, raw);
}
void rtb_draw_flat_rect(int x, int y, int w, int h, u16 c) { RTB_SLOT(draw_flat_rect, 13, gl_rth_draw_class(), x, y, w, h, c); }
void rtb_draw_textured_rect(int x, int y, int w, int h, int u, int v, u16 cx, u16 cy, u16 tp)
{
    RTB_SLOT(draw_textured_rect, 14, gl_rth_draw_class(), x, y, w, h, u, v, cx, cy, tp);
}
void rtb_draw_textured_rect_scaled(int x, int y, int w, int h, int u0, int v0, int u1, int v1, u16 cx, u16 cy,
                                   u16 tp)
{
    RTB_SLOT(draw_textured_rect_scaled, 15, gl_rth_draw_class(), x, y, w, h, u0, v0, u1, v1, cx, cy, tp);
}
void rtb_draw_line(int x0, int y0, int x1, int y1, u16 c) { RTB_SLOT(draw_line, 16, gl_rth_draw_class(), x0, y0, x1, y1, c); }
void rtb_draw_shaded_line(int x0, int y0, u16 c0, int x1, int y1, u16 c1)
{
    RTB_SLOT(draw_shaded_line, 17, gl_rth_draw_class(), x0, y0, c0, x1, y1, c1);
}

int rtb_render_display(u32* out, int stride, int x, int y, int w, int h)
{
    gl_rth_acquire("render_display");
    return direct().render_display(out, stride, x, y, w, h);
}
int rtb_render_display_hires(u32* out, int stride, int x, int y, int w, int h)
{
    gl_rth_acquire("render_display_hires");
    return direct().render_display_hires(out, stride, x, y, w, h);
}

// Every pixel written is a record of its own, with a payload of three words.
void rtb_vram_write(int x, int y, u16 pixel) { RTB_SLOT(vram_write, 18, 0, x, y, pixel); }

u16 rtb_vram_read(int x, int y)
{
    gl_rth_acquire("vram_read");
    return direct().vram_read(x, y);
}

void rtb_vram_transfer_in(int x, int y, int w, int h, const u16* pixels)
{
    if (!rth_record_mode()) {
        direct().vram_transfer_in(x, y, w, h, pixels);
        return;
    }
    // The product is taken in 64 bits, where two int sizes cannot overflow. A zero or negative
    // size gives n = 0, and a record holding just the 16-byte header is still written.
    const u64 n = w > 0 && h > 0 ? u64(w) * u64(h) : 0;
    // The payload is the header plus two bytes a pixel: 64 x 32 gives 2048 pixels and 16 + 4096 =
    // 4112 bytes. The size test comes before the cast to u32, which would otherwise cut a huge
    // size down to a small one.
    u8* p = n * 2 + 16 <= 0xFFFFFFF0u ? static_cast<u8*>(rt_cmd_begin(19, 0, u32(16 + n * 2))) : nullptr;
    if (!p) {
        gl_rth_acquire("oversize_upload");
        direct().vram_transfer_in(x, y, w, h, pixels);
        return;
    }
    const u32 head[4] = {word(x), word(y), word(w), word(h)};
    std::memcpy(p, head, 16);
    // Pixels are copied without gaps and two to a word, unlike 16-bit arguments, which take a word
    // each. Once recorded, the caller may reuse its buffer. With n = 0 the pointer is not read.
    if (n)
        std::memcpy(p + 16, pixels, n * 2);
    rt_cmd_commit();
}

void rtb_vram_transfer_out(int x, int y, int w, int h, u16* out)
{
    gl_rth_acquire("vram_transfer_out");
    direct().vram_transfer_out(x, y, w, h, out);
}

void rtb_set_draw_area(int x1, int y1, int x2, int y2)
{
    RTB_DIRECT_UNLESS_RECORDING(set_draw_area, x1, y1, x2, y2);
    // Set at recording time, so that a query right after this call sees the new area without
    // waiting for the replay.
    s_rthm_area[0] = x1;
    s_rthm_area[1] = y1;
    s_rthm_area[2] = x2;
    s_rthm_area[3] = y2;
    RTB_RECORD(set_draw_area, 20, 0, x1, y1, x2, y2);
}

// All four pointers must be valid, as the mirror path writes through them unchecked.
void rtb_get_draw_area(int* x1, int* y1, int* x2, int* y2)
{
    if (!owns_context()) {
        direct().get_draw_area(x1, y1, x2, y2);
        return;
    }
    *x1 = s_rthm_area[0];
    *y1 = s_rthm_area[1];
    *x2 = s_rthm_area[2];
    *y2 = s_rthm_area[3];
}

void rtb_set_draw_offset(int x, int y) { RTB_SLOT(set_draw_offset, 21, 0, x, y); }

// The native-wide slots record only when the direct table has them (the wide surfaces).
#define RTB_WIDE_DIRECT(slot, ...)                                                                 \
    do {                                                                                           \
        if (!rth_record_mode()) {                                                                  \
            if (direct().slot)                                                                     \
                direct().slot(__VA_ARGS__);                                                        \
            return;                                                                                \
        }                                                                                          \
    } while (0)
// The refused path tests the slot as well, because the direct table may leave the native-wide
// slots null.
#define RTB_WIDE_RECORD(slot, id, ...)                                                             \
    do {                                                                                           \
        if (!record(id, 0, __VA_ARGS__) && direct().slot)                                          \
            direct().slot(__VA_ARGS__);                                                            \
    } while (0)

void rtb_wide_configure(int width, int offset)
{
    RTB_WIDE_DIRECT(wide_configure, width, offset);
    if (s_raster_ok) {
        // Must compare before the new width is stored below. A new width, or one below 1, forgets
        // all bases and the current target; a new offset at the same width keeps them.
        if (width < 1 || width != s_rthm_wide_w) {
            for (int& b : s_rthm_base)
                b = -1;
            s_rthm_cur = 0;
        }
        s_rthm_wide_w = width < 1 ? 0 : width;
        s_rthm_wide_off = width < 1 ? 0 : offset;
    }
    RTB_WIDE_RECORD(wide_configure, 22, width, offset);
}

void rtb_wide_set_view(int enabled, int shift, int pad_left, int pad_right)
{
    RTB_WIDE_DIRECT(wide_set_view, enabled, shift, pad_left, pad_right);
    RTB_WIDE_RECORD(wide_set_view, 23, enabled, shift, pad_left, pad_right);
}

void rtb_wide_set_target(int base)
{
    RTB_WIDE_DIRECT(wide_set_target, base);
    int result = 0;
    if (s_raster_ok && s_rthm_wide_w >= 1)
        result = mirrored_base(base) >= 0 ? 1 : wide_can_allocate() ? take_free_base(base) : 0;
    // 1 when the base is already mirrored or could be given a free entry, else 0: a fifth distinct
    // base, or a surface beyond the size limit, leaves no current target. The command is recorded
    // in either case.
    s_rthm_cur = result;
    RTB_WIDE_RECORD(wide_set_target, 24, base);
}

void rtb_wide_disable_target(void)
{
    if (!rth_record_mode()) {
        if (direct().wide_disable_target)
            direct().wide_disable_target();
        return;
    }
    s_rthm_cur = 0;
    // The single 0 is a filler word, since record() cannot take an empty argument list.
    if (!record(25, 0, 0) && direct().wide_disable_target)
        direct().wide_disable_target();
}

// A clear names a surface the renderer allocates on demand: the mirror takes it the same way.
void mirror_clear_target(int base, bool margins)
{
    // Margins exist only with a positive offset, so a margin clear at offset 0 takes no entry.
    // Unlike wide_set_target, a clear leaves s_rthm_cur as it was.
    if (s_raster_ok && s_rthm_wide_w > 0 && (!margins || s_rthm_wide_off > 0) &&
        mirrored_base(base) < 0 && wide_can_allocate())
        take_free_base(base);
}

void rtb_wide_clear(int base, int y, int h, u16 c)
{
    RTB_WIDE_DIRECT(wide_clear, base, y, h, c);
    mirror_clear_target(base, false);
    RTB_WIDE_RECORD(wide_clear, 26, base, y, h, c);
}

void rtb_wide_clear_margins(int base, int y, int h, u16 c, int sides)
{
    RTB_WIDE_DIRECT(wide_clear_margins, base, y, h, c, sides);
    mirror_clear_target(base, true);
    RTB_WIDE_RECORD(wide_clear_margins, 27, base, y, h, c, sides);
}

// Returns 0 when the direct table has no such slot, though the borrow has been made by then.
int rtb_render_wide_display(u32* out, int stride, int target, int y, int h)
{
    gl_rth_acquire("render_wide_display");
    return direct().render_wide_display ? direct().render_wide_display(out, stride, target, y, h) : 0;
}

int rtb_wide_dump_full(u32* out, int capacity, u32* width, u32* height, int target)
{
    gl_rth_acquire("wide_dump_full");
    return direct().wide_dump_full ? direct().wide_dump_full(out, capacity, width, height, target) : 0;
}

void rtb_set_depth_triangle(int valid, float z0, float z1, float z2)
{
    RTB_SLOT(set_depth_triangle, 39, 0, valid, z0, z1, z2);
}

// Goes to gr_hd_note_apply rather than to a direct slot, so the table macros do not fit; the order
// of borrow and fallback is the same.
void rtb_hd_texture_note(int kind, int a, int b, int c, int d, int e, int f)
{
    if (!rth_record_mode()) {
        gr_hd_note_apply(kind, a, b, c, d, e, f);
        return;
    }
    if (!record(40, 0, kind, a, b, c, d, e, f))
        gr_hd_note_apply(kind, a, b, c, d, e, f);
}

void rtb_vram_upload_open(int open) { gl_rth_upload_open(open); }

// Filled by position, so the order must follow GpuBackend's fields. Slots with equal signatures,
// such as fill_rect and draw_flat_rect, would compile even if swapped.
const GpuBackend GL_RT_BACKEND = {
    "opengl",
    rtb_init,
    rtb_set_scale,
    rtb_scale,
    rtb_set_texture_filter,
    rtb_texture_filter,
    rtb_set_semi_transparency,
    rtb_set_mask_bits,
    rtb_set_texture_window,
    rtb_set_color_modulation,
    rtb_set_precise_triangle,
    rtb_set_perspective_triangle,
    rtb_fill_rect,
    rtb_copy_rect,
    rtb_draw_flat_triangle,
    rtb_draw_gouraud_triangle,
    rtb_draw_textured_triangle,
    rtb_draw_shaded_textured_triangle,
    rtb_draw_flat_rect,
    rtb_draw_textured_rect,
    rtb_draw_textured_rect_scaled,
    rtb_draw_line,
    rtb_draw_shaded_line,
    rtb_render_display,
    rtb_render_display_hires,
    rtb_vram_write,
    rtb_vram_read,
    rtb_vram_transfer_in,
    rtb_vram_transfer_out,
    rtb_set_draw_area,
    rtb_get_draw_area,
    rtb_set_draw_offset,
    rtb_wide_configure,
    rtb_wide_set_view,
    rtb_wide_set_target,
    rtb_wide_disable_target,
    rtb_wide_clear,
    rtb_wide_clear_margins,
    rtb_render_wide_display,
    rtb_wide_dump_full,
    rtb_set_depth_triangle,
    rtb_hd_texture_note,
    rtb_vram_upload_open,
};

} // namespace

// The optional slots the direct table leaves empty stay empty here too, so that the GPU core
// sees the same renderer either way (the native-wide slots until the wide surfaces exist).
const GpuBackend* gl_rt_backend(void)
{
    // Built once, at the first call, so the returned pointer stays valid and the test on the
    // direct table is not repeated later.
    static const GpuBackend table = [] {
        GpuBackend t = GL_RT_BACKEND;
        // This one slot stands for all eight native-wide slots: they are kept or cleared together.
        if (!direct().render_wide_display) {
            t.wide_configure = nullptr;
            t.wide_set_view = nullptr;
            t.wide_set_target = nullptr;
            t.wide_disable_target = nullptr;
            t.wide_clear = nullptr;
            t.wide_clear_margins = nullptr;
            t.render_wide_display = nullptr;
            t.wide_dump_full = nullptr;
        }
        return t;
    }();
    return &table;
}
