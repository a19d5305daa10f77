// Background planes under split views: the game runs its background actors once for the camera
// it holds; the changes are carried into both seats' records, with the parallax corrected for
// the seat whose camera was not the game's.
#include "game/coop/coop_split_backgrounds.h"

#include <cstring>

#include "game/coop/coop_combat_state.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_doors.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_scenes.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_stage_camera.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "render/pipeline/render_pass.h"

namespace {

// Hooks the game's background routines, lets each run through velk_coop_call, and carries what it
// changed in the game camera into the two seat records. Most hooks capture the camera before and
// after the call, pass the changed bytes on, and then set the seat positions by a rule of their
// own. The jungle hook instead replays the routine on a private actor copy for each living seat.
// The host statics mark a call in progress, so a nested entry falls through with 0, and they must
// be zero again before the idle check can pass.
constexpr uint32_t k_layer = VELK_CAMERA_LAYER_BYTES;
constexpr uint32_t k_train_a = 0x800D8648u, k_train_b = 0x800D9218u, k_galesk = 0x800DA298u;
constexpr uint32_t k_train_foreground = 0x800D964Cu;
constexpr uint32_t k_jungle = 0x800D8ED4u, k_snow = 0x800B75C8u;
constexpr uint32_t k_fortress = 0x800DA7C0u, k_spaceport = 0x800DA878u;
constexpr uint32_t k_floors = 0x80142F98u, k_floor_bytes = 48, k_floor_count = 32;
constexpr uint32_t k_panorama_limit = 0x80172224u, k_foreground_hold = 0x80141984u;
// Offsets of the seats' actor copies inside the split block. They lie 192 bytes apart, so the
// copied actor table must not be larger than that.
constexpr uint32_t k_seat_copies[2] = {1128, 1320};

// Host statics: which hook is inside its game call (1 moving background, 2 its foreground,
// 3 snow, 4 fortress), the train scene and jungle flags and the moving background's scratch.
uint32_t background_call, train_scene, jungle_call;
// Set by the foreground hook during the moving background's call and read by that hook after the
// call returns.
uint32_t background_actor, parallax;
int32_t scroll_delta;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
void ww(uint32_t a, uint32_t v) { psx_mod_write_word(a, v); }

uint32_t seat_record(int seat) { return velk_coop_split_seat_record(seat); }
bool in_view() { return psx_mod_local_view_scope() != 0; }
bool stage_is(uint32_t stage) { return rb(VELK_STAGE_BYTE) == stage; }

bool background_actor_of(uint32_t a, uint32_t kind)
{
    // The range and slot alignment are checked before the kind byte is read, so an arbitrary
    // register value is never dereferenced.
    return a >= VELK_BACKGROUND_ACTORS && a < VELK_BACKGROUND_ACTORS + VELK_BACKGROUND_BYTES * VELK_BACKGROUND_SLOTS &&
           (a - VELK_BACKGROUND_ACTORS) % VELK_BACKGROUND_BYTES == 0 && rb(a + 1) == kind;
}

bool floor_object_of(uint32_t a, uint32_t kind)
{
    return a >= k_floors && a < k_floors + k_floor_bytes * k_floor_count && (a - k_floors) % k_floor_bytes == 0 &&
           rb(a + 1) == kind;
}

// Bytes the game call changed in a layer go into the seat's layer, but the position words
// (x, y and their previous values), which each hook sets by its own rule.
void propagate(uint32_t seat_layer, const uint8_t* before, const uint8_t* after)
{
    for (uint32_t i = 0; i < k_layer; i++) {
        // Bytes the call left alone are skipped too, so a seat keeps its own value wherever the
        // two cameras already differed.
        if ((i >= 8 && i < 16) || (i >= 20 && i < 28) || before[i] == after[i])
            continue;
        psx_mod_write_byte(seat_layer + i, after[i]);
    }
}

int32_t word_of(const uint8_t* record, uint32_t off)
{
    int32_t v;
    std::memcpy(&v, record + off, 4);
    return v;
}

// Adds as unsigned, so a negative delta works by wrapping and signed overflow cannot occur.
void add_word(uint32_t a, int32_t delta) { ww(a, rw(a) + uint32_t(delta)); }

// Halved n times, each truncating toward zero.
int32_t halve(int32_t v, uint32_t n)
{
    // Division differs from a shift for odd negative values: -3 becomes -1 here, while -3 >> 1
    // gives -2.
    for (uint32_t i = 0; i < n; i++)
        v /= 2;
    return v;
}

uint32_t copy_of(int seat, uint32_t actor)
{
    // Keeps the actor's offset within its table, so different slots get different copies.
    return velk_coop_split_block() + k_seat_copies[seat] + (actor - VELK_BACKGROUND_ACTORS);
}

uint32_t guest_call(CPUState* cpu, uint32_t function, uint32_t a0, uint32_t a1, bool second)
{
    // Enter and leave must stay paired around the call, or the second player's state would remain
    // in place for the code that follows.
    if (second)
        velk_coop_enter_second();
    const uint32_t v0 = velk_coop_call(cpu, function, a0, a1);
    if (second)
        velk_coop_leave_second();
    return v0;
}

bool script_owner_alone() { return velk_coop_lifecycle_script_owner() >= 0 && !velk_coop_lifecycle_paired_door(); }

} // namespace

