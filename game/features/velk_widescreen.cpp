// The widescreen plugin's activation (engine set-up, hooks, display aspect), the start of each
// background layer, and its words in the co-op snapshot and around a per-player view.
#include "game/features/velk_widescreen.h"

#include <cstring>

#include "game/coop/coop_core.h"
#include "game/coop/coop_menus.h"
#include "game/coop/coop_walk.h"
#include "game/features/velk_ws_state.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "mods/runtime/psx_mod_session.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"
#include "runtime/gpu/ws/ws_hud.h"
#include "runtime/gpu/ws/ws_view.h"

// Activation clears the shared g_velk_ws, allocates the packet arena and the placement bits,
// describes the layers to the engine, registers the hook table and picks the aspect. A nonzero
// arena is what tells the hook wrappers that this session's activation got its memory. The hooks
// in the plugin's other files work on the same state. The co-op snapshot carries the object words
// of that state, and the view save and restore put them back after a per-player view.
VelkWsState g_velk_ws;

namespace {

constexpr const char* k_id = "velk.widescreen";

// Menus of the co-op layer are drawn for a 4:3 screen.
int native_coop_menu(void)
{
    return velk_coop_ready() && (velk_coop_lifecycle_personal_menus() || velk_coop_lifecycle_shared_menu());
}

// The stage whose layer-0 bounds both read 2976 scrolls a fixed 0..2976 range.
void velk_bg_begin(CPUState* cpu, uint32_t)
{
    const uint32_t layer = cpu->gpr[4];
    if (layer == 0) {
        // The flag is passed at each start of layer 0, also when it is 0, so a match from an
        // earlier stage does not stay in force.
        const int fixed = psx_mod_read_byte(0x801721C0u) == 6 && psx_mod_read_byte(0x801721CCu) == 0 &&
                          psx_mod_read_byte(0x801721CDu) == 0 && s16(psx_mod_read_half(0x801419CCu)) == 2976 &&
                          s16(psx_mod_read_half(0x801419CEu)) == 2976;
        gpu_ws_set_view_bounds_override(fixed, 0, 2976);
    }
    gpu_ws_bg2d_begin_view_layer(int(layer), psx_mod_read_word(k_velk_ws_list_head), 6);
    // One player's half of a split screen: the layer end draws the whole layer itself.
    const uint32_t width = psx_mod_read_byte(0x80172224u);
    // The game's own list is dropped only where velk_bg_end can replace it, as it gives up on the
    // opposite of these layer, arena, width and pointer tests. A stride below the width would give
    // it a map height of 0. Loosening a test here would leave the layer empty.
    if (psx_mod_local_view_scope() && !psx_mod_netplay_is_active() && velk_coop_split_views() && g_velk_ws.arena &&
        layer <= 2 && width != 0 && psx_mod_read_half(0x8013BD48u) >= width && velk_ws_map_pointers_valid()) {
        psx_mod_finish_function(cpu);
        psx_mod_counter_add("velk.renderer.local-retail-list-skipped", 1);
    }
}

// The registry keeps a plugin's hooks for the rest of the run, so hooks an earlier session's
// activation registered are installed again in a session whose activation failed: each runs
// only while this session's activation holds an arena.
template <PsxModHookFn F> void live(CPUState* cpu, uint32_t address)
{
    if (g_velk_ws.arena)
        F(cpu, address);
}
template <PsxModFilterFn F> int live_filter(CPUState* cpu, uint32_t address)
{
    // 0 leaves the call to the game's own code.
    return g_velk_ws.arena ? F(cpu, address) : 0;
}

// Each row sets exactly one of entry, filter and instruction. Activation tests them in that order,
// so a row with two would register just the first. expected is passed on for instruction rows
// alone.
struct Hook {
    uint32_t address;
    PsxModHookFn entry;
    PsxModFilterFn filter;
    PsxModHookFn instruction = nullptr;
    uint32_t expected = 0;
};

// Two shared handlers tell their rows apart by address: velk_object_begin reads the flag byte at
// offset 20 for 0x80024334 and at 55 otherwise, and velk_fixed_draw uses 32 x 32 for 0x8002B288
// and 96 x 80 otherwise. Changing one of these addresses means changing that test too.
const Hook k_hooks[] = {
    {0x80026AA0u, live<velk_bg_begin>, nullptr},
    {0x80026894u, live<velk_bg_end>, nullptr},
    {0x80024334u, live<velk_object_begin>, nullptr},
    {0x80024920u, live<velk_object_begin>, nullptr},
    {0x80024B9Cu, live<velk_object_begin>, nullptr},
    {0x80024260u, live<velk_object_end>, nullptr},
    {0x8002B1E8u, live<velk_actor_bounds>, nullptr},
    {0x8002B318u, live<velk_actor_bounds>, nullptr},
    {0x8002B288u, nullptr, live_filter<velk_fixed_draw>},
    {0x8002B3C0u, nullptr, live_filter<velk_fixed_draw>},
    {0x8002B160u, nullptr, live_filter<velk_fixed_lifetime>},
    {0x80028E24u, live<velk_scan_view>, nullptr},
    {0x80028DB4u, live<velk_placement_reset>, nullptr},
    {0x80029284u, nullptr, nullptr, live<velk_placement_spawned>, 0xA2620000u},
    {0x800293E8u, nullptr, live_filter<velk_extra_placement>},
    {0x800B6C9Cu, live<velk_searchlight_scan>, nullptr},
    {0x800D4024u, nullptr, live_filter<velk_searchlight_visible>},
};

void choose_aspect(void)
{
    if (psx_mod_netplay_is_active()) {
        static const uint32_t k_netplay[3][2] = {{4, 3}, {16, 9}, {21, 9}};
        // In netplay an index from 0 to 2 decides and the local option is not read; another index
        // falls through to the option.
        const int index = psx_mod_netplay_aspect();
        if (index >= 0 && index <= 2) {
            psx_mod_set_fixed_display_aspect(k_netplay[index][0], k_netplay[index][1]);
            return;
        }
    }
    char value[16] = "";
    psx_mod_option_value("velk.enhancement.widescreen", "widescreen", "aspect", value, sizeof value);
    static const struct {
        const char* text;
        uint32_t w, h;
    } k_fixed[] = {{"16:9", 16, 9}, {"21:9", 21, 9}, {"32:9", 32, 9}};
    for (const auto& f : k_fixed)
        if (std::strcmp(value, f.text) == 0) {
            psx_mod_set_fixed_display_aspect(f.w, f.h);
            return;
        }
    psx_mod_set_fixed_display_aspect(16, 9);
    psx_mod_set_adaptive_display_aspect(0, 0);
}

void velk_widescreen_activate(void)
{
    gpu_ws_set_native_scene_predicate(native_coop_menu);
    // Cleared before the allocation, so that a failure leaves arena at 0 and hooks kept from an
    // earlier session do nothing.
    g_velk_ws = VelkWsState();
    const uint32_t arena = psx_mod_alloc_gpu_dma_memory(k_velk_ws_arena_size, 32);
    if (!arena)
        return;
    gpu_ws_bg2d_set_host_arena(arena, k_velk_ws_arena_size);
    g_velk_ws.arena = arena;
    // A 0 here does not end the activation; the placement hooks test for it themselves and the
    // other hooks work without it.
    g_velk_ws.placement_state = psx_mod_memory_alloc(544, 4);
    // velk_bg_end reads the same record base, width byte and stride address and steps by the same
    // 84 bytes per record, so these must change together.
    gpu_ws_bg2d_configure(k_velk_ws_layer0, 0x801441C8u, 0x80172224u, 0x8013BD48u, 32, 3, 84, 1000);
    gpu_ws_bg2d_set_parent_links(0);
    // 0x801419BA is layer 0's horizontal scroll, offset 0xA of its record; the other two addresses
    // are the bounds that velk_bg_begin compares with 2976.
    gpu_ws_set_view_anchor(0x801419BAu, 0x801419CEu, 0x801419CCu, k_velk_ws_layer0);
    for (const Hook& h : k_hooks) {
        if (h.entry)
            psx_mod_register_function_entry_plugin(k_id, h.address, h.entry);
        else if (h.filter)
            psx_mod_register_function_filter_plugin(k_id, h.address, h.filter);
        else
            psx_mod_register_instruction_plugin(k_id, h.address, h.expected, h.instruction);
    }
    choose_aspect();
}

} // namespace

