// Split cameras: one copy of the game camera record per seat in a guest block, swapped into the
// game's record around every piece of game code that reads or moves the camera.
#include "game/coop/coop_split.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_enrol.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split_fixes.h"
#include "game/coop/coop_split_backgrounds.h"
#include "game/coop/coop_warp.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "render/pipeline/render_pass.h"
#include "runtime/core/bus/psx_mod_arena.h"

namespace {

// Keeps one camera for each of the two seats in a guest block and lends the game's single camera
// record to one seat at a time. The first eligible call copies the game's camera to both seats.
// After that, prepare loads a seat's record before its update; split_camera stores the result,
// runs the other seat's update through the same game record and puts the first result back. The
// block also remembers whose camera the game's record holds, so an unneeded reload is skipped. The
// camera update path asks available() first, which refuses inside a local view.
constexpr uint32_t k_camera = 0x801419B0u;
constexpr uint32_t k_block_bytes = 4904;
constexpr uint32_t k_seat_records = 16;
// Three layers of 84 bytes make up the 252-byte camera record.
constexpr uint32_t k_layer_bytes = 84;
constexpr uint32_t k_scene_hold = 0x801721D0u, k_ride_hold = 0x801721DCu, k_flip_byte = 0x801721E6u;
constexpr uint32_t k_camera_follow_a = 0x80027D40u, k_camera_follow_b = 0x800281E8u;
constexpr uint32_t k_door_actors = 0x80165A30u, k_door_actor_bytes = 140, k_door_actor_count = 32;
constexpr uint32_t k_enemy_pool = 0x8013BED0u, k_enemy_bytes = 156, k_enemy_count = 48;

// Host statics (not in snapshots): the block's guest address and the re-entrancy flags.
uint32_t state;
uint32_t spatial_call;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
int16_t rh(uint32_t a) { return int16_t(psx_mod_read_half(a)); }
uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
void wh(uint32_t a, int32_t v) { psx_mod_write_half(a, uint16_t(v)); }

// Seat 0's record starts at block offset 16 and seat 1's at 268. Word 0 is the initialized flag
// and word 8 the projected seat.
uint32_t seat_record(int seat) { return state + k_seat_records + VELK_CAMERA_RECORD_BYTES * uint32_t(seat); }
// 0 means no seat has claimed the game's record yet; otherwise the value is seat + 1, so seat 0
// can be told from none.
uint32_t projected_seat() { return rw(state + 8); }
void set_projected(int seat) { psx_mod_write_word(state + 8, uint32_t(seat + 1)); }
bool script_runs() { return velk_coop_lifecycle_script_running() != 0; }
bool paired_door() { return velk_coop_lifecycle_paired_door() != 0; }
bool in_view() { return psx_mod_local_view_scope() != 0; }

void copy_camera(uint32_t dst, uint32_t src)
{
    uint8_t bytes[VELK_CAMERA_RECORD_BYTES];
    velk_coop_capture(src, bytes, sizeof bytes);
    velk_coop_project(dst, bytes, sizeof bytes);
}

// Clearing word 0 makes the next initialize_cameras copy the game's camera to both seats again,
// and clearing word 8 drops the claim on the game's record.
void zero_block()
{
    for (uint32_t i = 0; i < k_block_bytes; i += 4)
        psx_mod_write_word(state + i, 0);
    spatial_call = 0;
    velk_coop_split_fixes_reset();
    velk_coop_stage_backgrounds_clear();
}

// The partner out of the records, or a hook that runs its code with it in them on purpose.
bool partner_clear() { return !velk_coop_projected() || velk_coop_combat_actor_context() || spatial_call; }

// With split views off, state stays 0 and this fails before any guest read through the block.
bool available()
{
    return state && velk_coop_split_views() && velk_coop_ready() && partner_clear() && rb(VELK_MODE_BYTE) == 6 &&
           !in_view();
}

void initialize_cameras()
{
    // A set flag means the seat records already hold their own cameras; copying again would throw
    // both away.
    if (rw(state))
        return;
    copy_camera(seat_record(0), k_camera);
    copy_camera(seat_record(1), k_camera);
    psx_mod_write_word(state, 1);
}

// The game's lift moves the camera a second time after the other seat's update; keep it there.
int16_t half_of(const uint8_t* record, uint32_t off)
{
    int16_t v;
    std::memcpy(&v, record + off, 2);
    return v;
}

void brindle_lift_scroll(const uint8_t* updated)
{
    if (rb(VELK_STAGE_BYTE) != 3 || rb(VELK_SECTION_BYTE) != 1)
        return;
    // The lift fix applies only while the x limits in both sets still equal those of the first
    // seat's update; a seat with other x limits keeps its own scroll.
    for (uint32_t off : {28u, 30u, 36u, 38u})
        if (rh(k_camera + off) != half_of(updated, off))
            return;
    bool lift = false;
    for (uint32_t i = 0; i < k_door_actor_count && !lift; i++) {
        const uint32_t a = k_door_actors + k_door_actor_bytes * i;
        lift = rb(a) && rb(a + 1) == 14 && rb(a + 4) == 1 && rb(a + 5) == 1;
    }
    if (!lift)
        return;
    for (uint32_t off : {12u, 24u})
        velk_coop_project(k_camera + off, updated + off, 4);
    // The maximum and minimum y of both limit sets go back together with the two scroll words, so
    // the restored position and its limits agree.
    for (uint32_t off : {32u, 34u, 40u, 42u})
        wh(k_camera + off, half_of(updated, off));
    psx_mod_counter_add("velk.coop.split-lift-scroll", 1);
}

bool enemy_record(uint32_t a)
{
    // The range test comes first so the subtraction cannot wrap; the remainder test then rejects
    // addresses that point inside a record.
    return a >= k_enemy_pool && a < k_enemy_pool + k_enemy_bytes * k_enemy_count && (a - k_enemy_pool) % k_enemy_bytes == 0;
}

bool release_ready(uint32_t actor) { return available() && rw(state) && enemy_record(actor); }

// Every seat still held at x (its limits set B x pair both x, y pair the game camera's) gets the
// game camera's x pair, and its mode byte when asked.
void publish_camera_enclosure_release(int16_t x, bool with_mode, const char* counter)
{
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_record(seat);
        // A seat that has already moved on fails this test and keeps its limits. With x = 1104, a
        // seat at 1104/1104 is released, while one at 1152/1104 is skipped, so a repeated call
        // does nothing more.
        if (rh(r + 36) != x || rh(r + 38) != x || rh(r + 40) != rh(k_camera + 40) || rh(r + 42) != rh(k_camera + 42))
            continue;
        wh(r + 36, rh(k_camera + 36));
        wh(r + 38, rh(k_camera + 38));
        if (with_mode)
            psx_mod_write_byte(r + 72, uint8_t(rb(k_camera + 72)));
        psx_mod_counter_add(counter, 1);
    }
}