void velk_coop_train_panorama_wrap(uint32_t layer)
{
    // Bytes 77 and 78 are the first and last 256-pixel screens of the panorama. With 2 and 4, x at
    // or above 1280 jumps to 512, and x at or below 256 jumps to 1024. The write covers just the
    // integer half of x, so the fraction survives.
    const uint32_t lo = rb(layer + 77), hi = rb(layer + 78);
    if (rb(layer + 4) != 5 || lo > hi || hi >= rb(k_panorama_limit))
        return;
    const int32_t x = int16_t(psx_mod_read_half(layer + 10));
    if (x >= int32_t(hi + 1) * 256)
        psx_mod_write_half(layer + 10, uint16_t(lo * 256));
    else if (lo != 0 && x <= int32_t(lo - 1) * 256)
        psx_mod_write_half(layer + 10, uint16_t(hi * 256));
}

int velk_coop_moving_background(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    const bool train = address == k_train_a || address == k_train_b;
    const uint32_t kind = address == k_train_a ? 0 : address == k_train_b ? 2 : 5;
    const uint32_t stage = train ? 8 : 7;
    // The outer entry offers the whole train scene to the lifecycle code first. While train_scene
    // is set, a nested entry skips this block and can take the inside path below. If the scene is
    // not handled, control goes on to the ordinary split handling.
    if (train && !train_scene && !background_call && velk_coop_ready() && !velk_coop_projected() && !in_view() &&
        rb(VELK_MODE_BYTE) == 6 && stage_is(8) && background_actor_of(a0, kind)) {
        train_scene = 1;
        const int handled = velk_coop_lifecycle_train(cpu, address);
        train_scene = 0;
        if (handled) {
            const uint32_t p = velk_coop_split_projected_seat();
            // The projected seat is numbered from 1, with 0 for none. Its planes 1 and 2 are
            // copied back so that the game camera agrees with that seat's record after the scene.
            if (velk_coop_split_block() && velk_coop_split_views() && p != 0) {
                uint8_t planes[2 * k_layer];
                velk_coop_capture(seat_record(int(p - 1)) + k_layer, planes, sizeof planes);
                velk_coop_project(VELK_GAME_CAMERA + k_layer, planes, sizeof planes);
            }
            return handled;
        }
    }
    // velk_coop_call runs the hooked address itself; a nested entry must return 0 here instead of
    // starting a second capture.
    if (background_call)
        return 0;
    // Within a train scene the second player may be projected; outside it, the next test refuses
    // that case.
    const bool inside = train_scene == 1 && velk_coop_split_block() && velk_coop_split_views() && velk_coop_ready() &&
                        !in_view();
    if (!inside && (!velk_coop_split_gate() || velk_coop_projected()))
        return 0;
    if (!stage_is(stage) || !background_actor_of(a0, kind))
        return 0;

    velk_coop_split_initialize();
    uint8_t before[VELK_CAMERA_RECORD_BYTES], after[VELK_CAMERA_RECORD_BYTES];
    velk_coop_capture(VELK_GAME_CAMERA, before, sizeof before);
    // Read before the call, since the routine may change the actor's byte 4.
    const bool galesk = address == k_galesk && rb(a0 + 4) < 2;
    background_actor = a0;
    parallax = 0;
    scroll_delta = 0;
    background_call = 1;
    const uint32_t v0 = velk_coop_call(cpu, address, a0, cpu->gpr[5]);
    velk_coop_capture(VELK_GAME_CAMERA, after, sizeof after);

    const uint32_t p = velk_coop_split_projected_seat();
    // The seat whose camera the game used for this call. Its deltas need no parallax correction.
    const int used = inside && velk_coop_projected() ? 1 : p ? int(p - 1) : 0;
    // How far the game camera's plane 0 had scrolled before the call, as x minus previous x.
    const int32_t game_scroll0 = word_of(before, 8) - word_of(before, 20);
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_record(seat);
        const int32_t ds = int32_t(rw(r + 8) - rw(r + 20));
        for (uint32_t i = 0; i < 3; i++) {
            const uint32_t l = r + k_layer * i, o = k_layer * i;
            propagate(l, before + o, after + o);
            // Plane 0 receives the changed bytes but no movement, because its position is the
            // seat's own camera.
            if (i == 0)
                continue;
            int32_t dx = word_of(after, o + 8) - word_of(before, o + 8);
            // Swaps the game camera's share of the scroll for the seat's, in full on plane 1 and
            // by half on plane 2. If the seat moved 4 pixels and the game camera 2, plane 1 gains
            // 2 pixels and plane 2 gains 1.
            if (parallax && used != seat)
                dx += i == 1 ? ds - scroll_delta : (ds >> 1) - (scroll_delta >> 1);
            // Here plane 1 follows at half the scroll and plane 2 at a quarter, each share
            // truncated before the subtraction.
            if (galesk && used != seat)
                dx += halve(ds, i) - halve(game_scroll0, i);
            // Movement is added rather than copied, so the seats keep their separate positions.
            add_word(l + 8, dx);
            add_word(l + 12, word_of(after, o + 12) - word_of(before, o + 12));
            if (train)
                velk_coop_train_panorama_wrap(l);
        }
    }
    // In a scene the game camera's own planes are wrapped as well, by the same rule as the seat
    // planes.
    if (inside && train) {
        velk_coop_train_panorama_wrap(VELK_GAME_CAMERA + k_layer);
        velk_coop_train_panorama_wrap(VELK_GAME_CAMERA + 2 * k_layer);
    }
    // The scratch values are cleared so that parallax from this call cannot leak into the next
    // one.
    background_call = 0;
    background_actor = 0;
    parallax = 0;
    scroll_delta = 0;
    psx_mod_counter_add(address == k_galesk ? "velk.coop.split-galesk-background-ticks"
                                            : "velk.coop.split-train-background-ticks",
                        1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_train_foreground(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    // Acts just for the actor whose moving background call is in progress; any other call is left
    // to the game.
    if (background_call != 1 || a0 != background_actor)
        return 0;
    // The scroll is recorded before the foreground routine runs, so a camera change made by that
    // routine does not enter the correction.
    if (rb(a0 + 7) != 0 && rb(k_foreground_hold) == 0) {
        parallax = 1;
        scroll_delta = int32_t(rw(VELK_GAME_CAMERA + 8) - rw(VELK_GAME_CAMERA + 20));
    }
    // The value 2 makes a nested entry fail the test above; 1 is restored because the outer call
    // is still running.
    background_call = 2;
    const uint32_t v0 = velk_coop_call(cpu, address, a0, cpu->gpr[5]);
    background_call = 1;
    return velk_coop_finish(cpu, v0);
}

int velk_coop_jungle_background(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    if (jungle_call || !stage_is(1) || rb(VELK_SECTION_BYTE) != 1 || !background_actor_of(a0, 1) ||
        rb(a0 + 4) >= 2 || !velk_coop_ready() || velk_coop_projected() || in_view() || rb(VELK_MODE_BYTE) != 6)
        return 0;
    // With one shared view no copies are needed. The single case handled is a living second player
    // whose partner is dead, where the routine runs with the second player entered.
    if (!velk_coop_split_views()) {
        if (velk_coop_alive(0) || !velk_coop_alive(1) || velk_coop_lifecycle_script_owner() >= 0)
            return 0;
        jungle_call = 1;
        const uint32_t v0 = guest_call(cpu, address, a0, cpu->gpr[5], true);
        jungle_call = 0;
        psx_mod_counter_add("velk.coop.unified-survivor-jungle-background", 1);
        return velk_coop_finish(cpu, v0);
    }
    if (!velk_coop_split_gate())
        return 0;
    // Clearing the first byte marks both copies unused, so they are seeded again from the actor
    // once split handling resumes.
    if (script_owner_alone()) {
        for (int seat = 0; seat < 2; seat++)
            psx_mod_write_byte(copy_of(seat, a0), 0);
        return 0;
    }
    velk_coop_split_initialize();
    uint8_t actor[VELK_BACKGROUND_BYTES], saved[VELK_CAMERA_RECORD_BYTES];
    // Captured before the game's own run, so a copy seeded below starts from the state the actor
    // had when this call began.
    velk_coop_capture(a0, actor, sizeof actor);
    jungle_call = 1;
    const uint32_t v0 = guest_call(cpu, address, a0, cpu->gpr[5], velk_coop_split_projected_seat() == 2);
    // The replays below overwrite the game camera, so its state after the real call is kept and
    // put back at the end.
    velk_coop_capture(VELK_GAME_CAMERA, saved, sizeof saved);
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t copy = copy_of(seat, a0), r = seat_record(seat);
        // A dead seat's copy is dropped and will be seeded afresh if the seat lives again.
        if (!velk_coop_alive(seat)) {
            psx_mod_write_byte(copy, 0);
            continue;
        }
        // Seeds an unused copy, and seeds again whenever the real actor was at step 0. Byte 4 is
        // forced to 0 so that a copy made late also begins at the first step.
        if (rb(copy) == 0 || actor[4] == 0) {
            velk_coop_project(copy, actor, sizeof actor);
            psx_mod_write_byte(copy + 4, 0);
        }
        uint8_t record[VELK_CAMERA_RECORD_BYTES];
        velk_coop_capture(r, record, sizeof record);
        // The routine works on the fixed game camera address, so the seat's record is swapped in
        // there, the copy is run, and the result is stored back.
        velk_coop_project(VELK_GAME_CAMERA, record, sizeof record);
        guest_call(cpu, address, copy, 0, seat == 1);
        velk_coop_capture(VELK_GAME_CAMERA, record, sizeof record);
        velk_coop_project(r, record, sizeof record);
        psx_mod_counter_add(seat == 0 ? "velk.coop.p1-jungle-background" : "velk.coop.p2-jungle-background", 1);
    }
    velk_coop_project(VELK_GAME_CAMERA, saved, sizeof saved);
    jungle_call = 0;
    // Returns the value of the run on the real actor, not of a replay.
    return velk_coop_finish(cpu, v0);
}

