// Hero archives, arenas and co-op texture banks. Each hero's archive is read from the user's
// disc once per activation and kept in host memory; loading copies its pieces into the hero's
// guest arena. Texture entries go into a host image of the VRAM places they would occupy, from
// which UI banks are cut; sprite banks decode a compressed frame of a sprite entry. Banks are
// defined lazily by the resolver, which never runs guest code.
#include "game/coop/coop_assets.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "game/coop/coop_audio.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_sprites.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

// Brings a hero's archive into use in two stages: preparing checks its pieces and builds the
// host-side image and audio, and loading also copies the pieces to guest memory. Texture banks are
// cut from the host copies, described by table entries that hold enough to rebuild them by id or
// from a snapshot. The executable's layout must be read before any texture is retained, and hero 0
// must be prepared before the variant archive is accepted. The archives, bank counts and layout
// are shared through s.
VelkCoopState& s = g_velk_coop;

// The first index is 0 for the main picture and 1 for a local view. The counts of used entries are
// kept in s.
VelkSpriteBank s_banks[2][VELK_BANK_TABLE_ENTRIES];
VelkUiBank s_ui_banks[2][VELK_BANK_TABLE_ENTRIES];

constexpr uint32_t k_layout_address = 0x800F1614u;
// The 44 bytes are 22 half words, an x and y pair for each of eleven places.
constexpr uint32_t k_layout_bytes = 44;
constexpr uint32_t k_exe_header = 2048;
constexpr uint32_t k_menu_strip_rect = 0x800F1AD0u; // the game's palette-strip rectangle
constexpr const char* k_hero_archives[2] = {"ARC/PL00_U.ARC", "ARC/PL01_U.ARC"};

// The located entries an arena address receives (-1: none), their kinds (-1: any) and limits.
struct ArenaPiece {
    // An entry's position in k_pieces is its arena number, not its archive number.
    int entry, kind;
    uint32_t limit;
};
// Arena 3 has no archive entry, so arena_piece must not be called for it. Arenas 0 to 2 are
// written from the located graphics, 4 to 8 by arena_piece, and 9 from the portrait.
constexpr ArenaPiece k_pieces[10] = {{2, 2, 0x34000}, {9, 3, 0xC000}, {0, 9, 4096},   {-1, -1, 4096},
                                     {6, -1, 4096},   {7, -1, 4096},  {8, -1, 4096},  {14, -1, 4096},
                                     {15, -1, 40960}, {5, -1, 32768}};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The whole file into a new host buffer (freed by the caller); null on any failure.
uint8_t* read_file(const char* path, uint32_t min, uint32_t max, uint32_t* size)
{
    uint32_t n = 0;
    // The first call passes no buffer and just learns the size, so files outside the limits are
    // refused before memory is taken.
    if (!psx_mod_read_disc_file(path, nullptr, 0, &n) || n < min || n > max)
        return nullptr;
    // An empty file still asks for one byte, since malloc(0) may return null and look like a
    // failure.
    uint8_t* data = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    uint32_t got = 0;
    // A second read that gives a different size is a failure. The caller's size is written on
    // success alone.
    if (!data || !psx_mod_read_disc_file(path, data, n, &got) || got != n) {
        std::free(data);
        return nullptr;
    }
    *size = n;
    return data;
}

bool locate(const uint8_t* archive, uint32_t size, uint32_t index, VelkArchiveEntry* out)
{
    VelkArcEntry e{};
    if (!archive || !velk_coop_arc_asset(archive, size, index, &e))
        return false;
    *out = {e.data, e.length, e.kind};
    return true;
}

// Entry `index` of the kind (-1: any) and at most limit bytes.
bool locate_within(const uint8_t* archive, uint32_t size, uint32_t index, int kind, uint32_t limit,
                   VelkArchiveEntry* out)
{
    // The entry is filled in before its kind and length are tested, so callers must go by the
    // result and not by the contents.
    return locate(archive, size, index, out) && (kind < 0 || out->kind == uint32_t(kind)) && out->length <= limit;
}

