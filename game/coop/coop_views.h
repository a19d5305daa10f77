// View and camera queries: pure functions of plain values that encode the co-op views'
// geometry and camera decisions, shared by the core, the split cameras, the partner and HUD
// drawing and the game features. Regions are {left, right, top, bottom}, exclusive.
#pragma once

#include <cstdint>

// Both players' positions: per seat s16 x, s16 y, s32 alive.
struct VelkSplitActors {
    struct Seat {
        int16_t x, y;
        int32_t alive;
    } seat[2];
};
struct VelkViewRegion {
    int32_t left, right, top, bottom;
};
// Per seat the integer camera position.
struct VelkCameraOrigins {
    int32_t x[2], y[2];
};
// Follow limits: min x, max x, min y, max y, then the left, right, top and bottom margins.
struct VelkFollowLimits {
    int32_t min_x, max_x, min_y, max_y, left, right, top, bottom;
};
// Reads a guest word (the texture cache scan).
typedef uint32_t (*VelkWordReader)(uint32_t address);

int velk_coop_camera_world_ready(uint32_t mode, uint32_t sub_mode, uint32_t player_state, int32_t owner);
int velk_coop_camera_scope_requested(int split, int ready, int alive0, int alive1, int32_t owner);
int velk_coop_views_requested(int netplay_active, const char* cameras);
int32_t velk_coop_view_death_bottom(int32_t camera_y, int32_t lower_limit);
uint8_t velk_coop_ride_draw_priority(uint8_t priority, uint32_t mode);
int velk_coop_view_prefetch_allowed(uint32_t stage, uint32_t section, uint32_t a, uint32_t b, int32_t camera);
// Writes the regions (at most 2) of seat (below 0: every alive seat); returns their count.
int velk_coop_view_regions(const VelkCameraOrigins* origins, const VelkSplitActors* positions, int seat,
                           int32_t margin, VelkViewRegion* out);
int velk_coop_view_contains(const VelkViewRegion* regions, int count, int32_t x, int32_t y);
int velk_coop_view_nearest(const VelkSplitActors* positions, int16_t x, int16_t y, int preferred);
// origin: x low, y high 32 bits; target: x bits 0-15, y 16-31, present when at least 2^32.
uint64_t velk_coop_view_follow(uint64_t origin, uint64_t target, const VelkFollowLimits* limits);
int velk_coop_view_beam_contains(uint64_t origin, int32_t px, int32_t py, int32_t x1, int32_t x2, int32_t y1,
                                 int32_t y2, int32_t margin);
void velk_coop_view_visit_update(uint8_t* visits, uint32_t index, int keep, int set);
int velk_coop_view_spawn_allowed(const uint8_t* visits, uint32_t index, int in_view, int forced);
// A free slot of a full 4,096-entry bank table (or count when there is room), 0xFFFFFFFF none.
uint32_t velk_coop_texture_cache_slot(uint32_t count, uint32_t first_bank, uint32_t start, uint32_t world_arena,
                                      uint32_t hud_arena, VelkWordReader read_word);
