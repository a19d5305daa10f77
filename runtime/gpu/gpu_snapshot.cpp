// The GPU register record: the 292-byte little-endian GpuSnapshot carried by machine
// snapshots (save slots, rewind, rollback), the in-memory checkpoint of render passes and
// the pass-state hash. One field walk serves the writer and the reader; the reader checks
// every field against the ranges the GPU itself can produce and refuses the whole record
// before applying anything, so a crafted file cannot steer later GP0 words out of bounds.
// Records saved before the texture-disable permission (288 bytes) still load, with it clear.
#include <cstring>
#include <type_traits>

#include "host/host_video_timing.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"

namespace {

#define GPU_REG_DECL(f) std::remove_cv_t<decltype(::f)> f;
struct GpuRegs {
    GPU_REGS_HEAD(GPU_REG_DECL)
    u32 gp0_cmd_buf[16];
    GPU_REGS_INTAKE(GPU_REG_DECL)
    GPU_REGS_D24(GPU_REG_DECL)
    GPU_REGS_TAIL(GPU_REG_DECL)
};
#undef GPU_REG_DECL

// Visits every field in record order; the same walk writes and reads. An older record
// (tail false) ends before the appended fields.
template <class V> void walk(GpuRegs& r, V& v, bool tail = true)
{
#define GPU_REG_VISIT(f) v.field(r.f);
    GPU_REGS_HEAD(GPU_REG_VISIT)
    for (u32& w : r.gp0_cmd_buf)
        v.field(w);
    GPU_REGS_INTAKE(GPU_REG_VISIT)
    GPU_REGS_D24(GPU_REG_VISIT)
    if (tail) {
        GPU_REGS_TAIL(GPU_REG_VISIT)
    }
#undef GPU_REG_VISIT
}

// Writes each field little-endian while it fits; without a buffer it only counts bytes.
struct Emitter {
    u8* p;
    u8* end;
    u32 size = 0;
    int ok = 1;
    template <class T> void field(T& value)
    {
        size += sizeof(T);
        if (!p || !ok)
            return;
        if ((size_t)(end - p) < sizeof(T)) {
            ok = 0;
            return;
        }
        for (size_t i = 0; i < sizeof(T); i++)
            *p++ = (u8)((std::make_unsigned_t<T>)value >> (8 * i));
    }
};

// The mirror of Emitter: fails on the first field not wholly present.
struct Parser {
    const u8* p;
    const u8* end;
    int ok = 1;
    template <class T> void field(T& value)
    {
        if (!ok || (size_t)(end - p) < sizeof(T)) {
            ok = 0;
            return;
        }
        std::make_unsigned_t<T> u = 0;
        for (size_t i = 0; i < sizeof(T); i++)
            u |= (std::make_unsigned_t<T>)((std::make_unsigned_t<T>)*p++ << (8 * i));
        value = (T)u;
    }
};

void capture(GpuRegs& r)
{
#define GPU_REG_GET(f) r.f = ::f;
    GPU_REGS_HEAD(GPU_REG_GET) GPU_REGS_INTAKE(GPU_REG_GET) GPU_REGS_D24(GPU_REG_GET) GPU_REGS_TAIL(GPU_REG_GET)
#undef GPU_REG_GET
    std::memcpy(r.gp0_cmd_buf, ::gp0_cmd_buf, sizeof r.gp0_cmd_buf);
}

void apply(const GpuRegs& r)
{
#define GPU_REG_SET(f) ::f = r.f;
    GPU_REGS_HEAD(GPU_REG_SET) GPU_REGS_INTAKE(GPU_REG_SET) GPU_REGS_D24(GPU_REG_SET) GPU_REGS_TAIL(GPU_REG_SET)
#undef GPU_REG_SET
    std::memcpy(::gp0_cmd_buf, r.gp0_cmd_buf, sizeof r.gp0_cmd_buf);
}

bool in(s64 v, s64 lo, s64 hi) { return v >= lo && v <= hi; }
bool flag(s32 v) { return v == 0 || v == 1; }

// Every value must be one the GPU itself can reach; ranges follow the register widths and
// the intake's invariants (command words inside the 16-word buffer, transfer positions
// inside their rectangles).
bool valid(const GpuRegs& r)
{
    const s32 flags[] = {r.texpage_y, r.dither_enabled, r.draw_to_display, r.texture_disable,
                         r.set_mask_bit, r.check_mask_bit, r.interlace_field, r.reverse_flag,
                         r.hres2, r.vres, r.video_mode, r.display_depth, r.vertical_interlace,
                         r.display_disabled, r.irq1_flag, r.lcf, r.polyline_semi_trans,
                         r.vram_read_active, r.texture_disable_allowed};
    for (s32 f : flags)
        if (!flag(f))
            return false;
    if (!in(r.texpage_x, 0, 15) || !in(r.semi_transparency, 0, 3) || !in(r.texpage_colors, 0, 3) ||
        !in(r.texture_window_value, 0, 0xFFFFF) || !in(r.hres1, 0, 3) ||
        !in(r.dma_direction, 0, 3))
        return false;
    const s32 area[] = {r.draw_area_left, r.draw_area_top, r.draw_area_right, r.draw_area_bottom};
    for (s32 a : area)
        if (!in(a, 0, 1023))
            return false;
    if (!in(r.draw_offset_x, -1024, 1023) || !in(r.draw_offset_y, -1024, 1023) ||
        !in(r.display_area_x, 0, 1023) || !in(r.display_area_y, 0, 511) ||
        !in(r.h_display_x1, 0, 0xFFF) || !in(r.h_display_x2, 0, 0xFFF) ||
        !in(r.v_display_y1, 0, 1023) || !in(r.v_display_y2, 0, 1023))
        return false;

    if (!in(r.gp0_state, GP0_STATE_COMMAND, GP0_STATE_SHADED_POLYLINE))
        return false;
    if (r.gp0_state == GP0_STATE_PARAMS) {
        s32 n = gp0_command_word_count(r.gp0_cmd_buf[0] >> 24);
        if (n < 2 || r.gp0_words_needed != n || !in(r.gp0_words_collected, 1, n - 1))
            return false;
    } else if (!in(r.gp0_words_needed, 0, 16) || !in(r.gp0_words_collected, 0, r.gp0_words_needed)) {
        return false;
    }
    // Polyline vertices carry the drawing offset; x may be a 16-bit wide coordinate.
    if (r.polyline_color > 0x7FFF || r.polyline_prev_c > 0x7FFF ||
        !in(r.polyline_prev_x, -32768 - 1024, 32767 + 1023) ||
        !in(r.polyline_prev_y, -2048, 2046) ||
        !in(r.polyline_has_prev, 0, r.gp0_state == GP0_STATE_POLYLINE ? 2 : 3))
        return false;

    if (r.vram_write_x > 1023 || r.vram_write_y > 511 || r.vram_write_w > 1024 ||
        r.vram_write_h > 512)
        return false;
    if (r.gp0_state == GP0_STATE_VRAM_WRITE) {
        u32 total = (u32)r.vram_write_w * r.vram_write_h;
        if (r.vram_write_w == 0 || r.vram_write_h == 0 || r.vram_write_col >= r.vram_write_w ||
            r.vram_write_row >= r.vram_write_h || r.vram_write_remaining == 0 ||
            r.vram_write_remaining > (total + 1) / 2)
            return false;
    } else if (r.vram_write_col > r.vram_write_w || r.vram_write_row > r.vram_write_h ||
               r.vram_write_remaining != 0) {
        return false;
    }

    if (r.vram_read_x > 1023 || r.vram_read_y > 511 || r.vram_read_w > 1024 ||
        r.vram_read_h > 512)
        return false;
    if (r.vram_read_active) {
        if (r.vram_read_w == 0 || r.vram_read_h == 0 || r.vram_read_col >= r.vram_read_w ||
            r.vram_read_row >= r.vram_read_h)
            return false;
    } else if (r.vram_read_col > r.vram_read_w || r.vram_read_row > r.vram_read_h) {
        return false;
    }
    return r.s_d24_upload_x1 <= 1024 && in(r.s_d24_present_hold, 0, 3) &&
           in(r.s_d24_prev_disp_h, 0, 1023);
}

// Emits the current registers; returns the byte count, 0 when out is too small.
u32 emit(u8* out, u32 capacity)
{
    GpuRegs r;
    capture(r);
    Emitter e{out, out ? out + capacity : nullptr};
    walk(r, e);
    return e.ok ? e.size : 0;
}

bool parse(const u8* in, u32 size, GpuRegs& r)
{
    const bool tail = size != GPU_SNAPSHOT_BASE_BYTES;
    if (!tail)
        r.texture_disable_allowed = 0;
    Parser p{in, in + size};
    walk(r, p, tail);
    return p.ok && p.p == p.end && valid(r);
}

// Companion state of a render-pass checkpoint beside the register record.
struct PassPresentation {
    u32 gpustat_poll_count;
    s32 doff_min, doff_max, doff_cnt;
    SplitTraceFrame split;
};

u8 s_pass_regs[512];
u32 s_pass_regs_len;
PassPresentation s_pass_presentation;

constexpr u64 kFnvPrime = 0x100000001B3ull;
constexpr u64 kFnvStart = 0x14650FB0739D0383ull;

} // namespace

