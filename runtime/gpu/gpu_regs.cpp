// GPU register state: power-on and reset, GPUSTAT, GPUREAD (the CPU side of VRAM-to-CPU
// transfers) and every GP1 command. Called by the memory bus, DMA, start-up and the mod
// runtime; owns the register variables and the VRAM image. Never draws: renderer effects
// go through the front end.
#include <cstdio>
#include <cstring>

#include "host/diag/event_ring.h"
#include "host/diag/gpu_timeline.h"
#include "host/host_video_timing.h"
#include "host/psx_fatal.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "platform/plat_zero.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/ws/gpu_ws.h"

// Registers are kept as separate decoded fields. gpu_read_gpustat masks each one as it packs the
// status word.
s32 texpage_x, texpage_y, semi_transparency, texpage_colors;
s32 dither_enabled, draw_to_display, texture_disable;
s32 texture_disable_allowed;
s32 set_mask_bit, check_mask_bit;
s32 texture_window_value;
s32 draw_area_left, draw_area_top, draw_area_right, draw_area_bottom;
s32 draw_offset_x, draw_offset_y;
s32 display_disabled, dma_direction, display_area_x, display_area_y;
s32 h_display_x1, h_display_x2, v_display_y1, v_display_y2;
s32 hres1, vres, video_mode, display_depth, vertical_interlace, hres2, reverse_flag;
s32 irq1_flag, interlace_field, lcf;
s32 vram_read_active;
// Rectangle of the running VRAM-to-CPU transfer, followed by the position of the next pixel within
// it.
u16 vram_read_x, vram_read_y, vram_read_w, vram_read_h, vram_read_col, vram_read_row;
u32 gpuread_latch;
u32 gpustat_poll_count;
u64 g_pollhack_vblank_count;
// Up to four different display start columns, oldest first, kept by gp1_note_frame_buffer. The
// margin clear on display-off walks them.
u32 ws_fb_base[4];
s32 ws_fb_n;
u32 s_d24_upload_x1;
s32 s_d24_present_hold, s_d24_prev_disp_h;
// The 1024 by 512 pixel image, 16 bits each. gpu_reset_state hands it to the renderer front end.
alignas(64) u16 vram[512 * 1024];

// Kept outside the registers because gpu_reset_state puts video_mode back to 0; gpu_init then
// restores this choice.
static s32 s_power_on_video_mode;

// fmt must take two unsigned values, first the op and then the word. Text beyond 95 characters is
// cut off.
void gpu_fatal_command(const char* fmt, u32 op, u32 word)
{
    char msg[96];
    std::snprintf(msg, sizeof msg, fmt, op, word);
    psx_fatal_halt(msg);
}

// Puts the registers at their reset values. gpu_init clears VRAM too, while GP1(00h) passes 0 and
// keeps the picture. Clearing comes before gr_init, so the front end is given an image that is
// already zeroed.
void gpu_reset_state(int clear_vram)
{
    ws_reset_scene_state(0);
    gpu_reset_exec_observation();
    if (clear_vram) {
        plat_zero_block(vram, sizeof vram);
        gpu_vram_dirty_mark_all();
    }
    gr_init(vram);
    gpu_reset_intake();

    texpage_x = texpage_y = semi_transparency = texpage_colors = 0;
    dither_enabled = draw_to_display = texture_disable = 0;
    texture_disable_allowed = 0;
    set_mask_bit = check_mask_bit = 0;
    texture_window_value = 0;
    draw_area_left = draw_area_top = draw_area_right = draw_area_bottom = 0;
    draw_offset_x = draw_offset_y = 0;
    split_trace_this = SplitTraceFrame{};
    split_recent_display_w = split_recent_display_h = 0;
    split_recent_left_age = split_recent_right_age = 255;

    hres2 = hres1 = vres = video_mode = 0;
    psx_video_timing_set_pal(0);

    display_depth = vertical_interlace = 0;
    // The display starts switched off. The vertical range below, 0x10 to 0x100, is 240 lines.
    display_disabled = 1;
    irq1_flag = dma_direction = lcf = 0;
    interlace_field = reverse_flag = 0;
    display_area_x = display_area_y = 0;
    h_display_x1 = 0x200;
    h_display_x2 = 0xC00;
    v_display_y1 = 0x10;
    v_display_y2 = 0x100;
    gpuread_latch = 0;
    gpustat_poll_count = 0;

    s_d24_upload_x1 = 0;
    s_d24_present_hold = 0;
    s_d24_prev_disp_h = 0;
}

