// One small rule per stage gimmick so that it reacts to the partner too (platforms, paths,
// exits, crushers, the fan latch, the shared ride, the assessment, the world flip), the floor
// limit a paired door's camera keeps, and the view margins under netplay.
#include "game/coop/coop_stage_fixes.h"

#include <algorithm>

#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_guarded.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scenes.h"
#include "game/coop/coop_scripts.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "render/pipeline/render_pass.h"
#include "runtime/gpu/ws/ws_view.h"

namespace {

VelkCoopLifecycle& l = g_velk_coop_life;

// The table spans 32 records of 48 bytes, so a valid entry starts at a multiple of 48 from the
// base and the last one begins at 0x80143568.
constexpr uint32_t k_floors = 0x80142F98u, k_floor_bytes = 48, k_floor_count = 32;
constexpr uint32_t k_boss_fallen_byte = 0x801721CFu;
constexpr uint32_t k_camera_x = 0x801419BAu, k_camera_y = 0x801419BEu, k_camera_high = 0x801419CCu,
                   k_camera_low = 0x801419CEu, k_camera_limits = 0x801419D4u, k_camera_max_y = 0x801419D8u;

uint32_t rd(uint32_t a) { return psx_mod_read_byte(a); }
// Signed on purpose: a raw half of 0xFFF0 is -16, and the range checks below go wrong if it reads
// as 65520.
int16_t rd_half(uint32_t a) { return int16_t(psx_mod_read_half(a)); }
bool in_view() { return psx_mod_local_view_scope() != 0; }
bool at(uint32_t stage, uint32_t section) { return rd(VELK_STAGE_BYTE) == stage && rd(VELK_SECTION_BYTE) == section; }
// Positions carry 16 fraction bits, so the upper half is the whole coordinate: 0x02410000 gives
// 577.
int x_of(int seat) { return int(velk_seat_word(seat, 0x08) >> 16); }
int y_of(int seat) { return int(velk_seat_word(seat, 0x0C) >> 16); }

// The common gate of a fix; star: the partner must be alive too.
bool fix_open(bool star)
{
    // The gate closes while the partner is projected, because the fixes read the player record as
    // the first player's.
    return velk_coop_ready() && !velk_coop_projected() && !in_view() && rd(VELK_MODE_BYTE) == 6 &&
           (!star || velk_coop_alive(1));
}

bool entry_of(uint32_t a, uint32_t base, uint32_t bytes, uint32_t count)
{
    // The remainder test refuses an address inside a record: with 48-byte records, base + 48
    // passes and base + 50 does not. The lower bound comes first because the subtraction is
    // unsigned and would wrap.
    return a >= base && a < base + bytes * count && (a - base) % bytes == 0;
}
bool door_entry(uint32_t a, uint32_t kind, uint32_t state)
{
    // The address is checked before its bytes are read. Byte 0 must be nonzero, byte 1 is compared
    // with the kind and byte 4 with the state.
    return velk_coop_door_actor_entry(a) && rd(a) && rd(a + 1) == kind && rd(a + 4) == state;
}
bool floor_entry(uint32_t a, uint32_t kind)
{
    return entry_of(a, k_floors, k_floor_bytes, k_floor_count) && rd(a) && rd(a + 1) == kind;
}
bool warp_anchored_on(int seat)
{
    // The owner field counts only while a warp runs; outside one it says nothing about the seats.
    return velk_coop_lifecycle_warp_in_progress() && l.warp_owner == uint32_t(seat);
}

// The partner stands in the picture the latch sees.
bool partner_in_view(uint32_t latch)
{
    const int px = x_of(1), py = y_of(1);
    // With split views the test is the horizontal distance to the latch, up to 320 on either side,
    // and height plays no part.
    if (velk_coop_split_views())
        return std::abs(px - int(rd_half(latch + 0x0A))) <= 320;
    int32_t left = 0, right = 0;
    // Under netplay the margins follow from the session's aspect value and the camera limits, not
    // from the local widescreen view, so the local window cannot change the answer.
    if (psx_mod_netplay_is_active()) {
        const int aspect = psx_mod_netplay_aspect();
        int32_t margins[5];
        velk_coop_ws_view_anchor(margins, aspect == 1 ? 53 : aspect == 2 ? 120 : 0, rd_half(k_camera_x),
                                 rd_half(k_camera_low), rd_half(k_camera_high));
        left = margins[0];
        right = margins[1];
    } else {
        WsView view{};
        // If the view query fails, both margins stay 0 and the plain picture is tested.
        if (gpu_ws_bg2d_get_view(0, &view)) {
            left = view.left;
            right = view.right;
        }
    }
    const int dx = px - rd_half(k_camera_x), dy = py - rd_half(k_camera_y);
    // With zero margins this accepts dx from -16 to 335 and dy from -32 to 271, a little more than
    // a 320 by 240 picture.
    return dx >= -(left + 16) && dx < right + 336 && dy >= -32 && dy <= 271;
}

} // namespace

