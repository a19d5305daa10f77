// The partner lifecycle's state, shared by the lifecycle modules (carry-over and inventory,
// departure and warps, menus and floors, the snapshot section). All of it is cleared at
// activation.
#pragma once

#include <cstdint>

inline constexpr uint32_t VELK_INVENTORY_BYTES = 21;

// The game's single inventory mirrored byte for byte: 0 character, 1 health, 2-17 energy,
// 18 one further byte, 19 and 20 the reservoirs.
struct VelkCoopInventory {
    uint8_t bytes[VELK_INVENTORY_BYTES];
};

struct VelkCoopPickup {
    uint32_t actor;
    uint8_t flag;
};

struct VelkCoopScene {
    uint32_t actor;
    uint32_t serial;
    uint8_t owner;
    uint8_t flag;
};

struct VelkCoopLifecycle {
    // options
    uint32_t separate_reservoirs, simultaneous_menus;
    // inventory and its local-view copies
    VelkCoopInventory second_inventory, saved_inventory;
    uint32_t inventory_projected, inventory_initialized;
    VelkCoopInventory view_second_inventory, view_saved_inventory;
    uint32_t view_inventory_projected, view_inventory_initialized;
    // stage memory
    uint32_t stage_known, last_stage, last_section, last_lives, full_stage_load, reward_committed, paired_victory,
        first_before_clear_valid, first_before_clear_dead;
    // carry flags
    uint32_t carry_resources, carry_dead, carry_first_dead, carry_departure, carry_refill;
    // departure
    uint32_t departed, select_ticks, select_release, rejoin_pending;
    uint8_t departure_active, departure_visible, departure_vehicle_active, departure_vehicle_visible;
    // warp
    uint32_t warp_pending, warp_phase, warp_owner, warp_unlocked_ticks;
    uint8_t warp_active, warp_visible, warp_vehicle_active, warp_vehicle_visible;
    int32_t warp_origin_x, warp_origin_y;
    uint32_t initial_arrival, direct_initial_spawn;
    // stage scripts
    uint32_t script_active, script_owner, script_serial;
    // doors
    uint8_t both_door[28];
    uint32_t door_wait;
    // menus
    uint32_t menu_active, menu_owner, menu_projecting, personal_active, personal_initialized, personal_eligible,
        personal_modal_owner, personal_pass, personal_rendering, personal_seat;
    uint8_t personal_menu[2][53];
    // pads
    uint16_t menu_previous[2], select_previous, story_pad[3];
    // hook records
    VelkCoopPickup pickups[128];
    VelkCoopScene scenes[32];
    // floors
    uint8_t surface_valid[32];
    uint8_t surface_second[32][48];
    // guards
    uint32_t normal_guard, menu_guard, world_guard, pickup_guard, collect_guard, save_guard, reward_guard,
        death_guard, death_check_guard, capsule_guard, scene_guard, script_pool_guard, command_guard,
        control_guard, text_guard, text_init_guard, flip_guard, warp_guard, surface_call, rimeth_path_contact_call;
    uint32_t projected_portal_solid;
    // traces
    uint32_t trace_previous, trace_stage, trace_section, trace_first_health, trace_second_health, trace_active,
        trace_hidden;
};

extern VelkCoopLifecycle g_velk_coop_life;