void gpu_init(void)
{
    gpu_reset_state(1);
    gpu_reset_diag();
    // What the frames of a boot before left (a second session in the process starts clean):
    // the frame buffers the display showed and the frame's draw-offset range.
    ws_fb_n = 0;
    std::memset(ws_fb_base, 0, sizeof ws_fb_base);
    // The minimum starts at the largest value and the maximum at the smallest, so the first offset
    // seen replaces both.
    g_doff_min_this = 0x7FFFFFFF;
    g_doff_max_this = -0x7FFFFFFF;
    g_doff_cnt_this = g_doff_min_last = g_doff_max_last = g_doff_cnt_last = 0;
    // Must follow gpu_reset_state, which has just set the mode and its timing to 0.
    video_mode = s_power_on_video_mode;
    psx_video_timing_set_pal(video_mode);
}

// Takes effect at once and again at each later gpu_init. Any non-zero argument is stored as 1.
void gpu_set_power_on_video_mode(int pal)
{
    s_power_on_video_mode = pal ? 1 : 0;
    video_mode = s_power_on_video_mode;
    psx_video_timing_set_pal(video_mode);
}

// A guest that spins on GPUSTAT without vblanks arriving can opt into injected vblanks.
static void gpustat_poll_hack(void)
{
    // Acts on every thousandth poll. The count starts over even when the switch is off, so it
    // never grows past 1000.
    if (++gpustat_poll_count < 1000)
        return;
    gpustat_poll_count = 0;
    if (!psx_switch_on("PSX_POLLHACK_VBLANK"))
        return;
    g_pollhack_vblank_count++;
    lcf ^= 1;
    psx_irq_raise(0, 0);
    event_ring_record_aux(10, 16, (u32)-1);
}

// The poll hack runs first, so a flip of lcf already shows in bit 31 of this same read.
u32 gpu_read_gpustat(void)
{
    gpustat_poll_hack();
    u32 s = 0;
    s |= (u32)(texpage_x & 15);
    s |= (u32)(texpage_y & 1) << 4;
    s |= (u32)(semi_transparency & 3) << 5;
    s |= (u32)(texpage_colors & 3) << 7;
    s |= (u32)(dither_enabled & 1) << 9;
    s |= (u32)(draw_to_display & 1) << 10;
    s |= (u32)(set_mask_bit & 1) << 11;
    s |= (u32)(check_mask_bit & 1) << 12;
    s |= (u32)((interlace_field | !vertical_interlace) & 1) << 13; // 1 without interlace
    s |= (u32)(reverse_flag & 1) << 14;
    s |= (u32)(texture_disable & 1) << 15;
    s |= (u32)(hres2 & 1) << 16;
    s |= (u32)(hres1 & 3) << 17;
    s |= (u32)(vres & 1) << 19;
    s |= (u32)(video_mode & 1) << 20;
    s |= (u32)(display_depth & 1) << 21;
    s |= (u32)(vertical_interlace & 1) << 22;
    s |= (u32)(display_disabled & 1) << 23;
    s |= (u32)(irq1_flag & 1) << 24;
    // Bit 25 is 1 for any transfer direction other than 0.
    s |= (u32)(dma_direction >= 1 && dma_direction <= 3) << 25;
    s |= 1u << 26; // a command word is always accepted: commands finish inside the write
    // Drops to 0 as soon as gpuread_next has delivered the last pixel.
    s |= (u32)(vram_read_active & 1) << 27;
    s |= 1u << 28;
    s |= (u32)(dma_direction & 3) << 29;
    s |= (u32)(lcf & 1) << 31;
    return s;
}

