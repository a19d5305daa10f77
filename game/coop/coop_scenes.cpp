// Scene actors for two players: which player a door, gate, portal, lift, switch or train belongs
// to, the routine run for that player, a door opened by one player turned into a script it owns
// (the other warped after it, or both walked through a paired door) and the owner remembered
// per actor across frames.
#include "game/coop/coop_scenes.h"

#include <cstring>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scripts.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"

namespace {

// Picks one seat for a scene actor, runs the actor's routine in that seat's context and keeps the
// choice while the actor is busy. The filters lead to the canonical handler, which takes the
// remembered owner or works one out from positions, contacts and door queries. It then compares
// the script serial from before and after the run to learn whether a script began, and stores or
// frees the actor's record. The script commands raise that same serial through the shared
// lifecycle state.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_door_query = 0x800C1E7Cu, k_portal_query = 0x800C7970u, k_solid = 0x8002E184u;
constexpr uint32_t k_camera_limits = 0x801419D4u, k_camera_min_x = 0x801419D6u;
constexpr uint32_t k_backgrounds = 0x80169CB8u, k_background_bytes = 48, k_background_count = 4;

// A kind selects the rule for picking an owner or a special way of running the routine. Plain has
// neither, so it goes to the first seat unless only the partner is alive.
enum class Kind { plain, follow, threshold, portal, door, script, order, contact };

uint32_t rd(uint32_t a) { return psx_mod_read_byte(a); }
int16_t rd_half(uint32_t a) { return int16_t(psx_mod_read_half(a)); }
bool in_view() { return psx_mod_local_view_scope() != 0; }
bool at(uint32_t stage, uint32_t section) { return rd(VELK_STAGE_BYTE) == stage && rd(VELK_SECTION_BYTE) == section; }
int x_half(int seat) { return int(velk_seat_word(seat, 0x08) >> 16); }
bool both_doors() { return velk_coop_both_door_players() != 0; }

Kind kind_of(uint32_t routine)
{
    switch (routine) {
    case 0x800D8648u: case 0x800D9218u: case 0x800D9C84u: return Kind::follow;
    case 0x800D2A38u: case 0x800D3048u: return Kind::threshold;
    case 0x800C7164u: return Kind::portal;
    case 0x800C1994u: return Kind::door;
    case 0x800D0374u: case 0x800D1248u: case 0x800D1284u: return Kind::script;
    case 0x800BD654u: case 0x800C165Cu: case 0x800C169Cu: return Kind::order;
    case 0x800C2BE0u: return Kind::contact;
    default: return Kind::plain;
    }
}

// The query routine in seat's context.
uint32_t query(CPUState* cpu, int seat, uint32_t routine, uint32_t a0, uint32_t a1)
{
    VelkSeatContext in(seat);
    return velk_coop_call(cpu, routine, a0, a1);
}

// The owner a scene actor gets when nothing remembers one.
int fresh_owner(CPUState* cpu, Kind kind, uint32_t routine, uint32_t actor)
{
    const bool alive0 = velk_coop_alive(0), alive1 = velk_coop_alive(1);
    // A running script decides before aliveness is looked at, so its actors stay with its owner
    // even when that seat is out; the handler then makes them wait.
    if ((kind == Kind::script || kind == Kind::threshold) && l.script_active)
        return int(l.script_owner & 1);
    if (!alive0 && alive1)
        return 1;
    // The partner gets the scene only if it has reached the mark and the first player has not: at
    // mark 2321, positions 2300 and 2330 give seat 1, while 2330 and 2340 give seat 0.
    if (kind == Kind::threshold && alive1) {
        const int threshold = routine == 0x800D2A38u ? 2321 : 1761;
        if (x_half(0) < threshold && x_half(1) >= threshold)
            return 1;
    }
    if (kind == Kind::follow && l.script_active)
        return int(l.script_owner & 1);
    if (kind == Kind::follow && alive1 && x_half(0) < x_half(1))
        return 1;
    // The seats are asked only in state 1, sub-state 0. If both or neither answer, the first seat
    // gets the portal; with both-player doors on and both alive, anything short of two answers
    // also raises door_wait.
    if (kind == Kind::portal && rd(actor + 4) == 1 && rd(actor + 5) == 0) {
        const bool t = alive0 && query(cpu, 0, k_portal_query, actor, VELK_PLAYER_RECORD) != 0;
        const bool u = alive1 && query(cpu, 1, k_portal_query, actor, VELK_PLAYER_RECORD) != 0;
        if (both_doors() && alive0 && alive1 && !l.departed && !(t && u))
            l.door_wait = 1;
        return u && !t ? 1 : 0;
    }
    if (kind == Kind::order && alive1)
        return velk_seat_word(0, 0x08) < velk_seat_word(1, 0x08) ? 1 : 0;
    if (kind == Kind::door && rd(actor + 4) == 1 && rd(actor + 5) == 0 && alive1) {
        const bool t = alive0 && query(cpu, 0, k_door_query, actor, 0) != 0;
        // With both-player doors off, the first player's yes settles it and the partner is not
        // asked. Otherwise the wait is raised only when exactly one of two living seats is at the
        // door, not when neither is.
        if (t && !both_doors())
            return 0;
        const bool u = query(cpu, 1, k_door_query, actor, 0) != 0;
        if (both_doors() && !l.departed && alive0 && t != u)
            l.door_wait = 1;
        return u && !t ? 1 : 0;
    }
    if (kind == Kind::contact && alive1 && !(rd(actor + 114) & 8) && (velk_coop_solid_contact_bits(actor, 1) & 8))
        return 1;
    return 0;
}

// The routine for the owner, with the scene guard set.
uint32_t run_for(CPUState* cpu, int owner, uint32_t routine)
{
    // The call made here can come back through the same handler; the guard makes it return 0, so
    // the routine itself runs instead of being filtered again. Door_wait counts for this one run
    // and is cleared with the guard.
    l.scene_guard = 1;
    const uint32_t v0 = owner == 0 ? velk_coop_call(cpu, routine, cpu->gpr[4], cpu->gpr[5])
                                   : velk_coop_call_story_as_second(cpu, routine, cpu->gpr[4], cpu->gpr[5]);
    l.scene_guard = 0;
    l.door_wait = 0;
    return v0;
}

} // namespace

