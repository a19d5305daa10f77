// The partner's lifecycle step: the warp tick, withdrawal by SELECT and the rejoin, the
// placement every return uses, the two animations and the warp queries.
#include "game/coop/coop_departure.h"

#include <cstring>
#include <initializer_list>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"

namespace {

// Partner travel is a small state machine in l.warp_phase: 3 plays the outgoing animation, 1 waits
// until the staying seat is free, 2 plays the arrival and 0 is idle. l.warp_owner names the seat
// that stays, and the other one is moved. Room entries and SELECT both feed this machine, and the
// lifecycle tick advances it before looking at SELECT. Guest routines work on the single player
// record, so a seat is brought into it with VelkSeatContext before they are called.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_boss_fallen_byte = 0x801721CFu, k_scene_byte = 0x801721D0u, k_ride_start_byte = 0x801721DCu;
constexpr uint32_t k_lives_byte = 0x80172204u, k_progress_flags = 0x80172219u;
constexpr uint32_t k_outgoing_step = 0x80031540u, k_arrival_step = 0x80031410u;
constexpr uint32_t k_place = 0x800350A4u, k_animation = 0x80035048u, k_arrival_state = 0x80035848u;
constexpr uint32_t k_ground_snap = 0x80035EA4u;
constexpr uint32_t k_camera_layer_bytes[3] = {0x801419F4u, 0x80141A48u, 0x80141A9Cu};
// The SELECT mask applies to the low half of velk_coop_input. The hold is counted in lifecycle
// ticks, not in time.
constexpr uint32_t k_select = 0x100, k_hold_ticks = 90;

uint32_t rd(uint32_t address) { return psx_mod_read_byte(address); }
// This and the helpers below reach whichever body is in the game's records. In the tick that is
// seat 0, until a VelkSeatContext brings in another seat.
uint32_t live_byte(uint32_t offset) { return rd(VELK_PLAYER_RECORD + offset); }
void put(uint32_t offset, uint32_t value) { psx_mod_write_byte(VELK_PLAYER_RECORD + offset, value); }
void put_word(uint32_t offset, uint32_t value) { psx_mod_write_word(VELK_PLAYER_RECORD + offset, value); }
uint32_t word(uint32_t offset) { return psx_mod_read_word(VELK_PLAYER_RECORD + offset); }

bool game_quiet() { return rd(k_boss_fallen_byte) == 0 && rd(k_scene_byte) == 0 && rd(k_ride_start_byte) == 0; }
bool any_nonzero(int seat, std::initializer_list<uint32_t> offsets)
{
    for (uint32_t o : offsets)
        if (velk_seat_byte(seat, o))
            return true;
    return false;
}

// The ground record's height offset: its signed +1 and unsigned +3.
int32_t ground_height(uint32_t ground) { return int32_t(int8_t(rd(ground + 1))) + int32_t(rd(ground + 3)); }

// Byte 0 is the active byte that velk_coop_alive tests, so a hidden seat also stops counting as
// alive. The vehicle's bytes are separate and stay untouched.
void hide(int seat)
{
    velk_seat_set_byte(seat, 0x00, 0);
    velk_seat_set_byte(seat, 0x03, 0);
}

void depart(CPUState* cpu)
{
    // The four active and visible bytes are saved before the vehicle is cleared, because the
    // rejoin restores them. The partner's own bytes stay set until the outgoing animation has
    // ended.
    l.departure_active = uint8_t(velk_seat_byte(1, 0x00));
    l.departure_visible = uint8_t(velk_seat_byte(1, 0x03));
    l.departure_vehicle_active = uint8_t(velk_seat_vehicle_byte(1, 0x00));
    l.departure_vehicle_visible = uint8_t(velk_seat_vehicle_byte(1, 0x03));
    velk_seat_set_vehicle_byte(1, 0x00, 0);
    velk_seat_set_vehicle_byte(1, 0x03, 0);
    {
        VelkSeatContext in(1);
        velk_coop_clear_current_attacks();
    }
    // select_release stays 1 until SELECT is let go, so the hold that withdrew the partner cannot
    // also call it back.
    l.departed = l.select_release = 1;
    // Owner 0 makes seat 1 the moved seat, and must be set before the outgoing phase is ticked.
    l.select_ticks = l.warp_owner = 0;
    velk_coop_start_outgoing(cpu, 1);
    psx_mod_counter_add("velk.coop.departures", 1);
}

bool rejoin_ready()
{
    // These are seat 0's bytes, as no other seat is in the records here. The sub-state range of 2
    // to 15 and bit 3 of byte 0x89 match what the warp tick asks of its anchor.
    const uint32_t sub = live_byte(0x05);
    return velk_coop_alive(0) && rd(VELK_MODE_BYTE) == 6 && rd(VELK_SUB_MODE_BYTE) == 0 && game_quiet() && sub >= 2 &&
           sub <= 15 && !any_nonzero(0, {0xC0, 0xC3, 0xC4, 0x67, 0x79, 0xC5}) && (live_byte(0x89) & 8);
}

void rejoin(CPUState* cpu)
{
    // The arguments are read from seat 0's record before the callee switches seats, so the partner
    // returns at the first player's position and ground.
    velk_coop_position_return(cpu, 1, int32_t(word(0x08)), int32_t(word(0x0C)), l.departure_active,
                              l.departure_visible, l.departure_vehicle_active, l.departure_vehicle_visible,
                              word(0x68));
    {
        VelkSeatContext in(1);
        // A partner that comes back riding an active vehicle is already in place and skips the
        // arrival animation.
        if (!(live_byte(0xC5) && l.departure_vehicle_active)) {
            l.warp_owner = 0;
            l.warp_phase = 2;
            // The saved bytes are copied into the warp's own fields because an interrupted arrival
            // falls back to phase 1, which places the seat again from them.
            l.warp_active = l.departure_active;
            l.warp_visible = l.departure_visible;
            l.warp_vehicle_active = l.departure_vehicle_active;
            l.warp_vehicle_visible = l.departure_vehicle_visible;
            l.warp_origin_x = int32_t(word(0x08));
            l.warp_origin_y = int32_t(word(0x0C));
            l.warp_unlocked_ticks = 0;
            velk_coop_start_arrival(cpu, 1);
        }
    }
    l.departed = l.select_ticks = l.rejoin_pending = 0;
    // The press that brought the partner back must end before a new hold can start counting.
    l.select_release = 1;
    psx_mod_counter_add("velk.coop.rejoins", 1);
}

// SELECT held withdraws the partner; a fresh press after a release brings it back.
void withdrawal(CPUState* cpu)
{
    const uint32_t pad = velk_coop_input(1) & 0xFFFF;
    // Fresh is true only on the tick where SELECT goes from up to down.
    const bool down = pad & k_select, fresh = down && !(l.select_previous & k_select);
    // A request needs a tick with SELECT up, then a fresh press. It stays pending until
    // rejoin_ready allows it, so a press made at a bad moment is not lost.
    const auto rejoin_request = [&] {
        if (!down)
            l.select_release = 0;
        if (fresh && !l.select_release)
            l.rejoin_pending = 1;
    };
    // While a partner that has not withdrawn is being warped, SELECT is ignored. After a
    // withdrawal, a press during the outgoing animation is still remembered.
    if (velk_coop_lifecycle_warp_in_progress()) {
        if (!l.departed)
            return;
        rejoin_request();
        l.select_previous = uint16_t(pad);
        return;
    }
    // OR only adds flags, so bits the partner already holds survive. The host copy is the right
    // target because the partner is not in the records during this tick.
    velk_coop_second_body()->bytes[VELK_BODY_PLAYER + 0xB9] |= uint8_t(rd(k_progress_flags));
    const uint32_t stage = rd(VELK_STAGE_BYTE);
    if (l.stage_known && l.last_stage != stage) {
        l.last_stage = stage;
        l.last_section = rd(VELK_SECTION_BYTE);
    }
    l.last_lives = rd(k_lives_byte);
    // In stage 5 withdrawal is barred while the checkpoint byte is 0 or either seat's byte 0xC5 is
    // 255.
    const bool stage_block =
        stage == 5 && (rd(VELK_CHECKPOINT_BYTE) == 0 || velk_seat_byte(0, 0xC5) == 255 || velk_seat_byte(1, 0xC5) == 255);
    if (l.departed) {
        rejoin_request();
        if (l.rejoin_pending && rejoin_ready())
            rejoin(cpu);
    } else if (down && !l.select_release) {
        // Every condition must hold on each counted tick. One blocked tick sets the count back to
        // zero: after 89 good ticks and a bad one, 90 more are needed.
        const bool counts = velk_coop_alive(0) && velk_coop_alive(1) && !stage_block &&
                            !any_nonzero(1, {0xC5, 0xC0, 0xC3, 0xC4, 0x67, 0xBC}) && !l.initial_arrival &&
                            !l.script_active && rd(VELK_SUB_MODE_BYTE) == 0 && game_quiet();
        if (!counts)
            l.select_ticks = 0;
        else if (++l.select_ticks == k_hold_ticks)
            depart(cpu);
    } else {
        // Reached with SELECT up, or with it still down from an earlier departure or rejoin. Only
        // the first case clears select_release.
        l.select_ticks = 0;
        if (!down)
            l.select_release = 0;
    }
    l.select_previous = uint16_t(pad);
}

} // namespace

