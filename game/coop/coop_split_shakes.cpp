// The intro and volcano stages under split cameras: projectiles start from their owner's view,
// the emitters and fireballs run with the camera of the seat they belong to, and a shake goes to
// each seat that sees its origin (or, for an origin not tied to an actor, rides a rolling
// platform), the game camera keeping it only when its own view qualifies.
#include <algorithm>
#include <initializer_list>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_split_fixes.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"

using namespace velk_split;

namespace {

// Changes which camera a guest routine looks through. Each handler tests stage, object and mode
// first and leaves the call to the game when a test fails. Boss, emitter and fireball routines run
// with a seat's record copied over the game camera, which is put back afterwards, while the
// projectile and laser handlers replace a single register. The shake handler can run inside the
// fireball and explosion calls, so it notes in the published bits which seats were shaken, and the
// outer handler applies them once its own camera swap has ended.
VelkSplitFixFlags& f = g_velk_split_fixes;

constexpr uint32_t k_boss_owner_entry = 0x80041DF0u, k_cannon_first = 0x8009D104u, k_cannon_v1 = 0x800A3C00u;
constexpr uint32_t k_shake_channel_1 = 0x80028BACu, k_shot_x_site = 0x80099634u;

// The camera whose view owns enemy e: its owner seat's record, else the game camera.
uint32_t owner_camera(uint32_t enemy)
{
    // Callers have already checked that enemy is a record start, as record_of's -1 would become a
    // huge index here. Owners count from 1, so owner 2 picks seat 1.
    const uint32_t owner
        = velk_coop_split_enemy_owner(uint32_t(record_of(enemy, k_enemies, k_enemy_bytes, k_enemy_count)));
    return owner == 1 || owner == 2 ? seat_camera(int(owner) - 1) : k_camera;
}

// An active kind-33 floor object that rolls (+2 = 16, +4 = 1) with camera x - its x in 225..1056.
bool rolling_window(uint32_t camera)
{
    for (uint32_t i = 0; i < k_floor_count; i++) {
        const uint32_t o = k_floors + k_floor_bytes * i;
        if (!rb(o) || rb(o + 1) != 33 || rb(o + 2) != 16 || rb(o + 4) != 1)
            continue;
        const int32_t d = int32_t(rh(camera + 10)) - rh(o + 10);
        if (d >= 225 && d <= 1056)
            return true;
    }
    return false;
}

struct ShakeOrigin {
    int32_t x, y, extra;
    bool direct;
};

bool sees(uint32_t camera, const ShakeOrigin& o)
{
    const int32_t m = psx_mod_widescreen_x_margin();
    // Distances run from the view centre, 160 and 128 in from the camera position. With no margin
    // and camera x 1000, an origin at x 1479 is seen and one at 1480 is not.
    const int32_t dx = o.x - rh(camera + 10) - 160, dy = o.y - rh(camera + 14) - 128;
    return dx > -(2 * m + 320) && dx < 2 * m + 320 && dy > -o.extra - 240 && dy < o.extra + 240;
}

bool listed(uint32_t ra, std::initializer_list<uint32_t> set)
{
    return std::find(set.begin(), set.end(), ra) != set.end();
}

bool guest_ram(uint32_t a) { return a >= 0x80000000u && a < 0x80200000u; }

// The origin of the shake by its caller; false for callers left to the game.
bool shake_origin(CPUState* cpu, ShakeOrigin* out)
{
    // Register 31 is the return address, which tells the callers apart; s0 is taken as the calling
    // actor's record.
    const uint32_t ra = cpu->gpr[31], s0 = cpu->gpr[16];
    out->extra = ra == 0x800C0750u || ra == 0x800C07F8u ? 216 : 0;
    out->direct = true;
    const bool intro = stage_is(0);
    if (intro && listed(ra, { 0x800BBD08u, 0x800BBD50u, 0x800BBE58u })) {
        out->x = rh(k_camera + 10) + 160;
        out->y = rh(k_camera + 14) + 128 + out->extra;
        return true;
    }
    const bool actor_caller = intro
        ? listed(ra, { 0x800BE6ACu, 0x800BE778u, 0x800BEF58u, 0x800BF104u, 0x800BF2D0u, 0x800C0750u, 0x800C07F8u })
        : listed(ra, { 0x800A0858u, 0x800A0CB8u, 0x800A0D6Cu, 0x800A0E04u, 0x800A1438u, 0x800A14C0u });
    // s0 can hold something other than a pointer for other callers, so its range is checked before
    // the byte behind it is read.
    if (!actor_caller || !guest_ram(s0) || !rb(s0))
        return false;
    if (!intro && !active_in(s0, k_actors, k_actor_bytes, k_actor_count, 33))
        return false;
    if (!intro && rb(VELK_SECTION_BYTE) == 0 && ra == 0x800A0CB8u && rb(s0 + 4) == 4)
        out->direct = (rb(s0 + 21) & 0x40) != 0;
    out->x = rh(s0 + 10);
    // Extra is added to y here and also widens the range in sees, which moves one limit only: with
    // 216, actor offsets from -671 to 239 around the view centre pass instead of -239 to 239.
    out->y = rh(s0 + 14) + out->extra;
    return true;
}

// The volcano emitter's seat by its mode nibble s and direction d (see the stage's emitters).
int emitter_seat(uint32_t object)
{
    const VelkSplitActors p = actors();
    const uint32_t b = rb(object + 2), s = b >> 4, d = b & 0x0F;
    const int32_t m = rh(object + 10), dx0 = p.seat[0].x - m, dx1 = p.seat[1].x - m;
    const bool alive0 = p.seat[0].alive, alive1 = p.seat[1].alive;
    if (s == 2)
        return velk_coop_view_nearest(&p, rh(object + 10), rh(object + 14), 0);
    if (s == 0) {
        const auto near = [](int32_t dx) { return dx >= 1 && dx <= 944; };
        if (alive1 && near(dx1))
            return 1;
        if (!alive0)
            return 1;
        // Seat 1 also wins when it is further right and seat 0 is out of range. With the emitter
        // at 1000, seat 0 at 900 and seat 1 at 2000, neither distance is in 1..944, so the answer
        // is 1.
        return alive1 && p.seat[0].x < p.seat[1].x && !near(dx0) ? 1 : 0;
    }
    const int32_t lo = d ? -959 : 385, hi = d ? -385 : 1216;
    const auto in_window = [lo, hi](int32_t dx) { return dx >= lo && dx <= hi; };
    if (alive1 && in_window(dx1))
        return 1;
    // The same fallback for the other windows. With d 0 and the object at 2000, seats at 2100 and
    // 2300 are 100 and 300 away, both under 385, so the leading seat 1 is chosen.
    return (!alive0 || (alive1 && p.seat[0].x < p.seat[1].x)) && (!alive0 || !in_window(dx0)) ? 1 : 0;
}

// Runs the hooked routine with seat's camera in the game camera record (and the partner in the
// records for seat 1 when asked), then puts the game camera back.
uint32_t run_with_camera(CPUState* cpu, uint32_t& flag, uint32_t address, uint32_t camera, bool project_partner)
{
    SavedCamera saved;
    saved.save();
    copy_camera(k_camera, camera);
    // Entering is remembered, so a partner that was projected before the call stays projected
    // after it.
    const bool enter = project_partner && !velk_coop_projected();
    if (enter)
        velk_coop_enter_second();
    const uint32_t v0 = run_flagged(cpu, flag, address, cpu->gpr[4], cpu->gpr[5]);
    if (enter)
        velk_coop_leave_second();
    // This drops whatever the routine wrote to the game camera, shakes included.
    saved.restore();
    return v0;
}

} // namespace

