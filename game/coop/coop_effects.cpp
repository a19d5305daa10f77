// Effects drawn for the player who owns them, from the game's actor drawing: the stored-charge
// particle beside its owner's HUD, the partner's copy of the assessment display, the boss flash
// of each player's own immunity and the pieces a seat owns through its vehicle or its
// character's frame tables, drawn with that character's sprites into the actor arena.
#include <cstring>

#include "game/coop/coop_actor.h"
#include "game/coop/coop_balance.h"
#include "game/coop/coop_combat.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_hud.h"
#include "game/coop/coop_quirks.h"
#include "game/coop/coop_stage_camera.h"
#include "game/coop/coop_state.h"
#include "game/coop/coop_views.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"

namespace {

VelkCoopState& s = g_velk_coop;

constexpr uint32_t k_particle_pool = 0x80173CA0u, k_particle_count = 64, k_particle_bytes = 96;
constexpr uint32_t k_floor_objects = 0x80142F98u, k_floor_count = 32, k_floor_bytes = 48;
constexpr uint32_t k_scratch_actor = 2048, k_actor_bytes = 96;
constexpr uint32_t k_frame_tables = 0x1F80001Cu, k_table_bytes = 0xC000;
constexpr uint32_t k_ride_link = 0x8014198Du;
constexpr uint32_t k_arena_half = 0x40000;

uint32_t rb(uint32_t a) { return psx_mod_read_byte(a); }
uint32_t rw(uint32_t a) { return psx_mod_read_word(a); }
void ww(uint32_t a, uint32_t v) { psx_mod_write_word(a, v); }
// Assembled byte by byte, so the result depends neither on the host's byte order nor on the
// pointer's alignment.
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void put32(uint8_t* p, uint32_t v)
{
    for (int i = 0; i < 4; i++)
        p[i] = uint8_t(v >> (8 * i));
}

bool record_start(uint32_t a, uint32_t base, uint32_t count, uint32_t size)
{
    // The first test keeps a - base from wrapping for an address below the table. The remainder
    // test rejects addresses inside a record.
    return a >= base && a - base < count * size && (a - base) % size == 0;
}

bool stage_shown() { return rb(VELK_MODE_BYTE) == 6 && rb(VELK_PLAYER_STATE_BYTE) != 0; }

// The arena is split into two halves of 256 KiB, and bit 0 of the frame parity word picks one, so
// frames of different parity build their packets in separate memory.
uint32_t actor_half() { return s.arena + k_arena_half * (rw(VELK_FRAME_PARITY_WORD) & 1); }

// One actor drawn by render_actor into the actor arena after what this frame already holds;
// the bytes it used (0 after a failure) are added to the frame's use.
struct OwnedDraw {
    uint32_t half, start, saved_pointer;
};
// Points the game's packet pointer at the first free byte of this frame's half. The rendering flag
// makes velk_coop_render_owned_effect leave nested calls alone. Each call needs its end_draw,
// which restores the pointer and clears the flag.
OwnedDraw begin_draw()
{
    const OwnedDraw d{actor_half(), actor_half() + s.world_packet_used, rw(VELK_PACKET_POINTER)};
    s.rendering = 1;
    ww(VELK_PACKET_POINTER, d.start);
    return d;
}
uint32_t end_draw(const OwnedDraw& d)
{
    // After a failure the use counts as 0, so the next draw starts at the same place and
    // overwrites the partial packets.
    const uint32_t used = s.failed ? 0 : rw(VELK_PACKET_POINTER) - d.start;
    s.world_packet_used += used;
    ww(VELK_PACKET_POINTER, d.saved_pointer);
    s.rendering = 0;
    return used;
}

int stored_charge(CPUState* cpu, uint32_t a, int owner)
{
    // Owner 0 is read from the live record and owner 1 from the stored body, so the first player
    // must be in the live record on entry.
    const uint32_t hidden = owner == 0 ? rb(VELK_PLAYER_RECORD + 2) : s.second.bytes[2];
    const bool view = velk_coop_hud_local_view() != 0;
    // A local view shows one seat's HUD, so the other seat's particle is dropped there. Without a
    // local view both owners' particles are drawn.
    if (hidden || (view && uint32_t(owner) != s.local_view_seat)) {
        psx_mod_counter_add("velk.coop.stored-charge-hud-other-view-hidden", 1);
        return velk_coop_finish(cpu, 0);
    }
    const uint32_t x = psx_mod_read_half(a + 10), y = psx_mod_read_half(a + 14);
    // On a shared picture the partner's particle moves to its own HUD: 56 pixels right when the
    // HUDs sit side by side, otherwise 104 down. The actor's own position is changed for the draw
    // and restored at the end.
    if (owner == 1 && !view) {
        if (s.hud_side_by_side)
            psx_mod_write_half(a + 10, (x + 56) & 0xFFFF);
        else
            psx_mod_write_half(a + 14, (y + 104) & 0xFFFF);
    }
    const OwnedDraw d = begin_draw();
    // The partner's particle is drawn with the partner's state live; the matching leave must come
    // before the frame's use is added up.
    if (owner == 1)
        velk_coop_enter_second();
    velk_coop_render_actor(cpu, a, d.half, 0);
    if (owner == 1)
        velk_coop_leave_second();
    const uint32_t used = end_draw(d);
    // Each primitive redrawn as a triangle pair now leads into it; the pair joins the HUD.
    for (uint32_t p = d.start; p < d.start + used; p += 40) {
        // Packets are 40 bytes and each has room for two triangles in a second area 40000 bytes
        // into the half. A packet at offset 80 has its pair at 40160 and 40200.
        const uint32_t o = d.half + 40000 + 2 * (p - d.half);
        // The low 24 bits of a packet's first word hold its link. If they do not point at the
        // pair, this packet was not redrawn and is skipped.
        if ((rw(p) & 0xFFFFFF) != (o & 0xFFFFFF))
            continue;
        for (uint32_t t : {o, o + 40}) {
            psx_mod_tag_world_primitive(t, 0);
            psx_mod_anchor_hud_primitive(t, -1);
        }
    }
    psx_mod_write_half(a + 10, x);
    psx_mod_write_half(a + 14, y);
    psx_mod_counter_add(owner == 1 ? "velk.coop.p2-stored-charge-hud-draws" : "velk.coop.p1-stored-charge-hud-draws", 1);
    return velk_coop_finish(cpu, 0);
}

int assessment(CPUState* cpu, uint32_t function, uint32_t a, const uint8_t* copy)
{
    // The partner's copy borrows a fixed scratch actor in guest memory. Its 96 bytes are saved
    // first and put back after the draw.
    const uint32_t scratch = s.diagnostic + k_scratch_actor;
    uint8_t saved[k_actor_bytes];
    velk_coop_capture(scratch, saved, k_actor_bytes);
    velk_coop_project(scratch, copy, k_actor_bytes);
    s.rendering = 1;
    // The original and the copy are tested against the split separately, so one can be drawn while
    // the other is out of view. The result handed back is the original's, or 0 if it was not
    // drawn.
    const uint32_t v0 = velk_coop_split_sprite_outside(a) ? 0 : velk_coop_call(cpu, function, a, cpu->gpr[5]);
    if (!velk_coop_split_sprite_outside(scratch)) {
        velk_coop_call(cpu, function, scratch, cpu->gpr[5]);
        psx_mod_counter_add("velk.coop.p2-analysis-draws", 1);
        if (copy[5] < 2)
            psx_mod_counter_add("velk.coop.p2-analysis-opening-draws", 1);
    }
    velk_coop_project(scratch, saved, k_actor_bytes);
    s.rendering = 0;
    return velk_coop_finish(cpu, v0);
}

int boss_flash(CPUState* cpu, uint32_t function, uint32_t a, int ticks)
{
    const uint32_t half = psx_mod_read_half(a + 66);
    // The top bit is set on even ticks and cleared on odd ones, so the flash alternates. A value
    // of 0x1234 is drawn as 0x9234 on tick 4 and as 0x1234 on tick 3, then restored.
    psx_mod_write_half(a + 66, ticks % 2 == 0 ? half | 0x8000 : half & 0x7FFF);
    // The routine's entry comes back here: marked as an owned draw it is left to the game.
    s.rendering = 1;
    const uint32_t v0 = velk_coop_call(cpu, function, a, cpu->gpr[5]);
    s.rendering = 0;
    psx_mod_write_half(a + 66, half);
    psx_mod_counter_add("velk.coop.per-player-boss-flash-draws", 1);
    return velk_coop_finish(cpu, v0);
}

// A record of the player's own tables (its body's ranges).
bool own_record(uint32_t a)
{
    return a == VELK_PLAYER_RECORD || a == VELK_SPECIAL_RECORD ||
           record_start(a, VELK_SHOT_TABLE, VELK_SHOT_COUNT, VELK_SHOT_RECORD_BYTES) ||
           record_start(a, VELK_EFFECT_RECORDS, 6, 48) || a == VELK_WEAPON_RECORDS ||
           a == VELK_WEAPON_RECORDS + VELK_WEAPON_RECORD_BYTES;
}

int owned_piece(CPUState* cpu, uint32_t function, uint32_t a)
{
    const int g = velk_coop_vehicle_effect_owner(a);
    int h = g;
    // h starts as the owner and sets the draw priority and the native rider path below. It falls
    // to 0 when the state byte of that owner's vehicle is not zero.
    if ((g == 2 && velk_coop_second_vehicle()[1] != 0) || (g == 1 && rb(VELK_VEHICLE_STATE_BYTE) != 0))
        h = 0;
    const bool shot57 = record_start(a, VELK_SHOT_TABLE, VELK_SHOT_COUNT, VELK_SHOT_RECORD_BYTES) && rb(a + 1) == 57;
    // With the ride link at 0xFF and the vehicle state 0, the player, the vehicle and shots of
    // kind 57 count as the first rider's whatever the owner query said.
    if (rb(k_ride_link) == 0xFF && rb(VELK_VEHICLE_STATE_BYTE) == 0 &&
        (a == VELK_PLAYER_RECORD || a == VELK_VEHICLE_RECORD || shot57))
        h = 1;
    const uint32_t frames = rw(a + 60);
    const uint32_t partner_tables = s.assets[s.counterpart & 1].arena[1];
    const uint32_t own_tables = rw(k_frame_tables);
    uint32_t character;
    // The unsigned difference checks both ends of the table at once: a pointer below the base
    // wraps to a huge value and fails. The partner's tables are tested first, then the player's
    // own, which also require one of the player's records. Ownership alone decides after that.
    if (frames - partner_tables < k_table_bytes) {
        character = s.counterpart;
    } else if (frames - own_tables < k_table_bytes && own_record(a)) {
        character = s.counterpart ^ 1;
        psx_mod_counter_add("velk.coop.primary-private-character-draws", 1);
    } else if (g == 2) {
        character = s.counterpart;
    } else if (h == 1) {
        render_native_rider_component(cpu, function);
        return 1;
    } else {
        // Nobody's piece: the game draws it itself.
        return 0;
    }
    const OwnedDraw d = begin_draw();
    const uint32_t priority = rb(a + 22);
    // The priority byte is replaced just for this draw, since the actor lives on in game memory.
    psx_mod_write_byte(a + 22, velk_coop_ride_draw_priority(uint8_t(priority), uint32_t(h)));
    velk_coop_render_actor(cpu, a, d.half, character);
    psx_mod_write_byte(a + 22, priority);
    end_draw(d);
    return velk_coop_finish(cpu, 0);
}

} // namespace

