// The widescreen plugin's background tiles: at the end of each background layer the whole
// widened view of the layer is drawn again from the game's screen map, block table and tile
// table into the plugin's arena, one 16 x 16 sprite packet per tile, linked into the game's
// own per-layer drawing lists. Bad map data counts an invalid layer and writes nothing.
#include <algorithm>
#include <iterator>
#include <vector>

#include "game/coop/coop_core.h"
#include "game/features/velk_ws_state.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/ws/ws_view.h"

namespace {

// velk_bg_end settles how far the layer must reach, checks the map data, empties the layer's 16
// lists for the current buffer and refills them. Each cell is followed from map byte to block,
// tile word and texture word, and a cell that fails a check on the way is skipped alone. Refusals
// of the whole layer come before the lists are emptied, so a refused layer keeps the lists it had.
constexpr uint32_t k_lists_head = 0x8013E2F0u, k_lists_last = 0x8013BD50u;
// Two buffers of three layers fill the 6 MiB arena exactly. A layer has at most 2048 columns by 16
// rows of 32-byte packets, which is just this size, so the column limit in velk_bg_end guards the
// next region.
constexpr uint32_t k_region = 0x100000u; // arena bytes per (buffer, layer)
constexpr uint32_t k_marker = 0x444E4247u; // "DNBG": the engine takes the packet as a background host packet, shift a full word

bool ram_range(uint32_t address, uint32_t bytes)
{
    // The mask drops the segment bits, so cached and uncached addresses of the same RAM pass
    // alike.
    const uint32_t p = address & 0x1FFFFFFFu;
    return p >= 0x10000u && p <= 0x200000u - bytes;
}
// Rounds down for negative v too: -3 by 2 gives -2, where plain division gives -1. d must be
// positive.
s32 floor_div(s32 v, s32 d) { return v >= 0 ? v / d : -((-v + d - 1) / d); }
// The terms are rounded separately: mode 6 with h = 3 gives 1 + 0 = 1, not the 2 of three quarters
// taken at once.
s32 parallax(int mode, s32 h)
{
    switch (mode) {
    case 1:
    case 4: return floor_div(h, 2);
    case 2: return h;
    case 3: return floor_div(h, 4);
    case 6: return floor_div(h, 2) + floor_div(h, 4);
    case 7: return h + floor_div(h, 4);
    case 8: return h + floor_div(h, 2);
    default: return 0;
    }
}
s32 ceil16(s32 v) { return v > 0 ? (v + 15) / 16 : 0; }
s16 half(uint32_t address) { return s16(psx_mod_read_half(address)); }

void invalid() { psx_mod_counter_add("velk.renderer.invalid-layer", 1); }

} // namespace

bool velk_ws_map_pointers_valid(void)
{
    const auto in_ram = [](uint32_t address, uint32_t last) {
        const uint32_t p = address & 0x1FFFFFFFu;
        return p >= 0x10000u && p <= last;
    };
    // Each limit leaves room for one item at the pointer: a byte of the screen map, a 512-byte
    // block, a 4-byte texture word.
    return in_ram(psx_mod_read_word(0x1F800004u), 0x1FFFFFu) && in_ram(psx_mod_read_word(0x1F800008u), 0x1FFE00u) &&
           in_ram(psx_mod_read_word(0x1F80000Cu), 0x1FFFFCu);
}