void velk_coop_lifecycle_tick(CPUState* cpu)
{
    // The seat switch may be entered only while nothing is projected, and the steps below open
    // seat contexts of their own.
    if (!velk_coop_ready() || velk_coop_projected())
        return;
    if (!velk_coop_alive(1))
        std::memset(l.surface_valid, 0, sizeof l.surface_valid);
    velk_coop_lifecycle_traces();
    velk_coop_lifecycle_door_watchdog(cpu);
    velk_coop_warp_tick(cpu);
    velk_coop_lifecycle_script_handover(cpu);
    // Withdrawal comes last, so a warp that ended in this tick no longer blocks SELECT, and a
    // departure begun here takes its first animation step on the next tick.
    withdrawal(cpu);
}

void velk_coop_warp_tick(CPUState* cpu)
{
    velk_coop_warp_begin(cpu);
    if (!l.warp_phase || velk_coop_projected() || rd(VELK_MODE_BYTE) != 6 || rd(VELK_SUB_MODE_BYTE) != 0)
        return;
    // With owner 0 seat 1 travels, with owner 1 seat 0 does. The mask keeps both numbers valid.
    const int anchor = int(l.warp_owner & 1), moved = anchor ^ 1;
    int32_t x = velk_seat_word(anchor, 0x08), y = velk_seat_word(anchor, 0x0C);
    uint32_t ground = uint32_t(velk_seat_word(anchor, 0x68));
    const uint32_t state = velk_seat_byte(anchor, 0x04), sub = velk_seat_byte(anchor, 0x05);
    // A nonzero ride byte normally makes the anchor busy, but not while
    // velk_coop_lifecycle_sunder_active reports 1.
    const bool busy = l.script_active || rd(k_scene_byte) || (rd(k_ride_start_byte) && !velk_coop_lifecycle_sunder_active()) ||
                      any_nonzero(anchor, {0xC0, 0xC3, 0xC4});
    // The outgoing phase is handled ahead of the busy and boss checks, so those do not hold it up.
    // A withdrawal also goes on when the anchor has died, whereas a room warp recovers its
    // passenger.
    if (l.warp_phase == 3) {
        if (!l.departed && !velk_coop_alive(anchor) && rd(k_boss_fallen_byte) == 0) {
            velk_coop_recover_warp_passenger(cpu, moved);
            return;
        }
        VelkSeatContext in(moved);
        velk_coop_call(cpu, k_outgoing_step, VELK_PLAYER_RECORD, 0);
        // State 3 marks the end of the outgoing animation. The seat is then hidden, and the
        // machine stops for a withdrawal or goes on to wait for a free anchor.
        if (live_byte(0x04) == 3) {
            put(0x00, 0);
            put(0x03, 0);
            l.warp_phase = l.departed ? 0 : 1;
        }
        return;
    }
    // Phases 1 and 2 stand still while this byte is set. The one action is sending the moved seat
    // out again, if the anchor owns the running script and the moved seat is in state 1 with
    // health left.
    if (rd(k_boss_fallen_byte)) {
        if (l.script_active && l.script_owner == uint32_t(anchor) && velk_seat_byte(moved, 0x04) == 1 &&
            (velk_seat_byte(moved, 0x5C) & 0x7F))
            velk_coop_start_outgoing(cpu, moved);
        return;
    }
    if (!velk_coop_alive(anchor)) {
        velk_coop_recover_warp_passenger(cpu, moved);
        return;
    }
    if (l.warp_phase == 1) {
        // In sub-state 18 the armour code can supply another position and ground. That replaces
        // the checks on bytes 0x67 and 0x89 and on the sub-state range, but not those on busy and
        // state 1.
        const bool armour = sub == 18 && velk_coop_armor_return_anchor(anchor, &x, &y, &ground);
        if (busy || state != 1 ||
            (!armour && (velk_seat_byte(anchor, 0x67) || sub < 2 || sub > 15 || !(velk_seat_byte(anchor, 0x89) & 8)))) {
            l.warp_unlocked_ticks = 0;
            return;
        }
        // Three free ticks in a row are needed: counts 1 and 2 return here, the third goes on, and
        // a busy tick in between starts over.
        if (++l.warp_unlocked_ticks < 3)
            return;
        velk_coop_position_return(cpu, moved, x, y, l.warp_active, l.warp_visible, l.warp_vehicle_active,
                                  l.warp_vehicle_visible, ground);
        // The check needs the seat already placed. On failure the seat is hidden again and another
        // three free ticks must pass before the next try.
        if (!velk_coop_safe_return_position(cpu, moved)) {
            hide(moved);
            l.warp_unlocked_ticks = 0;
            return;
        }
        // Taken from the placed seat, not from x and y, because placement can change the height.
        l.warp_origin_x = velk_seat_word(moved, 0x08);
        l.warp_origin_y = velk_seat_word(moved, 0x0C);
        if (velk_seat_byte(moved, 0xC5)) {
            l.warp_phase = 0;
        } else {
            velk_coop_start_arrival(cpu, moved);
            // These must follow velk_coop_start_arrival, which zeroes both bytes. In phase 2 byte
            // 0x89 is rebuilt from 0x70 and 0x71, so 8 and 0 give 8 again.
            velk_seat_set_byte(moved, 0x70, 8);
            velk_seat_set_byte(moved, 0x89, 8);
        }
        return;
    }
    if (l.warp_phase != 2)
        return;
    // An arrival interrupted by a busy anchor is taken back: seat and vehicle are hidden and the
    // wait begins again from zero.
    if (busy) {
        hide(moved);
        velk_seat_set_vehicle_byte(moved, 0x00, 0);
        velk_seat_set_vehicle_byte(moved, 0x03, 0);
        l.warp_phase = 1;
        l.warp_unlocked_ticks = 0;
        return;
    }
    VelkSeatContext in(moved);
    // The ride byte and the camera layer bytes belong to the whole game, not to a seat. They are
    // put back after the guest calls, so the moved seat's contacts cannot leave a change in them.
    const uint32_t kept_ride = rd(k_ride_start_byte);
    uint32_t kept_layers[3];
    for (int i = 0; i < 3; i++)
        kept_layers[i] = rd(k_camera_layer_bytes[i]);
    put(0x89, live_byte(0x70) | live_byte(0x71));
    velk_coop_call(cpu, k_arrival_step, VELK_PLAYER_RECORD, 0);
    // The old guard value is restored instead of 0, so a guard that was already set stays set.
    const uint32_t guard = l.warp_guard;
    l.warp_guard = 1;
    velk_coop_call(cpu, VELK_TICK_CONTACTS, VELK_PLAYER_RECORD, 0);
    l.warp_guard = guard;
    psx_mod_write_byte(k_ride_start_byte, kept_ride);
    for (int i = 0; i < 3; i++)
        psx_mod_write_byte(k_camera_layer_bytes[i], kept_layers[i]);
    // State 1 with sub-state 2 ends the arrival.
    if (live_byte(0x04) == 1 && live_byte(0x05) == 2) {
        l.warp_phase = 0;
        psx_mod_counter_add("velk.coop.script-rejoins", 1);
    }
}