// The eleven VRAM places from the game executable's text, once.
bool read_layout()
{
    if (s.ui_layout_ready)
        return true;
    uint32_t size = 0;
    // The 2048-byte minimum covers the header fields read below and keeps size - k_exe_header from
    // wrapping. The pointer frees the file on every exit.
    std::unique_ptr<uint8_t, decltype(&std::free)> exe(read_file("SLUS_990.01", 2048, 2u << 20, &size), &std::free);
    if (!exe || std::memcmp(exe.get(), "PS-X EXE", 8) != 0)
        return false;
    const uint32_t text = le32(exe.get() + 24), text_size = le32(exe.get() + 28);
    // The table must lie inside the text segment, and the segment inside the file. The end is
    // summed in 64 bits because a 32-bit sum could wrap and pass.
    if (text > k_layout_address || text_size > size - k_exe_header ||
        uint64_t(text) + text_size < uint64_t(k_layout_address) + k_layout_bytes)
        return false;
    // The file offset is the header plus the distance from the load address: text at 0x80010000
    // would put the table at 0xE1E14.
    const uint8_t* from = exe.get() + k_exe_header + (k_layout_address - text);
    uint16_t layout[22];
    for (uint32_t i = 0; i < 22; i++)
        layout[i] = uint16_t(from[2 * i] | from[2 * i + 1] << 8);
    // A block is 64 x 16, so 960 and 496 are the last corners that fit in 1024 x 512. The places
    // are copied to s once all eleven pass, so a bad table leaves nothing behind.
    for (uint32_t i = 0; i < 11; i++)
        if (layout[2 * i] > 960 || layout[2 * i + 1] > 496)
            return false;
    std::memcpy(s.ui_layout, layout, sizeof layout);
    s.ui_layout_ready = 1;
    return true;
}

// Entries 2, 9 and 0 (sprites, the second piece, palettes) of an archive, each of its kind and limit.
bool locate_graphics(const uint8_t* archive, uint32_t size, VelkArchiveEntry out[3])
{
    for (uint32_t k = 0; k < 3; k++)
        if (!locate_within(archive, size, uint32_t(k_pieces[k].entry), k_pieces[k].kind, k_pieces[k].limit, &out[k]))
            return false;
    return true;
}

bool paragon_entries(VelkArchiveEntry out[3])
{
    // The prepared test comes first, so an archive that is held but was not accepted supplies no
    // graphics.
    return s.paragon_archive.prepared && locate_graphics(s.paragon_archive.data, s.paragon_archive.size, out);
}

// The arena address's piece written (or, without write, only checked).
bool arena_piece(VelkCoopAssets* assets, uint32_t address, bool write)
{
    VelkArchiveEntry e{};
    const ArenaPiece& p = k_pieces[address];
    if (!locate_within(assets->archive, assets->archive_size, uint32_t(p.entry), p.kind, p.limit, &e))
        return false;
    // With write off this still reports a missing or oversized piece, which lets preparation
    // refuse an archive before guest memory is touched.
    if (write)
        velk_coop_project(assets->arena[address], e.data, e.length);
    return true;
}

// The located sprite entry of a bank's owner and that owner's arena base; false when not prepared.
bool owner_sprites(uint32_t owner, VelkArchiveEntry* sprites, uint32_t* base)
{
    if (owner > 2)
        return false;
    // Owners 0 and 1 share hero 0's arena, and owner 2 is hero 1. For owner 1 just the bytes
    // differ, coming from the variant archive.
    const VelkCoopAssets& hero = s.assets[owner == 2 ? 1 : 0];
    if (!hero.prepared)
        return false;
    *base = hero.arena[0];
    if (owner != 1) {
        *sprites = hero.sprites;
        return true;
    }
    VelkArchiveEntry entries[3];
    if (!paragon_entries(entries))
        return false;
    *sprites = entries[0];
    return true;
}