void velk_coop_intro_projectile_origin(CPUState* cpu, uint32_t address)
{
    const uint32_t s0 = cpu->gpr[16], s1 = cpu->gpr[17];
    if (!at(0, 0) || !velk_coop_split_gate() || !active_in(s0, k_actors, k_actor_bytes, k_actor_count, 0)
        || rw(s0 + 124) != s1 || !active_in(s1, k_enemies, k_enemy_bytes, k_enemy_count, 0) || rb(s1 + 20) != 255)
        return;
    velk_coop_split_initialize();
    // The word at +8 or +12 carries the whole coordinate in its upper half, which is the half read
    // elsewhere at +10 or +14; v1 takes the full word.
    cpu->gpr[3] = rw(owner_camera(s1) + (address == k_shot_x_site ? 8u : 12u));
    psx_mod_counter_add("velk.coop.intro-shot-view-origins", 1);
}

int velk_coop_intro_boss_camera(CPUState* cpu, uint32_t address)
{
    const uint32_t e = cpu->gpr[4];
    // The flag is set while the routine runs below, so a nested hit on this hook returns 0 and the
    // game's own code runs.
    if (f.intro_boss || !at(0, 0) || !velk_coop_split_gate()
        || !active_in(e, k_enemies, k_enemy_bytes, k_enemy_count, 0))
        return 0;
    velk_coop_split_initialize();
    if (address == k_boss_owner_entry) {
        const uint32_t index = uint32_t(record_of(e, k_enemies, k_enemy_bytes, k_enemy_count));
        // Only the first entry point records an owner, as seat + 1 in a table of one word per
        // enemy: index 3 goes to block + 1524.
        psx_mod_write_word(velk_coop_split_block() + 1512 + 4 * index, uint32_t(nearest(rh(e + 10), rh(e + 14)) + 1));
    }
    const uint32_t v0 = run_with_camera(cpu, f.intro_boss, address, owner_camera(e), false);
    psx_mod_counter_add("velk.coop.intro-dragon-view-origins", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_volcano_controller(CPUState* cpu, uint32_t address)
{
    const uint32_t o = cpu->gpr[4];
    if (f.volcano || !stage_is(4) || !active_in(o, k_floors, k_floor_bytes, k_floor_count, 33) || !split_play()
        || !velk_coop_split_block() || (!velk_coop_alive(0) && !velk_coop_alive(1)))
        return 0;
    // At least one player is alive here, which emitter_seat relies on: with both dead it would
    // answer 0 or 1 without a living seat behind it.
    const int seat = emitter_seat(o);
    if (velk_coop_projected() && seat == 0)
        return 0;
    velk_coop_split_initialize();
    const uint32_t v0 = run_with_camera(cpu, f.volcano, address, seat_camera(seat), seat == 1);
    psx_mod_counter_add("velk.coop.volcano-emitter-view-ticks", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_volcano_fireball(CPUState* cpu, uint32_t address)
{
    const uint32_t fb = cpu->gpr[4];
    if (f.fireball || !stage_is(4) || !active_in(fb, k_actors, k_actor_bytes, k_actor_count, 33) || !split_play()
        || !velk_coop_split_block())
        return 0;
    const uint32_t owner = velk_coop_secondary_allocation_owner(fb);
    int seat;
    // The allocating seat keeps the fireball while +4 is 0 and that player lives; otherwise the
    // nearest seat takes it.
    if ((owner == 1 || owner == 2) && rb(fb + 4) == 0 && velk_coop_alive(int(owner) - 1))
        seat = int(owner) - 1;
    else
        seat = nearest(rh(fb + 10), rh(fb + 14));
    velk_coop_split_initialize();
    f.published = 0;
    const uint32_t v0 = run_with_camera(cpu, f.fireball, address, seat_camera(seat), false);
    // This must follow run_with_camera, whose restore would overwrite the shakes. Clearing
    // published before and after keeps old bits out and lets the idle test pass.
    apply_published_shakes();
    f.published = 0;
    psx_mod_counter_add("velk.coop.volcano-fireball-view-ticks", 1);
    return velk_coop_finish(cpu, v0);
}

void velk_coop_cannon_laser_origin(CPUState* cpu, uint32_t address)
{
    const uint32_t s0 = cpu->gpr[16], s1 = cpu->gpr[17];
    const bool first = address == k_cannon_first;
    if (!velk_coop_split_gate() || !active_in(s0, k_actors, k_actor_bytes, k_actor_count, first ? 20 : 36))
        return;
    const uint32_t stage = rb(VELK_STAGE_BYTE);
    if (!(stage == 7 || stage == 8 || (stage == 11 && !first))
        || !active_in(s1, k_enemies, k_enemy_bytes, k_enemy_count, -1) || rw(s0 + 124) != s1
        || (!velk_coop_alive(0) && !velk_coop_alive(1)))
        return;
    velk_coop_split_initialize();
    const int seat = nearest(rh(s1 + 10), rh(s1 + 14));
    // The camera x goes into the register that the hooked load does not write: v0 at the two sites
    // that load v1, and v1 at the one that loads v0.
    cpu->gpr[address == k_cannon_v1 ? 3 : 2] = uint32_t(int32_t(rh(seat_camera(seat) + 10)));
    psx_mod_counter_add("velk.coop.cannon-laser-view-origins", 1);
}

int velk_coop_intro_shake(CPUState* cpu, uint32_t address)
{
    const uint32_t c = address == k_shake_channel_1 ? 1 : 0;
    ShakeOrigin origin {};
    if (f.shake || !(stage_is(0) || stage_is(4)) || !split_play() || !velk_coop_split_block()
        || !shake_origin(cpu, &origin))
        return 0;
    velk_coop_split_initialize();
    const uint32_t flag = shake_flag(c);
    // Kept from before the routine runs, so the game camera's channel can be put back if its own
    // view does not qualify.
    const uint32_t kept_flags = uint32_t(rh(k_camera + 52));
    uint8_t kept[5];
    const uint32_t offsets[5] = { 54, 58, 60, 62, 69 };
    for (uint32_t i = 0; i < 5; i++)
        kept[i] = uint8_t(rb(k_camera + offsets[i] + c));
    const uint32_t v0 = run_flagged(cpu, f.shake, address, cpu->gpr[4], cpu->gpr[5]);

    const bool intro = stage_is(0);
    for (int seat = 0; seat < 2; seat++) {
        if (!velk_coop_alive(seat))
            continue;
        const uint32_t r = seat_camera(seat);
        const bool seen = sees(r, origin), clear = (uint32_t(rh(r + 52)) & flag) == 0;
        // A direct origin replaces a shake that is already flagged, while an indirect one only
        // starts on a clear channel.
        if (!((seen && (origin.direct || clear)) || (!origin.direct && !seen && rolling_window(r) && clear)))
            continue;
        copy_shake_command(r, k_camera, c);
        // Seat 1 with channel 0 sets bit 2. The note is needed because the surrounding handler
        // puts the game camera back afterwards.
        if (f.explosions || f.fireball)
            f.published |= 1u << (2 * uint32_t(seat) + c);
        static const char* const k_counters[2][2] = { { "velk.coop.p1-intro-shakes", "velk.coop.p2-intro-shakes" },
            { "velk.coop.p1-volcano-shakes", "velk.coop.p2-volcano-shakes" } };
        psx_mod_counter_add(k_counters[intro ? 0 : 1][seat], 1);
    }
    if (!sees(k_camera, origin) && (origin.direct || !rolling_window(k_camera))) {
        // Only this channel's bit returns to its old state: flags 17 with channel 1 previously off
        // become 16.
        wh(k_camera + 52, int32_t((uint32_t(rh(k_camera + 52)) & ~flag) | (kept_flags & flag)));
        for (uint32_t i = 0; i < 5; i++)
            wb(k_camera + offsets[i] + c, kept[i]);
    }
    return velk_coop_finish(cpu, v0);
}

int velk_coop_intro_explosions(CPUState* cpu, uint32_t address)
{
    const uint32_t o = cpu->gpr[4];
    if (f.explosions || !at(0, 0) || !active_in(o, k_floors, k_floor_bytes, k_floor_count, 28)
        || !velk_coop_split_gate() || velk_coop_projected())
        return 0;
    const VelkSplitActors p = actors();
    // Seat 0 keeps the explosions while alive unless a living seat 1 is further right; equal x
    // stays with seat 0.
    if (p.seat[0].alive && !(p.seat[1].alive && p.seat[0].x < p.seat[1].x))
        return 0;
    uint8_t saved[VELK_CAMERA_RECORD_BYTES];
    if (!velk_coop_split_scene_camera_begin(1, saved))
        return 0;
    f.published = 0;
    const uint32_t v0 = run_flagged(cpu, f.explosions, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_split_scene_camera_end(1, saved, 0);
    apply_published_shakes();
    f.published = 0;
    return velk_coop_finish(cpu, v0);
}