void velk_coop_position_return(CPUState* cpu, int seat, int32_t x, int32_t y, uint8_t active, uint8_t visible,
                               uint8_t vehicle_active, uint8_t vehicle_visible, uint32_t ground)
{
    VelkSeatContext in(seat);
    // The old vehicle and player positions are read before anything is overwritten; the vehicle's
    // shift is worked out from them further down.
    const int32_t vx = int32_t(psx_mod_read_word(VELK_VEHICLE_RECORD + 0x08));
    const int32_t vy = int32_t(psx_mod_read_word(VELK_VEHICLE_RECORD + 0x0C));
    const int32_t px = int32_t(word(0x08)), py = int32_t(word(0x0C));
    put(0x00, active);
    put(0x03, visible);
    put(0x04, 1);
    // Heights are whole units and y has 16 fraction bits. If the anchor's ground gives 12 and the
    // seat's own gives 10, y grows by 2 x 0x10000 = 0x20000. Without a ground record, or with byte
    // 0xC5 set, y is used as given.
    if (ground && live_byte(0xC5) == 0) {
        velk_coop_call(cpu, k_ground_snap, VELK_PLAYER_RECORD, 0);
        // The seat keeps the anchor's height over its own ground.
        if (const uint32_t now = word(0x68))
            y = int32_t(uint32_t(y) + uint32_t(ground_height(ground) - ground_height(now)) * 0x10000u);
    }
    // Each coordinate is written to two words, so the pair agrees after the jump.
    for (uint32_t o : {0x08u, 0x18u})
        put_word(o, uint32_t(x));
    for (uint32_t o : {0x0Cu, 0x1Cu})
        put_word(o, uint32_t(y));
    for (uint32_t o : {0x20u, 0x24u, 0x28u, 0x2Cu})
        put_word(o, 0);
    for (uint32_t o : {0x7Cu, 0x7Eu, 0x80u})
        psx_mod_write_half(VELK_PLAYER_RECORD + o, 0);
    for (uint32_t o : {0x67u, 0xC0u, 0xC4u})
        put(o, 0);
    put(0x61, 60);
    velk_coop_clear_current_attacks();
    const uint32_t rides = live_byte(0xC5);
    // An active vehicle whose byte 1 is 1 is left alone when the seat is not riding and the caller
    // passes zero for both vehicle bytes. Otherwise the caller's values replace its active and
    // visible bytes.
    const bool keep_vehicle =
        rd(VELK_VEHICLE_RECORD) && rd(VELK_VEHICLE_RECORD + 1) == 1 && !vehicle_active && !vehicle_visible && !rides;
    if (!keep_vehicle) {
        psx_mod_write_byte(VELK_VEHICLE_RECORD, vehicle_active);
        psx_mod_write_byte(VELK_VEHICLE_RECORD + 3, vehicle_visible);
    }
    if (vehicle_active && rides) {
        // The vehicle moves by the same distance as its rider, which keeps their offset. A player
        // going from 0x100000 to 0x180000 takes a vehicle at 0x110000 to 0x190000.
        const uint32_t dx = uint32_t(x - px), dy = uint32_t(y - py);
        for (uint32_t o : {0x08u, 0x18u})
            psx_mod_write_word(VELK_VEHICLE_RECORD + o, uint32_t(vx) + dx);
        for (uint32_t o : {0x0Cu, 0x1Cu})
            psx_mod_write_word(VELK_VEHICLE_RECORD + o, uint32_t(vy) + dy);
    }
    const uint32_t guard = l.warp_guard;
    l.warp_guard = 1;
    velk_coop_call(cpu, k_ground_snap, VELK_PLAYER_RECORD, 0);
    velk_coop_call(cpu, VELK_TICK_CONTACTS, VELK_PLAYER_RECORD, 0);
    l.warp_guard = guard;
    if (seat == 1) {
        // Written after the guest calls, so nothing they store in these bytes can replace it.
        put(0x15, 0x40);
        psx_mod_write_byte(VELK_VEHICLE_RECORD + 0x15, 0x40);
    }
}