bool limits_b(uint32_t r, int16_t max_x, int16_t min_x, int16_t max_y, int16_t min_y)
{
    return rh(r + 36) == max_x && rh(r + 38) == min_x && rh(r + 40) == max_y && rh(r + 42) == min_y;
}

} // namespace

int velk_coop_split_activate(void)
{
    state = 0;
    spatial_call = 0;
    velk_coop_split_fixes_reset();
    velk_coop_stage_backgrounds_clear();
    // Activation without split views succeeds with no block, which leaves the block-based
    // functions inert.
    if (!velk_coop_split_views())
        return 1;
    state = psx_mod_memory_alloc(k_block_bytes, 4);
    if (!state)
        return 0;
    // The block and hook state are not cleared while the partner is in the records or a local view
    // is open.
    if (!velk_coop_projected() && !in_view())
        zero_block();
    psx_mod_counter_add("velk.coop.split-state", state);
    return 1;
}

void velk_coop_split_reset(void)
{
    if (state && !velk_coop_projected() && !in_view())
        zero_block();
}

// Each byte goes through an FNV-1a step, xor and then multiply, so byte order matters. Without a
// block the hash passes through unchanged.
uint32_t velk_coop_split_digest(uint32_t hash)
{
    if (!state)
        return hash;
    uint8_t block[k_block_bytes]; // read in one go: the digest runs twice each local frame
    velk_coop_capture(state, block, k_block_bytes);
    for (uint8_t b : block)
        hash = (hash ^ b) * 16777619u;
    return hash;
}

int velk_coop_split_ready(void)
{
    return spatial_call == 0 && velk_coop_split_fixes_idle() && velk_coop_stage_backgrounds_idle();
}

// Hands the walk the block's address alone; the block's contents are not passed here.
int velk_coop_split_snapshot(VelkSnapshotWalk* walk)
{
    velk_walk_expect(walk, state);
    return int(walk->ok);
}

