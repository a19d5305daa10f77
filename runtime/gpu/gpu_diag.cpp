// Correction settings (whether precise vertices are tracked and texture perspective
// corrected) and the GPU's diagnostics for the debug server and the host: command counters,
// the CPU-to-VRAM and VRAM-to-CPU histories, the shaded-quad capture and a text dump of the
// registers. None of this changes what the GPU draws.
#include <cstdio>
#include <cstring>

#include "debug/debug_server.h"
#include "host/host_shell.h"
#include "render/gl/gl_renderer.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/sw/sw_renderer.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gte/gte_precision.h"
#include "runtime/gte/pgxp.h"

namespace {

// Keeps bounded records of GPU transfers and shaded quads that the getters read back later. A
// begin call opens a record with the rectangle, the current guest function and some CPU registers,
// and the word calls then add data to whichever record the capture slot names. The A0 history
// stops when full, while the C0 history wraps and drops its oldest entries. The setters near the
// middle also decide whether precise vertices are tracked.
struct A0Entry {
    u16 x, y, w, h;
    u32 first[4];
    u32 words;
    u32 func;
    u32 sp, ra, r17, r18, r4, r5;
    u32 frame;
    u32 stack[10];
};

struct C0Entry {
    u16 x, y, w, h;
    u32 func, sp, r17;
    u32 first[4];
    u32 words;
    u32 frame;
};

A0Entry a0_history[128];
u32 a0_history_count;
// Index of the record now receiving words, or -1 when none is open.
s32 a0_capture_slot = -1;
C0Entry c0_history_fwd[256];
// Counts every capture since reset and runs past 256; its low eight bits pick the next slot.
u32 c0_history_count_fwd;
s32 c0_capture_slot_fwd = -1;
int sq_cap_armed;
u32 sq_cap_count;
GpuShadedQuadRecord sq_cap_buf[32];

} // namespace

// Works from all current settings rather than the one just changed, so switching off one user
// leaves tracking on while another still needs it.
void gpu_pgxp_rederive_enable(void)
{
    if (s_texture_correction_enabled || gte_geometry_correction_enabled() || ws_precise_nclip_cfg)
        pgxp_set_enabled(1);
    else
        pgxp_set_enabled(s_native_wide_projection_correction);
}

// The stored records are not erased. Zero counts hide them from the getters, and each begin call
// clears its entry before reuse.
void gpu_reset_diag(void)
{
    a0_history_count = 0;
    a0_capture_slot = -1;
    c0_history_count_fwd = 0;
    c0_capture_slot_fwd = -1;
    sq_cap_armed = 0;
    sq_cap_count = 0;
    std::memset(gp0_opcode_count, 0, sizeof gp0_opcode_count); // counts are per boot
}

void gpu_diag_a0_begin(u16 x, u16 y, u16 w, u16 h)
{
    if (a0_history_count >= 128) {
        // Closing the slot keeps the words of a 129th upload from being added to record 127.
        a0_capture_slot = -1;
        return;
    }
    A0Entry& e = a0_history[a0_history_count];
    e = A0Entry{};
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    e.func = g_debug_current_func_addr;
    e.frame = (u32)s_frame_count;
    // Without a CPU pointer the registers and stack words stay zero.
    if (const CPUState* cpu = debug_cpu_ptr) {
        e.sp = cpu->gpr[29];
        e.ra = cpu->gpr[31];
        e.r17 = cpu->gpr[17];
        e.r18 = cpu->gpr[18];
        e.r4 = cpu->gpr[4];
        e.r5 = cpu->gpr[5];
        const u8* ram = memory_get_ram_ptr();
        for (u32 i = 0; ram && i < 10; i++) {
            // Strips the segment bits to get a physical address: sp 0x801FFF00 reads from
            // 0x001FFF00. Words that would run past the end of RAM are left zero.
            u32 a = (e.sp & 0x1FFFFFFF) + 4 * i;
            if (a + 4 <= g_psx_ram_size)
                std::memcpy(&e.stack[i], ram + a, 4);
        }
    }
    a0_capture_slot = (s32)a0_history_count++;
}

void gpu_diag_a0_word(u32 word)
{
    if (a0_capture_slot < 0)
        return;
    A0Entry& e = a0_history[a0_capture_slot];
    // Only the first four words are stored, but words counts them all, so it can exceed 4.
    if (e.words < 4)
        e.first[e.words] = word;
    e.words++;
}

