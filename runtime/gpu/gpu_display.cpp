// Vblank, the present hand-off and display geometry: the per-frame tick raised by the guest
// clock (field flags, frame statistics, interrupt 0, the host frame hook, deferred under
// netplay), the GpuDisplayInfo of the displayed picture, the 24-bit display helpers and the
// per-pixel colour of the displayed picture for screenshots and previews.
#include "host/diag/gpu_timeline.h"
#include "mods/runtime/mod_runtime.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/color_lut.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/ports/sio.h"

// Raises the per-frame tick and turns the display registers into picture geometry and colours.
// gpu_vblank_tick closes the frame's statistics and raises the interrupt, then runs the host
// callback at once or, under netplay, arms a flag that gpu_vblank_flush_present consumes later.
// gpu_get_display_info derives the geometry from the registers, and gpu_command_display_info
// caches that result for GP0 commands. The pixel helpers take such a GpuDisplayInfo and read VRAM
// directly; 15-bit pixels also pass through a colour table that is built on first use.
static GpuVblankCallback vblank_callback;
// A flag, not a count: several vblanks between two flushes merge into one present.
static u8 s_present_pending;
// Set while the flush loop runs, so a flush requested from inside the callback returns at once.
static u8 s_flushing_present;

static u32 s_screen_kind_cfg;
// Zero means the table must be rebuilt before the next 15-bit pixel. A null s_screen_lut cannot
// say this, because null is also the valid result for no colour correction.
static u32 s_screen_lut_init;
static ColorLut* s_screen_lut;

void gpu_set_vblank_callback(GpuVblankCallback fn) { vblank_callback = fn; }

static void split_trace_age(void)
{
    // A new display size makes both ages stale before the marks below are applied, so a half drawn
    // in this same frame still ends at age 0. Width 0 means no drawing area was noted this frame,
    // and the old size stays.
    if (split_trace_this.display_w != 0 &&
        (split_trace_this.display_w != split_recent_display_w ||
         split_trace_this.display_h != split_recent_display_h)) {
        split_recent_left_age = split_recent_right_age = 255;
        split_recent_display_w = split_trace_this.display_w;
        split_recent_display_h = split_trace_this.display_h;
    }
    // Ages stop at 255. Wrapping to 0 would make a long unused half look as if it had just been
    // drawn.
    if (split_trace_this.left)
        split_recent_left_age = 0;
    else if (split_recent_left_age < 255)
        split_recent_left_age++;
    if (split_trace_this.right)
        split_recent_right_age = 0;
    else if (split_recent_right_age < 255)
        split_recent_right_age++;
    split_trace_this = SplitTraceFrame{};
}

void gpu_vblank_tick(void)
{
    lcf ^= 1;
    gpu_timeline_note(1, (u32)lcf, 0);
    if (vertical_interlace)
        interlace_field = 1 - lcf;
    // A frame without any draw-offset command leaves the previous figures standing instead of
    // publishing the empty-range start values set below.
    if (g_doff_cnt_this) {
        g_doff_min_last = g_doff_min_this;
        g_doff_max_last = g_doff_max_this;
        g_doff_cnt_last = g_doff_cnt_this;
    }
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = -0x7FFFFFFF;
    g_doff_cnt_this = 0;
    split_trace_age();
    gpustat_poll_count = 0;
    mod_runtime_on_vblank();
    psx_irq_raise(0, 0);
    // The statistics, mod hook and interrupt above run even when no host callback is installed.
    if (!vblank_callback)
        return;
    if (!psx_netplay_active())
        vblank_callback();
    else if (!s_present_pending)
        s_present_pending = 1;
}

// Two game points where a netplay present must not run.
static int netplay_blocked_pc(void)
{
    // The first nonzero program counter wins: the compiled resume point, then the last interrupt
    // check, then the rollback block address.
    u32 pc = psx_compiled_irq_resume_pc();
    if (!pc)
        pc = psx_last_irq_check_pc();
    if (!pc)
        pc = psx_netplay_rb_sticky_bb_pc();
    return pc == 0x8006CD54 || pc == 0x800768C8;
}

void gpu_vblank_flush_present(void)
{
    // Returning here or below leaves the pending flag set, so a later flush tries again.
    if (s_flushing_present || !s_present_pending || psx_get_in_exception())
        return;
    const int netplay = psx_netplay_active();
    if (netplay && (sio_hold_present_for_card() || netplay_blocked_pc()))
        return;
    s_flushing_present = 1;
    while (s_present_pending == 1) {
        // Cleared before the call, so a present armed during the callback survives and the loop
        // runs once more. Clearing it afterwards would lose that present.
        s_present_pending = 0;
        GpuVblankCallback fn = vblank_callback;
        if (!fn)
            break;
        fn();
    }
    s_flushing_present = 0;
}

void gpu_vblank_clear_deferred_present(void)
{
    s_present_pending = 0;
    s_flushing_present = 0;
}