// Steps shared by defining a bank and validating a saved one: the frame of t tiles decoded.
bool decode_bank(const VelkSpriteBank& entry, uint8_t* frame)
{
    if (entry.tile_count < 1 || entry.tile_count > 256)
        return false;
    VelkArchiveEntry sprites{};
    uint32_t base = 0;
    if (!owner_sprites(entry.owner, &sprites, &base))
        return false;
    // A source below the arena base wraps to a large offset and fails the length test.
    const uint32_t offset = entry.source - base;
    if (offset >= sprites.length)
        return false;
    size_t written = 0;
    // Decoding must yield exactly the stated number of tiles, so a wrong count fails as surely as
    // a damaged stream. The caller's buffer must hold k_velk_sprite_frame_max_bytes.
    return velk_coop_decode_sprite(sprites.data + offset, sprites.length - offset, frame,
                                   k_velk_sprite_frame_max_bytes, &written) &&
           written == size_t(entry.tile_count) * k_velk_sprite_tile_bytes;
}

void walk_colours(VelkSnapshotWalk* w, uint16_t* colours) { velk_walk_bytes(w, colours, 32); }

// A read clears the entries past the saved count.
template <class Entry>
void clear_rest(const VelkSnapshotWalk* w, Entry* table, uint32_t n)
{
    // Without this, a table read with fewer entries than before would keep old ones past its new
    // count.
    if (w->mode == VELK_WALK_READ && w->ok)
        std::memset(table + n, 0, (VELK_BANK_TABLE_ENTRIES - n) * sizeof *table);
}

// A sprite page a saved entry may name: 0-3 any count, 4-7 only with a second atlas half.
bool page_allowed(uint16_t page, uint16_t tiles)
{
    // Besides the numbered pages, the empty page and the whole sheet are accepted for any tile
    // count.
    return page <= 3 || (page <= 7 && tiles > 225) || page == k_velk_sprite_empty_page || page == VELK_BANK_WHOLE_SHEET;
}

void walk_sprite_table(VelkSnapshotWalk* w, VelkSpriteBank* table, uint32_t* count, uint32_t first)
{
    const uint32_t n = velk_walk_state(w, count, 4, VELK_BANK_TABLE_ENTRIES);
    std::unique_ptr<uint8_t[]> frame;
    for (uint32_t i = 0; i < n && w->ok; i++) {
        // The walk works on a copy, so the live entry changes only after its fields have passed.
        // The order of these calls is the saved format.
        VelkSpriteBank e = table[i];
        velk_walk_u32(w, &e.source);
        velk_walk_u16(w, &e.bank_id);
        velk_walk_u16(w, &e.page);
        velk_walk_u16(w, &e.tile_count);
        velk_walk_u8(w, &e.owner);
        walk_colours(w, e.colours);
        if (w->mode < VELK_WALK_VALIDATE || !w->ok)
            continue;
        // The id must match the slot, because the resolver turns an id back into an index by
        // subtraction.
        if (e.bank_id != uint16_t(first + i) || e.tile_count < 1 || e.tile_count > 256 || e.owner > 2 ||
            !page_allowed(e.page, e.tile_count)) {
            w->ok = 0;
        } else if (w->mode == VELK_WALK_VALIDATE) {
            // One buffer serves the whole table and is allocated when the first entry needs
            // decoding.
            if (!frame)
                frame.reset(new uint8_t[k_velk_sprite_frame_max_bytes]);
            // Validation decodes the frame but stores nothing. A read stores the entry without
            // decoding it again.
            if (!decode_bank(e, frame.get()))
                w->ok = 0;
        } else {
            table[i] = e;
        }
    }
    clear_rest(w, table, n);
}

