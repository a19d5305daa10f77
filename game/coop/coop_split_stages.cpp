// Stage objects that lock, unlock or follow the camera, made to act per seat: the stage 5
// chaser keeps a private copy per seat, the snow and fortress camera objects see the partner's
// position when it leads, the stair animation runs in each seat's view, and the midboss, lift
// and destructible unlocks reach both seats' limits.
#include <initializer_list>

#include "game/coop/coop_departure.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scenes.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_split_fixes.h"
#include "game/coop/coop_stage_camera.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"

using namespace velk_split;

namespace {

// Makes stage objects that work with one player and one camera serve two. The handlers use three
// means: running the guest routine once per seat on private object copies, lending the partner's
// position to the player record for a single call, or letting the game act and carrying the
// changed limits over to the seat records. Seat records hold each player's camera between calls,
// so a routine run with a seat's camera in the game record must have its result copied back before
// the next seat's turn.
VelkSplitFixFlags& f = g_velk_split_fixes;

constexpr uint32_t k_chaser_exit = 0x8002B108u;
constexpr uint32_t k_player_x = VELK_PLAYER_RECORD + 0x08, k_player_y = VELK_PLAYER_RECORD + 0x0C;
constexpr uint32_t k_rimeth_thresholds = 0x8010B6C4u;
constexpr int16_t k_rimeth_margins[5] = { 192, 128, 192, 112, 192 };
constexpr uint32_t k_brindle_upper = 0x800BA57Cu;

uint32_t block() { return velk_coop_split_block(); }
bool initialised() { return block() && rw(block()) != 0; }
bool no_script_owner() { return velk_coop_lifecycle_script_owner() < 0; }

// The partner's position in the player record for one call of a camera object.
class LentPosition {
public:
    explicit LentPosition(bool lend)
        : lend_(lend)
        , x_(rw(k_player_x))
        , y_(rw(k_player_y))
    {
        if (!lend_)
            return;
        psx_mod_write_word(k_player_x, uint32_t(velk_seat_word(1, 0x08)));
        psx_mod_write_word(k_player_y, uint32_t(velk_seat_word(1, 0x0C)));
    }
    ~LentPosition()
    {
        if (!lend_)
            return;
        // Puts back what stood there before, so a position written by the routine during the loan
        // is lost.
        psx_mod_write_word(k_player_x, x_);
        psx_mod_write_word(k_player_y, y_);
    }

private:
    bool lend_;
    uint32_t x_, y_;
};

// The snow stage's camera phase of a position: below y 1280 the first two thresholds (at most
// phase 1), else from phase 2 the next three (at most 5, which changes nothing).
int rimeth_phase(int16_t x, int16_t y)
{
    if (y < 1280) {
        int count = 0;
        for (uint32_t i = 0; i < 2; i++)
            count += rh(k_rimeth_thresholds + 2 * i) <= x;
        return count < 1 ? count : 1;
    }
    int phase = 2;
    for (uint32_t i = 0; i < 3; i++)
        phase += rh(k_rimeth_thresholds + 4 + 2 * i) <= x;
    // Passing one of the three thresholds gives phase 3 and margin 112; passing all of them gives
    // 5, which has no entry in k_rimeth_margins.
    return phase;
}

void rimeth_margins()
{
    if (!velk_coop_split_gate() || !initialised())
        return;
    const VelkSplitActors p = actors();
    for (int seat = 0; seat < 2; seat++) {
        if (!p.seat[seat].alive)
            continue;
        const int phase = rimeth_phase(p.seat[seat].x, p.seat[seat].y);
        if (phase >= 5)
            continue;
        wh(seat_camera(seat) + 46, k_rimeth_margins[phase]);
        // The projected seat's camera is also live in the game record, so the margin goes to both.
        if (velk_coop_split_projected_seat() == uint32_t(seat + 1))
            wh(k_camera + 46, k_rimeth_margins[phase]);
    }
}

// The fortress stairs animate in each seat's view from a stair actor copy of its own.
void brindle_stair_views(CPUState* cpu, uint32_t address, uint32_t object)
{
    if (!velk_coop_split_gate() || rb(object + 4) != 1 || rb(VELK_SUB_MODE_BYTE) != 0 || rb(k_scene_hold)
        || rb(k_ride_hold))
        return;
    velk_coop_split_initialize();
    const bool upper = address == k_brindle_upper;
    const int16_t threshold = rh(upper ? 0x8010BE1Cu : 0x8010B4D0u);
    const uint32_t stair = upper ? 0x800BA644u : 0x800B7140u;
    SavedCamera saved;
    saved.save();
    const VelkSplitActors p = actors();
    for (int seat = 0; seat < 2; seat++) {
        if (!p.seat[seat].alive)
            continue;
        const uint32_t copy = block() + 1032 + 48 * uint32_t(seat);
        // At or past the threshold the copy's +6 is cleared and the stair routine is not run for
        // this seat.
        if (p.seat[seat].x >= threshold) {
            wb(copy + 6, 0);
            continue;
        }
        copy_camera(k_camera, seat_camera(seat));
        velk_coop_call(cpu, stair, copy, 0);
        // Copying the camera back keeps the routine's changes in the seat's record, since the next
        // seat overwrites the game camera.
        copy_camera(seat_camera(seat), k_camera);
        const uint32_t projected = velk_coop_split_projected_seat();
        if (projected == uint32_t(seat + 1) || (projected == 0 && seat == 0)) {
            // The final restore would undo the animation for the seat shown by the game camera, so
            // its results at +4, +92 to +95 and +160 are first merged into the saved bytes. Offset
            // 84 is the start of the second 84-byte layer.
            velk_coop_capture(k_camera + 4, saved.bytes + 4, 1);
            velk_coop_capture(k_camera + 84 + 8, saved.bytes + 84 + 8, 4);
            velk_coop_capture(k_camera + 84 + 76, saved.bytes + 84 + 76, 1);
        }
        psx_mod_counter_add(seat == 0 ? "velk.coop.p1-stair-animation" : "velk.coop.p2-stair-animation", 1);
    }
    saved.restore();
}

} // namespace

