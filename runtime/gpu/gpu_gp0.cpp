// GP0 intake: assembles port words into complete commands for gp0_execute_command and
// handles by itself the traffic that is not a fixed-length command: the pixel stream of
// CPU-to-VRAM transfers and flat and shaded polylines. Called by the memory bus, GPU DMA and
// the mod runtime; owns the command buffer, the polyline and the transfer state.
#include <cstring>

#include "mods/runtime/text_xlate.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/gpu_vram_dirty.h"
#include "runtime/gpu/ws/ws_view.h"

// Consumes GP0 words one at a time through gpu_write_gp0, which picks the handler from gp0_state,
// so one command may be spread over many calls. In the command state the opcode decides the route:
// fixed-length packets collect in gp0_cmd_buf until gp0_execute_command can run, while polylines
// are drawn as their vertices arrive. A CPU-to-VRAM transfer stores its pixels in `vram` as they
// stream in, then hands the finished rectangle to the renderer in one commit. Progress is kept in
// globals between calls, and gpu_reset_intake puts them back to idle.
s32 gp0_state;
u32 gp0_cmd_buf[16];
s32 gp0_words_collected, gp0_words_needed;
// The tag given for the next command, and the one latched for the command being collected;
// 0xFFFFFFFF means no known source address.
u32 gp0_next_source_addr = 0xFFFFFFFF, gp0_cmd_source_addr = 0xFFFFFFFF;
u16 polyline_color, polyline_prev_c;
s32 polyline_prev_x, polyline_prev_y, polyline_semi_trans, polyline_has_prev;
u16 vram_write_x, vram_write_y, vram_write_w, vram_write_h, vram_write_col, vram_write_row;
u32 vram_write_remaining;
u64 gp0_write_count;
u32 gp0_opcode_count[256];

// Staging copy for the commit, sized for the largest transfer of 1024 x 512 pixels.
static u16 vram_write_pixels[512 * 1024];

// The XOR and subtraction sign-extend 11 bits: 0x7FF becomes 0x3FF and then -1, while 0x400
// becomes -1024. y is narrowed this way on both paths; only x can keep 16 bits.
void parse_vertex(u32 word, s32* x, s32* y)
{
    // Host-arena background packets and tagged world geometry keep x beyond 11 bits.
    if (g_bg2d_host_size && ws_packet_wide_coords())
        *x = (s16)word;
    else
        *x = (s32)((word & 0x7FF) ^ 0x400) - 0x400;
    *y = (s32)((word >> 16 & 0x7FF) ^ 0x400) - 0x400;
}

// Words per command byte including the command word; -1 polyline, 0 unknown.
static const s8 s_word_count[256] = {
#define R16(n) n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n
    1, 1, 3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, R16(1),
    4, 4, 4, 4, 7, 7, 7, 7, 5, 5, 5, 5, 9, 9, 9, 9,
    6, 6, 6, 6, 9, 9, 9, 9, 8, 8, 8, 8, 12, 12, 12, 12,
    3, 3, 3, 3, 3, 3, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1,
    4, 4, 4, 4, 4, 4, 4, 4, -1, -1, -1, -1, -1, -1, -1, -1,
    3, 3, 3, 3, 4, 4, 4, 4, 2, 2, 2, 2, 3, 3, 3, 3,
    2, 2, 2, 2, 3, 3, 3, 3, 2, 2, 2, 2, 3, 3, 3, 3,
    R16(4), R16(4), R16(3), R16(3), R16(3), R16(3),
    R16(1),
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1,
#undef R16
};

int gp0_command_word_count(u32 op) { return s_word_count[op & 0xFF]; }
int gpu_gp0_command_word_count(u32 op) { return s_word_count[op & 0xFF]; }

// Must be called before the command word is written, because gp0_command_word latches the tag at
// that moment. Packet word i is later looked up at tag + 4 * i.
void gpu_set_gp0_source(u32 tag) { gp0_next_source_addr = tag; }

// Drops a half-collected command, an open polyline and both transfer directions. The statistics
// counters keep their values.
void gpu_reset_intake(void)
{
    gp0_state = GP0_STATE_COMMAND;
    gp0_words_collected = gp0_words_needed = 0;
    std::memset(gp0_cmd_buf, 0, sizeof gp0_cmd_buf);
    gp0_next_source_addr = gp0_cmd_source_addr = 0xFFFFFFFF;
    polyline_color = polyline_prev_c = 0;
    polyline_prev_x = polyline_prev_y = polyline_semi_trans = polyline_has_prev = 0;
    vram_write_x = vram_write_y = vram_write_w = vram_write_h = 0;
    vram_write_col = vram_write_row = 0;
    vram_write_remaining = 0;
    vram_read_active = 0;
    vram_read_x = vram_read_y = vram_read_w = vram_read_h = vram_read_col = vram_read_row = 0;
}

