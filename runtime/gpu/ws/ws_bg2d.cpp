// Background column streaming for native wide: the guest site functions that widen the
// game's own column streaming to the wide view (count, start column, start x, edges, packet
// cap), the column fill from the game's tile map into its ring buffer, and the second game's
// refill of every ring column of the wide view. Callers: generated code at the configured
// sites, start-up, the debug server. Owns the layout and the refill state.
#include <algorithm>

#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"

// Widens the game's column loop and keeps the ring buffer behind it filled. The first call in a
// frame for a column count or start column samples the view and refills the ring; the site
// functions then derive their results from the same left and right column counts, so count, start
// column and start x stay in step. When streaming is not wide, both counts are 0 and the game's
// values pass through. The refill and the validator share bg2d_fill_column, one writing ring
// entries and the other comparing them.
u32 g_bg2d_layer_base = 0x800971F8, g_bg2d_ring_base = 0x800A21B8, g_bg2d_map_size_addr = 0x800CD338;
u32 g_bg2d_layer_stride_addr = 0x8008EC10;
u32 g_bg2d_ring_cols = 64, g_bg2d_layer_count = 3, g_bg2d_layer_struct_stride = 84, g_bg2d_packet_cap = 1000;
u32 g_bg2d_parent_links = 1, g_bg2d_native_cols = 21;
s32 g_dorn_freshfix;
u32 g_dorn_refill_cols, g_dorn_refill_frame = 0xFFFFFFFF, g_dorn_void_generation;

namespace {

// Both pointers are read from guest memory on each column fill, and a zero in either means there
// is nothing to copy.
constexpr u32 k_block_map_ptr = 0x1F800004; // word: the first layer's block map
constexpr u32 k_tile_base_ptr = 0x1F800008; // word: the tiles of block 0
constexpr u32 k_dorn_game_cap = 1000;

u32 s_stage_frame = 0xFFFFFFFF;

// Rounds towards positive infinity: 53 pixels need 4 columns, while -20 gives -1.
s32 ceil16(s32 v) { return v >= 0 ? (v + 15) / 16 : -(-v / 16); }
s32 guest_s16(u32 addr) { return (s16)psx_read_half(addr & ~1u); }
u32 layer_record(int layer) { return g_bg2d_layer_base + (u32)layer * g_bg2d_layer_struct_stride; }

// The layout is stored as the game layer gives it: a ring without columns fills nothing.
int ring_usable(void) { return g_bg2d_ring_cols > 0 && g_bg2d_ring_cols <= 0x10000; }

int streaming_wide(void) { return !g_bg2d_host_size && ws_native_wide_active() && ws_disp_w() <= 384; }

// A layer's scroll, plus its parent's when it follows one.
void layer_scroll(int layer, s32* x, s32* y)
{
    const u32 rec = layer_record(layer);
    *x = guest_s16(rec + 10);
    *y = guest_s16(rec + 14);
    // A parent index at or above the layer count means no parent. Only one level is followed: a
    // parent's own parent adds nothing.
    const u32 parent = psx_read_byte(rec + 82);
    if (g_bg2d_parent_links && parent < g_bg2d_layer_count) {
        *x += guest_s16(layer_record((int)parent) + 10);
        *y += guest_s16(layer_record((int)parent) + 14);
    }
}

u32 ring_entry(int layer, u32 col, u32 row)
{
    // A layer takes 32 rows of ring_cols halfwords. With 64 columns that is 4096 bytes a layer and
    // 128 a row, so layer 1, row 3, column 2 lies 4484 bytes past the base.
    return g_bg2d_ring_base + (u32)layer * g_bg2d_ring_cols * 64 + row * g_bg2d_ring_cols * 2 + col * 2;
}

void refresh_once_per_frame(void)
{
    const u32 now = (u32)s_frame_count;
    if (g_dorn_refill_frame == now)
        return;
    // Stamped before the work, so later site calls in the same frame reuse this sample and refill.
    g_dorn_refill_frame = now;
    ws_view_sample();
    psx_ws_dorn_bg_refill_all();
}

} // namespace

void gpu_ws_bg2d_configure(u32 layer_base, u32 ring_base, u32 map_size_addr, u32 layer_stride_addr, u32 ring_cols,
                           u32 layer_count, u32 layer_struct_stride, u32 packet_cap)
{
    g_bg2d_layer_base = layer_base;
    g_bg2d_ring_base = ring_base;
    g_bg2d_map_size_addr = map_size_addr;
    g_bg2d_layer_stride_addr = layer_stride_addr;
    // Column numbers are wrapped by masking with ring_cols - 1, so the count must be a power of
    // two; nothing here checks it.
    g_bg2d_ring_cols = ring_cols;
    g_bg2d_layer_count = layer_count;
    g_bg2d_layer_struct_stride = layer_struct_stride;
    g_bg2d_packet_cap = packet_cap;
}