void walk_ui_table(VelkSnapshotWalk* w, VelkUiBank* table, uint32_t* count, uint32_t first)
{
    const uint32_t n = velk_walk_state(w, count, 4, VELK_BANK_TABLE_ENTRIES);
    for (uint32_t i = 0; i < n && w->ok; i++) {
        VelkUiBank e = table[i];
        velk_walk_u16(w, &e.page_word);
        velk_walk_u16(w, &e.palette);
        velk_walk_u16(w, &e.coordinates);
        velk_walk_u16(w, &e.bank_id);
        walk_colours(w, e.colours);
        // The hero is saved as one byte, so it passes through a local and is widened again when
        // stored.
        uint8_t hero = uint8_t(e.hero);
        velk_walk_u8(w, &hero);
        if (w->mode < VELK_WALK_VALIDATE || !w->ok)
            continue;
        // Page bits 0x180 and heroes above 1 are refused here as in velk_coop_define_ui_bank. No
        // pixels are built during validation.
        if (e.bank_id != uint16_t(first + i) || (e.page_word & 0x180) != 0 || hero > 1) {
            w->ok = 0;
        } else if (w->mode == VELK_WALK_READ) {
            e.hero = hero;
            table[i] = e;
        }
    }
    clear_rest(w, table, n);
}

} // namespace

int velk_coop_retain_ui(VelkCoopAssets* assets, const VelkArchiveEntry& entry)
{
    // The kind's layout index and mode are checked before they index the eleven places.
    const uint32_t index = entry.kind & 0xFF, mode = entry.kind >> 8 & 0xFF;
    // Each 2048 bytes is one block of 64 x 16 half words, so a length that is not a multiple has
    // no complete last block.
    if (index > 10 || mode > 2 || !s.ui_layout_ready || !assets->vram || entry.length % 2048 != 0)
        return 0;
    uint32_t x = s.ui_layout[2 * index], y = s.ui_layout[2 * index + 1];
    const uint32_t y0 = y;
    // This is the y of a column's last block, in the same 256-line half as the start. From y 256
    // in mode 0 it is 496, so a 32768-byte entry fills one column with its 16 blocks.
    const uint32_t column_end = (mode == 1 ? 160 : 240) + (y0 & 256);
    for (uint32_t block = 0; block < entry.length / 2048; block++) {
        // The place is tested again for every block because x and y move. Blocks written before a
        // failure remain in the image.
        if (x > 960 || y > 496)
            return 0;
        const uint8_t* in = entry.data + 2048 * block;
        for (uint32_t row = 0; row < 16; row++)
            for (uint32_t col = 0; col < 64; col++, in += 2)
                assets->vram[(y + row) * VELK_RETAINED_WIDTH + x + col] = uint16_t(in[0] | in[1] << 8);
        if (y == column_end) {
            x += 64;
            y = mode == 2 ? 176 : (y0 & 256);
        } else {
            y += 16;
        }
    }
    return 1;
}