int velk_coop_chaser_camera(CPUState* cpu, uint32_t address)
{
    const uint32_t o = cpu->gpr[4];
    if (f.chaser || !stage_is(5) || !active_in(o, k_floors, k_floor_bytes, k_floor_count, 16) || !velk_coop_split_gate()
        || velk_coop_projected())
        return 0;
    velk_coop_split_initialize();
    // Each floor slot has 100 bytes: a used word, then one 48-byte copy per seat at +4 and +52.
    // Slot 2 starts at 1704 + 200 = 1904.
    const uint32_t record = block() + 1704 + 100 * uint32_t(record_of(o, k_floors, k_floor_bytes, k_floor_count));
    // Both copies start from the same object state, with bytes 16 to 19 zeroed, and the word marks
    // them as made.
    if (!rw(record)) {
        uint8_t copy[48];
        velk_coop_capture(o, copy, sizeof copy);
        for (uint32_t i = 16; i < 20; i++)
            copy[i] = 0;
        velk_coop_project(record + 4, copy, sizeof copy);
        velk_coop_project(record + 52, copy, sizeof copy);
        psx_mod_write_word(record, 1);
    }
    const int kept = velk_coop_alive(0) ? 0 : 1;
    // The game camera is parked in seat 0's record, or seat 1's when seat 0 is dead, so the loop
    // works from its current state and the copy after the loop brings that seat's result back.
    copy_camera(seat_camera(kept), k_camera);
    bool active = false;
    for (int seat = 0; seat < 2; seat++) {
        if (!velk_coop_alive(seat))
            continue;
        const uint32_t copy = record + 4 + 48 * uint32_t(seat);
        copy_camera(k_camera, seat_camera(seat));
        // A copy that has finished is not run again while the other seat's goes on.
        if (rb(copy))
            run_flagged(cpu, f.chaser, address, copy, cpu->gpr[5]);
        copy_camera(seat_camera(seat), k_camera);
        active = active || rb(copy) != 0;
    }
    copy_camera(k_camera, seat_camera(kept));
    // Once no living seat has an active copy, the exit routine runs on the real object, and
    // clearing the word makes a later object in this slot take new copies.
    if (!active) {
        run_flagged(cpu, f.chaser, k_chaser_exit, o, 0);
        psx_mod_write_word(record, 0);
    }
    psx_mod_counter_add("velk.coop.chaser-private-exit-ticks", 1);
    return velk_coop_finish(cpu, 0);
}

int velk_coop_rimeth_stage_camera(CPUState* cpu, uint32_t address)
{
    if (f.rimeth || !at(2, 0) || !active_in(cpu->gpr[4], k_floors, k_floor_bytes, k_floor_count, 15) || !solo_play()
        || !no_script_owner() || !velk_coop_alive(1))
        return 0;
    const VelkSplitActors p = actors();
    // The partner's position is lent when it is further right or seat 0 is dead; on equal x seat 0
    // stays.
    const bool lend = !(p.seat[0].alive && p.seat[0].x >= p.seat[1].x);
    uint32_t v0;
    {
        // The braces end the loan before rimeth_margins reads both players' positions.
        LentPosition lent(lend);
        if (lend)
            psx_mod_counter_add("velk.coop.p2-rimeth-stage-camera", 1);
        v0 = run_flagged(cpu, f.rimeth, address, cpu->gpr[4], cpu->gpr[5]);
    }
    rimeth_margins();
    return velk_coop_finish(cpu, v0);
}

