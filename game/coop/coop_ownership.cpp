// Actor updates and ownership: the pool routines run with each actor's update diverted
// through the synthetic guest function, which runs it for its owner (a stage script's owner,
// the seat that allocated or claimed it, a per-stage rule, else the nearer living player)
// inside the boss-balance bracket; the allocators record who allocated each slot; the
// partner's own effects, particles and HUD pieces run with the partner in the record; enemy
// aiming picks the nearer player; and the world's mech is handed to the partner and back.
#include <cstring>
#include <initializer_list>

#include "game/coop/coop_balance.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_snare.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_views.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/cpu/cpu_state.h"

namespace {

// Runs pooled actors for the player they belong to and keeps the records that say who that is.
// survivor_actor_pool wraps a pool routine, redirect_actor catches its call for one actor and
// sends it to update_actor, and update_actor picks the owner, puts that player in the game's
// record and calls the actor's real update. The allocator filters mark each new slot with the seat
// in the record at that moment, and the effect, particle and HUD filters read those marks later.
// The mech moves between the world's vehicle record and the partner's body through
// armor_world_update and velk_coop_combat_project_end. Shared state sits in c, where a guard is
// set around each nested call so that the call passes through its own filter.
VelkCoopCombat& c = g_velk_coop_combat;

// The two call sites in the pool routines and the instruction expected there, jalr through v0. At
// that point v0 holds the update function and a0 the actor.
constexpr uint32_t k_enemy_call = 0x80021300u, k_secondary_call = 0x80021518u, k_jalr_v0 = 0x0040F809u;
// Upper bound for an update function taken over by redirect_actor; an address at or above it is
// left to the pool's own call.
constexpr uint32_t k_update_limit = 0x8012F800u;
constexpr uint32_t k_draw_actor = 0x8002B3C0u;
constexpr uint32_t k_mech_update = 0x8003D3F8u, k_mount = 0x8003E0D0u, k_dismount_a = 0x8003DC44u,
                   k_dismount_b = 0x8003EEF8u;
constexpr uint32_t k_actor_allocators[4] = {0x8002AB74u, 0x8002ACA4u, 0x8002AC0Cu, 0x8002ADBCu};
constexpr uint32_t k_snare_allocator = 0x8002AC0Cu;
constexpr uint32_t k_camera_words[2] = {0x1F800024u, 0x1F800028u};
constexpr uint32_t k_player_x = 0x801418D0u, k_player_y = 0x801418D4u, k_player_byte14 = 0x801418DCu;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
void wb(uint32_t a, uint32_t v) { psx_mod_write_byte(a, v); }
bool ram_actor(uint32_t a) { return (a & 3) == 0 && a >= 0x80010000u && a <= 0x80200000u; }
bool in_view() { return velk_combat_in_view() != 0; }
// Signed, so coordinates left of or above the origin compare correctly.
int16_t half(uint32_t a) { return int16_t(psx_mod_read_half(a)); }
int enemy_slot(uint32_t a) { return velk_pool_slot(a, VELK_ENEMY_POOL, VELK_ENEMY_SLOTS, VELK_ENEMY_BYTES); }
int secondary_slot(uint32_t a)
{
    return velk_pool_slot(a, VELK_SECONDARY_POOL, VELK_SECONDARY_SLOTS, VELK_SECONDARY_BYTES);
}
int effect_slot(uint32_t a) { return velk_pool_slot(a, VELK_EFFECT_POOL, VELK_EFFECT_SLOTS, VELK_EFFECT_BYTES); }
int particle_slot(uint32_t a)
{
    return velk_pool_slot(a, VELK_PARTICLE_POOL, VELK_PARTICLE_SLOTS, VELK_PARTICLE_BYTES);
}

VelkSplitActors pair_record()
{
    VelkSplitActors p{};
    velk_coop_split_actors(&p);
    return p;
}

// With both alive, the partner needs a strictly larger x: 100 against 140 gives seat 1, equal
// positions give seat 0. A first player who is out gives 1 without looking at the partner.
int rightmost(const VelkSplitActors& p)
{
    if (!p.seat[0].alive)
        return 1;
    return p.seat[1].alive && p.seat[0].x < p.seat[1].x ? 1 : 0;
}

// Pool wrapper and redirection ---------------------------------------------------------------

int survivor_actor_pool(CPUState* cpu, uint32_t address)
{
    if (c.survivor_pool_call || !velk_coop_ready() || velk_coop_projected() || !velk_combat_stage_play() || in_view())
        return 0;
    c.survivor_pool_call = 1;
    c.actor_pool = address;
    c.pool_first_freeze = uint8_t(rb(VELK_FREEZE_BYTE));
    wb(VELK_FREEZE_BYTE, 0);
    const uint32_t result = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    // Written from pool_first_freeze, not from the value read at the start, so a freeze begun or
    // ended by an actor during the pool stays in force.
    wb(VELK_FREEZE_BYTE, c.pool_first_freeze);
    c.survivor_pool_call = 0;
    c.actor_pool = 0;
    c.pool_first_freeze = 0;
    return velk_coop_finish(cpu, result);
}

// Leaves the function and actor for update_actor and swaps v0, so the pool's own jalr lands in
// VELK_UPDATE_FUNCTION. If a test fails, v0 is untouched and the pool calls the actor's update
// directly.
void redirect_actor(CPUState* cpu, uint32_t address)
{
    if (c.survivor_pool_call != 1 || c.actor_call || velk_coop_projected() || in_view())
        return;
    const bool enemy = address == k_enemy_call && c.actor_pool == VELK_ENEMY_POOL_ROUTINE;
    const bool secondary = address == k_secondary_call && c.actor_pool == VELK_SECONDARY_POOL_ROUTINE;
    const uint32_t actor = cpu->gpr[4], function = cpu->gpr[2];
    if (!enemy && !secondary)
        return;
    if ((enemy ? enemy_slot(actor) : secondary_slot(actor)) < 0)
        return;
    // The function must be word-aligned and lie from 0x80010000 up to k_update_limit, and an actor
    // still pending must not be overwritten.
    if ((function & 3) || function < 0x80010000u || function >= k_update_limit || c.actor_pending)
        return;
    c.actor_pending = actor;
    c.actor_function = function;
    cpu->gpr[2] = VELK_UPDATE_FUNCTION;
}

// The per-stage rules that hand an enemy to the rightmost player (or mark a scene camera).
struct EnemyRules {
    bool rightmost = false, scene_camera = false;
};
// Reads the actor before its update. A running script suppresses the rightmost rule, since the
// script's owner goes first, but scene_camera is set either way.
EnemyRules enemy_rules(uint32_t a, bool script)
{
    EnemyRules r;
    const uint32_t stage = rb(VELK_STAGE_BYTE), section = rb(VELK_SECTION_BYTE);
    const uint32_t kind = rb(a + 1), variant = rb(a + 2), st = rb(a + 4), sub = rb(a + 5), b6 = rb(a + 6);
    if (stage == 8 && section == 1 && kind == 54 && st == 1 && sub == 9 && b6 == 0 && !script)
        r.rightmost = true;
    if (stage == 0 && section == 1 && kind == 8 && st == 1 && sub == 9 && b6 == 0) {
        r.scene_camera = true;
        r.rightmost = r.rightmost || !script;
    }
    if (stage == 0 && section == 0 && kind == 10 && variant >= 3 && variant <= 8 && st == 1 && sub == 2 && !script)
        r.rightmost = true;
    return r;
}

// Runs in place of the actor's update function and must hand back its result in v0. It settles the
// owner first, then switches seats, runs or draws the actor, and undoes the switches in reverse
// order.
void update_actor(CPUState* cpu, uint32_t)
{
    const uint32_t actor = c.actor_pending, function = c.actor_function;
    // Taken and cleared before the checks, so even an early return leaves redirect_actor free to
    // take the next actor.
    c.actor_pending = c.actor_function = 0;
    if (!actor || !function || c.actor_call || !c.survivor_pool_call)
        return;
    const bool enemy = c.actor_pool == VELK_ENEMY_POOL_ROUTINE;
    c.actor_call = 1;
    c.reaction_actor = c.reaction_character = 0;
    // The true freeze value is visible only for the length of this update; it is read back and the
    // byte zeroed again at the end.
    wb(VELK_FREEZE_BYTE, c.pool_first_freeze);
    const VelkSplitActors pair = pair_record();
    const int script_owner = velk_coop_lifecycle_script_owner();
    const bool script = script_owner >= 0;
    // The default owner is the script's, else the nearer player as measured from the actor's
    // signed halves at +10 and +14.
    int owner = script ? script_owner : velk_coop_view_nearest(&pair, half(actor + 10), half(actor + 14), 0);
    const uint32_t stage = rb(VELK_STAGE_BYTE), section = rb(VELK_SECTION_BYTE);
    // Read before the update runs, because the state bytes may change in it and several tests
    // below need the old ones.
    const uint32_t kind = rb(actor + 1), st = rb(actor + 4), sub = rb(actor + 5), b6 = rb(actor + 6);
    bool recorded = false, claimed = false, scene_camera = false;
    const int secondary = enemy ? -1 : secondary_slot(actor);
    if (enemy) {
        const EnemyRules rules = enemy_rules(actor, script);
        if (rules.rightmost)
            owner = rightmost(pair);
        scene_camera = rules.scene_camera;
    } else if (secondary >= 0) {
        const uint8_t recorded_owner = c.secondary_owner[secondary];
        // secondary_owner holds seat plus one, so 0 means nothing recorded and 2 means the
        // partner. Kinds 56 and 57 stay with the seat that allocated them.
        if ((kind == 56 || kind == 57) && recorded_owner) {
            owner = recorded_owner - 1;
            recorded = true;
        }
        // Kind 22 with 3 in its word at +140 is already claimed and stays with the claimer, even
        // when the other player is nearer.
        if (kind == 22 && psx_mod_read_word(actor + 140) == 3) {
            claimed = true;
            if (recorded_owner) {
                owner = recorded_owner - 1;
                recorded = true;
            }
            // A claimed actor whose owner is out is moved to state 2, and the freeze test below
            // lets it run in that state so it can finish.
            if (!pair.seat[owner].alive)
                wb(actor + 4, 2);
        }
    }
    c.actor_owner = uint32_t(owner);
    c.actor_campaign = uint8_t(rb(VELK_CAMPAIGN_BYTE));
    bool keep_camera = false, pyrewing = false, vortane = false;
    uint32_t camera[2] = {0, 0};
    if (enemy) {
        // Kind 61 in state 0 has to see the world's camera words, so they are read here and
        // written again once the partner is in the record.
        if (kind == 61 && st == 0) {
            keep_camera = true;
            camera[0] = psx_mod_read_word(k_camera_words[0]);
            camera[1] = psx_mod_read_word(k_camera_words[1]);
        }
        // The state before the update is noted so that the change can be seen after it: from state
        // 1, sub 2 to state 1, sub 3 releases the camera.
        pyrewing = kind == 65 && st == 1 && sub == 2;
        vortane = stage == 12 && section == 1 && kind == 74 && st == 2 && sub == 6;
    }
    uint8_t saved_camera[VELK_CAMERA_RECORD_BYTES];
    bool scene = false;
    // Only an enemy run for the partner borrows the scene camera. saved_camera goes back to the
    // matching end call, which is made only if the begin succeeded.
    if (owner == 1 && enemy &&
        (scene_camera || (stage == 4 && section == 1 && kind == 65 && st == 1 && sub == 2 && b6 == 0) ||
         (stage == 3 && section == 0 && kind == 33 && st == 0)))
        scene = velk_coop_split_scene_camera_begin(owner, saved_camera) != 0;
    uint32_t result = 0;
    // An actor tied to a seat by record or claim runs even when that player is out. Otherwise a
    // dead owner means no update, no drawing and a result of 0.
    if (recorded || claimed || pair.seat[owner].alive) {
        if (owner == 1) {
            velk_coop_enter_second();
            // The campaign value from before the switch is written again, so the update sees the
            // same one whichever seat owns the actor.
            wb(VELK_CAMPAIGN_BYTE, c.actor_campaign);
            if (keep_camera) {
                psx_mod_write_word(k_camera_words[0], camera[0]);
                psx_mod_write_word(k_camera_words[1], camera[1]);
            }
        }
        // A nonzero freeze stops the update; the actor is then just drawn, provided its byte 3 is
        // set. The exception is the claimed actor in state 2.
        if (rb(VELK_FREEZE_BYTE) == 0 || (claimed && rb(actor + 4) == 2)) {
            // The balance bracket encloses the real update alone, so drawing a frozen actor is not
            // counted in it.
            velk_coop_balance_begin(actor);
            result = velk_coop_call(cpu, function, actor, cpu->gpr[5]);
            velk_coop_balance_end();
            if (pyrewing && rb(actor + 4) == 1 && rb(actor + 5) == 3)
                velk_coop_split_pyrewing_camera_release(actor);
            if (vortane)
                velk_coop_split_vortane_victory_release(actor);
            // The claim happened during this very update, so its owner is recorded now and later
            // frames find the same seat.
            if (secondary >= 0 && kind == 22 && !claimed && psx_mod_read_word(actor + 140) == 3)
                c.secondary_owner[secondary] = uint8_t(owner + 1);
            psx_mod_counter_add(owner == 1 ? "velk.coop.p2-native-ai" : "velk.coop.p1-native-ai", 1);
        } else if (rb(actor + 3)) {
            velk_coop_call(cpu, k_draw_actor, actor, 0);
        }
        if (owner == 1) {
            wb(VELK_CAMPAIGN_BYTE, rb(VELK_CHARACTER_BYTE));
            // Read while the partner is still in the record and ORed in after leaving, so a
            // palette change made by the kind 61 actor is not lost.
            const bool raised = (rb(VELK_PALETTE_DIRTY_BYTE) & 1) != 0;
            velk_coop_leave_second();
            if (keep_camera && raised)
                wb(VELK_PALETTE_DIRTY_BYTE, rb(VELK_PALETTE_DIRTY_BYTE) | 1);
        }
    }
    if (scene)
        velk_coop_split_scene_camera_end(owner, saved_camera, owner == script_owner);
    // Whatever the update left in the freeze byte becomes the value the next actor sees, and the
    // pool routine gets its 0 back.
    c.pool_first_freeze = uint8_t(rb(VELK_FREEZE_BYTE));
    wb(VELK_FREEZE_BYTE, 0);
    c.actor_campaign = 0;
    c.actor_owner = c.actor_call = c.reaction_actor = c.reaction_character = 0;
    cpu->gpr[2] = result;
}

// Allocation ownership -----------------------------------------------------------------------

// Runs the allocator once under guard; its result (0 when it allocated nothing).
uint32_t allocate(CPUState* cpu, uint32_t address, uint32_t& guard)
{
    guard = 1;
    const uint32_t result = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    guard = 0;
    return result;
}

int allocate_actor(CPUState* cpu, uint32_t address)
{
    if (c.allocation_call || !velk_coop_ready() || !velk_combat_stage_play())
        return 0;
    const uint32_t actor = allocate(cpu, address, c.allocation_call);
    // Pool slots are reused, so what was remembered about the previous actor at this address is
    // dropped before the new one is used.
    if (actor) {
        velk_combat_forget(actor);
        velk_coop_balance_forget(actor);
        if (address == k_snare_allocator)
            velk_coop_snare_forget(actor, uint32_t(velk_coop_projected()));
        const int slot = secondary_slot(actor);
        // Stored as seat plus one: 1 for the first player, 2 for the partner. update_actor takes
        // the one off again.
        if (slot >= 0)
            c.secondary_owner[slot] = uint8_t(velk_coop_projected() + 1);
    }
    return velk_coop_finish(cpu, actor);
}

int allocate_effect(CPUState* cpu, uint32_t address)
{
    if (c.effect_allocation_call || !velk_coop_ready())
        return 0;
    const uint32_t effect = allocate(cpu, address, c.effect_allocation_call);
    if (effect) {
        velk_combat_forget_hit(effect);
        const int slot = effect_slot(effect);
        // Unlike secondary_owner this is a plain flag: 1 for the partner, 0 for the first player
        // or nobody.
        if (slot >= 0)
            c.second_effect_owner[slot] = uint8_t(velk_coop_projected() ? 1 : 0);
    }
    return velk_coop_finish(cpu, effect);
}

int allocate_particle(CPUState* cpu, uint32_t address)
{
    if (c.particle_allocation_call || !velk_coop_ready())
        return 0;
    const uint32_t particle = allocate(cpu, address, c.particle_allocation_call);
    const int slot = particle ? particle_slot(particle) : -1;
    if (slot >= 0) {
        VelkParticleEntry& e = c.particles[slot];
        // The entry is reset for every new particle. For the partner it also keeps the position
        // and byte at this moment, because the particle may be initialised later, when another
        // player is in the record.
        e = VelkParticleEntry{};
        if (velk_coop_projected()) {
            e.x = int32_t(psx_mod_read_word(k_player_x));
            e.y = int32_t(psx_mod_read_word(k_player_y));
            e.active = 1;
            e.byte14 = uint8_t(rb(k_player_byte14));
        }
    }
    return velk_coop_finish(cpu, particle);
}

// Partner pieces ---------------------------------------------------------------------------

// Runs the routine with the partner in the record under guard.
int as_partner(CPUState* cpu, uint32_t address, uint32_t& guard, const char* counter)
{
    guard = 1;
    velk_coop_enter_second();
    const uint32_t result = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_leave_second();
    guard = 0;
    if (counter)
        psx_mod_counter_add(counter, 1);
    return velk_coop_finish(cpu, result);
}

// Refuses when the partner is already in the record, since entering the seat again would nest the
// switch.
bool partner_piece_ready(uint32_t guard)
{
    return !guard && velk_coop_ready() && !velk_coop_projected() && velk_combat_stage_play();
}

int personal_effect(CPUState* cpu, uint32_t address)
{
    if (!partner_piece_ready(c.personal_effect_call))
        return 0;
    const int slot = effect_slot(cpu->gpr[4]);
    // A piece without the partner's mark is left to the game and runs with the first player in the
    // record.
    if (slot < 0 || !c.second_effect_owner[slot])
        return 0;
    return as_partner(cpu, address, c.personal_effect_call, nullptr);
}

int aiming_laser_beam(CPUState* cpu, uint32_t address)
{
    // The weapon slot carries no owner mark here, so the test is on the partner's byte 0x02, which
    // must be 0, and on kind 9.
    if (!partner_piece_ready(c.personal_effect_call) || velk_seat_byte(1, 0x02) != 0)
        return 0;
    const uint32_t a0 = cpu->gpr[4];
    if (velk_pool_slot(a0, VELK_WEAPON_POOL, VELK_WEAPON_SLOTS, VELK_WEAPON_BYTES) < 0 || rb(a0 + 1) != 9)
        return 0;
    return as_partner(cpu, address, c.personal_effect_call, "velk.coop.p2-aiming-laser-beam-ticks");
}

int stored_charge_hud(CPUState* cpu, uint32_t address)
{
    if (!partner_piece_ready(c.personal_effect_call) || in_view())
        return 0;
    const uint32_t a0 = cpu->gpr[4];
    const int slot = particle_slot(a0);
    // The active flag of a kind 54 particle is left set by this routine, so the check passes again
    // each frame until the slot is allocated anew.
    if (slot < 0 || rb(a0 + 1) != 54 || !c.particles[slot].active)
        return 0;
    return as_partner(cpu, address, c.personal_effect_call, "velk.coop.p2-stored-charge-hud-ticks");
}

// Initialises the partner's particle at the place where it was allocated, not where the partner
// stands now. Only kinds 17, 47 and 48 in state 0 qualify.
int initialize_character_particle(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    const int slot = particle_slot(a0);
    if (c.particle_init_call || !velk_coop_ready() || slot < 0 || !c.particles[slot].active)
        return 0;
    const uint32_t kind = rb(a0 + 1);
    if ((kind != 17 && kind != 47 && kind != 48) || rb(a0 + 4) != 0)
        return 0;
    VelkParticleEntry& e = c.particles[slot];
    c.particle_init_call = 1;
    // The routine may be reached with the partner already in the record; then no switch is made,
    // and none is undone.
    const bool switched = !velk_coop_projected();
    if (switched)
        velk_coop_enter_second();
    const uint32_t x = psx_mod_read_word(k_player_x), y = psx_mod_read_word(k_player_y), b = rb(k_player_byte14);
    psx_mod_write_word(k_player_x, uint32_t(e.x));
    psx_mod_write_word(k_player_y, uint32_t(e.y));
    wb(k_player_byte14, e.byte14);
    const uint32_t result = velk_coop_call(cpu, address, a0, cpu->gpr[5]);
    // The partner's live position goes back before the seat is left, or the borrowed one would
    // leave with it.
    psx_mod_write_word(k_player_x, x);
    psx_mod_write_word(k_player_y, y);
    wb(k_player_byte14, b);
    if (switched)
        velk_coop_leave_second();
    // Cleared so the stored position serves one initialisation only.
    e.active = 0;
    c.particle_init_call = 0;
    psx_mod_counter_add("velk.coop.p2-character-particle-inits", 1);
    return velk_coop_finish(cpu, result);
}

int initialize_train_pillar(CPUState* cpu, uint32_t address)
{
    if (c.particle_init_call || !velk_coop_ready() || velk_coop_projected() || !velk_combat_stage_play() ||
        in_view() || !velk_coop_split_views() || rb(VELK_STAGE_BYTE) != 8 || rb(VELK_SECTION_BYTE) != 1)
        return 0;
    const uint32_t a0 = cpu->gpr[4];
    const int slot = particle_slot(a0);
    if (slot < 0 || rb(a0 + 1) != 20 || rb(a0 + 4) != 0)
        return 0;
    // The word at +80 points to the parent, which must be a live background actor of kind 2 before
    // the pillar is taken over.
    const uint32_t parent = psx_mod_read_word(a0 + 80);
    if (velk_pool_slot(parent, VELK_BACKGROUND_ACTORS, VELK_BACKGROUND_SLOTS, VELK_BACKGROUND_BYTES) < 0 ||
        !rb(parent) || rb(parent + 1) != 2)
        return 0;
    VelkParticleEntry& e = c.particles[slot];
    // active doubles as the seat here: 1 if the partner allocated the particle, else 0.
    const int seat = e.active;
    uint8_t saved[VELK_CAMERA_RECORD_BYTES];
    // The guard is not yet set at this point, so a refusal can simply leave the particle to the
    // game.
    if (!velk_coop_split_scene_camera_begin(seat, saved))
        return 0;
    c.particle_init_call = 1;
    const uint32_t b = rb(k_player_byte14);
    // The partner is not put in the record here; only this one byte is borrowed from the partner's
    // seat and then put back.
    if (seat == 1)
        wb(k_player_byte14, velk_seat_byte(1, 0x14));
    const uint32_t result = velk_coop_call(cpu, address, a0, cpu->gpr[5]);
    if (seat == 1)
        wb(k_player_byte14, b);
    velk_coop_split_scene_camera_end(seat, saved, 0);
    e.active = 0;
    c.particle_init_call = 0;
    psx_mod_counter_add(seat == 1 ? "velk.coop.p2-train-pillar-inits" : "velk.coop.p1-train-pillar-inits", 1);
    return velk_coop_finish(cpu, result);
}

// Aiming -----------------------------------------------------------------------------------

int aim_at_participant(CPUState* cpu, uint32_t address)
{
    const uint32_t actor = cpu->gpr[4];
    // Inside update_actor the owner has already been chosen and put in the record, so aiming is
    // left alone there.
    if (c.aim_call || c.actor_call || !velk_coop_ready() || velk_coop_projected() || !velk_combat_stage_play() ||
        !velk_coop_alive(1) || !ram_actor(actor))
        return 0;
    const VelkSplitActors p = pair_record();
    if (p.seat[0].alive) {
        // Wide integers are needed because a distance of 50000 squares to 2500000000, past a
        // signed 32-bit value.
        const int64_t x = half(actor + 10), y = half(actor + 14);
        const auto d = [&](int s) {
            const int64_t dx = p.seat[s].x - x, dy = p.seat[s].y - y;
            return dx * dx + dy * dy;
        };
        // Equal distances stay with the first player: from (0, 0), players at (100, 0) and (60,
        // 80) both give 10000, so the game aims as usual.
        if (!(d(1) < d(0)))
            return 0;
    }
    const uint32_t x = psx_mod_read_word(k_player_x), y = psx_mod_read_word(k_player_y);
    // Only the two position words are swapped for the call; the rest of the record still describes
    // the first player.
    psx_mod_write_word(k_player_x, uint32_t(velk_seat_word(1, 0x08)));
    psx_mod_write_word(k_player_y, uint32_t(velk_seat_word(1, 0x0C)));
    c.aim_call = 1;
    const uint32_t result = velk_coop_call(cpu, address, actor, cpu->gpr[5]);
    c.aim_call = 0;
    psx_mod_write_word(k_player_x, x);
    psx_mod_write_word(k_player_y, y);
    psx_mod_counter_add("velk.coop.p2-aim-target", 1);
    return velk_coop_finish(cpu, result);
}

// The mech ---------------------------------------------------------------------------------

uint8_t* body_vehicle(int seat)
{
    // Each body holds its own vehicle record at this offset; its first byte is nonzero while that
    // player has a vehicle.
    return (seat == 0 ? velk_coop_first_body() : velk_coop_second_body())->bytes + VELK_BODY_VEHICLE;
}

// Moves the partner's live effects from one parent address to another. With unflag set they also
// lose the partner's mark.
void reparent_effects(uint32_t from, uint32_t to, int unflag)
{
    for (uint32_t i = 0; i < VELK_EFFECT_SLOTS; i++) {
        const uint32_t e = VELK_EFFECT_POOL + i * VELK_EFFECT_BYTES;
        if (c.second_effect_owner[i] && rb(e) && psx_mod_read_word(e + 80) == from) {
            psx_mod_write_word(e + 80, to);
            if (unflag)
                c.second_effect_owner[i] = 0;
        }
    }
}

// The world's mech must be live, of kind 1, in state 1 step 0 and without bit 0x40, while nobody
// is mounted and the partner is in state 1 with no vehicle.
bool mech_ready_to_take()
{
    const uint32_t m = VELK_VEHICLE_RECORD;
    return c.armor_owner == 0 && velk_coop_alive(1) && velk_seat_byte(1, 4) == 1 && velk_seat_byte(1, 0xC5) == 0 &&
           body_vehicle(1)[0] == 0 && rb(VELK_MOUNTED_BYTE) == 0 && rb(m) && rb(m + 1) == 1 && rb(m + 4) == 1 &&
           rb(m + 5) == 0 && !(rb(m + 151) & 0x40);
}

int armor_world_update(CPUState* cpu, uint32_t address)
{
    const uint32_t m = VELK_VEHICLE_RECORD;
    if (cpu->gpr[4] != m || c.armor_call || !velk_coop_ready())
        return 0;
    if (velk_coop_projected()) {
        // On the hand-over the mech has already been updated in the world's pass, so its next
        // update under the partner is dropped once.
        if (c.armor_skip_update && rb(m + 1) == 1) {
            c.armor_skip_update = 0;
            return velk_coop_finish(cpu, 0);
        }
        return 0;
    }
    if (!velk_combat_stage_play())
        return 0;
    c.armor_call = 1;
    const uint32_t result = velk_coop_call(cpu, address, m, cpu->gpr[5]);
    // Tested after the world's own update, so the first player has had the chance to mount in this
    // frame and wins if both stand at the mech.
    if (mech_ready_to_take()) {
        uint8_t world[VELK_VEHICLE_RECORD_BYTES], own[VELK_VEHICLE_RECORD_BYTES];
        // Both records are copied before the switch: the world's mech is to be written over the
        // partner's vehicle, and the partner's own must come back if mounting fails.
        velk_coop_capture(m, world, sizeof world);
        std::memcpy(own, body_vehicle(1), sizeof own);
        velk_coop_enter_second();
        velk_coop_project(m, world, sizeof world);
        velk_coop_call(cpu, k_mount, m, 0);
        // The mount routine decides. Success shows as the mounted byte at 1, step 10 and bit 0x40
        // together.
        if (rb(VELK_MOUNTED_BYTE) == 1 && rb(m + 5) == 10 && (rb(m + 151) & 0x40)) {
            c.armor_skip_update = 1;
            c.armor_owner = 1;
            for (uint32_t i = 0; i < VELK_EFFECT_SLOTS; i++) {
                const uint32_t e = VELK_EFFECT_POOL + i * VELK_EFFECT_BYTES;
                // Effects attached to the mech follow it to the partner. Their parent word still
                // names the world's record and is changed by velk_coop_combat_project_end.
                if (rb(e) && psx_mod_read_word(e + 80) == m)
                    c.second_effect_owner[i] = 1;
            }
            for (uint32_t i = 0; i < c.solid_count; i++) {
                // Bytes 116 and 120 of each solid are kept per solid and written back when the
                // mech returns to the world.
                c.solids[i].b[2] = uint8_t(rb(c.solids[i].actor + 116));
                c.solids[i].b[3] = uint8_t(rb(c.solids[i].actor + 120));
            }
            velk_coop_leave_second();
            // With the partner out of the record this clears the world's mech, so it does not
            // exist twice.
            wb(m + 0, 0);
            wb(m + 3, 0);
            psx_mod_counter_add("velk.coop.p2-armor-mounted", 1);
        } else {
            // The mount was refused, so the partner's own vehicle is put back before the seat is
            // left.
            velk_coop_project(m, own, sizeof own);
            velk_coop_leave_second();
        }
    }
    c.armor_call = 0;
    return velk_coop_finish(cpu, result);
}

} // namespace

