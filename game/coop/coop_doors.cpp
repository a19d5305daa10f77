// The paired door: its record, the walk-through step, the release and abort, the boss
// entrances that wait for it, the door queries that make a door wait and the forced dismount.
#include "game/coop/coop_doors.h"

#include <cstring>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_ground_snap = 0x80035EA4u, k_door_query = 0x800C1E7Cu;
constexpr uint32_t k_door_close = 0x80015D60u, k_sound = 0x8001540Cu;
constexpr uint32_t k_camera_max_x = 0x801419D4u, k_camera_min_x = 0x801419D6u, k_camera_scroll_x = 0x801419BAu;
constexpr uint32_t k_default_ground[2] = {0x800F8BC4u, 0x800F8BC8u};
constexpr uint32_t k_step = 0xA400; // 16.16, per walk-through step

// Set while the game's own door query runs for the forced dismount.
bool native_door_query = false;

// Reads are unsigned here. Coordinates go through rd_half, which restores the sign.
uint32_t rd(uint32_t address) { return psx_mod_read_byte(address); }
int16_t rd_half(uint32_t address) { return int16_t(psx_mod_read_half(address)); }
bool here(const VelkCoopBothDoor& p) { return p.stage == rd(VELK_STAGE_BYTE) && p.section == rd(VELK_SECTION_BYTE); }
// The serial ties the pair to the script that opened it, so a record left by an earlier script in
// the same room no longer matches.
bool matches(const VelkCoopBothDoor& p) { return p.phase && here(p) && p.serial == l.script_serial; }
// The living players a door moves: the partner only while it has not withdrawn.
bool walks(int seat) { return velk_coop_alive(seat) && !(seat == 1 && l.departed); }

// The player in the record rides the world's mech.
bool mounted() { return velk_coop_armor_mounted() != 0; }

// A seat is through when its ground record's far extent is past the door edge.
bool through(int seat, const VelkCoopBothDoor& p)
{
    VelkSeatContext in(seat);
    // +0x0A is the upper half of the 16.16 x at +0x08, so this is the x in whole pixels.
    const int32_t x = rd_half(VELK_PLAYER_RECORD + 0x0A);
    uint32_t ground = psx_mod_read_word(VELK_PLAYER_RECORD + 0x68);
    // With no ground record set, one of two default records stands in, chosen by whether byte +2
    // is zero.
    if (!ground)
        ground = k_default_ground[rd(VELK_PLAYER_RECORD + 2) ? 1 : 0];
    // Byte 0 is a signed x offset and byte 2 an unsigned extent. With x 500, offset 0 and extent
    // 10, the tested edge is 490, which must exceed edge_x. The player must also stand at least 8
    // pixels beyond door_min_x.
    return x + int8_t(rd(ground)) - int32_t(rd(ground + 2)) > p.edge_x && x >= p.door_min_x + 8;
}

} // namespace

VelkCoopBothDoor velk_coop_both_door(void)
{
    // The caller gets a copy. A change to it has no effect until velk_coop_set_both_door writes it
    // back.
    VelkCoopBothDoor p;
    std::memcpy(&p, l.both_door, sizeof p);
    return p;
}

void velk_coop_set_both_door(const VelkCoopBothDoor& pair) { std::memcpy(l.both_door, &pair, sizeof pair); }

int velk_coop_door_actor_entry(uint32_t address)
{
    // The lower bound is tested first so that the unsigned subtraction cannot wrap. The base plus
    // 140 is an entry, the base plus 141 is not, and the end at 32 * 140 = 4480 bytes is excluded.
    return address >= VELK_DOOR_ACTORS && address < VELK_DOOR_ACTORS + VELK_DOOR_ACTOR_BYTES * VELK_DOOR_ACTOR_COUNT &&
           (address - VELK_DOOR_ACTORS) % VELK_DOOR_ACTOR_BYTES == 0;
}