// The caller must already have set l.warp_owner to the other seat, since the warp tick works out
// whom to animate from it.
void velk_coop_start_outgoing(CPUState* cpu, int seat)
{
    velk_coop_armor_dismount(cpu, seat);
    {
        VelkSeatContext in(seat);
        velk_coop_clear_current_attacks();
        put(0x04, 1);
        put(0xBC, 0);
        put(0xBD, 0);
        velk_coop_call(cpu, k_place, VELK_PLAYER_RECORD, 3);
        velk_coop_call(cpu, k_animation, VELK_PLAYER_RECORD, 0);
    }
    l.warp_phase = 3;
}

// Zeroes bytes 0x70 and 0x89 among others, so a caller that wants values there must write them
// afterwards.
void velk_coop_start_arrival(CPUState* cpu, int seat)
{
    {
        VelkSeatContext in(seat);
        put(0x04, 1);
        for (uint32_t o : {0x06u, 0xBEu, 0x89u, 0x70u, 0x71u, 0xBCu, 0xBDu})
            put(o, 0);
        velk_coop_call(cpu, k_arrival_state, VELK_PLAYER_RECORD, 0);
        if (seat == 1) {
            put(0x15, 0x40);
            psx_mod_write_byte(VELK_VEHICLE_RECORD + 0x15, 0x40);
        }
    }
    l.warp_phase = 2;
}