int velk_coop_armor_mounted(void)
{
    const uint32_t m = VELK_VEHICLE_RECORD;
    // Answers for whichever player is in the record at the time of the call.
    return velk_coop_ready() && rb(VELK_MOUNTED_BYTE) != 0 && rb(m) && rb(m + 1) == 1 && (rb(m + 151) & 0x40);
}

void velk_coop_armor_dismount(CPUState* cpu, int seat)
{
    if (seat < 0 || seat > 1 || !velk_coop_ready() || in_view())
        return;
    const bool was_projected = velk_coop_projected() != 0;
    // At most one of the two switches is needed, and it is undone at the end, so the caller finds
    // the same seat in the record as before.
    const bool switch_in = seat == 1 && !was_projected, switch_out = seat == 0 && was_projected;
    if (switch_in)
        velk_coop_enter_second();
    if (switch_out)
        velk_coop_leave_second();
    if (velk_coop_armor_mounted()) {
        // The old guard value is kept and put back, because the call may come from inside
        // armor_world_update.
        const uint32_t guard = c.armor_call;
        c.armor_call = 1;
        velk_coop_call(cpu, k_dismount_a, VELK_VEHICLE_RECORD, 11);
        velk_coop_call(cpu, k_dismount_b, VELK_VEHICLE_RECORD, 0);
        c.armor_call = guard;
        // When the first player already has a vehicle, the partner's mech could not be handed
        // back, as velk_coop_combat_project_end refuses that case; it is removed here instead.
        if (seat == 1 && body_vehicle(0)[0]) {
            wb(VELK_VEHICLE_RECORD + 0, 0);
            wb(VELK_VEHICLE_RECORD + 3, 0);
            c.armor_skip_update = c.armor_owner = 0;
        }
        psx_mod_counter_add("velk.coop.armor-forced-dismounts", 1);
    }
    if (switch_in)
        velk_coop_leave_second();
    if (switch_out)
        velk_coop_enter_second();
}