int velk_coop_prepare_character(VelkCoopAssets* assets, uint32_t hero, int load)
{
    if (!assets || hero > 1 || !read_layout())
        return 0;
    // A prepared hero that is not yet loaded goes on when load is set, repeating the checks on its
    // way to the guest copies.
    if (assets->prepared && (!load || assets->loaded))
        return 1;
    // The archive is kept if a later step fails, so another attempt does not read the disc again.
    if (!assets->archive) {
        assets->archive = read_file(k_hero_archives[hero], 0, 0xFFFFFFFFu, &assets->archive_size);
        if (!assets->archive) {
            velk_coop_release_character(assets);
            return 0;
        }
    }
    VelkArchiveEntry graphics[3];
    if (!locate_graphics(assets->archive, assets->archive_size, graphics))
        return 0;
    // These are the hero's own sprites even when the variant is on. The variant's are fetched
    // through owner 1.
    assets->sprites = graphics[0];
    if (load) {
        if (hero == 0 && s.corrick_variant) {
            // The variant archive requires hero 0 to be prepared already, so loading hero 0 with
            // the variant on needs an earlier call without load. velk_coop_menu_assets makes that
            // call first.
            if (!velk_coop_prepare_paragon_archive(&s.paragon_archive) || !paragon_entries(graphics))
                return 0;
        }
        // With the variant on, these three pieces come from its archive and the remaining pieces
        // still come from the hero's.
        for (uint32_t k = 0; k < 3; k++)
            velk_coop_project(assets->arena[k], graphics[k].data, graphics[k].length);
    }
    for (uint32_t address = 4; address <= 8; address++)
        if (!arena_piece(assets, address, load != 0))
            return 0;
    VelkArchiveEntry menu_strip{}, portrait{};
    // The portrait must be exactly 32768 bytes, because velk_coop_menu_assets uploads a 64 x 256
    // rectangle of half words from it.
    if (!locate(assets->archive, assets->archive_size, 1, &menu_strip) ||
        !locate_within(assets->archive, assets->archive_size, 5, -1, 32768, &portrait) || portrait.length != 32768)
        return 0;
    if (!assets->prepared) {
        if (!assets->vram) {
            // Zeroed memory makes the places that no entry covers read as texel 0.
            assets->vram = static_cast<uint16_t*>(std::calloc(VELK_RETAINED_WIDTH * VELK_RETAINED_HEIGHT, 2));
            if (!assets->vram)
                return 0;
        }
        if (!velk_coop_retain_ui(assets, menu_strip) || !velk_coop_retain_ui(assets, portrait) ||
            !velk_coop_audio_prepare(hero, assets->archive, assets->archive_size, 0))
            return 0;
        // This is set after the image and audio are complete, so a failed attempt is repeated in
        // full, reusing the archive and image buffer.
        assets->prepared = 1;
    }
    if (!load)
        return 1;
    velk_coop_project(assets->arena[9], portrait.data, portrait.length);
    if (!velk_coop_audio_load(hero, assets->archive, assets->archive_size))
        return 0;
    // Loaded is set last, so a failed audio load makes the next call copy the pieces again.
    assets->loaded = 1;
    return 1;
}

int velk_coop_prepare_paragon_archive(VelkParagonArchive* archive)
{
    if (!archive)
        return 0;
    if (archive->prepared)
        return 1;
    const VelkCoopAssets& hero = s.assets[0];
    // The comparison below needs hero 0's archive, so nothing is read until that hero is prepared.
    if (!hero.prepared)
        return 0;
    if (!archive->data) {
        archive->data = read_file("ARC/PL02_U.ARC", 0, 0xFFFFFFFFu, &archive->size);
        if (!archive->data)
            return 0;
    }
    VelkArchiveEntry graphics[3];
    if (!locate_graphics(archive->data, archive->size, graphics))
        return 0;
    // Everything but the graphics must be the hero's own, byte for byte.
    for (uint32_t index : {1u, 3u, 4u, 5u, 6u, 7u, 8u, 10u, 11u, 12u, 13u, 14u, 15u}) {
        // The list leaves out 0, 2 and 9, the entries locate_graphics takes. A match elsewhere is
        // what allows the hero's own pieces, portrait and audio to be used with the variant's
        // graphics.
        VelkArchiveEntry own{}, armour{};
        if (!locate(hero.archive, hero.archive_size, index, &own) || !locate(archive->data, archive->size, index, &armour) ||
            own.kind != armour.kind || own.length != armour.length || std::memcmp(own.data, armour.data, own.length) != 0)
            return 0;
    }
    archive->prepared = 1;
    return 1;
}