int velk_coop_split_camera_copy(int seat, uint8_t* out)
{
    if (!state || !velk_coop_split_views() || seat < 0 || seat >= 2)
        return 0;
    uint32_t source = k_camera;
    // During a script, except at a paired door, the game's own camera is shown to both seats.
    // Otherwise a dead seat borrows the living seat's record, and seat 0's is used when both are
    // dead.
    if (rw(state) && (!script_runs() || paired_door())) {
        const int other = seat ^ 1;
        source = velk_coop_alive(seat) ? seat_record(seat) : velk_coop_alive(other) ? seat_record(other) : seat_record(0);
    }
    velk_coop_capture(source, out, VELK_CAMERA_RECORD_BYTES);
    return 1;
}

void velk_coop_split_camera_scroll(int seat, const uint8_t* bytes)
{
    if (seat < 0 || seat >= 2 || !available())
        return;
    initialize_cameras();
    // bytes must hold three entries; they land at record offsets 71, 155 and 239.
    for (uint32_t layer = 0; layer < 3; layer++)
        psx_mod_write_byte(seat_record(seat) + k_layer_bytes * layer + 71, bytes[layer]);
}

void velk_coop_split_camera_prepare(int seat)
{
    if (seat < 0 || seat >= 2 || !available())
        return;
    initialize_cameras();
    const uint32_t p = projected_seat();
    // When p is 0 or already this seat, the game's record is left alone because it is the camera
    // to continue from. During a script or a hold it also stays in place and is merely claimed for
    // the seat below.
    if (p != 0 && p != uint32_t(seat + 1) && !script_runs() && rb(k_scene_hold) == 0 && rb(k_ride_hold) == 0)
        copy_camera(k_camera, seat_record(seat));
    set_projected(seat);
}

void velk_coop_split_camera(CPUState* cpu, int seat)
{
    if (seat < 0 || seat >= 2 || !available())
        return;
    initialize_cameras();
    uint8_t updated[VELK_CAMERA_RECORD_BYTES];
    // Taken before the follow calls, so the game's record can be put back to its state right after
    // the update while the seat's copy keeps the followed result.
    velk_coop_capture(k_camera, updated, sizeof updated);
    velk_coop_call(cpu, k_camera_follow_a, 0, 0);
    velk_coop_call(cpu, k_camera_follow_b, 0, 0);
    copy_camera(seat_record(seat), k_camera);
    set_projected(seat);
    velk_coop_project(k_camera, updated, sizeof updated);

    const int other = seat ^ 1;
    const bool door = paired_door();
    // A paired door lets the other seat follow even through a script or ride hold; a dead seat
    // never follows.
    const bool other_follows = (door || !script_runs()) &&
                               (rb(k_ride_hold) == 0 || door || velk_coop_lifecycle_sunder_active()) &&
                               velk_coop_alive(other);
    if (!other_follows) {
        // A seat that does not follow takes this seat's camera, so both are equal when separate
        // updates resume.
        copy_camera(seat_record(other), seat_record(seat));
        velk_coop_lifecycle_camera_bounds(cpu, seat);
        return;
    }
    const uint32_t o = seat_record(other);
    if (door) {
        // Both seats share the larger maximum y: 256 and 512 give 512 for both.
        const int16_t m = std::max(rh(k_camera + 40), rh(o + 40));
        wh(seat_record(seat) + 40, m);
        wh(o + 40, m);
        wh(k_camera + 40, m);
        // Captured again because the final restore would otherwise undo the maximum y just
        // written.
        velk_coop_capture(k_camera, updated, sizeof updated);
    }
    // The first two words of the record come from the game's camera, not from the other seat's
    // last copy.
    for (uint32_t i = 0; i < 8; i += 4)
        psx_mod_write_word(o + i, rw(k_camera + i));
    copy_camera(k_camera, o);
    // Seat 1's update needs the partner in the player records; the matching leave must come after
    // both follow calls.
    if (other == 1)
        velk_coop_enter_second();
    velk_coop_call(cpu, VELK_CAMERA_UPDATE, 0, 0);
    // Runs before the follow calls and the copy back, so both work from the corrected scroll.
    brindle_lift_scroll(updated);
    velk_coop_call(cpu, k_camera_follow_a, 0, 0);
    velk_coop_call(cpu, k_camera_follow_b, 0, 0);
    if (other == 1)
        velk_coop_leave_second();
    copy_camera(o, k_camera);
    velk_coop_project(k_camera, updated, sizeof updated);
    psx_mod_counter_add("velk.coop.split-camera-ticks", 1);
    if (door)
        psx_mod_counter_add("velk.coop.split-paired-door-camera-ticks", 1);
}

