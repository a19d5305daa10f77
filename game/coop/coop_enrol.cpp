// Partner enrolment. After each player reset the partner is absent; enrolment decides when
// the moment is right, loads the partner's stage palette from the disc, runs the game's own
// player set-up routines in the partner's seat, places it beside the first player, applies
// what the last reset carried over and starts its arrival.
#include "game/coop/coop_enrol.h"

#include <cstdio>
#include <cstring>

#include "game/coop/coop_assets.h"
#include "game/coop/coop_cheats.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_sprites.h"
#include "game/coop/coop_state.h"
#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"
#include "runtime/gpu/gpu.h"

namespace {

VelkCoopState& s = g_velk_coop;
VelkCoopLifecycle& l = g_velk_coop_life;

// Game state bytes.
constexpr uint32_t k_ride_start = 0x801721DCu; // 1: the section starts on a ride
constexpr uint32_t k_entry = 0x801721DEu;
constexpr uint32_t k_stage_ready = 0x801721DFu;
constexpr uint32_t k_busy_a = 0x801721CFu, k_busy_b = 0x801721D0u;
constexpr uint32_t k_progress_flags = 0x80172219u;
constexpr uint32_t k_camera_record = 0x801419B0u;
constexpr uint32_t k_camera_bytes[3] = {0x801419F4u, 0x80141A48u, 0x80141A9Cu};
// The archive must have exactly this length; load_palette refuses a shorter or longer file.
constexpr uint32_t k_palette_archive_bytes = 6144;

// The game's player set-up routines.
constexpr uint32_t k_place = 0x800350A4u;
constexpr uint32_t k_ground_snap = 0x80035EA4u;
constexpr uint32_t k_ride_setup = 0x80035A24u;
constexpr uint32_t k_ride_attach = 0x80033974u;
constexpr uint32_t k_first_hero_a = 0x80037104u, k_first_hero_b = 0x800371E4u;
constexpr uint32_t k_direct_spawn = 0x800358A4u;
constexpr uint32_t k_arrival_state = 0x80035848u;
constexpr uint32_t k_camera_limits = 0x80027BE4u;

uint32_t rd(uint32_t address) { return psx_mod_read_byte(address); }
// The live player record's byte, word and signed word.
uint32_t pb(uint32_t offset) { return rd(VELK_PLAYER_RECORD + offset); }
// Words in the record are 16.16 positions or addresses; the signed type lets positions be compared
// and shifted, and callers cast addresses back.
int32_t pw(uint32_t offset) { return int32_t(psx_mod_read_word(VELK_PLAYER_RECORD + offset)); }
void put(uint32_t offset, uint32_t v) { psx_mod_write_byte(VELK_PLAYER_RECORD + offset, v); }
void put_word(uint32_t offset, int32_t v) { psx_mod_write_word(VELK_PLAYER_RECORD + offset, uint32_t(v)); }
uint8_t* partner() { return s.second.bytes; }
uint8_t* partner_vehicle() { return s.second.bytes + VELK_BODY_VEHICLE; }
uint32_t body_word(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint32_t run(CPUState* cpu, uint32_t function, uint32_t a0) { return velk_coop_call(cpu, function, a0, 0); }

// Bit 7 is not part of the amount: 0x80 counts as no health, 0x90 as some.
bool health(uint32_t byte) { return (byte & 0x7F) != 0; }
bool carries_loss() { return l.carry_dead || l.carry_first_dead || l.carry_departure; }
bool quiet() // no script, no warp, the partner not departed
{
    return !velk_coop_lifecycle_script_running() && !velk_coop_lifecycle_warp_in_progress() && !l.departed;
}
bool in_stage_play()
{
    return !s.projected && !psx_mod_local_view_scope() && rd(VELK_MODE_BYTE) == 6 && rd(VELK_SUB_MODE_BYTE) == 0;
}
// +0xC0, +0xC3, +0xC4, +0xC5, +0xD9 all clear (and, with more, +0x67 and +0xBC).
bool settled(const uint8_t* p, bool more)
{
    // Riding shows in +0xC5, so a settled player is also on foot.
    return !p[0xC0] && !p[0xC3] && !p[0xC4] && !p[0xC5] && !p[0xD9] && (!more || (!p[0x67] && !p[0xBC]));
}
void first_player(uint8_t* out) { velk_coop_capture(VELK_PLAYER_RECORD, out, VELK_PLAYER_RECORD_BYTES); }

// The stage start shows the first player teleporting in.
bool native_initial_arrival()
{
    // Works on a copy of the live record, so it has to be called while the first player is in it.
    uint8_t p[VELK_PLAYER_RECORD_BYTES];
    first_player(p);
    // settled is asked without its extra checks because +0x67 must be 255 here, which those checks
    // would refuse.
    return in_stage_play() && rd(k_ride_start) == 1 && rd(k_entry) != 0 && rd(k_stage_ready) == 1 && p[0] && p[3] &&
           p[4] == 1 && p[5] == 0 && p[0x67] == 255 && health(p[0x5C]) && settled(p, false) && !rd(k_busy_a) &&
           !rd(k_busy_b) && quiet() && !l.carry_dead && !l.carry_first_dead && !l.carry_departure;
}

// A direct spawn with both players standing ready side by side.
bool direct_pair_candidate()
{
    uint8_t p[VELK_PLAYER_RECORD_BYTES];
    first_player(p);
    const uint8_t* q = partner();
    const uint32_t stage = rd(VELK_STAGE_BYTE);
    // Both players pass the same test: active, visible, state 1 with step 2, some health, a ground
    // record and nothing pending. The first is read from the live record and the partner from its
    // stored body, so the partner's seat must not be entered.
    const auto ready = [](const uint8_t* r) {
        return r[0] && r[3] && r[4] == 1 && r[5] == 2 && health(r[0x5C]) && body_word(r + 0x68) != 0 && settled(r, true);
    };
    return l.direct_initial_spawn && !s.projected && !psx_mod_local_view_scope() &&
           (stage == 6 || (stage == 3 && rd(VELK_CHECKPOINT_BYTE) != 0)) && rd(k_entry) == 255 &&
           rd(VELK_MODE_BYTE) == 6 && rd(VELK_SUB_MODE_BYTE) == 0 && rd(k_ride_start) == 0 && rd(k_stage_ready) == 1 &&
           ready(p) && ready(q) && !rd(k_busy_a) && !rd(k_busy_b) && quiet() && !carries_loss();
}

// The partner's stage palette: entry 0 of "ARC/COL<stage>_<section><hero letter>.ARC".
bool load_palette()
{
    char path[32];
    // The stage is written as two hex digits: stage 10, section 1 and counterpart 0 give
    // ARC/COL0A_1X.ARC.
    std::snprintf(path, sizeof path, "ARC/COL%02X_%u%c.ARC", rd(VELK_STAGE_BYTE), rd(VELK_SECTION_BYTE),
                  s.counterpart == 0 ? 'X' : 'Z');
    static uint8_t archive[k_palette_archive_bytes];
    uint32_t n = 0;
    VelkArcEntry e{};
    // The size, kind and length are checked before anything is copied, so an unexpected file
    // leaves the palette in the arena as it was.
    if (!psx_mod_read_disc_file(path, archive, sizeof archive, &n) || n != sizeof archive ||
        !velk_coop_arc_asset(archive, n, 0, &e) || e.kind != 5 || e.length != 4096)
        return false;
    velk_coop_project(s.assets[s.counterpart].arena[3], e.data, e.length);
    return true;
}

bool prepare_both()
{
    const auto both = [](uint32_t hero) {
        return velk_coop_prepare_character(&s.assets[0], 0, 0) && velk_coop_prepare_character(&s.assets[1], 1, 0) &&
               velk_coop_prepare_paragon_archive(&s.paragon_archive) &&
               velk_coop_prepare_character(&s.assets[hero], hero, 1);
    };
    // The chain stops at the first step that fails. The partner's character goes last, so the
    // final prepare call is the one for the hero about to be enrolled.
    return both(s.counterpart ^ 1) && both(s.counterpart);
}

} // namespace

int velk_coop_lifecycle_can_enroll(void)
{
    // Enrolment waits until the live player is in state 1.
    if (pb(4) != 1)
        return 0;
    const uint32_t stage = rd(VELK_STAGE_BYTE), checkpoint = rd(VELK_CHECKPOINT_BYTE);
    // At this one checkpoint the partner is held back until bit 3 of the first player's +0x89 is
    // set.
    if (stage == 3 && checkpoint == 1 && rd(k_entry) == 255 && rd(k_ride_start) == 0 && !(pb(0x89) & 8))
        return 0;
    // Away from a ride start the partner can join at once. On a ride start it joins with the first
    // player's arrival, or through the stage 5 case below.
    if (rd(k_ride_start) == 0 || native_initial_arrival())
        return 1;
    // Stage 5: the partner joins once the first player is under way on its vehicle.
    const uint32_t v = VELK_VEHICLE_RECORD;
    // The word at +0x20 is compared as signed, so a negative value does not pass as a large one.
    return in_stage_play() && stage == 5 && checkpoint == 0 && rd(k_ride_start) == 1 && pb(4) == 1 && pb(5) == 18 &&
           pb(0xC5) == 255 && health(pb(0x5C)) && rd(v) && rd(v + 4) == 1 && rd(v + 5) == 0 && rd(v + 6) == 1 &&
           int32_t(psx_mod_read_word(v + 0x20)) >= 0x40000 && psx_mod_read_word(v + 0xA0) != 0 && quiet() &&
           !carries_loss();
}

void velk_coop_spawn_facing_right(void)
{
    // Writes to the live records, so velk_coop_enroll calls it between entering and leaving the
    // partner's seat. It is called twice there because the set-up routines in between may change
    // the direction.
    put(0x15, 0x40);
    psx_mod_write_byte(VELK_VEHICLE_RECORD + 0x15, 0x40);
}

int velk_coop_enroll(CPUState* cpu)
{
    if (!psx_mod_texture_banks_supported())
        return 0;
    const uint32_t character = pb(2);
    // Flipping the lowest bit pairs 0 with 1. A character of 2 would give 3, which the check
    // before loading refuses.
    s.counterpart = character ^ 1;
    if (character <= 1) {
        const uint32_t variant = (character == 0 && rd(VELK_VARIANT_BYTE) != 0) || velk_cheats_character_enabled(0);
        // A changed variant marks character 0 as not loaded, so the prepare step below loads it
        // again instead of keeping the earlier look.
        if (variant != s.corrick_variant) {
            s.corrick_variant = variant;
            s.assets[0].loaded = 0;
        }
    }
    // The steps that can fail come before the seat switch and the reset, so a return of 0 leaves
    // both players' records untouched.
    if (s.counterpart > 1 || !prepare_both() || !load_palette())
        return 0;

    // The reset and set-up routines are meant for a single player and write shared game state. The
    // block and the three camera bytes are kept here and put back once the partner is built.
    uint8_t kept[VELK_GAME_STATE_BLOCK_BYTES];
    velk_coop_capture(VELK_GAME_STATE_BLOCK, kept, sizeof kept);
    // These belong to the first player and must be read now: after the seat switch the same
    // offsets give the partner's values.
    const int32_t x = pw(0x08), y = pw(0x0C);
    const uint32_t ground = uint32_t(pw(0x68)), rides = pb(0xC5), ride_start = rd(k_ride_start);
    uint8_t camera[3];
    for (int i = 0; i < 3; i++)
        camera[i] = uint8_t(rd(k_camera_bytes[i]));

    velk_coop_enter_second();
    // The reset builds the player the campaign byte names, so it gets the partner's character
    // first.
    psx_mod_write_byte(VELK_CAMPAIGN_BYTE, s.counterpart);
    psx_mod_write_byte(k_entry, 0);
    run(cpu, VELK_RESET_PLAYER, 0);
    // On a ride start with the first player riding, the partner starts 32 pixels to the left,
    // otherwise 24 to the right. From x 100 that is 68 or 124.
    const int32_t px = rides == 255 && ride_start == 1 ? x - 0x200000 : x + 0x180000;
    int32_t py = y;
    put_word(0x08, px);
    put_word(0x0C, py);
    put(0x03, 1);
    put(0x04, 1);
    put(0x05, 2);
    run(cpu, k_place, VELK_PLAYER_RECORD);
    if (ride_start != 1) {
        run(cpu, k_ground_snap, VELK_PLAYER_RECORD);
        const uint32_t now = uint32_t(pw(0x68));
        if (rides != 255 && ground && now) {
            // Signed byte 1 plus byte 3 gives the distance from a player's y down to the floor.
            // With 24 for the first player and 20 for the partner, the partner's y grows by 4
            // pixels, so both stand on the same floor. The factor 0x10000 turns pixels into 16.16.
            const int32_t kept_floor = int8_t(rd(ground + 1)) + int32_t(rd(ground + 3));
            const int32_t new_floor = int8_t(rd(now + 1)) + int32_t(rd(now + 3));
            py += (kept_floor - new_floor) * 0x10000;
            put_word(0x0C, py);
        }
    }
    // The second position pair is written after the floor correction so that it agrees with the
    // final place.
    put_word(0x18, px);
    put_word(0x1C, py);
    velk_coop_spawn_facing_right();
    bool contacts = ride_start != 1;
    // A partner joining a riding player gets its vehicle set up, then a bounds step, then is
    // attached. The order matters because the attachment works on what the first two calls
    // prepared.
    if (rides == 255) {
        run(cpu, k_ride_setup, VELK_PLAYER_RECORD);
        run(cpu, VELK_TICK_BOUNDS, 0);
        run(cpu, k_ride_attach, VELK_PLAYER_RECORD);
        if (ride_start == 1)
            psx_mod_counter_add("velk.coop.concurrent-chaser-arrivals", 1);
    }
    if (contacts)
        run(cpu, VELK_TICK_CONTACTS, VELK_PLAYER_RECORD);
    velk_coop_spawn_facing_right();
    // The seat is left before the kept block is written back, so the restored bytes are not
    // exchanged with the partner's afterwards.
    velk_coop_leave_second();
    velk_coop_project(VELK_GAME_STATE_BLOCK, kept, sizeof kept);
    for (int i = 0; i < 3; i++)
        psx_mod_write_byte(k_camera_bytes[i], camera[i]);

    velk_coop_set_enrolled(1);
    velk_coop_lifecycle_enrolled(cpu);
    psx_mod_counter_add("velk.coop.enrolled", 1);
    return 1;
}

void velk_coop_lifecycle_enrolled(CPUState* cpu)
{
    // Sampled before anything below changes the first player or clears the carry flags, since the
    // test reads both. +0xBE is taken now too, because the paired arrival sets it to 0.
    const bool native = native_initial_arrival();
    const uint32_t first_be = native ? pb(0xBE) : 0;
    uint8_t* p = partner();
    uint8_t* inventory = l.second_inventory.bytes;
    if (l.carry_resources) {
        // A refill replaces the carried health with the fresh value from the reset. With 12
        // carried and 32 fresh, the partner starts with 32 on a refill and with 12 otherwise.
        if (l.carry_refill)
            inventory[1] = p[0x5C];
        p[0x5C] = p[0x5D] = p[0x5E] = inventory[1];
        // Inventory bytes 2 to 17 go to +0xA8 onward and byte 18 to +0x93.
        std::memcpy(p + 0xA8, inventory + 2, 16);
        p[0x93] = inventory[18];
        // A partner that was dead stays dead: hidden, in state 3 and without an active vehicle.
        if (l.carry_dead) {
            p[0x03] = 0;
            p[0x04] = 3;
            p[0x05] = p[0x06] = 0;
            partner_vehicle()[0] = partner_vehicle()[3] = 0;
        }
        if (l.carry_departure) {
            // The vehicle's bytes are remembered before they are cleared. If the partner was also
            // dead they are already 0, so 0 is what is kept.
            l.departure_vehicle_active = partner_vehicle()[0];
            l.departure_vehicle_visible = partner_vehicle()[3];
            p[0] = p[3] = 0;
            partner_vehicle()[0] = partner_vehicle()[3] = 0;
            l.departed = 1;
        }
        // Character 0 has two more routines to run. They work on the live record, hence the seat
        // switch, and they come after the inventory is in place.
        if (!l.carry_dead && !l.carry_departure && p[2] == 0) {
            velk_coop_enter_second();
            run(cpu, k_first_hero_a, VELK_PLAYER_RECORD);
            run(cpu, k_first_hero_b, VELK_PLAYER_RECORD);
            velk_coop_leave_second();
        }
    }
    // Progress bits are added to the partner's own; none is cleared.
    p[0xB9] |= uint8_t(rd(k_progress_flags));
    // The first player's death is carried over as well, written straight to the live record
    // because the partner's seat is not entered here.
    if (l.carry_first_dead) {
        put(0x5C, 0);
        put(0x5D, 0);
        put(0x5E, 0);
        put(0x04, 3);
        put(0x03, 0);
        put(0x05, 0);
        put(0x06, 0);
        psx_mod_write_byte(VELK_VEHICLE_RECORD, 0);
        psx_mod_write_byte(VELK_VEHICLE_RECORD + 3, 0);
    }
    bool paired = false;
    if (direct_pair_candidate()) {
        // In this case at stage 3 the spawn calls are skipped, and the partner's flags are judged
        // below as they stand.
        const bool guarded = rd(VELK_STAGE_BYTE) == 3 && rd(VELK_CHECKPOINT_BYTE) == 1 && !(pb(0x70) & 8) && (pb(0x89) & 8);
        if (!guarded) {
            velk_coop_enter_second();
            run(cpu, k_direct_spawn, VELK_PLAYER_RECORD);
            velk_coop_leave_second();
            // Seat 0 makes this call enter the partner's seat by itself, so the seat is left
            // before it and entered again after.
            velk_coop_lifecycle_camera_bounds(cpu, 0);
            velk_coop_enter_second();
            run(cpu, VELK_TICK_CONTACTS, VELK_PLAYER_RECORD);
            velk_coop_leave_second();
        }
        // The test is repeated because the spawn may have changed either player. In the partner's
        // +0x70, bit 3 must be set and bit 2 clear: 0x08 passes and 0x0C does not.
        paired = direct_pair_candidate() && (p[0x70] & 8) && !(p[0x70] & 4);
    }
    // Cleared only now because both candidate tests need this flag. The carry flags go with it, so
    // the next enrolment does not apply them again.
    l.direct_initial_spawn = 0;
    l.carry_resources = l.carry_dead = l.carry_first_dead = l.carry_departure = l.carry_refill = 0;
    // A departed, dead or riding partner gets no arrival animation.
    if (l.departed || p[4] != 1 || p[0xC5] != 0)
        return;
    l.warp_owner = 0;
    // The active and visible bytes are stored before the branch below clears them, and the place
    // just given to the partner becomes the warp's origin.
    l.warp_active = p[0];
    l.warp_visible = p[3];
    l.warp_vehicle_active = l.warp_vehicle_visible = 0;
    l.warp_origin_x = int32_t(body_word(p + 0x08));
    l.warp_origin_y = int32_t(body_word(p + 0x0C));
    const uint32_t checkpoint = rd(VELK_CHECKPOINT_BYTE);
    // For checkpoints 11 to 18 of this room the partner is hidden and left in warp phase 1, so its
    // arrival does not start during this call.
    if (!paired && !native && rd(VELK_STAGE_BYTE) == 12 && rd(VELK_SECTION_BYTE) == 0 && checkpoint >= 11 &&
        checkpoint <= 18) {
        p[0] = p[3] = 0;
        l.warp_phase = 1;
        l.warp_unlocked_ticks = 0;
        psx_mod_counter_add("velk.coop.refight-safe-arrivals", 1);
        return;
    }
    if (paired) {
        put(0x04, 1);
        // The first player's arrival fields are cleared as well, so that both players begin the
        // same arrival from the start.
        for (uint32_t offset : {0x06u, 0xBEu, 0x89u, 0x70u, 0x71u, 0xBCu, 0xBDu})
            put(offset, 0);
        run(cpu, k_arrival_state, VELK_PLAYER_RECORD);
        psx_mod_write_byte(k_ride_start, 1);
        velk_coop_start_arrival(cpu, 1);
        if (!native) {
            // The phase is set after velk_coop_start_arrival, which starts a warp. With phase 0
            // and initial_arrival set, this counts as a stage arrival instead of a warp.
            l.warp_phase = 0;
            l.initial_arrival = 1;
            psx_mod_counter_add("velk.coop.concurrent-return-arrivals", 1);
            return;
        }
    } else {
        velk_coop_start_arrival(cpu, 1);
        // Without a stage arrival to join, the warp just started is left running.
        if (!native)
            return;
    }
    velk_coop_enter_second();
    put(0xBE, first_be);
    // The partner takes over the first player's +0xBE. A nonzero value goes with no ground record;
    // with 0 the ground is looked up at once.
    if (first_be)
        put_word(0x68, 0);
    else
        run(cpu, k_ground_snap, VELK_PLAYER_RECORD);
    velk_coop_leave_second();
    l.warp_phase = 0;
    l.initial_arrival = 1;
    psx_mod_counter_add("velk.coop.concurrent-stage-arrivals", 1);
}

void velk_coop_lifecycle_camera_bounds(CPUState* cpu, int seat)
{
    // seat names the player to leave out: the limits are worked out for the other one, who must be
    // alive. Seat 0 therefore means the partner, whose seat is entered for the call.
    if (!velk_coop_ready() || s.projected || !rd(k_camera_bytes[0]) || !velk_coop_alive(seat ^ 1))
        return;
    if (seat == 0)
        velk_coop_enter_second();
    // A player whose +0xBC is not 0 leaves the camera limits as they are.
    if (pb(0xBC) == 0)
        run(cpu, k_camera_limits, k_camera_record);
    if (seat == 0)
        velk_coop_leave_second();
}