int velk_coop_menu_assets(CPUState* cpu, int partner)
{
    if (s.counterpart > 1)
        return 0;
    // Partner chooses the counterpart, and zero chooses the other hero: counterpart 1 gives hero
    // 0.
    const uint32_t hero = partner ? s.counterpart : s.counterpart ^ 1;
    // The textures of this hero are already up, so nothing is uploaded again.
    if (hero == s.menu_texture_owner)
        return 1;
    // Both heroes are prepared before the variant archive, which depends on hero 0, and the chosen
    // hero is loaded last.
    if (!velk_coop_prepare_character(&s.assets[0], 0, 0) || !velk_coop_prepare_character(&s.assets[1], 1, 0) ||
        !velk_coop_prepare_paragon_archive(&s.paragon_archive) || !velk_coop_prepare_character(&s.assets[hero], hero, 1))
        return 0;
    // The guest upload routine takes its rectangle by address, so x, y, width and height are first
    // written to guest memory.
    const uint32_t rect = s.diagnostic + 128;
    const uint16_t place[4] = {832, 256, 64, 256};
    for (uint32_t i = 0; i < 4; i++)
        psx_mod_write_half(rect + 2 * i, place[i]);
    const VelkCoopAssets& a = s.assets[hero];
    if (!psx_mod_local_view_scope()) {
        velk_coop_call(cpu, VELK_RETAINED_UPLOAD, rect, a.arena[9]);
        velk_coop_call(cpu, VELK_RETAINED_UPLOAD, k_menu_strip_rect, a.arena[5]);
    } else {
        // Inside a local view the images go through the host call, so no guest code is run.
        psx_mod_psyq_load_image(832, 256, 64, 256, a.arena[9]);
        psx_mod_psyq_load_image(0, 484, 256, 2, a.arena[5]);
    }
    // Recording the owner last means that a failed preparation is tried again on the next call.
    s.menu_texture_owner = hero;
    return 1;
}

void velk_coop_release_character(VelkCoopAssets* assets)
{
    std::free(assets->archive);
    std::free(assets->vram);
    assets->archive = nullptr;
    assets->vram = nullptr;
    assets->archive_size = 0;
    // The sprite entry describes data of the archive just freed, so it must be cleared with it.
    // Arena addresses stay, and clearing both flags makes the next preparation start from the
    // disc.
    assets->sprites = {};
    assets->prepared = assets->loaded = 0;
}

void velk_coop_release_paragon_archive(VelkParagonArchive* archive)
{
    std::free(archive->data);
    archive->data = nullptr;
    archive->size = archive->prepared = 0;
}

int velk_coop_define_sprite_bank(const VelkSpriteBank& entry, int* width, int* height)
{
    std::unique_ptr<uint8_t[]> frame(new uint8_t[k_velk_sprite_frame_max_bytes]);
    // The frame is decoded anew from the archive, so a bank can be rebuilt from its table entry
    // alone.
    if (!decode_bank(entry, frame.get()))
        return 0;
    std::unique_ptr<uint16_t[]> sheet(new uint16_t[k_velk_sprite_sheet_pixels]);
    velk_coop_sprite_sheet(frame.get(), entry.tile_count, entry.colours, sheet.get());
    if (entry.page == VELK_BANK_WHOLE_SHEET) {
        *width = *height = 256;
        return psx_mod_define_texture_bank(entry.bank_id, 256, 256, sheet.get());
    }
    std::unique_ptr<uint16_t[]> atlas(new uint16_t[k_velk_sprite_atlas_max_pixels]);
    // An atlas page's size depends on its contents, so this call reports the width and height that
    // the bank is then defined with.
    if (!velk_coop_sprite_atlas_pixels(sheet.get(), entry.tile_count, entry.page, atlas.get(), width, height))
        return 0;
    return psx_mod_define_texture_bank(entry.bank_id, uint32_t(*width), uint32_t(*height), atlas.get());
}

