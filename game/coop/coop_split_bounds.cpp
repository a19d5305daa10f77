// Stage objects that look at where the players are: the spatial stage actors run for the seat
// they concern (and apply their camera areas to each seat inside), and the game's view-bounds
// tests answer over the views of the seats that count.
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_floors.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_split_fixes.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"

using namespace velk_split;

namespace {

// Runs stage objects and view tests that know one player so that they account for both seats. The
// spatial hook picks a seat, runs the game's routine with that seat's player and camera in the
// game's records, then applies the object's camera area to the seats inside it. The bounds hook
// repeats a view test under each counted seat's camera and merges the answers. Both set a flag in
// the shared fix state around the nested call, so the same hook declines when entered again, and
// both put the game's camera back after borrowing it for a seat.
VelkSplitFixFlags& f = g_velk_split_fixes;

constexpr uint32_t k_spatial_area = 0x800B56F4u;
constexpr uint32_t k_setting_fields = 0x8010AE70u, k_setting_addresses = 0x8010AF9Cu;
constexpr uint32_t k_in_view = 0x8002B1E8u, k_lifetime = 0x8002B160u, k_visible = 0x8002B318u,
                   k_visible_near = 0x8002B288u, k_visible_wide = 0x8002B3C0u;

// The upper bound leaves room for the four limits and the first setting id, 10 bytes, below
// 0x80200000.
bool area_address(uint32_t area) { return area >= 0x80010000u && area <= 0x801FFFF6u; }

// The seats a script owner leaves to a test: that seat when alive, else every living seat.
int tested_seats(bool seats[2])
{
    const int owner = velk_coop_lifecycle_script_owner();
    // A dead script owner does not restrict the test; all living seats then count. With both seats
    // dead the result is 0 and both entries are false.
    const bool only = owner >= 0 && !velk_coop_lifecycle_paired_door() && velk_coop_alive(owner);
    int n = 0;
    for (int seat = 0; seat < 2; seat++) {
        seats[seat] = velk_coop_alive(seat) && (!only || seat == owner);
        n += seats[seat];
    }
    return n;
}

// A limit set B that moved inward and still holds a view.
bool narrowed(const SavedCamera& before)
{
    const auto was = [&before](uint32_t off) { return int16_t(before.bytes[off] | before.bytes[off + 1] << 8); };
    const int16_t max_x = rh(k_camera + 36), min_x = rh(k_camera + 38), max_y = rh(k_camera + 40),
                  min_y = rh(k_camera + 42);
    // One side moving in is enough, such as maximum x going from 1000 to 800. Equal maximum and
    // minimum still count as a valid view, but crossed limits do not.
    const bool inward = max_x < was(36) || min_x > was(38) || max_y < was(40) || min_y > was(42);
    return inward && max_x >= min_x && max_y >= min_y;
}

} // namespace

int velk_coop_in_camera_area(uint32_t area, int seat)
{
    if (!area_address(area) || seat < 0 || seat > 1 || !velk_coop_alive(seat))
        return 0;
    const VelkSplitActors p = actors();
    const int32_t x = p.seat[seat].x, y = p.seat[seat].y;
    const int32_t max_x = psx_mod_read_half(area), min_x = psx_mod_read_half(area + 2),
                  max_y = psx_mod_read_half(area + 4), min_y = psx_mod_read_half(area + 6);
    // All four edges count as inside; a dead seat or an unusable area address has already answered
    // 0.
    return x >= min_x && x <= max_x && y >= min_y && y <= max_y;
}

