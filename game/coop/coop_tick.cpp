// The partner's frame and drawing: an entry hook on the game's per-frame player update runs
// the partner's update in its seat (with its own pad words and, with split views, its own
// camera layers), and a filter on the game's player drawing draws the partner's records into
// the co-op world arena after the first player's own drawing.
#include <cstring>

#include "game/coop/coop_actor.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_enrol.h"
#include "game/coop/coop_floors.h"
#include "game/coop/coop_lifecycle.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_split.h"
#include "game/coop/coop_state.h"
#include "game/coop/coop_views.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"
#include "runtime/core/cpu/cpu_state.h"

namespace {

VelkCoopState& s = g_velk_coop;

constexpr uint32_t k_layer_piece_bytes = 20; // camera bytes 8-27 of each layer
constexpr uint32_t k_layer_scroll = 71;
constexpr uint32_t k_layer_bounds = 28; // 16 bytes
constexpr uint32_t k_layer_bounds_byte = 81;

// Starts 8 bytes before the layer table, so offsets here match those in a host camera copy. Code
// that uses VELK_CAMERA_LAYERS directly must add 8 on the host side instead.
uint32_t layer(int i, uint32_t offset) { return VELK_CAMERA_LAYERS - 8 + VELK_CAMERA_LAYER_BYTES * uint32_t(i) + offset; }

// True when both vehicles are present with byte 1 at 0 in stage 5, section 0, and the partner's is
// in state 1, step 0. partner_frame then leaves the camera layers alone, since both ride under one
// view.
bool shared_ride()
{
    const uint8_t* v = s.second.bytes + VELK_BODY_VEHICLE;
    return psx_mod_read_byte(VELK_STAGE_BYTE) == 5 && psx_mod_read_byte(VELK_SECTION_BYTE) == 0 &&
           velk_coop_alive(0) && psx_mod_read_byte(VELK_VEHICLE_RECORD) != 0 &&
           psx_mod_read_byte(VELK_VEHICLE_RECORD + 1) == 0 && v[0] != 0 && v[1] == 0 && v[4] == 1 && v[5] == 0;
}

// Exchanges n guest bytes at address with host bytes (saved keeps what the guest held).
void swap_in(uint32_t address, const uint8_t* partner, uint8_t* saved, uint32_t n)
{
    // The capture has to come first, because the projection overwrites the only copy of the
    // guest's bytes.
    velk_coop_capture(address, saved, n);
    velk_coop_project(address, partner, n);
}

void run_update(CPUState* cpu, bool camera_swapped, const uint8_t* camera, const uint8_t* stored_vehicle,
                uint8_t stored_ride)
{
    // Bounds follow the partner's camera while it rides or stands on its vehicle (its
    // stored values from before this tick decide).
    const bool bounds = camera_swapped && stored_vehicle[1] < 2 && stored_vehicle[0] != 0 && stored_ride != 0;
    // Byte 81 is exchanged in fewer cases than the 16 bounds bytes: a vehicle whose byte 1 is 1
    // swaps the bounds alone.
    const bool bounds_byte = bounds && stored_vehicle[1] == 0;
    uint8_t saved[3][16], saved_byte[3];
    for (int i = 0; bounds && i < 3; i++)
        swap_in(layer(i, k_layer_bounds), camera + VELK_CAMERA_LAYER_BYTES * i + k_layer_bounds, saved[i], 16);
    for (int i = 0; bounds_byte && i < 3; i++)
        swap_in(layer(i, k_layer_bounds_byte), camera + VELK_CAMERA_LAYER_BYTES * i + k_layer_bounds_byte,
                &saved_byte[i], 1);
    // Only this call sees the partner's bounds. They are put back straight after it, so the later
    // steps of the tick read the bounds that were there before.
    velk_coop_call(cpu, VELK_TICK_BOUNDS, cpu->gpr[4], cpu->gpr[5]);
    for (int i = 0; bounds && i < 3; i++)
        velk_coop_project(layer(i, k_layer_bounds), saved[i], 16);
    for (int i = 0; bounds_byte && i < 3; i++)
        velk_coop_project(layer(i, k_layer_bounds_byte), &saved_byte[i], 1);
}

void partner_frame(CPUState* cpu)
{
    uint8_t pad[VELK_PAD_BYTES];
    // The pad words are shared guest memory, so they are kept here and put back once the partner's
    // calls are done.
    velk_coop_capture(VELK_PAD_WORDS, pad, sizeof pad);
    const uint8_t* vehicle = s.second.bytes + VELK_BODY_VEHICLE;
    uint8_t stored_vehicle[VELK_VEHICLE_RECORD_BYTES];
    // A copy, not the pointer, because run_update must decide by the values from before this tick.
    std::memcpy(stored_vehicle, vehicle, sizeof stored_vehicle);
    const uint8_t stored_ride = s.second.bytes[197];

    uint8_t camera[VELK_CAMERA_RECORD_BYTES];
    uint8_t saved_layers[3][k_layer_piece_bytes];
    // Without split views, on a shared ride, or when no camera copy is returned, nothing is
    // swapped and the partner runs against the current camera.
    const bool camera_swapped = s.split_views && !shared_ride() && velk_coop_split_camera_copy(1, camera) == 1;
    for (int i = 0; camera_swapped && i < 3; i++)
        swap_in(VELK_CAMERA_LAYERS + VELK_CAMERA_LAYER_BYTES * i, camera + VELK_CAMERA_LAYER_BYTES * i + 8,
                saved_layers[i], k_layer_piece_bytes);
    // The scroll byte is exchanged only while the partner rides (0xFF) a present vehicle whose
    // byte 1 is 0.
    const bool scroll_swapped = camera_swapped && stored_ride == 0xFF && vehicle[1] == 0 && vehicle[0] != 0;
    uint8_t saved_scroll[3];
    for (int i = 0; scroll_swapped && i < 3; i++)
        swap_in(layer(i, k_layer_scroll), camera + VELK_CAMERA_LAYER_BYTES * i + k_layer_scroll, &saved_scroll[i],
                1);

    const uint32_t b = velk_coop_input(1) & 0xFFFF;
    velk_coop_enter_second();
    psx_mod_write_half(VELK_PAD_WORDS, b);
    psx_mod_write_half(VELK_PAD_WORDS + 2, s.previous_input);
    // The third half holds the newly pressed buttons: with 0x0040 held before and 0x0060 now, it
    // is 0x0020. The previous value comes from the partner's own state, so the first player's
    // buttons do not disturb it.
    psx_mod_write_half(VELK_PAD_WORDS + 4, b & ~s.previous_input & 0xFFFF);
    s.previous_input = b;

    // The calls run in a fixed order, input, bounds, preparation, player update, surface, contacts
    // and the two closing steps, all between entering and leaving the partner's seat.
    velk_coop_call(cpu, VELK_TICK_INPUT, cpu->gpr[4], cpu->gpr[5]);
    run_update(cpu, camera_swapped, camera, stored_vehicle, stored_ride);
    velk_coop_call(cpu, VELK_TICK_PREPARE, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_call(cpu, VELK_PLAYER_UPDATE, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_lifecycle_surface(cpu);
    velk_coop_call(cpu, VELK_TICK_CONTACTS, VELK_PLAYER_RECORD, cpu->gpr[5]);
    velk_coop_call(cpu, VELK_TICK_AFTER, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_call(cpu, VELK_TICK_LAST, cpu->gpr[4], cpu->gpr[5]);

    velk_coop_leave_second();
    // The first player's pad words return after the seat is left, so code that runs later does not
    // see the partner's buttons.
    velk_coop_project(VELK_PAD_WORDS, pad, sizeof pad);
    s.frames++;
    if (scroll_swapped) {
        uint8_t partner_scroll[3];
        for (int i = 0; i < 3; i++) {
            // The update may have moved the scroll byte, so it is read before the saved one
            // overwrites it. The new values go to the partner's split camera and carry over to
            // later ticks.
            partner_scroll[i] = uint8_t(psx_mod_read_byte(layer(i, k_layer_scroll)));
            psx_mod_write_byte(layer(i, k_layer_scroll), saved_scroll[i]);
        }
        velk_coop_split_camera_scroll(1, partner_scroll);
    }
    for (int i = 0; camera_swapped && i < 3; i++)
        velk_coop_project(VELK_CAMERA_LAYERS + VELK_CAMERA_LAYER_BYTES * i, saved_layers[i], k_layer_piece_bytes);
    psx_mod_counter_add("velk.coop.player-ticks", 1);
}

// Draws one record with its priority byte set for the call (mode < 0: unchanged).
void draw(CPUState* cpu, uint32_t record, uint32_t packet_base, int mode)
{
    // The failure flag is tested for each record, so a failure during one draw stops the rest.
    // Records with byte 3 at 0 are skipped.
    if (s.failed || !psx_mod_read_byte(record + 3))
        return;
    const uint32_t priority = psx_mod_read_byte(record + 22);
    if (mode >= 0)
        psx_mod_write_byte(record + 22, velk_coop_ride_draw_priority(uint8_t(priority), uint32_t(mode)));
    velk_coop_render_actor(cpu, record, packet_base, s.counterpart);
    // The changed priority is meant for this draw alone; left in place, it would be halved again
    // at the next one.
    if (mode >= 0)
        psx_mod_write_byte(record + 22, priority);
}

void draw_partner(CPUState* cpu, uint32_t packet_base)
{
    // The same riding test as for the scroll byte. It selects mode 2, which lifts low even
    // priorities; mode 0 leaves them as they are.
    const bool riding = s.second.bytes[197] == 0xFF && s.second.bytes[VELK_BODY_VEHICLE + 1] == 0;
    const int ride_mode = riding ? 2 : 0;
    draw(cpu, VELK_PLAYER_RECORD, packet_base, ride_mode);
    draw(cpu, VELK_SPECIAL_RECORD, packet_base, -1);
    // The two weapon records are drawn only while byte 2 of the partner's body is 0.
    if (s.second.bytes[2] == 0) {
        draw(cpu, VELK_WEAPON_RECORDS, packet_base, -1);
        draw(cpu, VELK_WEAPON_RECORDS + VELK_WEAPON_RECORD_BYTES, packet_base, -1);
    }
    for (int i = 2; i >= 0; i--)
        draw(cpu, VELK_EFFECT_RECORDS + VELK_EFFECT_RECORD_BYTES * uint32_t(i), packet_base, -1);
    draw(cpu, VELK_VEHICLE_RECORD, packet_base, ride_mode);
    for (uint32_t i = 0; i < VELK_SHOT_COUNT; i++) {
        const uint32_t shot = VELK_SHOT_TABLE + i * VELK_SHOT_RECORD_BYTES;
        // While riding, only shots of kind 57 are lifted along with the rider and vehicle.
        draw(cpu, shot, packet_base, riding ? (psx_mod_read_byte(shot + 1) == 57 ? 2 : 0) : 0);
    }
}

} // namespace

void velk_coop_second_tick(CPUState* cpu, uint32_t)
{
    // After a failure the partner no longer runs, but the diagnostics still do.
    if (s.failed) {
        velk_coop_diagnostics();
        return;
    }
    if (s.inside || s.projected || psx_mod_read_byte(VELK_MODE_BYTE) != 6 || psx_mod_read_byte(VELK_SUB_MODE_BYTE) == 2)
        return;
    // Stops a nested tick and also makes velk_coop_render step aside until the partner's work is
    // done.
    s.inside = 1;
    // A partner enrolled here can run in the same tick, and a failed enrolment stops co-op through
    // the failure flag.
    if (!s.enrolled && velk_coop_lifecycle_can_enroll() && !velk_coop_enroll(cpu))
        s.failed = 1;
    if (s.enrolled && !s.failed)
        velk_coop_lifecycle_tick(cpu);
    // The flag is tested again because the lifecycle tick before it may have set it.
    if (s.enrolled && !s.failed && velk_coop_lifecycle_can_tick())
        partner_frame(cpu);
    velk_coop_diagnostics();
    s.inside = 0;
}

int velk_coop_render(CPUState* cpu, uint32_t address)
{
    if (s.rendering || s.inside || s.projected || s.failed || !s.enrolled || psx_mod_read_byte(VELK_MODE_BYTE) != 6 ||
        psx_mod_read_byte(VELK_PLAYER_STATE_BYTE) == 0)
        return 0;
    const uint32_t sub_mode = psx_mod_read_byte(VELK_SUB_MODE_BYTE);
    if (sub_mode != 0) {
        // In sub mode 2 the partner is still drawn while the pause menu state is at most 4, so it
        // stays in the world behind the menu.
        if (sub_mode != 2 || psx_mod_read_byte(VELK_PAUSE_MENU_STATE) > 4)
            return 0;
        psx_mod_counter_add("velk.coop.pause-world-player-draws", 1);
    }
    s.rendering = 1;
    // The game's own drawing comes first, with the original packet pointer, and its result is what
    // the filter returns.
    const uint32_t v0 = velk_coop_call(cpu, address, cpu->gpr[4], cpu->gpr[5]);
    velk_coop_enter_second();
    const uint32_t saved_packet = psx_mod_read_word(VELK_PACKET_POINTER);
    // The arena has two halves of 0x40000 bytes chosen by frame parity, so an odd frame starts at
    // arena + 0x40000 and leaves the previous frame's packets untouched.
    const uint32_t packet_base = s.arena + 0x40000 * (psx_mod_read_word(VELK_FRAME_PARITY_WORD) & 1);
    psx_mod_write_word(VELK_PACKET_POINTER, packet_base);
    draw_partner(cpu, packet_base);
    // Measured before the pointer is restored, as the difference is the partner's packet use in
    // bytes.
    s.world_packet_used = psx_mod_read_word(VELK_PACKET_POINTER) - packet_base;
    psx_mod_write_word(VELK_PACKET_POINTER, saved_packet);
    velk_coop_leave_second();
    s.rendering = 0;
    return velk_coop_finish(cpu, v0);
}