int velk_coop_assessment_copy(uint32_t a, uint8_t* out)
{
    const uint8_t* partner = s.second.bytes;
    // The copy is made in one room, with no script owner and both players alive. In every refused
    // case out is left unwritten.
    if (!velk_coop_ready() || s.projected || rb(VELK_MODE_BYTE) != 6 || rb(VELK_STAGE_BYTE) != 6 ||
        rb(VELK_SECTION_BYTE) != 0 || velk_coop_lifecycle_script_owner() >= 0 || !velk_coop_alive(0) ||
        !velk_coop_alive(1))
        return 0;
    if (!record_start(a, k_particle_pool, k_particle_count, k_particle_bytes) || !rb(a) || rb(a + 1) != 34 ||
        rb(a + 4) != 1 || rb(a + 5) > 2 || rb(a + 20) > 2)
        return 0;
    // The particle must hang from a live floor object of kind 38. The pointer is checked to be a
    // table entry before its bytes are read.
    const uint32_t parent = rw(a + 80);
    if (!record_start(parent, k_floor_objects, k_floor_count, k_floor_bytes) || !rb(parent) || rb(parent + 1) != 38 ||
        partner[20] > 2)
        return 0;
    velk_coop_capture(a, out, k_actor_bytes);
    // The copy keeps its place relative to its player. With the first player at x 100, the partner
    // at 160 and the particle at 110, the copy lands at 170. Unsigned wrap-around makes a partner
    // further left work too.
    const uint32_t dx = le32(partner + 8) - rw(VELK_PLAYER_RECORD + 8);
    const uint32_t dy = le32(partner + 12) - rw(VELK_PLAYER_RECORD + 12);
    // Two x words and two y words are shifted by the same amounts, so the distance between them
    // stays as it was.
    for (uint32_t at : {8u, 24u})
        put32(out + at, le32(out + at) + dx);
    for (uint32_t at : {12u, 28u})
        put32(out + at, le32(out + at) + dy);
    out[20] = partner[20];
    return 1;
}

