// Partner actor rendering. The game's actor routine draws into the co-op packet arena; each
// 40-byte primitive it emitted becomes two triangles further up the same half that sample a
// co-op texture bank, and the game's list is pointed through them. The renderer knows them by
// their packet range and reads the bank id from the top bytes of two colour words.
#include "game/coop/coop_actor.h"

#include <cstdio>
#include <cstring>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_sprites.h"
#include "game/coop/coop_stage_camera.h"
#include "game/coop/coop_state.h"
#include "game/coop/coop_views.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"
#include "runtime/gpu/gpu.h"

namespace {

// Runs the game's draw routine for one actor, then walks the packets it appended and replaces each
// with a pair of triangles that sample a texture bank. Rectangles and compressed-sprite quads are
// first normalised in place to 16 x 16 quads, so one triangle writer serves them all. The bank
// comes from either the sprite table or the UI table, both kept by cached_bank, which compares
// palettes as well as sources. Failure is latched in s.failed, and velk_coop_render_actor does
// nothing while it is set. A local view uses its own tables, counts and id ranges.
VelkCoopState& s = g_velk_coop;

constexpr uint32_t k_actor_draw = VELK_OWNED_EFFECT_DRAW;
constexpr uint32_t k_armour_parts = 0x800257BCu;
constexpr uint32_t k_tile_records = 0x1F800104u;
constexpr uint32_t k_frame_tables = 0x1F80001Cu;
constexpr uint32_t k_list_tails = 0x8013BC40u;
constexpr uint32_t k_cache_start = 0x80141BD8u;
constexpr uint32_t k_tint_mask = 0x8013E188u;
constexpr uint32_t k_tint_amounts[3] = {0x80175EA0u, 0x80141BE6u, 0x8013E1BEu};
constexpr uint32_t k_tint_directions[3] = {0x80175E9Cu, 0x80141BE4u, 0x8013E1BCu};
// Room for 1000 packets of 40 bytes. The triangles start at base + 40000 and take 80 bytes per
// packet, so a full half ends at base + 120000.
constexpr uint32_t k_primitive_bytes = 40, k_primitive_room = 40000;
// Means no tile. A sprite then uses its whole sheet and a UI lookup the whole texture page.
constexpr uint16_t k_no_tile = 0xFFFF;

enum : uint32_t { k_fail_bounds = 4, k_fail_format = 5, k_fail_texture = 8 };

uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
uint32_t rh(uint32_t a) { return psx_mod_read_half(a); }
void ww(uint32_t a, uint32_t v) { psx_mod_write_word(a, v); }
void wh(uint32_t a, uint32_t v) { psx_mod_write_half(a, v); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// Where a hero's compressed sprites are: guest base, host bytes and bank owner.
struct SpriteData {
    // A guest frame address minus base is an offset into data. Length is 0 whenever data is null,
    // so no address can then count as compressed.
    uint32_t base;
    const uint8_t* data;
    uint32_t length, owner;
};
SpriteData sprite_data(uint32_t hero)
{
    // Owner is 0 for hero 0, 2 for hero 1, and 1 for hero 0's variant. The variant keeps hero 0's
    // guest base but has other bytes, so the owner must be part of a bank's key.
    const VelkCoopAssets& a = s.assets[hero & 1];
    SpriteData d{a.arena[0], a.sprites.data, a.sprites.length, hero == 1 ? 2u : 0u};
    if (hero == 0 && s.corrick_variant) {
        VelkArcEntry e{};
        if (s.paragon_archive.prepared && velk_coop_arc_asset(s.paragon_archive.data, s.paragon_archive.size, 2, &e)) {
            d.data = e.data;
            d.length = e.length;
        } else {
            // There is no fallback to the hero's own sprites, because the variant's frames would
            // be decoded from the wrong bytes.
            d.data = nullptr;
            d.length = 0;
        }
        d.owner = 1;
    }
    if (!d.data)
        d.length = 0;
    return d;
}

void vram_colours(uint16_t clut, uint16_t* out)
{
    const uint16_t* vram = gpu_get_vram();
    // The CLUT word holds x / 16 in its low six bits and y in the next nine: 0x7801 gives x 16, y
    // 480. Without VRAM the colours are all zero.
    const uint32_t x = (clut & 0x3Fu) * 16, y = (clut >> 6) & 0x1FFu;
    for (uint32_t i = 0; i < 16; i++)
        out[i] = vram ? vram[y * 1024 + ((x + i) & 1023)] : 0;
}

void palette(uint32_t hero, uint16_t clut, int lit, uint16_t* out)
{
    const int offset = velk_coop_character_palette_offset(clut);
    // Colours of the character block come from guest memory with the tint applied. Unlit requests
    // and CLUTs outside the block are read from VRAM as they stand.
    if (lit && offset >= 0)
        velk_coop_character_palette_colors(hero, uint32_t(offset), out);
    else
        vram_colours(clut, out);
}

bool in_view() { return psx_mod_local_view_scope() != 0; }

uint32_t cache_slot(uint32_t count, uint32_t first)
{
    return velk_coop_texture_cache_slot(count, first, rw(k_cache_start), s.arena, s.hud_arena,
                                        [](uint32_t a) { return psx_mod_read_word(a); });
}

// The bank of entry e in a table: a matching entry's id, else a new slot (a full table reuses one
// no queued triangle uses, its old bank forgotten) defined and stored; 0 when none can be had.
template <class Entry, class Same, class Define>
uint16_t cached_bank(Entry* table, uint32_t& count, uint32_t first, Entry& e, Same same, Define define,
                     const char* reuse_counter)
{
    // The 32 bytes are the 16 colours, so the same picture under a changed tint counts as a
    // different bank.
    for (uint32_t i = 0; i < count && i < VELK_BANK_TABLE_ENTRIES; i++)
        if (same(table[i]) && !std::memcmp(table[i].colours, e.colours, 32))
            return table[i].bank_id;
    // A slot equal to count appends, a lower one replaces an entry, and one at or past the table
    // size means none was available.
    const uint32_t slot = cache_slot(count, first);
    if (slot >= VELK_BANK_TABLE_ENTRIES)
        return 0;
    // The id encodes the slot, and velk_coop_resolve_texture_bank finds the entry again by
    // subtracting first. Entries must therefore not move within the table.
    e.bank_id = uint16_t(first + slot);
    if (slot < count && !psx_mod_forget_texture_bank_range(e.bank_id, 1))
        return 0;
    int width = 0, height = 0;
    // The entry is stored and counted after its bank is defined, so a failed definition adds
    // nothing to the table.
    if (!define(e, &width, &height))
        return 0;
    table[slot] = e;
    if (slot == count)
        count++;
    else
        psx_mod_counter_add(reuse_counter, 1);
    return e.bank_id;
}

// The bank of a compressed sprite's frame R at frame data F for one primitive; 0 when none.
uint16_t sprite_bank(const SpriteData& d, uint32_t frames, uint32_t index, uint16_t clut, uint16_t tile,
                     uint32_t hero)
{
    // An address below the base wraps to a huge unsigned offset, which the length test rejects.
    // The sums are 64-bit so that they cannot wrap past that test.
    const uint32_t offset = frames - d.base;
    if (offset >= d.length || uint64_t(offset) + 4ull * (index + 1) > d.length || (clut & 0x8000))
        return 0;
    // The frame word holds the data's offset from the frame table in its low 20 bits and the tile
    // count above them. The range check admits counts 1 to 256: 0x00900400 means 9 tiles at frames
    // + 0x400.
    const uint32_t w = le32(d.data + offset + 4 * index);
    if (w < 0x00100000u || w > 0x100FFFFFu || uint64_t(offset) + (w & 0xFFFFF) >= d.length)
        return 0;
    VelkSpriteBank e{};
    e.source = frames + (w & 0xFFFFF);
    e.tile_count = uint16_t(w >> 20);
    e.owner = uint8_t(d.owner);
    uint16_t uv = 0;
    e.page = VELK_BANK_WHOLE_SHEET;
    if (tile != k_no_tile && !velk_coop_sprite_atlas_tile(e.tile_count, tile, &e.page, &uv))
        return 0;
    palette(hero, clut, 1, e.colours);
    // A local view's banks get their own table and ids from 0xA000, so they take no slots from the
    // main picture's table at 0x6000.
    const uint32_t view = in_view() ? 1 : 0;
    return cached_bank(
        velk_coop_sprite_banks(view), view ? s.view_bank_count : s.bank_count, view ? 0xA000 : 0x6000, e,
        [&](const VelkSpriteBank& t) { return t.source == e.source && t.page == e.page && t.owner == e.owner; },
        velk_coop_define_sprite_bank, "velk.coop.sprite-cache-reuses");
}

uint16_t atlas_offset(uint32_t tiles_word, uint16_t tile)
{
    // Looks up the same atlas place as sprite_bank, which keeps the page and drops the position.
    // The result has u in its low byte and v in its high byte.
    uint16_t page = 0, uv = 0;
    if (tile == k_no_tile || !velk_coop_sprite_atlas_tile(tiles_word >> 20, tile, &page, &uv))
        return 0;
    return uv;
}

bool fail(uint32_t code)
{
    // Any non-zero code stops later calls of velk_coop_render_actor at their first test.
    s.failed = code;
    return false;
}

// A 16 x 16 textured rectangle rewritten in place as the equivalent quad.
void rectangle_to_quad(uint32_t p, uint32_t page_half)
{
    // These fields are read before the writes because the longer quad overlays the rectangle's own
    // words.
    const uint32_t command = rw(p + 4), xy = rw(p + 8), clut = rh(p + 14);
    const uint32_t x = xy & 0xFFFF, y = xy >> 16;
    // Each half wraps at 16 bits, so a negative x does not carry into y: 0xFFF8 + 16 becomes 8.
    const auto at = [&](uint32_t dx, uint32_t dy) { return ((x + dx) & 0xFFFF) | ((y + dy) & 0xFFFF) << 16; };
    // The low 26 bits keep the colour and the two lowest command bits, turning 0x7C into 0x2C and
    // 0x7F into 0x2F.
    ww(p + 4, (command & 0x03FFFFFF) | 0x2C000000u);
    ww(p + 8, at(0, 0));
    // Texture coordinates restart at 0 and run to 16, because the bank holds the tile by itself or
    // atlas_offset is added later. The CLUT stays at p + 14, where the caller reads it next.
    ww(p + 12, clut << 16);
    ww(p + 16, at(16, 0));
    ww(p + 20, 16 | page_half << 16);
    ww(p + 24, at(0, 16));
    ww(p + 28, 16 << 8);
    ww(p + 32, at(16, 16));
    ww(p + 36, 0x1010);
}

void invalid_sprite(uint32_t actor, uint32_t hero, uint32_t frames, uint32_t index, bool compressed, uint16_t clut,
                    uint32_t page, uint16_t tile, uint32_t flags)
{
    // The counter rises in every scope, but the log line is left out while a local view is drawn.
    psx_mod_counter_add("velk.coop.invalid-sprite", 1);
    if (!in_view())
        std::fprintf(stderr,
                     "velk.coop: invalid-sprite actor=%08X character=%u table=%08X assembly=%08X frame=%u "
                     "compressed=%u clut=%04X page=%04X tile=%04X banks=%u ui-banks=%u raw-flags=%02X\n",
                     actor, hero, frames, rw(actor + 60), index, compressed ? 1u : 0u, clut, page, tile,
                     s.bank_count, s.ui_bank_count, flags & 0x60);
}

} // namespace

int velk_coop_character_palette_offset(uint16_t clut)
{
    // The block is two rows of 16 palettes, 32 bytes apiece, with bit 6 choosing the second row:
    // 0x7843 gives 512 + 3 * 32 = 608. The largest offset is 992.
    if (clut < 0x7800 || clut > 0x787F || (clut & 0x3F) > 15)
        return -1;
    return (clut & 0x40 ? 512 : 0) + (clut & 0x3F) * 32;
}

uint16_t velk_coop_palette_lighting(uint16_t c, const uint32_t amounts[3], uint32_t directions)
{
    // Colour 0 is the transparent texel on this hardware, so tinting it would make it visible. Bit
    // 15 is carried over unchanged for the other colours.
    if (c == 0)
        return 0;
    constexpr uint32_t masks[3] = {0x1F, 0x3E0, 0x7C00}, units[3] = {1, 32, 1024};
    uint32_t out = c & 0x8000u;
    for (int k = 0; k < 3; k++) {
        // The amount is scaled to the channel's place in the word, in 64 bits so that large
        // amounts cannot overflow. A set direction bit subtracts: red 31 less 4 gives 27, while
        // red 30 plus 4 is clamped to 31.
        const int64_t channel = c & masks[k], amount = int64_t(amounts[k]) * units[k];
        const int64_t v = directions >> k & 1 ? channel - amount : channel + amount;
        out |= uint32_t(v < 0 ? 0 : v > masks[k] ? masks[k] : v);
    }
    return uint16_t(out);
}

void velk_coop_character_palette_colors(uint32_t hero, uint32_t offset, uint16_t* out)
{
    // The counterpart's palettes are in its own arena, and the other hero's are wherever the
    // active palette word points.
    const uint32_t base = hero == s.counterpart ? s.assets[hero & 1].arena[3] : rw(VELK_ACTIVE_PALETTE_WORD);
    for (uint32_t i = 0; i < 16; i++)
        out[i] = uint16_t(rh(base + offset + 2 * i));
    const uint32_t amounts[3] = {rh(k_tint_amounts[0]), rh(k_tint_amounts[1]), rh(k_tint_amounts[2])};
    // The mask's top bit belongs to palette 0, so offset 608 is palette 19 and tests bit 12.
    // Offsets must stay below 1024 to keep the shift in range.
    if (!(rw(k_tint_mask) >> (31 - offset / 32) & 1) || !(amounts[0] | amounts[1] | amounts[2]))
        return;
    uint32_t directions = 0;
    for (uint32_t k = 0; k < 3; k++)
        directions |= (psx_mod_read_byte(k_tint_directions[k]) != 0) << k;
    for (uint32_t i = 0; i < 16; i++)
        out[i] = velk_coop_palette_lighting(out[i], amounts, directions);
}

uint16_t velk_coop_sprite_quad_tile(uint32_t q)
{
    // The second corner's u and the third corner's v are read before the quad is overwritten,
    // since they show whether the tile is mirrored.
    const uint32_t uv0 = rh(q + 12), u1 = psx_mod_read_byte(q + 20), v2 = psx_mod_read_byte(q + 29);
    // The high nibbles name the tile's cell, bit 0 marks a u that runs backwards and bit 1 a v
    // that does. With uv0 0x200F and u1 0 the code is 0x2001. The largest code is 0xF0F3, so it
    // cannot be mistaken for k_no_tile.
    const uint16_t tile = uint16_t((uv0 & 0xF0F0) + (u1 < (uv0 & 0xFF) ? 1 : 0) + (v2 < (uv0 >> 8) ? 2 : 0));
    const uint32_t xy = rw(q + 8), x = xy & 0xFFFF, y = xy >> 16;
    const auto at = [&](uint32_t dx, uint32_t dy) { return ((x + dx) & 0xFFFF) | ((y + dy) & 0xFFFF) << 16; };
    // Writing just the half word leaves the CLUT beside it intact for the caller.
    wh(q + 12, 0);
    ww(q + 16, at(16, 0));
    ww(q + 20, 16);
    ww(q + 24, at(0, 16));
    ww(q + 28, 16 << 8);
    ww(q + 32, at(16, 16));
    ww(q + 36, 0x1010);
    return tile;
}

void velk_coop_triangle(uint32_t dst, uint32_t next, uint32_t quad, int i, int j, uint32_t bank)
{
    // The quad is read whole before the triangle is written, so the two may overlap.
    uint32_t q[10];
    for (uint32_t k = 0; k < 10; k++)
        q[k] = rw(quad + 4 * k);
    const uint32_t command = q[1], colour = command & 0xFFFFFF;
    const uint32_t page = q[5] >> 16;
    // Corner k's position is at word 2 + 2k and its texture coordinates at word 3 + 2k.
    const auto xy = [&](int k) { return q[2 + 2 * k]; };
    const auto uv = [&](int k) { return q[3 + 2 * k] & 0xFFFF; };
    // The tag's count of 9 words plus the tag itself makes the 40 bytes that the caller steps by.
    ww(dst, 0x09000000u | (next & 0xFFFFFF));
    // The command becomes a shaded textured triangle because that form has a colour word for each
    // corner. The colour repeats in all three, leaving two top bytes free for the bank id: 0x6012
    // is split into 0x12 and 0x60.
    ww(dst + 4, 0x34000000u | (command & 0x03FFFFFF));
    ww(dst + 8, xy(i));
    ww(dst + 12, uv(i));
    ww(dst + 16, (bank & 0xFF) << 24 | colour);
    ww(dst + 20, xy(1));
    // Bits 5 and 6 of the page word, the blend mode, are kept, and 0x100 selects direct 15-bit
    // colour.
    ww(dst + 24, uv(1) | ((page & 0x60) | 0x100) << 16);
    ww(dst + 28, (bank >> 8 & 0xFF) << 24 | colour);
    ww(dst + 32, xy(j));
    ww(dst + 36, uv(j));
}

uint16_t velk_coop_ui_tile(uint32_t hero, uint16_t page, uint16_t clut, uint16_t tile, int lit)
{
    // Non-zero bits 0x180 would mean a texel depth other than four bits, which the UI bank decoder
    // does not handle. The image is null until the hero has been prepared.
    if (hero > 1 || (page & 0x180) || !s.assets[hero].vram)
        return 0;
    VelkUiBank e{};
    e.page_word = page;
    e.palette = clut;
    e.coordinates = tile;
    e.hero = hero;
    palette(hero, clut, lit, e.colours);
    const uint32_t view = in_view() ? 1 : 0;
    return cached_bank(
        velk_coop_ui_banks(view), view ? s.view_ui_bank_count : s.ui_bank_count, view ? 0xB000 : 0x8000, e,
        [&](const VelkUiBank& t) {
            return t.hero == hero && t.page_word == page && t.palette == clut && t.coordinates == tile;
        },
        velk_coop_define_ui_bank, "velk.coop.ui-cache-reuses");
}

void velk_coop_render_actor(CPUState* cpu, uint32_t a, uint32_t base, uint32_t ch)
{
    if (s.failed || velk_coop_split_sprite_outside(a))
        return;
    // Both pointers are taken before the draw call: start marks where this actor's packets begin,
    // and records runs alongside them.
    const uint32_t start = rw(VELK_PACKET_POINTER), records = rw(k_tile_records);
    const uint32_t flags = psx_mod_read_byte(a);
    const bool plain = (flags & 0x60) == 0;
    // An unprojected partner's record is in s.second rather than at the game's player address.
    const bool partner_body = ch == s.counterpart && !s.projected;
    const uint8_t* body = s.second.bytes;
    const uint32_t player_assembly = partner_body ? le32(body + 60) : rw(VELK_PLAYER_RECORD + 60);
    const uint32_t player_frames = partner_body ? le32(body + 56) : rw(VELK_PLAYER_RECORD + 56);
    uint32_t frames = rw(a + 56);
    // A part without its own frame table that shares the player's assembly takes the player's
    // frames.
    if (frames == 0 && rw(a + 60) == player_assembly)
        frames = player_frames;
    const uint32_t index = psx_mod_read_byte(a + 71);
    const SpriteData d = sprite_data(ch);
    const uint32_t scratch_sprites = rw(k_velk_resource_words[0]);
    // The game's hero points at the game's sprite buffer. Rebasing the address onto the arena lets
    // the later offset arithmetic treat both heroes alike.
    if (plain && ch != s.counterpart && frames >= scratch_sprites && frames - scratch_sprites < d.length)
        frames = frames - scratch_sprites + d.base;
    const bool compressed = d.length && frames >= d.base && frames - d.base < d.length;

    const uint32_t kept_half = rh(a + 64);
    // The drawing routines see 0 in this half word for a compressed sprite. The kept value goes
    // back after both calls, before any exit below.
    if (compressed)
        wh(a + 64, 0);
    velk_coop_call(cpu, k_actor_draw, a, 0);
    if (a == VELK_PLAYER_RECORD && ch == 0 && s.projected) {
        const uint32_t before = rw(VELK_PACKET_POINTER);
        // The armour packets land right after the actor's own, so the loop below converts them
        // too.
        velk_coop_call(cpu, k_armour_parts, VELK_PLAYER_RECORD, 0);
        psx_mod_counter_add("velk.coop.corrick-armor-primitives", (rw(VELK_PACKET_POINTER) - before) / k_primitive_bytes);
    }
    if (compressed)
        wh(a + 64, kept_half);
    const uint32_t end = rw(VELK_PACKET_POINTER);
    // The pointer must not have moved back, must stay within the room, and must have advanced by
    // whole packets. Otherwise the walk would read or write outside the half.
    if (start > end || end - base > k_primitive_room || (end - start) % k_primitive_bytes != 0) {
        fail(k_fail_bounds);
        return;
    }
    const uint32_t tables = ch == s.counterpart ? s.assets[ch & 1].arena[1] : rw(k_frame_tables);
    const uint32_t assembly = rw(a + 60);
    // An uncompressed actor whose assembly is outside the hero's tables keeps the packets the game
    // drew.
    if (end == start || (!compressed && (assembly < tables || assembly - tables >= 0xC000)))
        return;

    const uint32_t parity = rw(VELK_FRAME_PARITY_WORD) & 1;
    const uint32_t priority = psx_mod_read_byte(a + 22);
    // Parity picks a block of 128 bytes, the high nibble a group of 32 and the low nibble a word.
    // Parity 1 with priority 0x23 gives 128 + 64 + 12 = 204.
    const uint32_t tail = k_list_tails + 128 * parity + (priority & 0xF0) * 2 + (priority & 0x0F) * 4;
    const uint32_t frames_word =
        compressed && frames - d.base + 4ull * (index + 1) <= d.length ? le32(d.data + (frames - d.base) + 4 * index) : 0;
    for (uint32_t p = start, r = records; p < end; p += k_primitive_bytes, r += 8) {
        // A packet at base + 80 gets its triangles at base + 40160. They lie beyond the packet
        // room, so they cannot overwrite packets still to be read.
        const uint32_t out = base + k_primitive_room + 2 * (p - base);
        const uint32_t next = rw(p) & 0xFFFFFF;
        const uint32_t command = psx_mod_read_byte(p + 7);
        uint16_t tile = k_no_tile;
        uint32_t page = 0;
        if (command >= 0x2C && command <= 0x2F) {
            // A compressed quad is reduced to a tile code, while an uncompressed one keeps its
            // coordinates and samples a bank of the whole page.
            if (compressed)
                tile = velk_coop_sprite_quad_tile(p);
            else
                page = rh(p + 22);
        } else if (command >= 0x7C) {
            // The coordinates are read before the rewrite clears them. A rectangle packet carries
            // no texture page, so the page comes from the tile record.
            const uint16_t uv = uint16_t(rh(p + 12));
            const uint32_t record_page = rw(r + 4);
            rectangle_to_quad(p, record_page & 0x60);
            tile = uv;
            if (tile != k_no_tile)
                page = record_page;
        } else {
            fail(k_fail_format);
            return;
        }
        const uint16_t clut = uint16_t(rh(p + 14));
        const uint16_t bank = compressed ? sprite_bank(d, frames, index, clut, tile, ch)
                                         : velk_coop_ui_tile(ch, uint16_t(page), clut, tile, 1);
        // Packets converted before a failure stay linked to their triangles, and this one and the
        // rest stay in the list as quads.
        if (bank == 0) {
            fail(k_fail_texture);
            invalid_sprite(a, ch, frames, index, compressed, clut, page, tile, flags);
            return;
        }
        // An atlas page holds many tiles, so the corners move to this tile's place before the
        // triangles copy them. UI tile banks hold one tile and need no shift.
        if (compressed && tile != k_no_tile) {
            const uint16_t offset = atlas_offset(frames_word, tile);
            for (uint32_t k = 0; k < 4; k++) {
                const uint32_t at = p + 12 + 8 * k;
                psx_mod_write_byte(at, (psx_mod_read_byte(at) + (offset & 0xFF)) & 0xFF);
                psx_mod_write_byte(at + 1, (psx_mod_read_byte(at + 1) + (offset >> 8)) & 0xFF);
            }
        }
        // The two triangles use corners 0, 1, 2 and 2, 1, 3, sharing the edge between 1 and 2.
        velk_coop_triangle(out, out + 40, p, 0, 2, bank);
        velk_coop_triangle(out + 40, next, p, 2, 3, bank);
        psx_mod_tag_world_primitive(out, 1);
        psx_mod_tag_world_primitive(out + 40, 1);
        // The zero length makes the GPU skip the old quad and follow the link, giving the order
        // quad, first triangle, second triangle, old next.
        ww(p, out & 0xFFFFFF);
        const uint32_t t = rw(tail);
        // If this packet was the list's tail, the tail moves to the second triangle. Otherwise the
        // next append would link from the quad and drop both triangles.
        if (t == p || (t & 0xFFFFFF) == (p & 0xFFFFFF))
            ww(tail, (t & 0xFF000000u) | ((out + 40) & 0xFFFFFF));
    }
}