VelkCoopScene* velk_coop_scene_record(uint32_t actor, int create)
{
    for (VelkCoopScene& s : l.scenes)
        if (s.actor == actor)
            return &s;
    if (!create)
        return nullptr;
    // A zero actor marks a free slot. With none left the result is null even when creating, so
    // callers must check it.
    for (VelkCoopScene& s : l.scenes)
        if (!s.actor) {
            s = {actor, 0, 0, 0};
            return &s;
        }
    return nullptr;
}

int velk_coop_scene_actor_canonical(CPUState* cpu, uint32_t routine)
{
    const uint32_t mode = rd(VELK_MODE_BYTE);
    if (l.scene_guard || !velk_coop_ready() || !(mode == 6 || mode == 10 || mode == 11) || velk_coop_projected())
        return 0;
    const uint32_t actor = cpu->gpr[4];
    const Kind kind = kind_of(routine);
    if (kind == Kind::threshold && !(at(12, routine == 0x800D2A38u ? 0 : 1) && !in_view()))
        return 0;
    if (kind == Kind::portal &&
        !(at(12, 0) && !in_view() && velk_coop_door_actor_entry(actor) && rd(actor + 1) == 27))
        return 0;

    int owner = -1;
    bool held = false;
    VelkCoopScene* record = velk_coop_scene_record(actor, 0);
    if (rd(actor + 4) == 0) {
        if (record)
            *record = VelkCoopScene{};
    } else if (record) {
        // Outside a script a follow actor goes to whoever is ahead at the moment, so its
        // remembered owner is dropped and chosen anew.
        if (kind == Kind::follow && !l.script_active) {
            *record = VelkCoopScene{};
        } else {
            owner = int(record->owner & 1);
            held = true;
        }
    }
    if (owner < 0)
        owner = fresh_owner(cpu, kind, routine, actor);
    // A scene whose owner is out waits.
    if (!velk_coop_alive(owner))
        return velk_coop_finish(cpu, 0);

    const uint32_t serial = l.script_serial;
    uint8_t saved[VELK_CAMERA_RECORD_BYTES];
    const bool camera = owner == 1 && velk_coop_split_scene_camera_begin(1, saved);
    uint32_t v0, g1 = 0;
    if (kind != Kind::door) {
        const bool solid = owner == 1 && (kind == Kind::portal || kind == Kind::contact);
        uint8_t contact[4] = {};
        if (solid) {
            // The portal's contact as the partner has it, for the partner's run.
            for (uint32_t i = 0; i < 4; i++)
                contact[i] = uint8_t(rd(actor + 114 + 2 * i));
            psx_mod_write_byte(actor + 114, velk_coop_solid_contact_bits(actor, 1));
            l.projected_portal_solid = actor;
        }
        v0 = run_for(cpu, owner, routine);
        if (solid) {
            // All four bytes, at 114, 116, 118 and 120, go back although only 114 was replaced, so
            // nothing the partner's run wrote there stays. The k_solid call comes after, to work
            // from the restored contact, and its result is not used.
            l.projected_portal_solid = 0;
            for (uint32_t i = 0; i < 4; i++)
                psx_mod_write_byte(actor + 114 + 2 * i, contact[i]);
            velk_coop_call(cpu, k_solid, actor, 0);
        }
    } else {
        // Seat byte 0xC4 is compared before and after the run: zero to non-zero means this call
        // took the owner into the door, the reverse that it let the owner out.
        const uint32_t g0 = velk_seat_byte(owner, 0xC4);
        const bool paired = g0 == 0 && !l.door_wait && velk_coop_door_actor_entry(actor) && rd(actor + 1) == 8 &&
                            both_doors() && !l.departed && velk_coop_alive(0) && velk_coop_alive(1);
        if (!g0 && !l.door_wait) {
            if (paired) {
                velk_coop_dismount_at_door(cpu, 0, actor);
                velk_coop_dismount_at_door(cpu, 1, actor);
            } else {
                velk_coop_dismount_at_door(cpu, owner, actor);
            }
        }
        // Read before the run because the door can move the camera's minimum; this is the value
        // written back when the pair enters phase 2.
        const int16_t m = rd_half(k_camera_min_x);
        int16_t e = rd_half(actor + 0x0A);
        const uint32_t collision = psx_mod_read_word(actor + 104);
        // The edge is the actor's x plus a signed offset and an unsigned extent: x 1000, offset
        // byte 0xF0 (-16) and extent 32 give 1016. Without collision data it stays at x.
        if (paired && collision)
            e = int16_t(e + int8_t(rd(collision)) + int32_t(rd(collision + 2)));
        v0 = run_for(cpu, owner, routine);
        g1 = velk_seat_byte(owner, 0xC4);
        if (!g0 && g1) {
            // The door took its owner: a script of the owner's.
            l.script_active = 1;
            l.script_serial += 1;
            l.script_owner = uint32_t(owner);
            // A pair sends the other seat to the door gate and requests no warp. It carries the
            // new serial, which ties it to this script alone.
            if (paired) {
                VelkCoopBothDoor p{};
                p.door = actor;
                p.serial = l.script_serial;
                p.saved_min_x = p.door_min_x = m;
                p.edge_x = e;
                p.phase = 1;
                p.owner = uint8_t(owner);
                p.stage = uint8_t(rd(VELK_STAGE_BYTE));
                p.section = uint8_t(rd(VELK_SECTION_BYTE));
                velk_coop_set_both_door(p);
                velk_coop_both_door_gate(owner ^ 1, 1);
            } else {
                velk_coop_request_script_departure(owner);
            }
        } else if (g0 && !g1 && held && l.script_active && l.script_owner == uint32_t(owner) && record &&
                   record->serial == l.script_serial) {
            // The matching serial shows that the running script is the one this record was stored
            // for, so leaving an old door cannot end a newer script.
            l.script_active = 0; // the owner came out
        }
        VelkCoopBothDoor p = velk_coop_both_door();
        // Happens once per pair, since phase 2 follows. The old minimum is written back before the
        // limits are copied, so limits[1] holds it and not the door's value: the minimum sits 2
        // bytes into that block.
        if (p.door == actor && p.phase == 1 && rd(actor + 5) == 3) {
            p.door_min_x = rd_half(k_camera_min_x);
            psx_mod_write_half(k_camera_min_x, uint16_t(p.saved_min_x));
            for (uint32_t i = 0; i < 4; i++)
                p.limits[i] = rd_half(k_camera_limits + 2 * i);
            velk_coop_split_door_camera_bounds(3, p.limits);
            p.phase = 2;
            velk_coop_set_both_door(p);
        }
    }
    const bool changed = l.script_serial != serial;
    // A script begun by this run fixes the actor's owner for later calls. If the table is full
    // nothing is stored, and the next call chooses again.
    if (changed)
        if (VelkCoopScene* r = velk_coop_scene_record(actor, 1)) {
            r->owner = uint8_t(owner);
            r->serial = l.script_serial;
        }
    if (VelkCoopScene* r = velk_coop_scene_record(actor, 0)) {
        // With no script running, the record is freed once the actor is past state 2, or earlier
        // for a door whose owner's byte 0xC4 is clear. A zero first byte frees it even during a
        // script.
        const bool idle = !l.script_active && (rd(actor + 4) > 2 || (kind == Kind::door && g1 == 0 &&
                                                                      (rd(actor + 4) > 1 || rd(actor + 5) > 3)));
        if (!rd(actor) || idle)
            *r = VelkCoopScene{};
    }
    if (camera)
        velk_coop_split_scene_camera_end(1, saved,
                                         (g1 || changed) && l.script_active && l.script_owner == uint32_t(owner));
    return velk_coop_finish(cpu, v0);
}