int gpu_vblank_present_pending(void) { return s_present_pending; }
// Leaves the pending flag alone, so a present that is already armed can still be flushed.
void gpu_vblank_release_present_flush_guard(void) { s_flushing_present = 0; }

void gpu_vblank_arm_deferred_present(void)
{
    if (!s_present_pending)
        s_present_pending = 1;
}

void gpu_get_display_info(GpuDisplayInfo* out)
{
    out->vram_x = display_area_x;
    out->vram_y = display_area_y;
    out->depth24 = display_depth & 1;
    out->disabled = display_disabled & 1;

    static const s32 kClocks[4] = {10, 8, 5, 4}, kWidths[4] = {256, 320, 512, 640};
    s32 clocks = hres2 ? 7 : kClocks[hres1 & 3];
    s32 width = hres2 ? 368 : kWidths[hres1 & 3];
    if (h_display_x2 > h_display_x1) {
        // Rounds to the nearest multiple of four pixels: 2560 clocks at 8 per pixel give 320, plus
        // 2 is 322, masked to 320. A span under two pixels would round to 0 and is raised to 4.
        width = ((h_display_x2 - h_display_x1) / clocks + 2) & ~3;
        if (width == 0)
            width = 4;
    }
    out->width = width < 640 ? width : 640;

    const int pal = video_mode & 1;
    const s32 top = pal ? 20 : 16, bottom = pal ? 308 : 256;
    s32 output = pal ? 288 : 240;
    s32 visible = 0, start = 0, skip = 0, centre = 0;
    if (v_display_y2 > v_display_y1) {
        s32 first = v_display_y1 > top ? v_display_y1 : top;
        s32 last = v_display_y2 > top ? v_display_y2 : top;
        last = last < bottom ? last : bottom;
        if (last > first) {
            visible = last - first;
            start = first - top;
            skip = top - v_display_y1 > 0 ? top - v_display_y1 : 0;
            centre = (s16)(first + last - (pal ? 326 : 272)) / 2;
        }
    } else {
        // An empty or reversed range falls back to 240 lines, for PAL as well.
        visible = output = 240;
    }
    if (vres) {
        visible *= 2;
        output *= 2;
        start *= 2;
        skip *= 2;
        centre *= 2;
    }
    out->v_offset = centre;
    // A 15-bit picture is reported at its own height, at most the 512 lines of VRAM. A 24-bit one
    // keeps the full output height and is placed inside it by d24_top.
    if (!out->depth24) {
        out->height = visible < 512 ? visible : 512;
        out->out_height = out->height;
        out->d24_top = out->d24_skip = 0;
    } else {
        out->d24_top = start < output ? start : output;
        s32 room = output - out->d24_top;
        out->height = start < output ? (visible < room ? visible : room) : 0;
        out->out_height = output;
        out->d24_skip = skip;
    }
}

namespace {

// Every register gpu_get_display_info reads, as it last read them for a command: the same
// registers give the same reading, so a command after one that left them alone keeps it.
struct DisplayRegisters {
    s32 area_x, area_y, depth, disabled, hres1, hres2, x1, x2, mode, y1, y2, vres;
} s_read_registers;
// Needed for the first reading: registers that are all zero would otherwise match the zeroed copy
// and the geometry would never be computed.
int s_read_valid;

// Compared one by one with the registers themselves: a copy built on the stack and compared
// whole costs a stalled load.
int display_registers_moved(void)
{
    const DisplayRegisters& r = s_read_registers;
    return !s_read_valid || r.area_x != display_area_x || r.area_y != display_area_y || r.depth != display_depth ||
           r.disabled != display_disabled || r.hres1 != hres1 || r.hres2 != hres2 || r.x1 != h_display_x1 ||
           r.x2 != h_display_x2 || r.mode != video_mode || r.y1 != v_display_y1 || r.y2 != v_display_y2 ||
           r.vres != vres;
}

// A register newly read by gpu_get_display_info must be added to the struct, the comparison and
// this copy, or a change to it alone would leave stale geometry in use.
void note_display_registers(void)
{
    DisplayRegisters& r = s_read_registers;
    r.area_x = display_area_x;
    r.area_y = display_area_y;
    r.depth = display_depth;
    r.disabled = display_disabled;
    r.hres1 = hres1;
    r.hres2 = hres2;
    r.x1 = h_display_x1;
    r.x2 = h_display_x2;
    r.mode = video_mode;
    r.y1 = v_display_y1;
    r.y2 = v_display_y2;
    r.vres = vres;
    s_read_valid = 1;
}

} // namespace

const GpuDisplayInfo& gpu_command_display_info(void)
{
    static GpuDisplayInfo s_info;
    static u32 s_scope;
    // The registers are compared once per command scope, and on every call outside a command,
    // where the scope is 0. The returned reference points at static storage that a later call may
    // overwrite.
    if (!gp0_command_scope || s_scope != gp0_command_scope) {
        if (display_registers_moved()) {
            gpu_get_display_info(&s_info);
            note_display_registers();
        }
        s_scope = gp0_command_scope;
    }
    return s_info;
}