int velk_coop_define_ui_bank(const VelkUiBank& entry, int* width, int* height)
{
    if (entry.hero > 1 || (entry.page_word & 0x180) != 0 || !s.assets[entry.hero].vram)
        return 0;
    const uint16_t* image = s.assets[entry.hero].vram;
    // The low four bits give x in steps of 64 and bit 4 the lower half: page 0x1D starts at x 832,
    // y 256.
    const uint32_t x0 = (entry.page_word & 15u) * 64, y0 = entry.page_word & 16 ? 256 : 0;
    const bool whole = entry.coordinates == 0xFFFF;
    const uint32_t size = whole ? 256 : 16;
    const uint32_t u0 = whole ? 0 : entry.coordinates & 0xFFu, v0 = whole ? 0 : entry.coordinates >> 8;
    std::unique_ptr<uint16_t[]> pixels(new uint16_t[size * size]);
    for (uint32_t row = 0; row < size; row++) {
        // The row wraps within the page's 256 lines before the page's y is added, so a tile near
        // the bottom continues at the top of the same page.
        const uint16_t* line = image + (y0 + ((v0 + row) & 255)) * VELK_RETAINED_WIDTH + x0;
        for (uint32_t col = 0; col < size; col++) {
            // Texels wrap within the 256-texel page both ways, so no read leaves the page.
            const uint32_t u = (u0 + col) & 255;
            // A half word holds four texels, lowest bits first: u 6 is in half word 1, shifted
            // right by 8. The four-bit value indexes the 16 colours.
            pixels[row * size + col] = entry.colours[line[u / 4] >> (4 * (u & 3)) & 15];
        }
    }
    *width = *height = int(size);
    return psx_mod_define_texture_bank(entry.bank_id, size, size, pixels.get());
}

void velk_coop_resolve_texture_bank(uint32_t id, int* width, int* height)
{
    id &= 0xFFFF;
    int w = 0, h = 0;
    struct Range {
        uint32_t first, count;
        bool sprite;
        uint32_t view;
    };
    // These first ids must agree with those used when banks are made and when tables are saved. Id
    // 0xA003 is slot 3 of the view's sprite table.
    const Range ranges[4] = {{0x6000, s.bank_count, true, 0},
                             {0x8000, s.ui_bank_count, false, 0},
                             {0xA000, s.view_bank_count, true, 1},
                             {0xB000, s.view_ui_bank_count, false, 1}};
    for (const Range& r : ranges) {
        if (id < r.first || id >= r.first + 0x1000)
            continue;
        const uint32_t i = id - r.first;
        // An id inside a range but past its count names no entry, and its size is reported as 0 x
        // 0.
        if (i >= r.count || i >= VELK_BANK_TABLE_ENTRIES)
            break;
        const int ok = r.sprite ? velk_coop_define_sprite_bank(s_banks[r.view][i], &w, &h)
                                : velk_coop_define_ui_bank(s_ui_banks[r.view][i], &w, &h);
        // A definer may have set the size before failing, so it is cleared again.
        if (!ok)
            w = h = 0;
        break;
    }
    if (width)
        *width = w;
    if (height)
        *height = h;
}

VelkSpriteBank* velk_coop_sprite_banks(uint32_t view) { return s_banks[view & 1]; }
VelkUiBank* velk_coop_ui_banks(uint32_t view) { return s_ui_banks[view & 1]; }

int velk_coop_banks_snapshot(VelkSnapshotWalk* walk, uint32_t table)
{
    // An unknown table number fails the walk. Each case pairs a table with its own count and first
    // id, which the walk checks against the saved ids.
    switch (table) {
    case 0: walk_sprite_table(walk, s_banks[0], &s.bank_count, 0x6000); break;
    case 1: walk_ui_table(walk, s_ui_banks[0], &s.ui_bank_count, 0x8000); break;
    case 2: walk_sprite_table(walk, s_banks[1], &s.view_bank_count, 0xA000); break;
    case 3: walk_ui_table(walk, s_ui_banks[1], &s.view_ui_bank_count, 0xB000); break;
    default: walk->ok = 0;
    }
    return walk->ok != 0;
}
