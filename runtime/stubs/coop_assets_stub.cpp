// Stand-in for the hero archives and texture banks until they are built: every hero and the
// final-armour archive count as prepared, with no archive bytes; banks stay undefined. Its
// owner deletes this file.
#include "game/coop/coop_assets.h"

int velk_coop_prepare_character(VelkCoopAssets* assets, uint32_t, int)
{
    assets->prepared = 1;
    return 1;
}
int velk_coop_prepare_paragon_archive(VelkParagonArchive* archive)
{
    archive->prepared = 1;
    return 1;
}
void velk_coop_release_character(VelkCoopAssets*) {}
void velk_coop_release_paragon_archive(VelkParagonArchive*) {}
void velk_coop_resolve_texture_bank(uint32_t, int*, int*) {}
int velk_coop_banks_snapshot(VelkSnapshotWalk*, uint32_t) { return 1; }