// Works while the partner is still in the record; v is the address by which the partner's vehicle
// is known outside it, and 0 means there is nothing to do.
void velk_coop_combat_project_end(uint32_t v)
{
    const uint32_t m = VELK_VEHICLE_RECORD;
    if (!v || !velk_coop_projected() || in_view())
        return;
    for (uint32_t i = 0; i < VELK_EFFECT_SLOTS; i++) {
        const uint32_t e = VELK_EFFECT_POOL + i * VELK_EFFECT_BYTES;
        if (!c.second_effect_owner[i])
            continue;
        // A dead effect loses its mark; a live one attached to the vehicle record is pointed at v,
        // which stays the partner's when the record changes hands.
        if (!rb(e))
            c.second_effect_owner[i] = 0;
        else if (psx_mod_read_word(e + 80) == m)
            psx_mod_write_word(e + 80, v);
    }
    if (!c.armor_owner)
        return;
    // A live mech returns to the world only when the first player has no vehicle and the partner
    // has let go. Until then it stays with the partner; if the record is already dead, only the
    // ownership is cleared.
    if (rb(m)) {
        if (body_vehicle(0)[0] || rb(m + 1) != 1 || rb(VELK_MOUNTED_BYTE) != 0 || (rb(m + 151) & 0x40))
            return;
        // The mech is stored in the first player's body first, and only then are the record, the
        // partner's copy and v cleared.
        velk_coop_capture(m, body_vehicle(0), VELK_VEHICLE_RECORD_BYTES);
        wb(m + 0, 0);
        wb(m + 3, 0);
        body_vehicle(1)[0] = body_vehicle(1)[3] = 0;
        wb(v + 0, 0);
        wb(v + 3, 0);
        // Undoes the change made in the loop above: the effects point at the world's record again
        // and stop being the partner's.
        reparent_effects(v, m, 1);
        for (uint32_t i = 0; i < c.solid_count; i++) {
            wb(c.solids[i].actor + 116, c.solids[i].b[2]);
            wb(c.solids[i].actor + 120, c.solids[i].b[3]);
            c.solids[i].b[2] = c.solids[i].b[3] = 0;
        }
    }
    c.armor_skip_update = c.armor_owner = 0;
}