int velk_coop_rimeth_snow_background(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    if (background_call || !stage_is(2) || !floor_object_of(a0, 9) || !velk_coop_split_gate() ||
        velk_coop_projected())
        return 0;
    velk_coop_split_initialize();
    const uint32_t plane = VELK_GAME_CAMERA + 2 * k_layer;
    uint8_t before[k_layer], after[k_layer];
    velk_coop_capture(plane, before, sizeof before);
    background_call = 3;
    const uint32_t v0 = velk_coop_call(cpu, address, a0, cpu->gpr[5]);
    background_call = 0;
    velk_coop_capture(plane, after, sizeof after);
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t l = seat_record(seat) + 2 * k_layer;
        propagate(l, before, after);
        // Plane 2 takes the game's position outright, so both seats have the same x and y here,
        // whatever they held before.
        ww(l + 8, rw(plane + 8));
        ww(l + 12, rw(plane + 12));
    }
    psx_mod_counter_add("velk.coop.split-snow-background-ticks", 1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_fortress_background(CPUState* cpu, uint32_t address)
{
    const uint32_t a0 = cpu->gpr[4];
    const uint32_t kind = address == k_spaceport ? 7 : 6;
    if (background_call || !background_actor_of(a0, kind) || !velk_coop_split_gate() || velk_coop_projected())
        return 0;
    velk_coop_split_initialize();
    const uint32_t plane = VELK_GAME_CAMERA + k_layer;
    uint8_t before[k_layer], after[k_layer];
    velk_coop_capture(plane, before, sizeof before);
    // Taken before the call, so the movement below depends on the step the actor was in when the
    // call began.
    const uint32_t b4 = rb(a0 + 4);
    background_call = 4;
    const uint32_t v0 = velk_coop_call(cpu, address, a0, cpu->gpr[5]);
    background_call = 0;
    velk_coop_capture(plane, after, sizeof after);
    for (int seat = 0; seat < 2; seat++) {
        const uint32_t r = seat_record(seat), l = r + k_layer;
        propagate(l, before, after);
        if (address == k_spaceport) {
            // The seat's plane 1 moves by half of that seat's own scroll plus the actor's word at
            // +20, and its y is tied to the seat's plane 0. From step 2 on the position is left
            // alone.
            if (b4 < 2) {
                const int32_t ds = int32_t(rw(r + 8) - rw(r + 20));
                add_word(l + 8, ds / 2 + int32_t(rw(a0 + 20)));
                ww(l + 12, rw(r + 12));
            }
        } else if (before[10] != after[10] || before[11] != after[11]) {
            psx_mod_write_half(l + 10, psx_mod_read_half(plane + 10));
        }
    }
    psx_mod_counter_add(address == k_spaceport ? "velk.coop.split-spaceport-background-ticks"
                                               : "velk.coop.split-fortress-background-ticks",
                        1);
    return velk_coop_finish(cpu, v0);
}

int velk_coop_stage_backgrounds_idle(void)
{
    // True only when no hook is inside a call and the scratch is zero, so leftover scratch counts
    // as busy.
    return !background_call && !train_scene && !jungle_call && !background_actor && !parallax && !scroll_delta &&
           velk_coop_placement_idle();
}

void velk_coop_stage_backgrounds_clear(void)
{
    background_call = train_scene = jungle_call = background_actor = parallax = 0;
    scroll_delta = 0;
    velk_coop_placement_clear();
}

int velk_register_coop_split_backgrounds(void)
{
    const char* id = "velk.coop";
    // Each result is combined with &=, which does not short-circuit, so a failed registration does
    // not stop the later ones. A result with bit 0 clear makes the total 0.
    int ok = 1;
    for (uint32_t a : {k_train_a, k_train_b, k_galesk})
        ok &= psx_mod_register_function_filter_plugin(id, a, velk_coop_moving_background);
    ok &= psx_mod_register_function_filter_plugin(id, k_train_foreground, velk_coop_train_foreground);
    ok &= psx_mod_register_function_filter_plugin(id, k_jungle, velk_coop_jungle_background);
    ok &= psx_mod_register_function_filter_plugin(id, k_snow, velk_coop_rimeth_snow_background);
    for (uint32_t a : {k_fortress, k_spaceport})
        ok &= psx_mod_register_function_filter_plugin(id, a, velk_coop_fortress_background);
    ok &= psx_mod_register_function_entry_plugin(id, 0x80028DB4u, velk_coop_reset_placements);
    ok &= psx_mod_register_function_filter_plugin(id, 0x80028E24u, velk_coop_scan_players);
    ok &= psx_mod_register_function_filter_plugin(id, 0x800293E8u, velk_coop_placement_allocate);
    ok &= psx_mod_register_instruction_plugin(id, 0x80029284u, 0xA2620000u, velk_coop_placement_spawned);
    return ok;
}