int gpu_ws_bg2d_set_parent_links(int flag) { return (int)(g_bg2d_parent_links = flag ? 1 : 0); }

s32 ws_bg2d_left_cols(void)
{
    if (!streaming_wide())
        return 0;
    const s32 left = ws_bg2d_layer_view(ws_view_layer).left;
    return left > 0 ? ceil16(left) : 0;
}

// Unlike the left count, a negative reveal keeps its sign here, and the column total then shrinks.
s32 ws_bg2d_right_cols(void) { return streaming_wide() ? ceil16(ws_bg2d_layer_view(ws_view_layer).right) : 0; }

u32 psx_ws_bg2d_cols(u32 n)
{
    // Stored before the refresh because the refill takes the width of the game's own view from it.
    // With 21 columns and 53 pixels revealed on each side the loop runs 4 + 21 + 4 = 29 times.
    g_bg2d_native_cols = n;
    refresh_once_per_frame();
    return n + (u32)ws_bg2d_left_cols() + (u32)ws_bg2d_right_cols();
}

u32 psx_ws_bg2d_startcol(u32 column, u32 mask)
{
    refresh_once_per_frame();
    // The mask wraps a start left of column 0 round to the ring's end: column 2 less 4 under mask
    // 0x3F is 62.
    return (column - (u32)ws_bg2d_left_cols()) & mask;
}

// Must move by the same columns as the start column, 16 pixels each, or the tiles would be drawn
// shifted.
s32 psx_ws_bg2d_startx(s32 x) { return x - 16 * ws_bg2d_left_cols(); }
s32 psx_ws_bg2d_stream_left(s32 x) { return x - 16 * ws_bg2d_left_cols(); }
s32 psx_ws_bg2d_stream_right(s32 x) { return x + 16 * ws_bg2d_right_cols(); }

int psx_ws_bg2d_undercap(u32 count, u32 game_cap)
{
    const int extra = ws_bg2d_left_cols() > 0 || ws_bg2d_right_cols() > 0;
    // The configured cap replaces the game's only while extra columns are streamed.
    return count < (extra ? g_bg2d_packet_cap : game_cap);
}

u32 psx_ws_dorn_bg_cols(u32 n) { return psx_ws_bg2d_cols(n); }
// This variant fixes the ring at 64 columns whatever g_bg2d_ring_cols says.
u32 psx_ws_dorn_bg_startcol(u32 column) { return psx_ws_bg2d_startcol(column, 0x3F); }
s32 psx_ws_dorn_bg_startx(s32 x) { return psx_ws_bg2d_startx(x); }
s32 psx_ws_dorn_bg_stream_left(s32 x) { return psx_ws_bg2d_stream_left(x); }
s32 psx_ws_dorn_bg_stream_right(s32 x) { return psx_ws_bg2d_stream_right(x); }
u32 psx_ws_dorn_bg_bufbase(u32 address) { return address; }
int psx_ws_dorn_bg_undercap(u32 count) { return psx_ws_bg2d_undercap(count, k_dorn_game_cap); }

void psx_ws_dorn_bg_stage_init(void)
{
    const u32 now = (u32)s_frame_count;
    // The frame is stamped only once the options allow the clear, so a call made while they are
    // off does not use up that frame's turn.
    if (s_stage_frame == now || !ws_clear_reveal || ws_mode != 2)
        return;
    s_stage_frame = now;
    g_dorn_void_generation++;
    if (!g_bg2d_host_size)
        for (s32 i = 0; i < ws_fb_n; i++)
            gr_wide_clear_margins((int)ws_fb_base[i], 0, 512, 0, 3);
}