void velk_coop_rimeth_shaft_camera_expand(CPUState* cpu, uint32_t)
{
    // This acts on the step from 5312 to 5728 only: v0 must hold the new maximum while the game
    // camera still reads the old one.
    if (!at(2, 0) || !velk_coop_split_gate() || !initialised() || int16_t(cpu->gpr[2]) != 5728
        || rh(k_camera + 36) != 5312)
        return;
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_camera(seat);
        if (rh(r + 28) != 5312 || rh(r + 36) != 5312)
            continue;
        wh(r + 28, 5728);
        wh(r + 36, 5728);
        psx_mod_counter_add("velk.coop.rimeth-shaft-camera-unlocks", 1);
    }
}

int velk_coop_rimeth_ice_range(CPUState* cpu, uint32_t)
{
    if (!at(2, 0) || !velk_coop_split_gate())
        return 0;
    velk_coop_split_initialize();
    const uint32_t point = cpu->gpr[4];
    const int32_t x = rh(point), y = rh(point + 2);
    const int owner = velk_coop_lifecycle_script_owner();
    // While a living player owns the script only that seat is tested; a dead owner leaves both
    // seats in.
    const bool only_owner = owner >= 0 && velk_coop_alive(owner);
    uint32_t accepted = 0;
    for (int seat = 0; seat < 2 && !accepted; seat++) {
        if (!velk_coop_alive(seat) || (only_owner && seat != owner))
            continue;
        const uint32_t plane = velk_seat_byte(seat, 20);
        // Three 84-byte layers fill the 252-byte record, so plane 2 ends at its last byte and a
        // higher one would read past it.
        if (plane > 2)
            continue;
        const uint32_t layer = seat_camera(seat) + 84 * plane;
        const int32_t dx = x - rh(layer + 10), dy = y - rh(layer + 14);
        // With the layer at x 1000, points from x 360 to 1959 are accepted, and one seat in range
        // is enough.
        accepted = dx >= -640 && dx <= 959 && dy >= -480 && dy <= 719;
    }
    return velk_coop_finish(cpu, accepted);
}

int velk_coop_draw_armor(CPUState* cpu, uint32_t address)
{
    if (velk_coop_split_sprite_outside(cpu->gpr[4]))
        return velk_coop_finish(cpu, 0);
    return velk_coop_render_ambrel(cpu, address);
}