// Next pixel of the VRAM-to-CPU rectangle; returns 1 when that pixel ended the transfer.
static int gpuread_next(u16* px)
{
    *px = gr_vram_read((vram_read_x + vram_read_col) & 1023, (vram_read_y + vram_read_row) & 511);
    // Steps along a row, then to the next. The counters are compared after the step, so width and
    // height must be at least 1 when a transfer starts: a 0 would match only after the 16-bit
    // counter wrapped round.
    if (++vram_read_col == vram_read_w) {
        vram_read_col = 0;
        if (++vram_read_row == vram_read_h) {
            vram_read_active = 0;
            return 1;
        }
    }
    return 0;
}

u32 gpu_read_gpuread(void)
{
    // Outside a transfer the latch answers: the last word read or the latest reply to a GP1
    // information request.
    if (!vram_read_active)
        return gpuread_latch;
    u16 lo = 0, hi = 0;
    u32 word;
    // Two pixels make a word, the first in the low half. A rectangle with an odd number of pixels,
    // such as 3 by 1, ends on a word whose high half is 0.
    if (gpuread_next(&lo)) {
        word = lo;
    } else {
        gpuread_next(&hi);
        word = (u32)lo | (u32)hi << 16;
    }
    // By now gpuread_next has updated the active flag, so the second argument marks the last word
    // of the transfer.
    gpu_diag_c0_word(word, !vram_read_active);
    gpuread_latch = word;
    return word;
}

// Every write of the bit sets it: without the permission it is written as 0, as the console
// does, so bit 15 never stays set past the next GP0(E1h) or texture page once the
// permission is gone.
void gpu_note_texture_disable_bit(u32 bit)
{
    texture_disable = (s32)(bit & 1 & (u32)texture_disable_allowed);
}

// Only the column counts, so two buffers one above the other share an entry. A new column in a
// full list pushes out the oldest: 0, 320, 640, 704 followed by 512 leaves 320, 640, 704, 512.
static void gp1_note_frame_buffer(u32 x)
{
    for (s32 i = 0; i < ws_fb_n; i++)
        if (ws_fb_base[i] == x)
            return;
    if (ws_fb_n < 4) {
        ws_fb_base[ws_fb_n++] = x;
        return;
    }
    std::memmove(ws_fb_base, ws_fb_base + 1, 3 * sizeof ws_fb_base[0]);
    ws_fb_base[3] = x;
}

static void gp1_gpu_info(u32 word)
{
    switch (word & 15) {
    case 2: gpuread_latch = (u32)texture_window_value; break;
    case 3: gpuread_latch = (u32)draw_area_top << 10 | (u32)draw_area_left; break;
    case 4: gpuread_latch = (u32)draw_area_bottom << 10 | (u32)draw_area_right; break;
    case 5:
        // Offsets are signed, so each is cut to 11 bits: an x of -1 reads as 0x7FF, and a y of -1
        // as 0x3FF800.
        gpuread_latch = (((u32)draw_offset_y << 11) & 0x3FF800) | ((u32)draw_offset_x & 0x7FF);
        break;
    case 7: gpuread_latch = 2; break;
    case 8: gpuread_latch = 0; break;
    // Other requests leave the latch as it was, so the CPU reads the earlier value again.
    default: break;
    }
}