// Ends the kind 2 effects of the player now in the record and leaves the other player's running.
void velk_coop_combat_clear_current_effects(void)
{
    const uint8_t seat = uint8_t(velk_coop_projected() ? 1 : 0);
    for (uint32_t i = 0; i < VELK_EFFECT_SLOTS; i++) {
        const uint32_t e = VELK_EFFECT_POOL + i * VELK_EFFECT_BYTES;
        if (c.second_effect_owner[i] == seat && rb(e) && rb(e + 1) == 2) {
            wb(e + 0, 0);
            wb(e + 3, 0);
            c.second_effect_owner[i] = 0;
        }
    }
}

uint8_t velk_coop_secondary_allocation_owner(uint32_t address)
{
    const int slot = secondary_slot(address);
    return slot >= 0 ? c.secondary_owner[slot] : 0;
}

// Returns 0 for no owner, 1 for the first player and 2 for the partner.
int velk_coop_vehicle_effect_owner(uint32_t address)
{
    const int effect = effect_slot(address);
    if (effect >= 0) {
        const uint32_t kind = rb(address + 1);
        if (kind != 12 && kind != 13 && kind != 15)
            return 0;
        // The mark is tested before the parent, since a partner's effect may point at v by now and
        // would fail the comparison below.
        if (c.second_effect_owner[effect])
            return 2;
        return psx_mod_read_word(address + 80) == VELK_VEHICLE_RECORD ? 1 : 0;
    }
    const int secondary = secondary_slot(address);
    if (secondary >= 0 && (rb(address + 1) == 56 || rb(address + 1) == 57))
        return c.secondary_owner[secondary];
    return 0;
}