int velk_coop_waiting_door_query(CPUState* cpu, uint32_t address)
{
    // The query called further down can enter this filter again. Returning 0 lets the game's
    // routine answer then, instead of recursing.
    if (native_door_query)
        return 0;
    if (l.door_wait) {
        psx_mod_counter_add("velk.coop.boss-door-waits", 1);
        return velk_coop_finish(cpu, 0);
    }
    if (!mounted() || psx_mod_local_view_scope())
        return 0;
    // A mounted player is asked about the door as if on foot.
    const uint32_t ride = rd(VELK_PLAYER_RIDE_BYTE), ground = psx_mod_read_word(VELK_PLAYER_RECORD + 0x68);
    // The ride byte is cleared before the ground call, so both the ground record and the query see
    // a player on foot. The ride byte and the ground word are put back afterwards, which leaves
    // the player mounted.
    psx_mod_write_byte(VELK_PLAYER_RIDE_BYTE, 0);
    velk_coop_call(cpu, k_ground_snap, VELK_PLAYER_RECORD, 0);
    native_door_query = true;
    const uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    native_door_query = false;
    psx_mod_write_byte(VELK_PLAYER_RIDE_BYTE, ride);
    psx_mod_write_word(VELK_PLAYER_RECORD + 0x68, ground);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_refight_portal_query(CPUState* cpu, uint32_t)
{
    // Returning 0 hands the query back to the game. The waiting case instead counts as handled,
    // with 0 as the answer.
    if (velk_coop_ready() && l.scene_guard == 1 && l.door_wait)
        return velk_coop_finish(cpu, 0);
    return 0;
}

int velk_coop_both_door_traversal(CPUState* cpu, uint32_t)
{
    VelkCoopBothDoor p = velk_coop_both_door();
    // Just the pair's own door, in its own room and in phase 2 or 3, is taken over. For other
    // doors 0 leaves the step to the game.
    if (l.scene_guard != 1 || !here(p) || cpu->gpr[4] != p.door || (p.phase != 2 && p.phase != 3))
        return 0;
    // Both seats step before either is tested, so the one in front keeps walking while the other
    // catches up. One step is 0xA400 / 0x10000, about 0.64 pixels.
    for (int seat = 0; seat < 2; seat++)
        if (walks(seat)) {
            VelkSeatContext in(seat);
            const uint32_t x = VELK_PLAYER_RECORD + 0x08;
            psx_mod_write_word(x, psx_mod_read_word(x) + k_step);
        }
    psx_mod_counter_add("velk.coop.both-door-scripted-steps", 1);
    // One walking seat that is not through ends the frame here. A dead or departed seat is
    // skipped, so it cannot hold the door open.
    for (int seat = 0; seat < 2; seat++)
        if (walks(seat) && !through(seat, p))
            return velk_coop_finish(cpu, 0);
    psx_mod_write_half(k_camera_min_x, uint16_t(p.door_min_x));
    // Runs on the first frame with everyone through. Phase 3 below keeps the limit from being
    // committed again while the camera catches up.
    if (p.phase == 2) {
        p.limits[1] = p.door_min_x;
        velk_coop_set_both_door(p);
        velk_coop_split_commit_door_minimum(p.door_min_x);
    }
    p.phase = 3;
    velk_coop_set_both_door(p);
    const int16_t scroll = rd_half(k_camera_scroll_x);
    // The door stays open until the camera's scroll has reached the new minimum and lies within
    // the maximum, so it may take several frames in phase 3.
    if (scroll >= p.door_min_x && scroll <= rd_half(k_camera_max_x)) {
        velk_coop_both_door_release(cpu);
        psx_mod_write_byte(p.door + 5, 4);
        velk_coop_call(cpu, k_door_close, p.door, 1);
        // velk_coop_call passes two arguments, so the third goes into its register by hand and the
        // caller's value is restored after the call.
        const uint32_t a2 = cpu->gpr[6];
        cpu->gpr[6] = p.door;
        velk_coop_call(cpu, k_sound, 0, 17);
        cpu->gpr[6] = a2;
        // The record is read again so that a change made to it during the calls is not overwritten
        // by the older copy. Phase 4 lies outside the 1 to 3 range that counts as a running pair.
        p = velk_coop_both_door();
        p.phase = 4;
        velk_coop_set_both_door(p);
        psx_mod_counter_add("velk.coop.both-door-crossings", 1);
    }
    return velk_coop_finish(cpu, 0);
}

int velk_coop_paired_boss_admission(CPUState* cpu, uint32_t)
{
    const VelkCoopBothDoor p = velk_coop_both_door();
    // Phases 1 to 3 hold the boss entrance back; from phase 4 on the game decides.
    if (!velk_coop_ready() || !matches(p) || p.phase > 3)
        return 0;
    psx_mod_counter_add("velk.coop.boss-admission-waits", 1);
    return velk_coop_finish(cpu, 0);
}

void velk_coop_both_door_release(CPUState* cpu)
{
    velk_coop_both_door_gate(0, 0);
    velk_coop_both_door_gate(1, 0);
    // The campaign byte is kept across the seat switches and ground calls. Both gates are cleared
    // even for a seat that does not walk, but the ground is looked up again just for those that
    // do.
    const uint32_t campaign = rd(VELK_CAMPAIGN_BYTE);
    for (int seat = 0; seat < 2; seat++)
        if (walks(seat)) {
            VelkSeatContext in(seat);
            velk_coop_call(cpu, k_ground_snap, VELK_PLAYER_RECORD, 0);
        }
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, campaign);
}

void velk_coop_both_door_abort(CPUState* cpu)
{
    const VelkCoopBothDoor p = velk_coop_both_door();
    // The players are released only if the pair still belongs to the running script. The record
    // itself is wiped in either case, so a second abort finds phase 0 and does nothing more.
    if (p.phase >= 1 && p.phase <= 3 && l.script_active && p.serial == l.script_serial) {
        velk_coop_both_door_release(cpu);
        l.script_active = 0;
        // Scenes started by this door are reset too, so none keeps naming it as its actor.
        for (VelkCoopScene& scene : l.scenes)
            if (scene.actor == p.door)
                scene = VelkCoopScene{};
    }
    std::memset(l.both_door, 0, sizeof l.both_door);
}

void velk_coop_both_door_gate(int seat, uint8_t value) { velk_seat_set_byte(seat, 0xC4, value); }

void velk_coop_dismount_at_door(CPUState* cpu, int seat, uint32_t door)
{
    bool at_door;
    {
        VelkSeatContext in(seat);
        at_door = mounted();
        if (at_door) {
            // The flag makes the filter above step aside, so the query is answered for the mounted
            // player and not as if on foot.
            native_door_query = true;
            at_door = velk_coop_call(cpu, k_door_query, door, 0) != 0;
            native_door_query = false;
        }
    }
    // The dismount takes the seat as an argument and runs after the seat's scope has closed.
    if (at_door)
        velk_coop_armor_dismount(cpu, seat);
}

int velk_coop_lifecycle_paired_door(void)
{
    const VelkCoopBothDoor p = velk_coop_both_door();
    return p.phase >= 1 && p.phase <= 3 && here(p) && l.script_active && l.script_serial == p.serial;
}

void velk_coop_lifecycle_expand_door_floor(int16_t value)
{
    if (!velk_coop_lifecycle_paired_door())
        return;
    VelkCoopBothDoor p = velk_coop_both_door();
    // The limit only grows: with 240 stored, 200 changes nothing and 256 replaces it.
    if (value > p.limits[2]) {
        p.limits[2] = value;
        velk_coop_set_both_door(p);
    }
}