u32 gpu_snapshot_bytes(void) { return emit(nullptr, 0); }
int gpu_snapshot_size_ok(u32 size) { return size == GPU_SNAPSHOT_BYTES || size == GPU_SNAPSHOT_BASE_BYTES; }
void gpu_snapshot_write(u8* out) { emit(out, GPU_SNAPSHOT_BYTES); }
u32 gpu_cosim_snapshot_bytes(void) { return gpu_snapshot_bytes(); }
void gpu_cosim_snapshot_write(u8* out) { gpu_snapshot_write(out); }

int gpu_snapshot_read(const u8* in, u32 size)
{
    GpuRegs r;
    if (!in || !gpu_snapshot_size_ok(size) || !parse(in, size, r))
        return 0;
    apply(r);
    psx_video_timing_set_pal(video_mode);
    ws_reset_scene_state(1);
    gr_set_draw_area(draw_area_left, draw_area_top, draw_area_right, draw_area_bottom);
    gr_vram_upload_set_open(gp0_state == GP0_STATE_VRAM_WRITE ? 1 : 0);
    ws_nw_sync_target();
    return 1;
}

int gpu_pass_checkpoint_save(void)
{
    u32 n = emit(s_pass_regs, sizeof s_pass_regs);
    if (n == 0)
        return 0;
    s_pass_regs_len = n;
    s_pass_presentation = {gpustat_poll_count, g_doff_min_this, g_doff_max_this,
                           g_doff_cnt_this, split_trace_this};
    return 1;
}

