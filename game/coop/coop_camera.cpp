// The camera update filter and the unified camera: which seat's camera update runs, the
// shared-screen leash and death line, and the target the two players share.
#include "game/coop/coop_camera.h"

#include <cstring>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_enrol.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "game/coop/coop_views.h"
#include "mods/runtime/mod_memory.h"

namespace {

// Runs the game's camera routines on behalf of two players by wrapping them.
// velk_coop_camera_update picks one seat, switches to the second player if needed and calls the
// routine again; velk_coop_camera_target lends the first player's record a shared coordinate for
// the length of such a call. The flags camera_update_call and camera_call mark these nested calls,
// so the filter returns 0 on re-entry and the game's own code runs.
VelkCoopState& s = g_velk_coop;

constexpr uint32_t k_scene_byte = 0x801721D0u, k_ride_start_byte = 0x801721DCu;
constexpr uint32_t k_first_x = VELK_PLAYER_RECORD + 0x08, k_first_y = VELK_PLAYER_RECORD + 0x0C;
constexpr uint32_t k_first_previous_x = VELK_PLAYER_RECORD + 0x18, k_first_y_half = VELK_PLAYER_RECORD + 0x0E;
constexpr uint32_t k_camera_y = 0x801419BEu, k_camera_lower_limit = 0x801419D8u;
constexpr int64_t k_leash = 0xF00000; // 240 pixels, 16.16

uint32_t rd(uint32_t address) { return psx_mod_read_byte(address); }
uint8_t* partner() { return s.second.bytes + VELK_BODY_PLAYER; }
// The partner lives in a host byte buffer, not in guest memory; memcpy avoids alignment and
// aliasing trouble. The coordinate offsets match the first player's record, with x at 0x08 and y
// at 0x0C.
int32_t partner_word(uint32_t offset)
{
    int32_t v;
    std::memcpy(&v, partner() + offset, 4);
    return v;
}
void set_partner_word(uint32_t offset, int32_t v) { std::memcpy(partner() + offset, &v, 4); }
bool no_camera_hold() { return rd(k_scene_byte) == 0 && rd(k_ride_start_byte) == 0; }
bool world_ready(int32_t owner)
{
    return velk_coop_camera_world_ready(rd(VELK_MODE_BYTE), rd(VELK_SUB_MODE_BYTE), rd(VELK_PLAYER_STATE_BYTE), owner);
}

// Neither player in play and no script: the camera stays where it is.
bool both_out(int32_t owner)
{
    // Neither player being alive is not enough: at least one must also have a state above 1 or a
    // health of 0.
    const uint32_t sub = rd(VELK_SUB_MODE_BYTE);
    if (!s.enrolled || s.failed || rd(VELK_MODE_BYTE) != 6 || sub > 1 || velk_coop_alive(0) || velk_coop_alive(1) ||
        owner >= 0)
        return false;
    // Health is the low 7 bits: the death line's 0x80 is a health of 0.
    return rd(VELK_PLAYER_STATE_BYTE) > 1 || partner()[4] > 1 || (rd(VELK_PLAYER_HEALTH_BYTE) & 0x7F) == 0 ||
           (partner()[92] & 0x7F) == 0;
}

// A player walking away from the other more than 240 pixels keeps its previous x.
void leash()
{
    if (!velk_coop_alive(0) || !velk_coop_alive(1) || partner()[197] || rd(VELK_PLAYER_RIDE_BYTE))
        return;
    const int32_t x = int32_t(psx_mod_read_word(k_first_x)), previous = int32_t(psx_mod_read_word(k_first_previous_x));
    const int32_t px = partner_word(0x08), pprevious = partner_word(0x18);
    // Widened to 64 bits because the difference of two 32-bit coordinates can overflow. The sign
    // tells who is on the right: positive means the first player.
    const int64_t d = int64_t(x) - px;
    if (d <= k_leash && d >= -k_leash)
        return;
    // Only a step away from the other is undone. In pixels, x 300 and partner 50 are 250 apart;
    // coming from 298, the first player is put back there, while coming from 302 the step to 300
    // stands.
    if ((d > 0 && previous < x) || (d < 0 && previous > x))
        psx_mod_write_word(k_first_x, uint32_t(previous));
    if ((d > 0 && pprevious > px) || (d < 0 && pprevious < px))
        set_partner_word(0x08, pprevious);
}

// A living player 8 pixels below the lowest visible line falls out of play.
void death_line()
{
    const int32_t line = velk_coop_view_death_bottom(int16_t(psx_mod_read_half(k_camera_y)),
                                                     int16_t(psx_mod_read_half(k_camera_lower_limit)));
    // The half at 0x0E is the whole-pixel part of the 16.16 y. With the line at 240, a y of 247
    // stays in play and 248 does not.
    if (velk_coop_alive(0) && int16_t(psx_mod_read_half(k_first_y_half)) - 8 >= line)
        psx_mod_write_byte(VELK_PLAYER_HEALTH_BYTE, 0x80);
    int16_t py;
    std::memcpy(&py, partner() + 14, 2);
    if (velk_coop_alive(1) && py - 8 >= line)
        partner()[92] = 0x80;
}

} // namespace