extern "C" int velk_register_widescreen_plugin(void)
{
    return psx_mod_register_activation_plugin(k_id, velk_widescreen_activate);
}

// Its initialiser registers the plugin during static initialisation; the activation function is
// handed over there, not run.
static const int s_registered = velk_register_widescreen_plugin();

// During the extra spawn scan or a per-player view the state holds passing values, and neither
// supplemental_scan nor the view_ copies are part of the record.
int velk_widescreen_snapshot_ready(void) { return !g_velk_ws.supplemental_scan && !psx_mod_local_view_scope(); }

int velk_widescreen_snapshot(VelkSnapshotWalk* walk)
{
    velk_walk_expect(walk, g_velk_ws.arena);
    velk_walk_expect(walk, g_velk_ws.placement_state);
    // Copies are walked instead of the fields, so a read that fails part way leaves g_velk_ws as
    // it was.
    uint32_t object[3] = {g_velk_ws.object_begin, g_velk_ws.object_pending, g_velk_ws.object_screen};
    for (uint32_t& v : object)
        velk_walk_u32(walk, &v);
    velk_walk_expect(walk, 0);
    if (walk->ok && walk->mode == VELK_WALK_READ) {
        g_velk_ws.object_begin = object[0];
        g_velk_ws.object_pending = object[1];
        g_velk_ws.object_screen = object[2];
    }
    return int(walk->ok);
}

void velk_widescreen_view_save(void)
{
    // There is one slot per field, so a second save before the restore would overwrite the first:
    // views must not nest.
    g_velk_ws.view_object_begin = g_velk_ws.object_begin;
    g_velk_ws.view_object_pending = g_velk_ws.object_pending;
    g_velk_ws.view_object_screen = g_velk_ws.object_screen;
    g_velk_ws.view_supplemental_scan = g_velk_ws.supplemental_scan;
}

void velk_widescreen_view_restore(void)
{
    g_velk_ws.object_begin = g_velk_ws.view_object_begin;
    g_velk_ws.object_pending = g_velk_ws.view_object_pending;
    g_velk_ws.object_screen = g_velk_ws.view_object_screen;
    g_velk_ws.supplemental_scan = g_velk_ws.view_supplemental_scan;
}