// Splits twice the margin between the two sides without passing the camera limits. With margin 53,
// low 0, high 1000 and camera 20, the left side gets 20, the right 86 and the shift is -33.
// Outside the limits, or with a zero margin, both sides keep the plain margin and the shift is 0.
int32_t velk_coop_ws_view_anchor(int32_t* out, int32_t margin, int32_t camera_x, int32_t low, int32_t high)
{
    out[0] = out[1] = margin;
    out[2] = out[3] = out[4] = 0;
    if (low <= camera_x && camera_x <= high && margin != 0) {
        const int32_t total = 2 * margin;
        out[1] = std::min(high - camera_x, total - std::min(camera_x - low, margin));
        out[0] = std::min(camera_x - low, total - out[1]);
        // Width that neither side can take, when the whole range is too narrow. With low 0, high
        // 40, camera 10 and margin 53 the sides get 10 and 30, and the remaining 66 is halved into
        // 33 and 33.
        const int32_t rest = total - out[1] - out[0];
        out[3] = rest / 2;
        out[4] = rest - out[3];
        out[2] = out[3] + out[0] - margin;
    }
    return out[2];
}

// Lends the partner's x to the player record while the game's routine runs, but only when the
// first player is left of 577 and the partner at or past it. In other cases 0 is returned and the
// call is left to the game.
int velk_coop_volcano_platform_start(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    if (!fix_open(true) || !at(4, 1) || rd(VELK_CHECKPOINT_BYTE) != 0 || !floor_entry(a0, 34) || rd(a0 + 4) != 0)
        return 0;
    const int32_t first = velk_seat_word(0, 0x08), second = velk_seat_word(1, 0x08);
    if (!(first < 0x2410000 && second >= 0x2410000))
        return 0;
    // The platform starts for the partner standing past its start line.
    psx_mod_write_word(VELK_PLAYER_RECORD + 0x08, uint32_t(second));
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.scene_guard, address, cpu->gpr[4], cpu->gpr[5]);
    // The saved x must go back before the filter ends, or the first player would jump to the
    // partner's place. A change the routine makes to this word is dropped.
    psx_mod_write_word(VELK_PLAYER_RECORD + 0x08, uint32_t(first));
    return velk_coop_finish(cpu, v0);
}

// The register v0 holds the x about to be judged. It becomes the partner's only if the first
// player is dead or outside 673 to 3167 and the partner is inside: 600 and 700 give 700. With both
// outside, v0 stays as it was.
void velk_coop_rimeth_ice_activation(CPUState* cpu, uint32_t)
{
    if (!fix_open(true) || !at(2, 0))
        return;
    const auto inside = [](int x) { return x >= 673 && x <= 3167; };
    if (velk_coop_alive(0) && inside(x_of(0)))
        return;
    if (inside(x_of(1)))
        cpu->gpr[2] = uint32_t(x_of(1));
}

void velk_coop_rimeth_path_activation(CPUState* cpu, uint32_t)
{
    if (!fix_open(true) || !at(2, 0))
        return;
    // A living first player already at 3168 or beyond keeps its value. With the first at 3000 and
    // the partner at 3200, v0 becomes 3200.
    if (x_of(1) > 3167 && (!velk_coop_alive(0) || int32_t(cpu->gpr[2]) < 3168))
        cpu->gpr[2] = uint32_t(x_of(1));
}

int velk_coop_rimeth_path_contact(CPUState* cpu, uint32_t address)
{
    // The return address limits this to one call site, and the guard makes the filter step aside
    // when the partner's call below enters it again.
    if (l.rimeth_path_contact_call || !fix_open(true) || !at(2, 0) || cpu->gpr[31] != 0x800C4204u ||
        cpu->gpr[5] != VELK_PLAYER_RECORD || !door_entry(cpu->gpr[4], 17, 1))
        return 0;
    uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    // The first player's contact wins; the partner is tested only after a zero result, with its
    // seat swapped in until the end of this block.
    if (v0 == 0) {
        VelkSeatContext in(1);
        v0 = velk_coop_guarded_call(cpu, l.rimeth_path_contact_call, address, cpu->gpr[4], cpu->gpr[5]);
        if (v0)
            psx_mod_counter_add("velk.coop.p2-ice-path-collapse", 1);
    }
    return velk_coop_finish(cpu, v0);
}