int velk_coop_scene_actor(CPUState* cpu, uint32_t address)
{
    return velk_coop_combat_canonical_call(cpu, address, velk_coop_scene_actor_canonical);
}

int velk_coop_lifecycle_train(CPUState* cpu, uint32_t address) { return velk_coop_scene_actor(cpu, address); }

int velk_coop_train_midboss(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    // Only the exact start of one of the four 48-byte records passes: 0x80169CB8, 0x80169CE8,
    // 0x80169D18 or 0x80169D48. The range test comes first so that the unsigned subtraction cannot
    // wrap.
    if (!at(8, 0) || in_view() || a0 < k_backgrounds || a0 >= k_backgrounds + k_background_bytes * k_background_count ||
        (a0 - k_backgrounds) % k_background_bytes != 0 || !rd(a0) || rd(a0 + 1) != 3 || rd(a0 + 2) != 0)
        return 0;
    return velk_coop_scene_actor(cpu, address);
}

int velk_coop_lifecycle_lift_start(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    if (!velk_coop_ready() || in_view() || !at(3, 1) || !velk_coop_door_actor_entry(a0) || !rd(a0) ||
        rd(a0 + 1) != 14 || rd(a0 + 4) != 1 || rd(a0 + 5) != 0 || rd(a0 + 6) != 0 || velk_coop_alive(0) ||
        !velk_coop_alive(1))
        return 0;
    // The lift starts for the partner alone.
    return velk_coop_scene_actor(cpu, address);
}