void gpu_diag_c0_begin(u16 x, u16 y, u16 w, u16 h)
{
    u32 slot = c0_history_count_fwd & 255;
    C0Entry& e = c0_history_fwd[slot];
    e = C0Entry{};
    e.x = x;
    e.y = y;
    e.w = w;
    e.h = h;
    e.func = g_debug_current_func_addr;
    if (const CPUState* cpu = debug_cpu_ptr) {
        e.sp = cpu->gpr[29];
        e.r17 = cpu->gpr[17];
    }
    e.frame = (u32)s_frame_count;
    c0_history_count_fwd++;
    c0_capture_slot_fwd = (s32)slot;
}

void gpu_diag_c0_word(u32 word, int ended)
{
    if (c0_capture_slot_fwd < 0)
        return;
    C0Entry& e = c0_history_fwd[c0_capture_slot_fwd];
    if (e.words < 4)
        e.first[e.words] = word;
    e.words++;
    // The final word is counted before the slot closes; later words are ignored until the next
    // begin.
    if (ended)
        c0_capture_slot_fwd = -1;
}

void gpu_diag_shaded_quad(const s32* xs, const s32* ys, const u32* colours)
{
    // Keeps the first 32 quads after arming and ignores the rest.
    if (!sq_cap_armed || sq_cap_count >= 32)
        return;
    GpuShadedQuadRecord& r = sq_cap_buf[sq_cap_count++];
    for (int k = 0; k < 4; k++) {
        r.x[k] = xs[k];
        r.y[k] = ys[k];
        r.colour[k] = colours[k];
    }
}

void gpu_texture_correction_set(int on)
{
    s_texture_correction_enabled = on ? 1 : 0;
    gpu_pgxp_rederive_enable();
}

int gpu_texture_correction_enabled(void) { return s_texture_correction_enabled; }
u64 gpu_texture_correction_hits(void) { return sw_perspective_triangle_count(); }

void gpu_texture_correction_stats(u64* seen, u64* weighted, u64* off, u64* no_source,
                                  u64* missing)
{
    // Must follow the counter order in s_texcorr. Null outputs are skipped.
    u64* out[5] = {seen, weighted, off, no_source, missing};
    for (int i = 0; i < 5; i++)
        if (out[i])
            *out[i] = s_texcorr[i];
}

void psx_mod_set_native_wide_projection_correction(int on)
{
    s_native_wide_projection_correction = on ? 1 : 0;
    // Every call restarts the vertex count, even when the setting does not change.
    s_native_wide_projection_vertices = 0;
    pgxp_set_projection_tracking(on);
    gpu_pgxp_rederive_enable();
}

int gpu_ws_native_wide_projection_correction(u64* count)
{
    if (count)
        *count = s_native_wide_projection_vertices;
    return s_native_wide_projection_correction;
}

void psx_mod_set_native_wide_near_clip(void) {}

int psx_mod_texture_banks_supported(void)
{
    return gr_backend() == 1 && gl_renderer_texture_banks_supported();
}

u32 gpu_get_opcode_count(u32 index) { return gp0_opcode_count[index & 255]; }
u64 gpu_get_gp0_count(void) { return gp0_write_count; }

void gpu_get_gp0_stats(u64* nop, u64* fill, u64* draw, u64* env, u64* copy)
{
    *nop = gp0_nop_count;
    *fill = gp0_fill_count;
    *draw = gp0_draw_count;
    *env = gp0_env_count;
    *copy = gp0_copy_count;
}

void gpu_get_crtc_debug(s32* x1, s32* x2, s32* y1, s32* y2, s32* h1, s32* h2)
{
    if (x1) *x1 = h_display_x1;
    if (x2) *x2 = h_display_x2;
    if (y1) *y1 = v_display_y1;
    if (y2) *y2 = v_display_y2;
    if (h1) *h1 = hres1;
    if (h2) *h2 = hres2;
}

u32 gpu_get_a0_count(void) { return a0_history_count; }

int gpu_get_a0_history(u32 i, u16* x, u16* y, u16* w, u16* h, u32* word0, u32* word1,
                       u32* words)
{
    // This history never wraps, so i is the slot itself, oldest first. On 0 the outputs are not
    // written.
    if (i >= a0_history_count)
        return 0;
    const A0Entry& e = a0_history[i];
    *x = e.x;
    *y = e.y;
    *w = e.w;
    *h = e.h;
    *word0 = e.first[0];
    *word1 = e.first[1];
    *words = e.words;
    return 1;
}

