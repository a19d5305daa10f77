// The widescreen plugin's own state and the game addresses its files share; nothing outside
// the plugin includes it. Emulation thread only.
#pragma once

#include <cstdint>
#include <vector>

typedef struct CPUState CPUState;

struct VelkWsState {
    uint32_t arena = 0;           // 6 MiB of GPU DMA memory for background packets, 0 when none
    uint32_t placement_state = 0; // 544 bytes of mod memory, 0 when none
    uint32_t object_begin = 0;    // start of the current object's primitives
    uint32_t object_pending = 0;
    uint32_t object_screen = 0;
    uint32_t supplemental_scan = 0;
    uint32_t view_object_begin = 0, view_object_pending = 0, view_object_screen = 0, view_supplemental_scan = 0;
};
extern VelkWsState g_velk_ws;

inline constexpr uint32_t k_velk_ws_arena_size = 0x600000u;
inline constexpr uint32_t k_velk_ws_layer0 = 0x801419B0u;
inline constexpr uint32_t k_velk_ws_prim_end = 0x1F800100u; // scratchpad: the primitive buffer's end
inline constexpr uint32_t k_velk_ws_list_head = 0x1F800108u;

// Object primitives and bounds (velk_ws_objects.cpp).
void velk_object_begin(CPUState* cpu, uint32_t address);
void velk_object_end(CPUState* cpu, uint32_t address);
void velk_actor_bounds(CPUState* cpu, uint32_t address);
int velk_fixed_draw(CPUState* cpu, uint32_t address);
int velk_fixed_lifetime(CPUState* cpu, uint32_t address);

// Background tiles over the widened view (velk_ws_tiles.cpp); the three scratchpad map
// pointers (screen map, blocks, tiles) lie in main RAM above its first 64 KiB.
bool velk_ws_map_pointers_valid(void);
void velk_bg_end(CPUState* cpu, uint32_t address);

// Placements (velk_ws_placements.cpp). A rectangle of the view; the strips of n not covered
// by p (all of n when p is not valid or they do not overlap).
struct VelkWsStrip {
    int32_t left, right, top, bottom;
};
std::vector<VelkWsStrip> velk_ws_strips(bool valid, const VelkWsStrip& p, const VelkWsStrip& n);
void velk_scan_view(CPUState* cpu, uint32_t address);
void velk_placement_reset(CPUState* cpu, uint32_t address);
void velk_placement_spawned(CPUState* cpu, uint32_t address);
int velk_extra_placement(CPUState* cpu, uint32_t address);

// Searchlights (velk_ws_searchlight.cpp). The co-op split cameras' layer records, 252 bytes
// each, packed into out (room for two); their number.
int velk_ws_split_cameras(uint8_t* out);
void velk_searchlight_scan(CPUState* cpu, uint32_t address);
int velk_searchlight_visible(CPUState* cpu, uint32_t address);