int velk_coop_brindle_stage_camera(CPUState* cpu, uint32_t address)
{
    const uint32_t o = cpu->gpr[4];
    const bool upper = address == k_brindle_upper;
    if (f.brindle || !stage_is(3) || !active_in(o, k_floors, k_floor_bytes, k_floor_count, upper ? 22 : 8)
        || !solo_play() || !no_script_owner() || !velk_coop_alive(1))
        return 0;
    const VelkSplitActors p = actors();
    const int16_t x0 = p.seat[0].x, x1 = p.seat[1].x;
    // Which player leads depends on the place: larger x for the upper object or below checkpoint
    // 2, smaller x otherwise. At checkpoint 2 on the lower object, seats at 900 and 1200 leave
    // seat 0 in place.
    const bool first_stays = p.seat[0].alive && (upper || rb(VELK_CHECKPOINT_BYTE) < 2 ? x0 >= x1 : x1 >= x0);
    // With split views the handler goes on even if seat 0 stays, because the stairs still have to
    // run in each view.
    if (first_stays && !velk_coop_split_views())
        return 0;
    uint32_t v0;
    {
        LentPosition lent(!first_stays);
        if (!first_stays)
            psx_mod_counter_add("velk.coop.p2-brindle-stage", 1);
        v0 = run_flagged(cpu, f.brindle, address, o, cpu->gpr[5]);
    }
    brindle_stair_views(cpu, address, o);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_destructible_camera_unlock(CPUState* cpu, uint32_t address)
{
    const uint32_t d = cpu->gpr[4];
    if (f.destructible || !at(0, 0) || !active_in(d, k_doors, k_door_bytes, k_door_count, 4) || rb(d + 2) != 0
        || !velk_coop_split_gate())
        return 0;
    velk_coop_split_initialize();
    const uint32_t v0 = run_flagged(cpu, f.destructible, address, d, cpu->gpr[5]);
    for (int seat = 0; seat < 2; seat++) {
        if (!velk_coop_alive(seat))
            continue;
        // The limits the routine left in the game camera go to each living seat, whatever that
        // seat held before.
        for (uint32_t off : { 28u, 36u })
            wh(seat_camera(seat) + off, rh(k_camera + off));
    }
    psx_mod_counter_add("velk.coop.split-destructible-camera-unlocks", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_brindle_lift_camera(CPUState* cpu, uint32_t address)
{
    if (f.lift)
        return 0;
    if (!block() || !velk_coop_split_views() || !velk_coop_split_gate())
        return velk_coop_lifecycle_lift_start(cpu, address);
    const uint32_t d = cpu->gpr[4];
    if (!stage_is(3) || !active_in(d, k_doors, k_door_bytes, k_door_count, 14))
        return 0;
    velk_coop_split_initialize();
    SavedCamera saved;
    saved.save();
    // Raised by hand so that a nested hit on this hook during the call returns 0; run_flagged does
    // the same on the other path.
    f.lift = 1;
    const int handled = velk_coop_lifecycle_lift_start(cpu, address);
    f.lift = 0;
    const uint32_t v0 = handled ? cpu->gpr[2] : run_flagged(cpu, f.lift, address, d, cpu->gpr[5]);
    // Builds a signed half, low byte first, so that it compares equal to rh: bytes F0 FF give -16.
    const auto saved_half = [&saved](uint32_t off) { return int16_t(saved.bytes[off] | saved.bytes[off + 1] << 8); };
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_camera(seat);
        // A seat follows the lift only if its four limits equal the game camera's from before the
        // start; a seat with limits of its own is left alone.
        if (!velk_coop_alive(seat) || rh(r + 28) != saved_half(28) || rh(r + 30) != saved_half(30)
            || rh(r + 36) != saved_half(36) || rh(r + 38) != saved_half(38))
            continue;
        // Only halves that the start changed are copied, so the seat's other settings survive.
        for (uint32_t off : { 32u, 34u, 40u, 42u, 44u })
            if (rh(k_camera + off) != saved_half(off))
                wh(r + off, rh(k_camera + off));
        if (rb(k_camera + 71) != saved.bytes[71])
            wb(r + 71, rb(k_camera + 71));
    }
    psx_mod_counter_add("velk.coop.split-lift-camera", 1);
    return velk_coop_finish(cpu, v0);
}

void velk_coop_brindle_midboss_camera_unlock(CPUState* cpu, uint32_t address)
{
    const bool first = address == 0x8005D7C4u;
    const uint32_t boss = first ? cpu->gpr[18] : cpu->gpr[4];
    const int32_t v0 = int16_t(cpu->gpr[2]);
    if (!at(3, 0) || !velk_coop_split_gate() || !initialised()
        || !active_in(boss, k_enemies, k_enemy_bytes, k_enemy_count, 33) || rb(boss + 4) != (first ? 2u : 3u)
        || rb(boss + 92) != 0 || v0 < 4352 || v0 > 4608)
        return;
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_camera(seat);
        // A seat takes the new minimum only if its maximum is 4608 and its minimum lies in
        // 4352..4608: with v0 at 4400, a minimum of 4608 becomes 4400.
        if (rh(r + 36) != 4608 || rh(r + 38) < 4352 || rh(r + 38) > 4608)
            continue;
        wh(r + 38, v0);
        psx_mod_counter_add("velk.coop.split-brindle-camera-unlocks", 1);
    }
}

void velk_coop_kestrin_midboss_camera_unlock(CPUState* cpu, uint32_t)
{
    const uint32_t boss = cpu->gpr[16];
    if (!at(7, 1) || !velk_coop_split_gate() || !initialised()
        || !active_in(boss, k_enemies, k_enemy_bytes, k_enemy_count, 70) || rb(boss + 4) != 2 || rb(boss + 92) != 0
        || int16_t(cpu->gpr[2]) != 2560)
        return;
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_camera(seat);
        if (rh(r + 36) != 2240 || rh(r + 38) != 2240)
            continue;
        // A seat held at 2240 on both sides gets its maximum raised to 2560; the minimum at +38
        // stays 2240, which opens a range of 320.
        wh(r + 28, 2560);
        wh(r + 36, 2560);
        psx_mod_counter_add("velk.coop.split-midboss-camera-unlocks", 1);
    }
}