// On 1 the caller must pass the same saved buffer to the end call; on 0 saved is untouched and no
// end call is needed.
int velk_coop_split_scene_camera_begin(int seat, uint8_t* saved)
{
    if (!available() || seat < 0 || seat >= 2 || (script_runs() && !paired_door()) || rb(k_scene_hold) != 0 ||
        (rb(k_ride_hold) != 0 && !velk_coop_lifecycle_sunder_active()))
        return 0;
    initialize_cameras();
    velk_coop_capture(k_camera, saved, VELK_CAMERA_RECORD_BYTES);
    copy_camera(k_camera, seat_record(seat));
    return 1;
}

void velk_coop_split_scene_camera_end(int seat, const uint8_t* saved, int commit)
{
    // available() is not asked again, so a mode change between begin and end cannot keep the saved
    // record from being restored.
    if (!state || seat < 0 || seat >= 2)
        return;
    copy_camera(seat_record(seat), k_camera);
    // With commit the game keeps this seat's camera and the claim moves to it; without it the
    // earlier camera returns and the claim is unchanged.
    if (commit)
        set_projected(seat);
    else
        velk_coop_project(k_camera, saved, VELK_CAMERA_RECORD_BYTES);
}

void velk_coop_split_door_camera_bounds(uint32_t seats, const int16_t* bounds)
{
    if (!available())
        return;
    initialize_cameras();
    for (int seat = 0; seat < 2; seat++) {
        if (!(seats >> seat & 1))
            continue;
        for (uint32_t set : {28u, 36u})
            for (uint32_t i = 0; i < 4; i++) {
                wh(seat_record(seat) + set + 2 * i, bounds[i]);
                // A projected seat needs the limits in the game's record too: prepare would not
                // reload it, and the next split_camera copies the game's record over the seat's.
                if (projected_seat() == uint32_t(seat + 1))
                    wh(k_camera + set + 2 * i, bounds[i]);
            }
    }
}

void velk_coop_split_commit_scene_camera(int seat)
{
    // Unlike available(), this does not test the mode byte or whether the partner is in the
    // records.
    if (!state || !velk_coop_split_views() || !velk_coop_ready() || in_view() || seat < 0 || seat >= 2)
        return;
    initialize_cameras();
    copy_camera(k_camera, seat_record(seat));
    set_projected(seat);
    psx_mod_counter_add("velk.coop.intro-entry-camera-commits", 1);
}

void velk_coop_split_commit_door_minimum(int16_t x)
{
    if (!state || !velk_coop_split_views() || !velk_coop_ready() || rb(VELK_MODE_BYTE) != 6 || in_view())
        return;
    initialize_cameras();
    // Offset 38 is the minimum x of limit set B; set A and the game's own record are not touched.
    wh(seat_record(0) + 38, x);
    wh(seat_record(1) + 38, x);
}

void velk_coop_split_flip_cameras(void)
{
    if (!available() || !rw(state))
        return;
    const bool flipped = rb(k_flip_byte) != 0;
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_record(seat);
        for (uint32_t layer = 0; layer < 3; layer++) {
            const uint32_t l = r + k_layer_bytes * layer;
            const uint32_t mirror = layer == 0 ? 0x07000000u : 0x09000000u;
            // Subtracting from a fixed sum is its own inverse. On layer 0, 0x02000000 becomes
            // 0x05000000, and a second flip gives 0x02000000 again.
            psx_mod_write_word(l + 12, mirror - rw(l + 12));
            psx_mod_write_word(l + 24, mirror - rw(l + 24));
            if (layer == 0)
                for (uint32_t off : {32u, 34u, 40u, 42u})
                    wh(l + off, rh(k_camera + off));
            else if (layer == 1)
                wh(l + 66, rh(l + 66) + (flipped ? 256 : 0) - 128);
            else
                wh(l + 66, rh(l + 66) + (flipped ? 192 : -192));
            psx_mod_write_byte(l + 76, 1);
        }
    }
}

