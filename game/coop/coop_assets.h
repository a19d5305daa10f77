// Hero archives, arenas and co-op texture banks: preparation of each hero's archive (and
// loading into its arena), the final-armour archive, releasing them, the texture-bank
// resolver, the four bank tables and their snapshot parts.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

inline constexpr uint32_t VELK_BANK_TABLE_ENTRIES = 4096;
inline constexpr uint32_t VELK_RETAINED_WIDTH = 1024, VELK_RETAINED_HEIGHT = 512;
inline constexpr uint16_t VELK_BANK_WHOLE_SHEET = 0xFFFF;

// One sprite bank: a compressed frame in an owner's sprite entry, the atlas page it is laid out
// as, and its 16 colours. owner 0 hero 0, 1 hero 0 in final armour, 2 hero 1. The snapshot walks
// the fields one by one, so the host layout keeps its natural alignment.
struct VelkSpriteBank {
    uint32_t source;
    uint16_t bank_id, page, tile_count;
    uint8_t owner;
    uint16_t colours[16];
    uint8_t unsaved;
};
// One UI bank: a 4-bit texture page (or one 16 x 16 tile of it) of a hero's retained VRAM image.
struct VelkUiBank {
    uint16_t page_word, palette, coordinates, bank_id;
    uint16_t colours[16];
    uint32_t hero;
};

// 1 when the hero's archive is read (and, with load, its pieces are in the arena); sets prepared.
int velk_coop_prepare_character(VelkCoopAssets* assets, uint32_t hero, int load);
int velk_coop_prepare_paragon_archive(VelkParagonArchive* archive);
void velk_coop_release_character(VelkCoopAssets* assets);
void velk_coop_release_paragon_archive(VelkParagonArchive* archive);
// Copies a texture entry into the hero's retained VRAM image at the layout place its kind names.
int velk_coop_retain_ui(VelkCoopAssets* assets, const VelkArchiveEntry& entry);
// The menu portrait and palette strip of the partner's hero (partner non-zero) or the first
// player's into VRAM for a pause menu; 1 when they are there.
int velk_coop_menu_assets(CPUState* cpu, int partner);
void velk_coop_resolve_texture_bank(uint32_t id, int* width, int* height);
int velk_coop_define_sprite_bank(const VelkSpriteBank& entry, int* width, int* height);
int velk_coop_define_ui_bank(const VelkUiBank& entry, int* width, int* height);
// The tables: view 0 the world's, 1 the local view's (ids 0x6000/0x8000, or 0xA000/0xB000).
VelkSpriteBank* velk_coop_sprite_banks(uint32_t view);
VelkUiBank* velk_coop_ui_banks(uint32_t view);
// Table 0 sprite banks (0x6000), 1 UI banks (0x8000), 2 and 3 their local-view counterparts.
int velk_coop_banks_snapshot(VelkSnapshotWalk* walk, uint32_t table);