int gpu_display_is_depth24(void) { return display_depth & 1; }

// Returns how many of count 24-bit pixels, starting at halfword column x, are covered by uploaded
// data ending before s_d24_upload_x1. From column 0 with an end of 480, 960 bytes hold 320 pixels.
// Outside 24-bit mode count comes back unchanged.
u32 gpu_depth24_rgb_limit(u32 x, u32 count)
{
    if (count == 0 || !(display_depth & 1))
        return count;
    if (s_d24_upload_x1 == 0)
        return 0;
    u32 c = x & 1023;
    if (c < s_d24_upload_x1 && (s_d24_upload_x1 - c) * 2 > 3) {
        u32 n = (s_d24_upload_x1 - c) * 2 / 3;
        return n < count ? n : count;
    }
    return 0;
}

void gpu_depth24_upload_span_reset(void) { s_d24_upload_x1 = 0; }

// A hold of 2 answers 1, 1 and then 0.
int gpu_depth24_present_hold_tick(void)
{
    if (s_d24_present_hold > 0) {
        s_d24_present_hold--;
        return 1;
    }
    return 0;
}

void gpu_depth24_on_savestate_loaded(void) { s_d24_present_hold = 0; }

void gpu_depth24_present_row(const GpuDisplayInfo* info, u32 row, u32* out, u32 count)
{
    const u8* bytes = (const u8*)(vram + ((row + (u32)info->vram_y) & 511) * 1024);
    u32 b = ((u32)info->vram_x * 2) & 0x7FE;
    u32 i = 0;
    // Rows wrap at 512 but bytes do not wrap within a row. From column 0, 682 pixels fit in the
    // 2048 bytes and the rest are filled with opaque black.
    for (; i < count && b + 3 * i + 2 < 2048; i++) {
        const u8* p = bytes + b + 3 * i;
        out[i] = 0xFF000000u | (u32)p[0] << 16 | (u32)p[1] << 8 | p[2];
    }
    for (; i < count; i++)
        out[i] = 0xFF000000u;
}

void gpu_set_screen_kind(u32 kind)
{
    if (kind > 3)
        kind = 0;
    if (kind != s_screen_kind_cfg) {
        s_screen_kind_cfg = kind;
        s_screen_lut_init = 0;
    }
}

static void screen_lut_rebuild(void)
{
    if (s_screen_lut)
        color_lut_destroy(s_screen_lut);
    s_screen_lut = nullptr;
    u32 kind = s_screen_kind_cfg;
    int env_kind;
    const char* env = psx_switch_text("PSX_SCREEN");
    if (env && screen_kind_from_name(env, &env_kind))
        kind = (u32)env_kind;
    if (kind != 0) {
        const ColorLutConfig config{(int)kind, -1.0, 0};
        s_screen_lut = color_lut_create(&config);
        // A table that changes nothing is dropped, so pixels take the plain shift path.
        if (s_screen_lut && color_lut_is_passthrough(s_screen_lut)) {
            color_lut_destroy(s_screen_lut);
            s_screen_lut = nullptr;
        }
    }
    // Set even when creation failed, so the build is not repeated for every pixel.
    s_screen_lut_init = 1;
}

void gpu_display_pixel_rgb(const GpuDisplayInfo* info, u32 x, u32 y, u8* r, u8* g, u8* b)
{
    const u32 vy = (y + (u32)info->vram_y) & 511;
    if (info->depth24) {
        // Three bytes per pixel from a start given in halfwords. A pixel that would cross the end
        // of the row is black, and 24-bit pixels skip the colour table.
        u32 off = x * 3 + ((u32)info->vram_x & 1023) * 2;
        if (off + 2 > 2047) {
            *r = *g = *b = 0;
            return;
        }
        const u8* bytes = (const u8*)(vram + vy * 1024);
        *r = bytes[off];
        *g = bytes[off + 1];
        *b = bytes[off + 2];
        return;
    }
    // Unlike the 24-bit path, columns wrap at 1024 here.
    u16 p = vram[vy * 1024 + (((u32)info->vram_x + x) & 1023)];
    if (!s_screen_lut_init)
        screen_lut_rebuild();
    // Without a table each 5-bit channel is shifted up by three, so full intensity 31 becomes 248.
    if (s_screen_lut) {
        color_lut_map555(s_screen_lut, p, r, g, b);
        return;
    }
    *r = (u8)((p & 31) << 3);
    *g = (u8)(((p >> 5) & 31) << 3);
    *b = (u8)(((p >> 10) & 31) << 3);
}

u32 gpu_display_pixel_argb(const GpuDisplayInfo* info, u32 x, u32 y)
{
    u8 r, g, b;
    gpu_display_pixel_rgb(info, x, y, &r, &g, &b);
    return 0xFF000000u | (u32)r << 16 | (u32)g << 8 | b;
}