void velk_coop_split_vortane_drop_release(uint32_t actor)
{
    if (!release_ready(actor) || rb(VELK_STAGE_BYTE) != 12 || rb(VELK_SECTION_BYTE) != 1 || !rb(actor) ||
        rb(actor + 1) != 68 || rb(actor + 4) != 2 || rb(actor + 5) != 4 || !limits_b(k_camera, 1728, 1056, 512, 512))
        return;
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_record(seat);
        // The held seat differs from the game's camera in maximum x (1088 against 1728) and
        // minimum y (256 against 512), so writing those two completes the match. The seat then
        // fails this test on later calls.
        if (!limits_b(r, 1088, 1056, 512, 256))
            continue;
        wh(r + 36, rh(k_camera + 36));
        wh(r + 42, rh(k_camera + 42));
        psx_mod_counter_add("velk.coop.split-vortane-drop-releases", 1);
    }
}

void velk_coop_split_vortane_victory_release(uint32_t actor)
{
    // Here the actor's first byte must be 0, the opposite of the other two releases. The game's x
    // limits must already be 1152 and 1104, so a seat held at 1104/1104 opens to that pair.
    if (!release_ready(actor) || rb(VELK_STAGE_BYTE) != 12 || rb(VELK_SECTION_BYTE) != 1 || rb(actor) != 0 ||
        rh(k_camera + 36) != 1152 || rh(k_camera + 38) != 1104)
        return;
    publish_camera_enclosure_release(1104, false, "velk.coop.split-vortane-victory-camera-releases");
}

void velk_coop_split_pyrewing_camera_release(uint32_t actor)
{
    if (!release_ready(actor))
        return;
    const bool high = rb(VELK_STAGE_BYTE) == 12 && rb(VELK_SECTION_BYTE) == 0 && rb(VELK_CHECKPOINT_BYTE) == 2;
    const bool low = rb(VELK_STAGE_BYTE) == 4 && rb(VELK_SECTION_BYTE) == 1;
    if ((!high && !low) || !rb(actor) || rb(actor + 1) != 65 || rb(actor + 4) != 1 || rb(actor + 5) != 3)
        return;
    // The held seat sits with both x limits at the maximum: 432/432 opens to 432/272 in the first
    // case, 5264/5264 to 5264/5104 in the second. The mode byte is copied along with them.
    const int16_t max_x = high ? 432 : 5264, min_x = high ? 272 : 5104;
    if (rh(k_camera + 36) != max_x || rh(k_camera + 38) != min_x || rb(k_camera + 72) != 4)
        return;
    publish_camera_enclosure_release(max_x, true, "velk.coop.split-pyrewing-camera-releases");
}

uint32_t velk_coop_split_block(void) { return state; }

uint32_t velk_coop_split_enemy_owner(uint32_t index)
{
    // Index 47 reads block offset 1700; an index past the pool answers 0, the same as no owner.
    return state && index < k_enemy_count ? rw(state + 1512 + 4 * index) : 0;
}

uint32_t velk_coop_split_seat_record(int seat) { return state && seat >= 0 && seat < 2 ? seat_record(seat) : 0; }

int velk_coop_split_view_seat(int seat)
{
    if (seat < 0 || seat >= 2)
        seat = 0;
    const int owner = velk_coop_lifecycle_script_owner();
    // A script's owner is shown to both seats, even when it is not alive; a paired door leaves
    // each seat its own view.
    if (owner >= 0 && !paired_door())
        return owner;
    if (velk_coop_alive(seat))
        return seat;
    return velk_coop_alive(seat ^ 1) ? seat ^ 1 : 0;
}

int velk_coop_split_gate(void) { return available(); }

void velk_coop_split_initialize(void)
{
    if (state)
        initialize_cameras();
}

uint32_t velk_coop_split_projected_seat(void) { return state ? projected_seat() : 0; }

// While set, available() accepts the partner in the records and velk_coop_split_ready reports 0,
// so the caller must clear it when done.
void velk_coop_split_set_spatial_call(uint32_t on) { spatial_call = on; }

void velk_coop_split_actors(VelkSplitActors* out)
{
    for (int seat = 0; seat < 2; seat++) {
        // Takes the signed upper half of a 16.16 position, so 0x00A08000 gives 160 and 0xFFFF8000
        // gives -1.
        out->seat[seat].x = int16_t(uint32_t(velk_seat_word(seat, 0x08)) >> 16);
        out->seat[seat].y = int16_t(uint32_t(velk_seat_word(seat, 0x0C)) >> 16);
        out->seat[seat].alive = velk_coop_alive(seat);
    }
}
