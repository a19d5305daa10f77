// The control and terrain routines of a seat a warp or a script holds: the moved seat gets no
// control and no terrain, the seat that does not own a script stands still, the partner's
// first arrival keeps the camera bytes, and the pair walks to the door in its opening.
#include <initializer_list>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_scene_byte = 0x801721D0u, k_ride_start_byte = 0x801721DCu;
constexpr uint32_t k_camera_layer_bytes[3] = {0x801419F4u, 0x80141A48u, 0x80141A9Cu};
constexpr uint32_t k_action_byte = VELK_PLAYER_RECORD + 0x17;
constexpr uint32_t k_door_walk = 0x800338CCu, k_place = 0x800350A4u, k_settle = 0x80015DC8u;

uint32_t rd(uint32_t address) { return psx_mod_read_byte(address); }
uint32_t live(uint32_t offset) { return rd(VELK_PLAYER_RECORD + offset); }
int in_record() { return velk_coop_projected(); }
bool moved_seat(int seat) { return velk_coop_lifecycle_warp_in_progress() && uint32_t(seat) == (l.warp_owner ^ 1); }

// The control routine itself, with the filter out of its way.
uint32_t controls(CPUState* cpu, uint32_t address)
{
    const uint32_t guard = l.control_guard;
    l.control_guard = 1;
    const uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    l.control_guard = guard;
    return v0;
}

bool pair_opening()
{
    const VelkCoopBothDoor p = velk_coop_both_door();
    return p.phase == 1 && p.stage == rd(VELK_STAGE_BYTE) && p.section == rd(VELK_SECTION_BYTE) &&
           p.serial == l.script_serial && rd(k_scene_byte);
}

// The owner's handed-over scene lets it through walls on its scripted walk.
bool handed_over_scene(int seat)
{
    if (!l.script_active || uint32_t(seat) != l.script_owner || !live(0xC4))
        return false;
    for (const VelkCoopScene& scene : l.scenes)
        if (scene.actor && scene.owner == l.script_owner && scene.flag)
            return true;
    return false;
}

} // namespace

int velk_coop_nonowner_controls(CPUState* cpu, uint32_t address)
{
    if (l.control_guard || !velk_coop_ready())
        return 0;
    const int seat = in_record();
    if (moved_seat(seat))
        return velk_coop_finish(cpu, 0);
    const bool view = psx_mod_local_view_scope() != 0;
    if (l.initial_arrival && velk_coop_projected() && !view) {
        // The partner's first arrival must not move the game's camera.
        const uint32_t ride = rd(k_ride_start_byte);
        uint32_t layers[3];
        for (int i = 0; i < 3; i++)
            layers[i] = rd(k_camera_layer_bytes[i]);
        const uint32_t v0 = controls(cpu, address);
        psx_mod_write_byte(k_ride_start_byte, ride);
        for (int i = 0; i < 3; i++)
            psx_mod_write_byte(k_camera_layer_bytes[i], layers[i]);
        const auto standing = [](int s) { return velk_seat_byte(s, 0x04) == 1 && velk_seat_byte(s, 0x05) == 0; };
        if (!standing(1) && !standing(0))
            l.initial_arrival = 0;
        return velk_coop_finish(cpu, v0);
    }
    if (pair_opening() && !view && velk_coop_alive(seat) && live(0x04) == 1 && !live(0xC5) && !live(0xBC) &&
        !live(0xBD)) {
        // Both players walk up to the opening door.
        const uint32_t guard = l.control_guard;
        l.control_guard = 1;
        if (live(0xC4) == 1)
            velk_coop_call(cpu, k_door_walk, VELK_PLAYER_RECORD, 0);
        const uint32_t action = rd(k_action_byte);
        if (action == 17 || action == 9)
            velk_coop_call(cpu, k_place, VELK_PLAYER_RECORD, action == 9 ? 8 : 16);
        psx_mod_write_word(VELK_PLAYER_RECORD + 0x68, 0);
        const uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
        velk_coop_call(cpu, k_settle, VELK_PLAYER_RECORD, 0);
        l.control_guard = guard;
        psx_mod_counter_add("velk.coop.both-door-animation-ticks", 1);
        return velk_coop_finish(cpu, v0);
    }
    if (l.script_active && velk_coop_alive(seat) && uint32_t(seat) != l.script_owner) {
        for (uint32_t o : {0x7Cu, 0x7Eu, 0x80u})
            psx_mod_write_half(VELK_PLAYER_RECORD + o, 0);
        return velk_coop_finish(cpu, controls(cpu, address));
    }
    return 0;
}

int velk_coop_hidden_terrain(CPUState* cpu, uint32_t address)
{
    if (cpu->gpr[4] != VELK_PLAYER_RECORD || l.warp_guard || !velk_coop_ready())
        return 0;
    const int seat = in_record();
    if (moved_seat(seat))
        return velk_coop_finish(cpu, 0);
    if (!handed_over_scene(seat))
        return 0;
    const uint32_t guard = l.warp_guard;
    l.warp_guard = 1;
    const uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    l.warp_guard = guard;
    for (uint32_t o : {0x70u, 0x71u})
        psx_mod_write_byte(VELK_PLAYER_RECORD + o, live(o) & 8);
    return velk_coop_finish(cpu, v0);
}