void velk_coop_lifecycle_room_entry(int seat)
{
    if (seat < 0 || seat > 1 || !velk_coop_ready() || velk_coop_projected() || l.script_active ||
        velk_coop_lifecycle_warp_in_progress() || l.departed || !velk_coop_alive(0) || !velk_coop_alive(1))
        return;
    std::memset(l.both_door, 0, sizeof l.both_door);
    // The seat that entered the room stays and the other follows. Only a request is left here; the
    // animation does not start in this call.
    l.warp_owner = uint32_t(seat);
    l.warp_pending = 1;
    psx_mod_counter_add("velk.coop.room-departures", 1);
}

int velk_coop_lifecycle_can_tick(void)
{
    // During a warp the partner may tick only as the seat that stays. As the moved seat it is
    // driven by the warp tick instead.
    return !l.menu_active && !l.departed && rd(VELK_SUB_MODE_BYTE) != 2 &&
           (!velk_coop_lifecycle_warp_in_progress() || l.warp_owner == 1) && velk_seat_byte(1, 0x00) &&
           velk_seat_byte(1, 0x04) != 3;
}

// A warp that is requested but not yet started counts as in progress too, which keeps a second
// room entry from replacing its owner.
int velk_coop_lifecycle_warp_in_progress(void) { return l.warp_phase || l.warp_pending; }
int velk_coop_lifecycle_script_running(void) { return l.script_active != 0; }
int velk_coop_lifecycle_arriving(int seat) { return l.warp_phase == 2 && uint32_t(seat) == (l.warp_owner ^ 1); }
int velk_coop_lifecycle_initial_arrival(void) { return l.initial_arrival != 0; }
// -1 stands for no script, as 0 is a valid seat.
int velk_coop_lifecycle_script_owner(void) { return l.script_active ? int(l.script_owner) : -1; }

int velk_coop_lifecycle_sunder_active(void)
{
    if (!velk_coop_ready() || l.script_active)
        return 0;
    const auto stance = [](const uint8_t* p) { return p[0] && p[2] == 0 && p[4] == 1 && p[5] == 34; };
    uint8_t record[8];
    // Eight bytes are enough, since the stance test reads no further than byte 5. The live record
    // covers one seat, and the host copy chosen below covers the other.
    velk_coop_capture(VELK_PLAYER_RECORD, record, sizeof record);
    if (stance(record))
        return 1;
    const VelkCoopBody* other = velk_coop_projected() ? velk_coop_first_body() : velk_coop_second_body();
    return stance(other->bytes + VELK_BODY_PLAYER);
}