// Copies one 16-pixel column of tiles from the block map to the ring, or only compares it when
// write is 0. Returns 0 when nothing can be read, 2 when the column lies outside the layer's
// blocks and 1 when it was processed.
int bg2d_fill_column(int layer, s32 world_x, s32 world_y, s32 base_x, int write, u32* count, u32* mismatch)
{
    if (world_x < 0 || !ring_usable())
        return 0;
    const s32 ring_w = (s32)g_bg2d_ring_cols * 16;
    const u32 rec = layer_record(layer);
    const s32 first = (s32)psx_read_byte(rec + 77), last = (s32)psx_read_byte(rec + 78);
    if (world_x < first * 256)
        return 2;
    s32 block_col = world_x / 256;
    if (block_col > last) {
        // Past the last block the map repeats, unless the layer itself is already past it.
        if (base_x >= last * 256 + 256)
            return 2;
        // With blocks 0 to 3, x 1040 falls in block 4 and is read from block 0.
        block_col -= last - first + 1;
    }
    const u32 per_row = psx_read_byte(g_bg2d_map_size_addr), map = psx_read_word(k_block_map_ptr);
    const u32 tiles = psx_read_word(k_tile_base_ptr);
    if (!per_row || !map || !tiles)
        return 0;
    const u32 layer_map = map + (u32)layer * psx_read_half(g_bg2d_layer_stride_addr & ~1u);
    // A start above the world is moved to row 0 and needs one row less.
    const s32 y = std::max(world_y, 0), rows = world_y < 0 ? 17 : 18;
    // Three positions advance together: the tile row wraps at 16, the ring row at 32, and the
    // block row steps when the tile row wraps. A world_y of 250 starts at tile row 15 of block row
    // 0 and continues at tile row 0 of block row 1.
    u32 tile_row = (u32)(y / 16) & 15, ring_row = (u32)(y / 16) & 31, block_row = (u32)(y / 256);
    const u32 ring_col = (u32)((world_x % ring_w) / 16) & (g_bg2d_ring_cols - 1);
    // Taken from the position within the ring, which matches the position within the block only if
    // the ring's width is a multiple of 16 columns.
    const u32 tile_col = (u32)((world_x % ring_w) / 16) & 15;
    u32 block = psx_read_byte(layer_map + block_row * per_row + (u32)block_col);
    for (s32 i = 0; i < rows; i++) {
        // A block is 16 by 16 halfwords, 512 bytes: block 3, row 2, column 5 lies at offset 1536 +
        // 64 + 10 = 1610.
        const u32 tile = psx_read_half(tiles + block * 512 + tile_row * 32 + tile_col * 2);
        const u32 entry = ring_entry(layer, ring_col, ring_row);
        if (write) {
            psx_host_write_half(entry, tile);
        } else if (count) {
            ++*count;
            if (mismatch && psx_read_half(entry) != tile)
                ++*mismatch;
        }
        if (++tile_row > 15) {
            tile_row = 0;
            block = psx_read_byte(layer_map + ++block_row * per_row + (u32)block_col);
        }
        ring_row = (ring_row + 1) & 31;
    }
    return 1;
}

void psx_ws_dorn_bg_refill_all(void)
{
    if (g_bg2d_host_size || !g_dorn_freshfix || !ring_usable() || !ws_native_wide_active() || ws_disp_w() > 384 ||
        ws_nw_configured_offset() < 1)
        return;
    // Reset only past the checks above, so a skipped refill leaves the previous count standing.
    g_dorn_refill_cols = 0;
    for (int layer = 0; layer < (int)g_bg2d_layer_count; layer++) {
        s32 x, y;
        layer_scroll(layer, &x, &y);
        const WsView v = ws_bg2d_layer_view(layer);
        const s32 end = ceil16(v.right) + (s32)g_bg2d_native_cols;
        for (s32 j = -ceil16(v.left); j < end; j++) {
            // Negative positions skip the map. Their ring column is x / 16 + j, because dividing
            // the sum would truncate towards zero: x = 20, j = -3 gives 62, whereas -28 / 16 is -1
            // and would hit column 63, which belongs to j = -2.
            if (x + 16 * j >= 0) {
                if (bg2d_fill_column(layer, x + 16 * j, y - 16, x, 1, nullptr, nullptr))
                    g_dorn_refill_cols++;
                continue;
            }
            // Left of the world: the column shows nothing.
            const u32 col = (u32)(x / 16 + j) & (g_bg2d_ring_cols - 1);
            // Blanks the same rows bg2d_fill_column would write for y - 16, so no tile left from
            // an earlier use of the ring column remains in them.
            u32 row = (u32)(std::max(y - 16, 0) / 16) & 31;
            for (int i = 0, n = y >= 16 ? 18 : 17; i < n; i++, row = (row + 1) & 31)
                psx_host_write_half(ring_entry(layer, col, row), 0);
        }
    }
}

void gpu_ws_dorn_set_freshfix(int flag) { g_dorn_freshfix = flag ? 1 : 0; }
int gpu_ws_dorn_freshfix_get(void) { return g_dorn_freshfix; }
u32 gpu_ws_dorn_refill_cols(void) { return g_dorn_refill_cols; }

// Compares the game's own columns, without the margins, against the map and changes nothing.
// Returns the number of entries compared; columns outside the world add none.
u32 gpu_ws_dorn_validate(u32* mismatch)
{
    u32 total = 0, differ = 0;
    for (int layer = 0; layer < (int)g_bg2d_layer_count; layer++) {
        s32 x, y;
        layer_scroll(layer, &x, &y);
        for (u32 j = 0; j < g_bg2d_native_cols; j++)
            bg2d_fill_column(layer, x + 16 * (s32)j, y - 16, x, 0, &total, &differ);
    }
    if (mismatch)
        *mismatch = differ;
    return total;
}