// Returns the seat, 0 or 1, for a kind 54 particle and -1 for anything else.
int velk_coop_stored_charge_owner(uint32_t address)
{
    const int slot = particle_slot(address);
    return slot >= 0 && rb(address + 1) == 54 ? c.particles[slot].active : -1;
}

// Results are gathered with &=, so one failed registration clears *ok while the remaining ones are
// still attempted.
void velk_register_coop_ownership_filters(int* ok)
{
    const char* id = "velk.coop";
    auto filter = [&](std::initializer_list<uint32_t> addresses, PsxModFilterFn fn) {
        for (uint32_t a : addresses)
            *ok &= psx_mod_register_function_filter_plugin(id, a, fn);
    };
    filter({k_actor_allocators[0], k_actor_allocators[1], k_actor_allocators[2], k_actor_allocators[3]},
           allocate_actor);
    filter({0x8002AD3Cu}, allocate_effect);
    filter({0x800AEAC0u, 0x800AED18u, 0x800AF22Cu, 0x800AEED8u, 0x800B28CCu, 0x800B2A3Cu, 0x800B2AD0u},
           personal_effect);
    filter({0x800D67DCu}, aiming_laser_beam);
    filter({0x8002AE50u}, allocate_particle);
    filter({0x800B2C8Cu}, stored_charge_hud);
    filter({0x800CAE38u}, initialize_character_particle);
    filter({0x800CB8F8u}, initialize_train_pillar);
    // The same function serves three entry points, as it calls on whichever address it was reached
    // by.
    filter({0x8009485Cu, 0x80098474u}, initialize_character_particle);
    filter({k_mech_update}, armor_world_update);
    filter({VELK_ENEMY_POOL_ROUTINE, VELK_SECONDARY_POOL_ROUTINE}, survivor_actor_pool);
    filter({0x80040CCCu, 0x800419B8u, 0x80042824u}, aim_at_participant);
}

// The two call-site hooks and the guest function depend on each other: redirect_actor puts
// VELK_UPDATE_FUNCTION in v0, and the jump lands properly only if update_actor is registered
// there.
void velk_register_coop_ownership_updates(int* ok)
{
    const char* id = "velk.coop";
    *ok &= psx_mod_register_instruction_plugin(id, k_enemy_call, k_jalr_v0, redirect_actor);
    *ok &= psx_mod_register_instruction_plugin(id, k_secondary_call, k_jalr_v0, redirect_actor);
    *ok &= psx_mod_register_guest_function_plugin(id, VELK_UPDATE_FUNCTION, update_actor);
}