int velk_coop_render_owned_effect(CPUState* cpu, uint32_t function)
{
    const uint32_t a = cpu->gpr[4];
    const bool gate = velk_coop_hud_gate() != 0;
    if (gate && !s.rendering) {
        // This test comes before the split test below, so a HUD particle is not dropped for lying
        // outside the split view.
        const int owner = velk_coop_stored_charge_owner(a);
        if (owner >= 0)
            return stored_charge(cpu, a, owner);
    }
    uint8_t copy[k_actor_bytes];
    if (!s.rendering && s.diagnostic && record_start(a, k_particle_pool, k_particle_count, k_particle_bytes) &&
        rb(a + 1) == 34 && stage_shown() && velk_coop_assessment_copy(a, copy))
        return assessment(cpu, function, a, copy);
    if (velk_coop_split_sprite_outside(a)) {
        psx_mod_counter_add("velk.coop.split-distant-sprite-culled", 1);
        return velk_coop_finish(cpu, 0);
    }
    // Draws started from this file come back through here with rendering set. Returning 0 lets the
    // game's routine do the actual work.
    if (!gate || s.rendering)
        return 0;
    const int ticks = velk_coop_balance_flash_ticks(a);
    // A flashing actor is finished here and does not reach the owned-piece test.
    if (ticks != 0)
        return boss_flash(cpu, function, a, ticks);
    return owned_piece(cpu, function, a);
}