void gp0_start_vram_write(void)
{
    u32 w1 = gp0_cmd_buf[1], w2 = gp0_cmd_buf[2];
    u16 x = w1 & 1023, y = w1 >> 16 & 511;
    u16 w = w2 & 1023, h = w2 >> 16 & 511;
    // A size field of 0 stands for the full extent, so a transfer is never empty.
    if (w == 0)
        w = 1024;
    if (h == 0)
        h = 512;
    vram_write_x = x;
    vram_write_y = y;
    vram_write_w = w;
    vram_write_h = h;
    gr_vram_upload_begin(x, y, w, h);
    gpu_diag_a0_begin(x, y, w, h);
    vram_write_col = vram_write_row = 0;
    // Two pixels travel per word, rounded up: 3 x 3 is 9 pixels and takes 5 words.
    vram_write_remaining = ((u32)w * h + 1) / 2;
    gp0_state = GP0_STATE_VRAM_WRITE;
}

// Uses the same position and size rules as the write, but only raises vram_read_active; gp0_state
// is left alone.
void gp0_start_vram_read(void)
{
    u32 w1 = gp0_cmd_buf[1], w2 = gp0_cmd_buf[2];
    vram_read_x = w1 & 1023;
    vram_read_y = w1 >> 16 & 511;
    vram_read_w = w2 & 1023;
    vram_read_h = w2 >> 16 & 511;
    if (vram_read_w == 0)
        vram_read_w = 1024;
    if (vram_read_h == 0)
        vram_read_h = 512;
    gpu_diag_c0_begin(vram_read_x, vram_read_y, vram_read_w, vram_read_h);
    vram_read_col = vram_read_row = 0;
    vram_read_active = 1;
}

void gp0_commit_cpu_to_vram(void)
{
    const u32 x = vram_write_x, y = vram_write_y, w = vram_write_w, h = vram_write_h;
    // The rectangle is read back from `vram` rather than kept from the stream, because the mask
    // test may have skipped pixels and the mask bit may have been added.
    for (u32 r = 0; r < h; r++) {
        const u16* row = vram + ((y + r) & 511) * 1024;
        u16* dst = vram_write_pixels + r * w;
        // A row that crosses the right edge continues at column 0: with x = 1000 and w = 100, 24
        // pixels come from the end of the row and 76 from its start.
        u32 first = w <= 1024 - x ? w : 1024 - x;
        std::memcpy(dst, row + x, first * sizeof(u16));
        if (first < w)
            std::memcpy(dst + first, row, (w - first) * sizeof(u16));
    }
    gr_vram_upload_commit((int)x, (int)y, (int)w, (int)h, vram_write_pixels);
    // In 24-bit display mode, uploads at least 256 wide push s_d24_upload_x1 to the furthest right
    // edge seen, capped at 1024.
    if (display_depth && w >= 256 && s_d24_present_hold <= 0) {
        u32 right = x + w < 1024 ? x + w : 1024;
        if (right > s_d24_upload_x1)
            s_d24_upload_x1 = right;
    }
    gp0_state = GP0_STATE_COMMAND;
    vram_write_remaining = 0;
    text_xlate_vram_upload((int)x, (int)y, (int)w, (int)h);
}

// One pixel of the stream; returns 1 when it completed the rectangle.
static int vram_write_pixel(u16 px)
{
    u32 x = (vram_write_x + vram_write_col) & 1023, y = (vram_write_y + vram_write_row) & 511;
    // With mask checking on, a pixel whose bit 15 is already set stays as it is, but the position
    // below still advances so later pixels land correctly.
    if (!(check_mask_bit && (gr_vram_read((int)x, (int)y) & 0x8000))) {
        vram[y * 1024 + x] = set_mask_bit ? (u16)(px | 0x8000) : px;
        if (g_psx_vram_dirty_tracking)
            gpu_vram_dirty_mark_row_impl(y);
    }
    if (++vram_write_col == vram_write_w) {
        vram_write_col = 0;
        if (++vram_write_row == vram_write_h)
            return 1;
    }
    return 0;
}

static void gp0_vram_data_word(u32 word)
{
    gpu_diag_a0_word(word);
    // The low half is the left pixel. If it completes the rectangle, the || skips the high half,
    // which is just padding when the pixel count is odd.
    if (vram_write_pixel((u16)word) || vram_write_pixel((u16)(word >> 16))) {
        gp0_commit_cpu_to_vram();
        return;
    }
    if (--vram_write_remaining == 0)
        gp0_commit_cpu_to_vram();
}

// Only the top four bits of each half count, so 0x55555555 and 0x50005000 both end a line.
static int polyline_terminator(u32 word) { return (word & 0xF000F000) == 0x50005000; }

