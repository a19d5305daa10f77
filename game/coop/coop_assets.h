// Hero archives, arenas and co-op texture banks: preparation of each hero's archive (and
// loading into its arena), the final-armour archive, releasing them, the texture-bank
// resolver and the four bank tables' snapshot parts.
#pragma once

#include <cstdint>

#include "game/coop/coop_core.h"
#include "game/coop/coop_walk.h"

// 1 when the hero's archive is read (and, with load, its pieces are in the arena); sets prepared.
int velk_coop_prepare_character(VelkCoopAssets* assets, uint32_t hero, int load);
int velk_coop_prepare_paragon_archive(VelkParagonArchive* archive);
void velk_coop_release_character(VelkCoopAssets* assets);
void velk_coop_release_paragon_archive(VelkParagonArchive* archive);
void velk_coop_resolve_texture_bank(uint32_t id, int* width, int* height);
// Table 0 sprite banks (0x6000), 1 UI banks (0x8000), 2 and 3 their local-view counterparts.
int velk_coop_banks_snapshot(VelkSnapshotWalk* walk, uint32_t table);