void velk_coop_galesk_survivor_exit(CPUState* cpu, uint32_t)
{
    if (!fix_open(true) || !at(7, 0))
        return;
    // Leaves the larger x of the two in v0, or the partner's when the first player is dead: 400
    // and 900 give 900.
    if (!(velk_coop_alive(0) && int32_t(cpu->gpr[2]) >= x_of(1)))
        cpu->gpr[2] = uint32_t(x_of(1));
}

void velk_coop_completed_survivor_exit(CPUState* cpu, uint32_t)
{
    // The partner's health is tested here, so the gate is opened without asking for it. Health
    // ignores the top bit of its byte, and the boss byte is read signed, so 0x80 to 0xFF do not
    // count as fallen. A warp anchored on the first player also blocks the exit.
    if (!fix_open(false) || rd(VELK_SUB_MODE_BYTE) != 0 || int8_t(rd(k_boss_fallen_byte)) <= 0 ||
        (rd(VELK_PLAYER_HEALTH_BYTE) & 0x7F) != 0 || l.departed || warp_anchored_on(0) ||
        !(velk_seat_byte(1, 0x5C) & 0x7F) || velk_seat_byte(1, 0x04) != 3)
        return;
    cpu->gpr[3] = 3;
    psx_mod_counter_add("velk.coop.survivor-completed-exits", 1);
}

void velk_coop_intro_platform_activation(CPUState* cpu, uint32_t)
{
    const uint32_t s0 = cpu->gpr[16];
    if (!fix_open(true) || !at(0, 1) || !door_entry(s0, 1, 1) || rd(s0 + 2) > 14 || rd(s0 + 5) != 0)
        return;
    // The larger x of the two ends up in v1, and the counter rises only when the partner's value
    // replaces the other.
    if (!velk_coop_alive(0) || int32_t(cpu->gpr[3]) < x_of(1)) {
        cpu->gpr[3] = uint32_t(x_of(1));
        psx_mod_counter_add("velk.coop.p2-intro-platform-predicate", 1);
    }
}

void velk_coop_intro_survivor_crusher(CPUState* cpu, uint32_t)
{
    if (!fix_open(true) || !at(0, 1) || !door_entry(cpu->gpr[16], 3, 1))
        return;
    // World y grows downwards, so the larger value kept here belongs to the lower of the two
    // players.
    if (!velk_coop_alive(0) || int32_t(cpu->gpr[3]) < y_of(1))
        cpu->gpr[3] = uint32_t(y_of(1));
}

int velk_coop_fan_latch(CPUState* cpu, uint32_t address)
{
    const uint32_t latch = cpu->gpr[4];
    if (!fix_open(false) || rd(VELK_STAGE_BYTE) != 3 || !door_entry(latch, 13, 1) || rd(latch + 5) != 0)
        return 0;
    const bool alive0 = velk_coop_alive(0), alive1 = velk_coop_alive(1);
    const bool warping = velk_coop_lifecycle_warp_in_progress() != 0;
    // With only the partner alive, the latch routine runs with the partner in the story role. A
    // warp in progress blocks this unless the partner owns it.
    if (!alive0 && alive1 && (!warping || l.warp_owner == 1) && cpu->gpr[6] == VELK_PLAYER_RECORD) {
        psx_mod_counter_add("velk.coop.survivor-latch", 1);
        return velk_coop_finish(cpu, velk_coop_call_story_as_second(cpu, address, latch, cpu->gpr[5]));
    }
    if (!alive0 || !alive1 || warping || !partner_in_view(latch))
        return 0;
    const uint32_t collision = psx_mod_read_word(latch + 104);
    if (!collision)
        return 0;
    // A zero word means there is no box to read, so the height test is skipped and the latch
    // waits.
    const uint32_t ground = uint32_t(velk_seat_word(1, 0x68));
    if (ground) {
        const int above = rd_half(latch + 0x0E) - y_of(1);
        // Combines signed byte 1 and unsigned byte 3 of both boxes. With -4 and 24 for the partner
        // and 0 and 16 for the latch the clearance is 36, so a partner 50 above lets the latch go
        // on.
        const int clearance = int8_t(rd(ground + 1)) + int(rd(ground + 3)) + int(rd(collision + 3)) -
                              int8_t(rd(collision + 1));
        // The sign test is separate because the clearance can be negative, and a partner below the
        // latch must not pass then.
        if (above >= 0 && above >= clearance)
            return 0; // the partner is clearly above it
    }
    // The latch waits for the partner still in view below it.
    psx_mod_counter_add("velk.coop.latch-waits", 1);
    // Finishing with 0 replaces the game's routine for this call, which is what keeps the latch
    // waiting.
    return velk_coop_finish(cpu, 0);
}