int gpu_get_a0_extra(u32 i, u32* func, u32* sp, u32* ra, u32* r17, u32 stack[10])
{
    if (i >= a0_history_count)
        return 0;
    const A0Entry& e = a0_history[i];
    *func = e.func;
    *sp = e.sp;
    *ra = e.ra;
    *r17 = e.r17;
    std::memcpy(stack, e.stack, sizeof e.stack);
    return 1;
}

int gpu_get_a0_src(u32 i, u32* r18, u32* r4, u32* r5, u32* frame)
{
    if (i >= a0_history_count)
        return 0;
    const A0Entry& e = a0_history[i];
    *r18 = e.r18;
    *r4 = e.r4;
    *r5 = e.r5;
    *frame = e.frame;
    return 1;
}

u32 gpu_get_c0_total(void) { return c0_history_count_fwd; }
u32 gpu_get_c0_count(void) { return c0_history_count_fwd < 256 ? c0_history_count_fwd : 256; }

static const C0Entry* c0_entry(u32 i)
{
    if (i >= gpu_get_c0_count())
        return nullptr;
    // Index 0 is the oldest kept entry. After 300 captures it maps to slot 300 & 255 = 44, and
    // index 255 maps to slot 43, the newest.
    u32 slot = c0_history_count_fwd <= 256 ? i : (c0_history_count_fwd + i) & 255;
    return &c0_history_fwd[slot];
}

int gpu_get_c0_history(u32 i, u16* x, u16* y, u16* w, u16* h, u32* func, u32* sp, u32* r17,
                       u32* word0, u32* word1, u32* words)
{
    const C0Entry* e = c0_entry(i);
    if (!e)
        return 0;
    *x = e->x;
    *y = e->y;
    *w = e->w;
    *h = e->h;
    *func = e->func;
    *sp = e->sp;
    *r17 = e->r17;
    *word0 = e->first[0];
    *word1 = e->first[1];
    *words = e->words;
    return 1;
}

u32 gpu_get_c0_frame(u32 i)
{
    const C0Entry* e = c0_entry(i);
    // An index out of range also yields 0, so check it against gpu_get_c0_count first.
    return e ? e->frame : 0;
}

void gpu_arm_shaded_quad_capture(void)
{
    sq_cap_armed = 1;
    sq_cap_count = 0;
}

u32 gpu_get_shaded_quad_capture(const GpuShadedQuadRecord** records)
{
    // Reading ends the capture. The returned pointer refers to the static buffer, which later
    // captures overwrite after the next arming.
    sq_cap_armed = 0;
    if (records)
        *records = sq_cap_buf;
    return sq_cap_count;
}

// No GP0 word ring is kept.
void gpu_gp0_ring_set_frozen(int) {}
u32 gpu_gp0_ring_total(void) { return 0; }
u32 gpu_gp0_ring_capacity(void) { return 0; }
u32 gpu_gp0_ring_max_words(void) { return 12; }
u32 gpu_gp0_ring_dump_frame(void) { return 0; }

void gpu_gp0_ring_frame_span(u32* first, u32* last)
{
    if (first) *first = 0;
    if (last) *last = 0;
}

namespace {

// Appends items to a fixed buffer. While full is false, used stays below size, so size - used
// never reaches zero.
struct DumpWriter {
    char* buf;
    u32 size;
    u32 used = 0;
    bool full = false;
    void item(const char* fmt, const char* name, unsigned long long value)
    {
        if (full)
            return;
        int n = std::snprintf(buf + used, size - used, fmt, name, value);
        if (n < 0) {
            // A formatting error discards the whole dump, including items already written.
            buf[0] = 0;
            full = true;
            return;
        }
        // snprintf returns the length it wanted, so a value equal to the space left already means
        // truncation: with 4 bytes left, a 4-character item loses its last character to the
        // terminator. The cut text stays and later items are dropped.
        if ((u32)n >= size - used) {
            buf[size - 1] = 0;
            full = true;
            return;
        }
        used += (u32)n;
    }
};

} // namespace

void gpu_cosim_dump(char* buf, u32 size)
{
    if (!buf || size == 0)
        return;
    buf[0] = 0;
    DumpWriter d{buf, size};
// Going through long long sign-extends signed registers, so -1 prints as sixteen f digits.
#define D(f) d.item(" %s %llx", #f, (unsigned long long)(long long)(f));
    GPU_REGS_HEAD(D)
    for (int i = 0; i < 16; i++) {
        char name[16];
        std::snprintf(name, sizeof name, "gp0_cmd_buf%d", i);
        d.item(" %s %08llx", name, gp0_cmd_buf[i]);
    }
    GPU_REGS_INTAKE(D)
#undef D
}