void velk_bg_end(CPUState* cpu, uint32_t)
{
    const uint32_t a = cpu->gpr[4];
    // Called before the layer test, since velk_bg_begin opens a view for each layer number.
    gpu_ws_bg2d_end_view_layer(int(a), psx_mod_read_word(k_velk_ws_list_head));
    if (a > 2)
        return;
    const int split = velk_coop_split_views();
    WsView v;
    if (!gpu_ws_bg2d_get_view(int(a), &v)) {
        // In a split the game's list may have been skipped, so the layer is drawn even without a
        // view, with a 16-pixel right margin.
        if (!split)
            return;
        v = WsView{0, 16, 0, 0, 0};
    }
    const uint32_t record = k_velk_ws_layer0 + 84 * a;
    WsView v0;
    const int mode = psx_mod_read_byte(record + 4);
    if (a >= 1 && gpu_ws_bg2d_get_view(0, &v0) && mode >= 1 && mode <= 8 && mode != 5) {
        const s32 p0 = half(k_velk_ws_layer0 + 0xA);
        // Only a layer whose scroll follows layer 0 by its mode and offset gets margins derived
        // from layer 0. In mode 1 with p0 = 1000, margins of 40 and 40 and no padding, e is 500 -
        // 480 = 20 and h is 40: the layer gets 20 on the left, 60 on the right and a shift of -20.
        if (s32(half(record + 0xA)) == parallax(mode, p0) + half(record + 0x40)) {
            const s32 e = parallax(mode, p0) - parallax(mode, p0 - v0.left) + v0.pad_left;
            const s32 h = (v0.left + v0.right + v0.pad_left + v0.pad_right) / 2;
            v = WsView{std::max(e, 0), std::max(2 * h - e, 0), e - h, v0.pad_left, v0.pad_right};
        }
    }
    if (split && v.left < 1 && v.right < 1)
        v.right = 16;

    const uint32_t buffer = psx_mod_read_word(0x1F800000u);
    const uint32_t width = psx_mod_read_byte(0x80172224u), stride = psx_mod_read_half(0x8013BD48u);
    if (stride == 0) {
        psx_mod_counter_add("velk.renderer.tiles", 0);
        return;
    }
    const uint32_t height = width ? stride / width : 0;
    const uint32_t map = psx_mod_read_word(0x1F800004u), blocks = psx_mod_read_word(0x1F800008u),
                   textures = psx_mod_read_word(0x1F80000Cu);
    if (buffer >= 2 || width == 0 || height == 0 || g_velk_ws.arena == 0 || !velk_ws_map_pointers_valid())
        return invalid();
    // With no margin on either side the game's own lists stand.
    if (v.left < 1) {
        if (v.right < 1)
            return psx_mod_counter_add("velk.renderer.tiles", 0);
        if (v.left < 0)
            return invalid();
    }
    const s32 px = half(record + 0xA), py = half(record + 0xE);
    // fine is the scroll within a tile, kept at 0..15 for negative px: -5 gives 11. The 21 columns
    // span 336 pixels, so 321 remain even when fine takes 15.
    const s32 fine = ((px % 16) + 16) % 16, cl = ceil16(v.left), cr = ceil16(v.right), columns = cl + cr + 21;
    // The last two limits keep packet x in signed 16 bits: the leftmost is -(16 * cl + fine), the
    // rightmost 16 * cr - fine + 320.
    if (v.left > 32768 || v.right > 32768 || columns > 2048 || 16 * cl + fine > 32768 || 16 * cr - fine >= 32448)
        return invalid();

    // The layer's 16 lists of this buffer start empty. The packets are built here and stored
    // into the arena at once at the end (nothing below reads the arena), the heads' links as
    // they are made and the last-packet pointers once at the end.
    auto list_index = [&](uint32_t cls, uint32_t sub) { return buffer * 192 + cls * 96 + a * 32 + sub * 4; };
    for (uint32_t cls = 0; cls < 2; cls++)
        for (uint32_t sub = 0; sub < 8; sub++) {
            const uint32_t i = list_index(cls, sub);
            psx_mod_write_word(k_lists_head + i, 0);
            // An empty list has a zero head, and its last-packet pointer names the head itself.
            psx_mod_write_word(k_lists_last + i, k_lists_head + i);
        }
    s32 last_packet[16]; // per list (class x 8 + sub-list): its last packet, -1 for the head
    std::fill(std::begin(last_packet), std::end(last_packet), -1);

    const uint32_t first = psx_mod_read_word(k_velk_ws_list_head);
    uint32_t command = 0x7D808080u;
    // The colour and command come from the layer's first packet if that is a 16 x 16 sprite. Bit
    // 25, semi-transparency, is cleared here and set again per tile.
    if (ram_range(first + 4, 4)) {
        const uint32_t w = psx_mod_read_word(first + 4);
        if ((w >> 24) == 0x7Du || (w >> 24) == 0x7Fu)
            command = w & ~(1u << 25);
    }
    const uint32_t f = psx_mod_read_byte(record + 0x4D), l = psx_mod_read_byte(record + 0x4E);
    const bool wraps = a >= 1 && f <= l && l < width;
    const uint32_t region = g_velk_ws.arena + (3 * buffer + a) * k_region;
    static std::vector<uint32_t> words; // emulation thread only
    words.clear();
    uint32_t packets = 0;
    for (s32 r = 0; r < 16; r++)
        for (s32 c = 0; c < columns; c++) {
            const s32 h = py / 16 + r;
            s32 m = 16 * (px / 16) - 16 * cl + 16 * c;
            if (wraps) {
                const s32 period = s32(l - f + 1) * 256, base = s32(f) * 256;
                // The second modulo handles positions left of base: with f = 2 and l = 3, m = 400
                // becomes 512 + 400 = 912.
                m = base + (((m - base) % period) + period) % period;
            }
            // m is tested for its sign first because -16 / 256 is 0 and would pass as the first
            // screen.
            if (m < 0 || h < 0 || width > stride / height || uint32_t(m / 256) < f || uint32_t(m / 256) > l ||
                uint32_t(m / 256) >= width || uint32_t(h / 16) >= height)
                continue;
            // A map byte covers 256 x 256 pixels. m = 600 and h = 20 pick screen column 2 of row
            // 1, then row 4 and column 5 of its block, at byte 32 * 4 + 2 * 5 = 138.
            const uint32_t cell = map + a * stride + uint32_t(h / 16) * width + uint32_t(m / 256);
            if (!ram_range(cell, 1))
                continue;
            const uint32_t tile_at = blocks + psx_mod_read_byte(cell) * 512 + 32 * uint32_t(h % 16) + 2 * uint32_t((m / 16) % 16);
            if (!ram_range(tile_at, 2))
                continue;
            const uint32_t tile = psx_mod_read_half(tile_at);
            if (tile == 0)
                continue;
            const uint32_t texture_at = textures + 4 * (tile & 0x3FFFu);
            if (!ram_range(texture_at, 4))
                continue;
            const uint32_t t = psx_mod_read_word(texture_at);
            const uint32_t sub = (t >> 24) & 0x3Fu;
            // A sub-list above 7 would land in the lists of the next layer.
            if (sub > 7)
                continue;
            const uint32_t x = uint32_t(16 * c - fine - 16 * cl), y = uint32_t(16 * r - py % 16);
            const uint32_t clut = 0x7900u + ((t >> 8) & 15) + 64 * ((t >> 12) & 15) + 1024 * ((t >> 30) & 1);
            const uint32_t packet = region + 32 * packets;
            // The tag counts three words, so the GPU gets command, position and texture; the last
            // four words are for the engine.
            words.insert(words.end(), {0x03000000u, (tile & 0x4000u) ? command | (1u << 25) : command,
                                       (y << 16) | (x & 0xFFFFu),
                                       (clut << 16) | (((t >> 20) & 15) * 16 << 8) | ((t >> 16) & 15) * 16,
                                       uint32_t(v.shift), uint32_t(v.pad_left), uint32_t(v.pad_right), k_marker});
            const uint32_t list = (tile >> 15) * 8 + sub, i = list_index(tile >> 15, sub);
            if (last_packet[list] < 0) {
                psx_mod_write_word(k_lists_head + i, packet & 0xFFFFFFu); // its top byte was cleared above
            } else {
                // The previous packet is still in words, so its link is patched there, keeping the
                // word count in the top byte.
                uint32_t& link = words[8 * size_t(last_packet[list])];
                link = (link & 0xFF000000u) | (packet & 0xFFFFFFu);
            }
            last_packet[list] = s32(packets);
            packets++;
        }
    // If the block store fails, the same words are written one by one.
    if (!psx_mod_arena_store_words(region, words.data(), uint32_t(words.size())))
        for (size_t w = 0; w < words.size(); w++)
            psx_mod_write_word(region + 4 * uint32_t(w), words[w]);
    // Lists that got no packet keep the pointer to their head.
    for (uint32_t list = 0; list < 16; list++)
        if (last_packet[list] >= 0)
            psx_mod_write_word(k_lists_last + list_index(list / 8, list % 8), region + 32 * uint32_t(last_packet[list]));
    psx_mod_counter_add("velk.renderer.tiles", packets);
}