int velk_coop_shared_ride_ready(CPUState* cpu, uint32_t)
{
    // Unlike the other fixes, this one needs the partner projected, and it answers only one call
    // site.
    if (!velk_coop_projected() || cpu->gpr[31] != 0x8003B64Cu)
        return 0;
    const uint8_t* v = velk_coop_first_vehicle() + 0xA0;
    // Builds a little-endian word from host bytes. The top byte is widened to unsigned first, as
    // shifting it as an int could reach the sign bit.
    psx_mod_write_word(0x80173AD0u, uint32_t(v[0] | v[1] << 8 | v[2] << 16 | uint32_t(v[3]) << 24));
    psx_mod_counter_add("velk.coop.shared-ride-ready", 1);
    return velk_coop_finish(cpu, 0);
}

int velk_coop_plumet_assessment(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    if (l.scene_guard || !fix_open(false) || !at(6, 0) ||
        !entry_of(a0, VELK_PARTICLE_POOL, VELK_PARTICLE_BYTES, VELK_PARTICLE_SLOTS) || rd(a0 + 1) != 34)
        return 0;
    const uint32_t parent = psx_mod_read_word(a0 + 80);
    if (!floor_entry(parent, 38))
        return 0;
    const bool alone = !velk_coop_alive(0) && velk_coop_alive(1);
    const VelkCoopScene* record = velk_coop_scene_record(parent, 0);
    // A record from an earlier script serial does not make the partner the owner.
    const bool owned = record && record->owner == 1 && record->serial == l.script_serial;
    // An assessment the partner owns runs while its script is active or when it is the only one
    // alive; one it does not own runs only in the latter case.
    const bool may = owned ? (l.script_active && l.script_owner == 1) || alone : alone;
    if (!may || l.departed || !(velk_seat_byte(1, 0x5C) & 0x7F) || warp_anchored_on(0))
        return 0;
    // While the guard is set this filter returns 0 at once, so the routine called below can pass
    // through it.
    l.scene_guard = 1;
    const uint32_t v0 = velk_coop_call_story_as_second(cpu, address, a0, cpu->gpr[5]);
    l.scene_guard = 0;
    psx_mod_counter_add("velk.coop.p2-assessment-ticks", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_plumet_flip_query(CPUState* cpu, uint32_t address)
{
    if (l.flip_guard || !fix_open(false) || !at(6, 1))
        return 0;
    // One guard covers both passes, and it also makes velk_coop_plumet_flip_world step aside
    // during a query.
    l.flip_guard = 1;
    uint32_t v0 = 0;
    if (velk_coop_alive(0))
        v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    // The partner is asked only if byte 5 of the actor is still 0 after the first player's pass,
    // and its result then replaces the earlier one. With both dead the result is 0.
    if (rd(cpu->gpr[4] + 5) == 0 && velk_coop_alive(1)) {
        VelkSeatContext in(1);
        v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    }
    l.flip_guard = 0;
    return velk_coop_finish(cpu, v0);
}

int velk_coop_plumet_flip_world(CPUState* cpu, uint32_t address)
{
    if (l.flip_guard || !fix_open(false) || !at(6, 1))
        return 0;
    // The game flips its own world first; the partner, the split cameras and a pending warp origin
    // follow in the same call, so that all share one orientation.
    const uint32_t v0 = velk_coop_guarded_call(cpu, l.flip_guard, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_flip_second();
    velk_coop_split_flip_cameras();
    if (l.warp_phase)
        l.warp_origin_y = int32_t(0x8000000u - uint32_t(l.warp_origin_y));
    psx_mod_counter_add("velk.coop.shared-plumet-flips", 1);
    return velk_coop_finish(cpu, v0);
}

void velk_coop_authored_floor_limit(CPUState* cpu, uint32_t)
{
    if (cpu->gpr[4] != 0x801419B0u || !velk_coop_ready() || in_view())
        return;
    const int16_t limits[4] = {rd_half(k_camera_limits), rd_half(k_camera_limits + 2), rd_half(k_camera_limits + 4),
                               rd_half(k_camera_limits + 6)};
    // These four limits single out one camera area. The third, 592, lies at the same address as
    // the floor read below.
    const bool authored = velk_coop_split_views() && at(11, 1) && limits[0] == 2768 && limits[1] == 992 &&
                          limits[2] == 592 && limits[3] == 272;
    if (!authored && !(velk_coop_lifecycle_paired_door() && l.script_active))
        return;
    // The stored y (v1, the word the instruction stores) never goes below the camera's floor.
    const int16_t floor = rd_half(k_camera_max_y);
    if (int16_t(cpu->gpr[3]) < floor)
        cpu->gpr[3] = uint32_t(int32_t(floor));
}