int velk_coop_camera_update(CPUState* cpu, uint32_t address)
{
    if (s.camera_update_call || s.projected)
        return 0;
    const int32_t owner = velk_coop_lifecycle_script_owner();
    // Finishing with 0, unlike returning 0, skips the game's update, which is what holds the
    // camera still.
    if (both_out(owner))
        return velk_coop_finish(cpu, 0);
    if (!world_ready(owner))
        return 0;
    if (!s.split_views && s.enrolled && !s.failed && owner < 0 && no_camera_hold()) {
        leash();
        death_line();
    }
    // Read after the death line, which may just have taken the first player out; the seat choice
    // below must see that.
    const int alive0 = velk_coop_alive(0);
    if (!velk_coop_camera_scope_requested(int(s.split_views), s.enrolled && !s.failed, alive0, velk_coop_alive(1),
                                          owner))
        return 0;
    // A script's owner wins, then the first player if alive, then the second: owner -1 with the
    // first player out gives seat 1.
    const int seat = owner >= 0 ? owner : alive0 ? 0 : 1;
    if (s.split_views)
        velk_coop_split_camera_prepare(seat);
    s.camera_update_call = 1;
    // Entering and leaving the second seat must stay paired around the call, and the split or
    // bounds step runs after leaving.
    if (seat == 1)
        velk_coop_enter_second();
    const uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    if (seat == 1)
        velk_coop_leave_second();
    if (s.split_views)
        velk_coop_split_camera(cpu, seat);
    else
        velk_coop_lifecycle_camera_bounds(cpu, seat);
    s.camera_update_call = 0;
    return velk_coop_finish(cpu, v0);
}

int velk_coop_camera_target(CPUState* cpu, uint32_t address)
{
    const int32_t owner = velk_coop_lifecycle_script_owner();
    const int alive0 = velk_coop_alive(0);
    // With split views and no script, the shared target is used only when the first player is not
    // alive.
    if (!world_ready(owner) || (s.split_views && owner < 0 && alive0))
        return 0;
    if (s.camera_call || s.projected || !s.enrolled || s.failed || velk_coop_lifecycle_hidden(1))
        return 0;
    const uint8_t* p = partner();
    if (!p[0] || !(p[92] & 0x7F) || p[4] >= 2)
        return 0;
    // Without a script both hold bytes must be 0; with one, only a script owned by the second
    // player gets through.
    if (owner < 0 ? !no_camera_hold() : owner != 1)
        return 0;
    const bool horizontal = address == VELK_CAMERA_TARGET_B;
    const uint32_t coordinate = horizontal ? k_first_x : k_first_y;
    const int32_t own = int32_t(psx_mod_read_word(coordinate));
    int32_t target = partner_word(horizontal ? 0x08 : 0x0C);
    // The midpoint, summed in 64 bits to avoid overflow: 100 and 200 pixels give 150. If the
    // second player owns the script or the first is out, the partner's coordinate is used alone.
    if (owner != 1 && alive0)
        target = int32_t((int64_t(own) + target) / 2);
    s.camera_call = 1;
    psx_mod_write_word(coordinate, uint32_t(target));
    const uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    // The first player's real coordinate must come back, or the borrowed target would move the
    // player.
    psx_mod_write_word(coordinate, uint32_t(own));
    s.camera_call = 0;
    return velk_coop_finish(cpu, v0);
}