void gpu_pass_checkpoint_restore(void)
{
    GpuRegs r;
    if (s_pass_regs_len == 0 || !parse(s_pass_regs, s_pass_regs_len, r))
        return;
    apply(r);
    gpustat_poll_count = s_pass_presentation.gpustat_poll_count;
    g_doff_min_this = s_pass_presentation.doff_min;
    g_doff_max_this = s_pass_presentation.doff_max;
    g_doff_cnt_this = s_pass_presentation.doff_cnt;
    split_trace_this = s_pass_presentation.split;
    gr_set_texture_window((u32)texture_window_value);
    gr_set_draw_area(draw_area_left, draw_area_top, draw_area_right, draw_area_bottom);
    gr_set_draw_offset(draw_offset_x, draw_offset_y);
    gr_set_mask_bits(set_mask_bit, check_mask_bit);
    ws_nw_sync_target();
    s_pass_regs_len = 0;
}

u64 gpu_pass_state_hash(void)
{
    u8 buf[512];
    u32 n = emit(buf, sizeof buf);
    if (n == 0)
        return 0;
    u64 h = kFnvStart;
    for (u32 i = 0; i < n; i++)
        h = (h ^ buf[i]) * kFnvPrime;
    return (h ^ gpustat_poll_count) * kFnvPrime;
}