void velk_coop_apply_camera_area(uint32_t area, uint32_t camera)
{
    if (!area_address(area))
        return;
    wb(camera + 71, 2);
    for (uint32_t i = 0; i < 32; i++) {
        // At most 32 setting ids follow the four limits; the first id outside 1 to 74 ends the
        // list, as does a field number above 255.
        const uint32_t id = psx_mod_read_half(area + 8 + 2 * i);
        if (id < 1 || id > 74)
            return;
        const uint32_t field = psx_mod_read_half(k_setting_fields + 4 * id);
        if (field > 255)
            return;
        const uint32_t value = psx_mod_read_half(k_setting_fields + 4 * id + 2);
        const uint32_t target = rw(k_setting_addresses + 4 * (field & 0x3FFF));
        // Settings name addresses in the game's camera. One at k_camera + 36 is written to camera
        // + 36, so a seat record can be the target; odd addresses and ones outside the record are
        // skipped.
        if ((target & 1) == 0 && target >= k_camera && target + 2 <= k_camera + k_camera_bytes)
            wh(camera + (target - k_camera), int32_t(value));
    }
}

int velk_coop_spatial_stage_actor(CPUState* cpu, uint32_t address)
{
    const uint32_t o = cpu->gpr[4];
    const bool area_kind = address == k_spatial_area;
    if (f.spatial || !active_in(o, k_floors, k_floor_bytes, k_floor_count, area_kind ? 0 : 6) || !solo_play()
        || (velk_coop_split_views() && !velk_coop_split_gate()))
        return 0;
    VelkSplitActors p = actors();
    // When byte 4 is 0 there is no area to test, and every living seat qualifies.
    const uint32_t area = area_kind && rb(o + 4) ? rw(o + 24) : 0;
    bool qualifies[2];
    for (int seat = 0; seat < 2; seat++) {
        if (area_kind)
            qualifies[seat] = area ? velk_coop_in_camera_area(area, seat) != 0 : p.seat[seat].alive != 0;
        else
            qualifies[seat]
                = p.seat[seat].alive && (rb(o + 2) < 16 ? p.seat[seat].x >= rh(o + 10) : p.seat[seat].y >= rh(o + 14));
    }
    const int owner = velk_coop_lifecycle_script_owner();
    const bool by_distance = !(owner >= 0 && !velk_coop_lifecycle_paired_door());
    int seat = owner;
    if (by_distance) {
        VelkSplitActors among = p;
        // Seats that do not qualify are hidden from the distance test, so a farther seat inside
        // the area wins over a nearer one outside. If neither qualifies, both living seats
        // compete.
        if (qualifies[0] || qualifies[1])
            for (int s = 0; s < 2; s++)
                among.seat[s].alive = qualifies[s];
        seat = velk_coop_view_nearest(&among, rh(o + 10), rh(o + 14), 0);
    }

    SavedCamera before;
    // Keeps the limits from before the run, which narrowed() compares with those the object leaves
    // behind.
    before.save();
    uint32_t v0;
    if (seat == 1) {
        const uint32_t campaign = rb(VELK_CAMPAIGN_BYTE);
        // Must be set before the partner enters the records, or the split gate would refuse the
        // scene camera below.
        velk_coop_split_set_spatial_call(1);
        velk_coop_enter_second();
        // Entering the partner may change the campaign byte, so the object is given the value from
        // before the swap.
        wb(VELK_CAMPAIGN_BYTE, campaign);
        uint8_t saved[VELK_CAMERA_RECORD_BYTES];
        const bool camera = velk_coop_split_scene_camera_begin(1, saved) != 0;
        v0 = run_flagged(cpu, f.spatial, address, o, cpu->gpr[5]);
        // Without commit, seat 1's record keeps what the object did to the camera while the game's
        // record returns to its earlier contents.
        if (camera)
            velk_coop_split_scene_camera_end(1, saved, 0);
        // Read from the player record while the partner is still in it, so this has to come before
        // the leave.
        wb(VELK_CAMPAIGN_BYTE, rb(VELK_PLAYER_RECORD + 2));
        velk_coop_leave_second();
        velk_coop_split_set_spatial_call(0);
    } else {
        v0 = run_flagged(cpu, f.spatial, address, o, cpu->gpr[5]);
    }
    if (area_kind) {
        velk_coop_lifecycle_expand_door_floor(rh(k_camera + 40));
        // Positions are read again because the object's routine or the door floor call may have
        // changed them.
        p = actors();
        if (by_distance && !velk_coop_split_views()) {
            const int other = seat ^ 1;
            const int32_t x = p.seat[other].x, y = p.seat[other].y;
            // With one shared camera, a room entry starts when the limits closed in and left the
            // other player out of reach. The margins are 320 and 256 pixels past the maxima: with
            // maximum x 1000, a player at 1320 is still in and one at 1321 is out.
            if (p.seat[0].alive && p.seat[1].alive && narrowed(before)
                && (x < rh(k_camera + 38) || x > rh(k_camera + 36) + 320 || y < rh(k_camera + 42)
                    || y > rh(k_camera + 40) + 256))
                velk_coop_lifecycle_room_entry(seat);
        } else if (by_distance && area && !rb(k_scene_hold) && !rb(k_ride_hold)) {
            velk_coop_split_initialize();
            const int lead = p.seat[0].alive ? 0 : 1;
            for (int s = 0; s < 2; s++) {
                if (!velk_coop_in_camera_area(area, s))
                    continue;
                velk_coop_apply_camera_area(area, seat_camera(s));
                // The game's record gets the area's settings once, through the first living seat,
                // and only if that seat is inside.
                if (s == lead)
                    velk_coop_apply_camera_area(area, k_camera);
            }
        }
    }
    psx_mod_counter_add(seat == 1 ? "velk.coop.p2-spatial-stage" : "velk.coop.p1-spatial-stage", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_actor_bounds(CPUState* cpu, uint32_t address)
{
    const uint32_t a = cpu->gpr[4];
    if (f.bounds || !velk_coop_split_gate() || rb(a + 20) > 2)
        return 0;
    if (address == k_lifetime && velk_coop_lifecycle_assessment_bounds(cpu))
        return velk_coop_finish(cpu, 1);
    uint32_t target = address, a1 = cpu->gpr[5], a2 = cpu->gpr[6];
    if (address == k_lifetime) {
        target = k_in_view;
        // The lifetime, near and wide tests are rewritten as one of two base tests with fixed
        // margins: 64 by 64, 32 by 32, and 96 by 80.
        a1 = a2 = 64;
    } else if (address == k_visible_near) {
        target = k_visible;
        a1 = a2 = 32;
    } else if (address == k_visible_wide) {
        target = k_visible;
        a1 = 96;
        a2 = 80;
    }
    velk_coop_split_initialize();
    bool seats[2];
    tested_seats(seats);
    SavedCamera saved;
    saved.save();
    const uint32_t kept_a2 = cpu->gpr[6];
    const bool in_view_family = target == k_in_view;
    // These starting values are the answers when no seat is tested: 1 for the in-view family, 0
    // for the visible one.
    uint32_t v0 = in_view_family ? 1 : 0;
    bool shown = false;
    for (int seat = 0; seat < 2; seat++) {
        if (!seats[seat])
            continue;
        copy_camera(k_camera, seat_camera(seat));
        // The second margin travels in the register, which a previous seat's run may have changed,
        // so it is set again for each seat.
        cpu->gpr[6] = a2;
        const uint32_t r = run_flagged(cpu, f.bounds, target, a, a1);
        if (in_view_family) {
            // A 0 from any tested seat makes the merged answer 0; it stays 1 only if none of them
            // returned 0.
            if (r == 0)
                v0 = 0;
        } else if (rb(a + 3)) {
            shown = true;
            v0 = r;
        }
    }
    cpu->gpr[6] = kept_a2;
    saved.restore();
    // Each run leaves byte 3 for its own seat, so a hidden second seat would erase the first one's
    // result; the merged value is written last.
    if (!in_view_family)
        wb(a + 3, shown ? 1 : 0);
    return velk_coop_finish(cpu, v0);
}