void gpu_write_gp1(u32 word)
{
    // Only six bits select the command, so 0x43 acts as 0x03.
    u32 cmd = word >> 24 & 63;
    switch (cmd) {
    case 0x00: gpu_reset_state(0); break;
    case 0x01:
        // An upload in progress has to be closed while gp0_state still says so. The lines after it
        // forget the half-collected packet and the remaining pixels.
        if (gp0_state == GP0_STATE_VRAM_WRITE)
            gr_vram_upload_set_open(0);
        gp0_state = GP0_STATE_COMMAND;
        gp0_words_collected = gp0_words_needed = 0;
        vram_write_remaining = 0;
        break;
    case 0x02: irq1_flag = 0; break;
    case 0x03: {
        s32 off = word & 1;
        // Only the change from on to off clears the margins, so the old display_disabled must be
        // read before it is overwritten.
        if (!display_disabled && off && ws_clear_reveal && ws_mode == 2)
            for (s32 i = 0; i < ws_fb_n; i++)
                gr_wide_clear_margins((int)ws_fb_base[i], 0, 512, 0, 3);
        display_disabled = off;
        break;
    }
    case 0x04: dma_direction = word & 3; break;
    case 0x05: {
        u32 x = word & 1023, y = word >> 10 & 511;
        display_area_x = (s32)x;
        display_area_y = (s32)y;
        gp1_note_frame_buffer(x);
        gpu_timeline_note(2, x, y);
        break;
    }
    case 0x06:
        h_display_x1 = word & 0xFFF;
        h_display_x2 = word >> 12 & 0xFFF;
        break;
    case 0x07: {
        s32 y1 = word & 1023, y2 = word >> 10 & 1023;
        // A range that ends before it starts counts as height 0.
        s32 h = y2 >= y1 ? y2 - y1 : 0;
        // A new height during 24-bit display makes the recorded upload extent stale, so it is
        // dropped and a hold of 3 is set. Going from 224 to 240 lines does this; the first height
        // after a reset does not.
        if (display_depth && s_d24_prev_disp_h != 0 && s_d24_prev_disp_h != h) {
            s_d24_upload_x1 = 0;
            s_d24_present_hold = 3;
        }
        v_display_y1 = y1;
        v_display_y2 = y2;
        // An empty range is not remembered, so the next real height is compared with the last real
        // one.
        if (y2 > y1)
            s_d24_prev_disp_h = h;
        break;
    }
    case 0x08: {
        hres1 = word & 3;
        vres = word >> 2 & 1;
        video_mode = word >> 3 & 1;
        psx_video_timing_set_pal(video_mode);
        s32 depth = word >> 4 & 1;
        // The upload extent belongs to one colour depth, so it must be compared with the old depth
        // before that is replaced.
        if (depth != display_depth)
            s_d24_upload_x1 = 0;
        display_depth = depth;
        vertical_interlace = word >> 5 & 1;
        if (!vertical_interlace)
            interlace_field = 0;
        hres2 = word >> 6 & 1;
        reverse_flag = word >> 7 & 1;
        break;
    }
    case 0x09: texture_disable_allowed = word & 1; break; // texture_disable itself is left to the next write
    default:
        // Commands 0x10 to 0x1F all act as the information request; anything else without a case
        // halts with a message.
        if (cmd >= 0x10 && cmd <= 0x1F) {
            gp1_gpu_info(word);
            break;
        }
        gpu_fatal_command("GPU GP1 unknown command 0x%02X (word 0x%08X)", cmd, word);
    }
}

// Hands out the array itself, whereas gpu_vram_peek asks the front end for the pixel.
u16* gpu_get_vram(void) { return vram; }
u16* gpu_get_vram_ptr(void) { return vram; }
u32 gpu_get_vram_bytes(void) { return (u32)sizeof vram; }

void gpu_get_draw_area(s32 out[6])
{
    out[0] = draw_area_left;
    out[1] = draw_area_top;
    out[2] = draw_area_right;
    out[3] = draw_area_bottom;
    out[4] = draw_offset_x;
    out[5] = draw_offset_y;
}

u16 gpu_vram_peek(u32 x, u32 y)
{
    // Coordinates outside the image give 0 instead of wrapping as gpuread_next does.
    return (x < 1024 && y < 512) ? gr_vram_read((int)x, (int)y) : 0;
}