// A span of exactly 1023 across or 511 down is still drawn; one more drops the segment.
static int polyline_segment_too_long(s32 x0, s32 y0, s32 x1, s32 y1)
{
    s32 dx = x1 - x0, dy = y1 - y0;
    return dx > 1023 || dx < -1023 || dy > 511 || dy < -511;
}

static void polyline_vertex(u32 word, s32* x, s32* y)
{
    parse_vertex(word, x, y);
    *x += draw_offset_x;
    *y += draw_offset_y;
}

// polyline_has_prev is 0 before the first vertex, 1 after it and 2 from the second on. The
// terminator is honoured only at 2, so the first two words are taken as vertices whatever they
// contain.
static void gp0_flat_polyline_word(u32 word)
{
    if (polyline_terminator(word) && polyline_has_prev >= 2) {
        gp0_state = GP0_STATE_COMMAND;
        return;
    }
    s32 x, y;
    polyline_vertex(word, &x, &y);
    if (polyline_has_prev) {
        // A segment that is too long is skipped, yet its end still becomes the start of the next
        // one.
        if (!polyline_segment_too_long(polyline_prev_x, polyline_prev_y, x, y))
            gr_draw_line(polyline_prev_x, polyline_prev_y, x, y, polyline_color);
        polyline_has_prev = 2;
    } else {
        polyline_has_prev = 1;
    }
    polyline_prev_x = x;
    polyline_prev_y = y;
}

// polyline_has_prev says what the next word is: 0 the first vertex, 1 a colour, 2 a vertex, 3 a
// colour or the terminator. The first colour came with the command word. A vertex is never tested
// as a terminator.
static void gp0_shaded_polyline_word(u32 word)
{
    switch (polyline_has_prev) {
    case 3:
        if (polyline_terminator(word)) {
            gp0_state = GP0_STATE_COMMAND;
            return;
        }
        [[fallthrough]];
    case 1:
        polyline_color = gpu_rgb15(word);
        polyline_has_prev = 2;
        return;
    case 0:
        polyline_vertex(word, &polyline_prev_x, &polyline_prev_y);
        polyline_prev_c = polyline_color;
        polyline_has_prev = 1;
        return;
    default: {
        s32 x, y;
        polyline_vertex(word, &x, &y);
        if (!polyline_segment_too_long(polyline_prev_x, polyline_prev_y, x, y))
            gr_draw_shaded_line(polyline_prev_x, polyline_prev_y, polyline_prev_c, x, y,
                                polyline_color);
        polyline_prev_x = x;
        polyline_prev_y = y;
        polyline_prev_c = polyline_color;
        polyline_has_prev = 3;
        return;
    }
    }
}

static void gp0_command_word(u32 word)
{
    u32 op = word >> 24;
    int n = s_word_count[op];
    if (n == 0)
        gpu_fatal_command("GPU GP0 unknown command 0x%02X (word 0x%08X)", op, word);
    if (n < 0) {
        polyline_semi_trans = word >> 25 & 1;
        polyline_color = polyline_prev_c = gpu_rgb15(word);
        polyline_has_prev = 0;
        gr_set_semi_transparency(polyline_semi_trans, semi_transparency);
        // Bit 28 of the command word selects shading: 0x48 is flat, 0x58 is shaded.
        gp0_state = (word >> 28 & 1) ? GP0_STATE_SHADED_POLYLINE : GP0_STATE_POLYLINE;
        // Polylines never pass through gp0_execute_command, so they are counted here.
        gp0_draw_count++;
        gp0_opcode_count[op]++;
        return;
    }
    gp0_cmd_buf[0] = word;
    gp0_cmd_source_addr = gp0_next_source_addr;
    gp0_words_collected = 1;
    gp0_words_needed = n;
    if (n == 1)
        gp0_execute_command();
    else
        gp0_state = GP0_STATE_PARAMS;
}

void gpu_write_gp0(u32 word)
{
    int saved_phase = g_exec_phase;
    g_exec_phase = 4;
    gp0_write_count++;
    switch (gp0_state) {
    case GP0_STATE_COMMAND: gp0_command_word(word); break;
    case GP0_STATE_PARAMS:
        // The longest packet in the table is 12 words, so the index stays inside the 16-word
        // buffer.
        gp0_cmd_buf[gp0_words_collected++] = word;
        if (gp0_words_collected >= gp0_words_needed) {
            // The state goes back to idle before execution, since a command may choose its own
            // next state, as gp0_start_vram_write does. Resetting it afterwards would lose the
            // pixel stream.
            gp0_state = GP0_STATE_COMMAND;
            gp0_execute_command();
        }
        break;
    case GP0_STATE_VRAM_WRITE: gp0_vram_data_word(word); break;
    case GP0_STATE_POLYLINE: gp0_flat_polyline_word(word); break;
    case GP0_STATE_SHADED_POLYLINE: gp0_shaded_polyline_word(word); break;
    }
    g_exec_phase = saved_phase;
}
