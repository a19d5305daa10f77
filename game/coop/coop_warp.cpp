// Warp start, recovery of a seat whose anchor is gone, the safe landing search and the mech
// anchor; and the seat accessors the departure step shares.
#include "game/coop/coop_warp.h"

#include <cstdio>
#include <cstring>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_departure.h"
#include "game/coop/coop_lifecycle_state.h"
#include "game/coop/coop_quirks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_memory.h"

namespace {

// Takes one seat out of play when a pending warp starts, and puts it back near its stored origin
// when it has to be recovered. velk_coop_warp_begin saves the moved seat's active and visible
// bytes and position in the shared lifecycle state; velk_coop_recover_warp_passenger hands them to
// velk_coop_position_return and then lets velk_coop_safe_return_position choose the spot. Seat
// bytes are reached either through accessors that pick the guest record or the body copy, or
// inside a VelkSeatContext, which brings the partner into the guest records so that guest routines
// can run on it.
VelkCoopLifecycle& l = g_velk_coop_life;

constexpr uint32_t k_ride_start_byte = 0x801721DCu;
constexpr uint32_t k_script_end = 0x80036B18u;
constexpr uint32_t k_vehicle_release = 0x8003BAE8u;
constexpr uint32_t k_recover_state = 0x800343A4u;
constexpr uint32_t k_camera_max_x = 0x801419D4u, k_camera_min_x = 0x801419D6u;
// Pixel offsets in the order tried, so the spot nearest the original x wins, the larger x first at
// equal distance.
constexpr int k_landing_offsets[9] = {0, 8, -8, 16, -16, 24, -24, 32, -32};

// The projected value doubles as the number of the seat now in the guest records: at 0, seat 0 is
// live and seat 1 is in its body copy.
bool live(int seat) { return uint32_t(seat) == uint32_t(velk_coop_projected()); }
uint8_t* body(int seat) { return (seat == 0 ? velk_coop_first_body() : velk_coop_second_body())->bytes; }
// One byte of a seat's range: at guest while the seat is in the records, else in its body copy.
uint32_t seat_read(int seat, uint32_t guest, uint32_t range, uint32_t offset)
{
    // range is where the record starts inside the body copy, so one offset names the same byte in
    // both places.
    return live(seat) ? psx_mod_read_byte(guest + offset) : body(seat)[range + offset];
}
void seat_write(int seat, uint32_t guest, uint32_t range, uint32_t offset, uint8_t value)
{
    if (live(seat))
        psx_mod_write_byte(guest + offset, value);
    else
        body(seat)[range + offset] = value;
}

} // namespace

// Nothing is switched for seat 0, so the caller must not ask for it while the partner is in the
// records.
VelkSeatContext::VelkSeatContext(int seat) : entered_(seat == 1 && !velk_coop_projected())
{
    if (entered_)
        velk_coop_enter_second();
}

// Undoes only an entry made by this object, so an inner scope does not take the partner away from
// an outer one.
VelkSeatContext::~VelkSeatContext()
{
    if (entered_)
        velk_coop_leave_second();
}

uint32_t velk_seat_byte(int seat, uint32_t offset) { return seat_read(seat, VELK_PLAYER_RECORD, VELK_BODY_PLAYER, offset); }

void velk_seat_set_byte(int seat, uint32_t offset, uint8_t value)
{
    seat_write(seat, VELK_PLAYER_RECORD, VELK_BODY_PLAYER, offset, value);
}

int32_t velk_seat_word(int seat, uint32_t offset)
{
    // Assembled lowest byte first: 00 00 34 12 gives 0x12340000, a position whose upper half is
    // pixel 0x1234.
    uint32_t v = 0;
    for (uint32_t i = 0; i < 4; i++)
        v |= velk_seat_byte(seat, offset + i) << (8 * i);
    return int32_t(v);
}

uint32_t velk_seat_vehicle_byte(int seat, uint32_t offset)
{
    return seat_read(seat, VELK_VEHICLE_RECORD, VELK_BODY_VEHICLE, offset);
}

void velk_seat_set_vehicle_byte(int seat, uint32_t offset, uint8_t value)
{
    seat_write(seat, VELK_VEHICLE_RECORD, VELK_BODY_VEHICLE, offset, value);
}

void velk_coop_warp_begin(CPUState* cpu)
{
    // With the partner in the records the warp stays pending, and a later call can still start it.
    if (!l.warp_pending || velk_coop_projected())
        return;
    // Bit 0 of the owner is the seat that stays: owner 1 gives anchor 1 and moved 0.
    const int anchor = int(l.warp_owner & 1), moved = anchor ^ 1;
    l.direct_initial_spawn = l.initial_arrival = 0;
    velk_coop_armor_dismount(cpu, moved);
    const uint32_t anchor_rides = velk_seat_byte(anchor, 0xC5);
    uint32_t rides;
    {
        VelkSeatContext in(moved);
        const auto rd = [](uint32_t a) { return psx_mod_read_byte(a); };
        if (rd(VELK_STAGE_BYTE) == 5 && rd(VELK_SECTION_BYTE) == 1 && !anchor_rides && rd(VELK_VEHICLE_RECORD) &&
            rd(VELK_VEHICLE_RECORD + 1) == 0) {
            // The chaser section: the seat leaves the mech it is carried on.
            psx_mod_write_byte(VELK_PLAYER_RIDE_BYTE, 0);
            // The byte is put back after the script call, so the call's own change to it does not
            // last; the guard likewise returns to its earlier value rather than to 0.
            const uint32_t kept = rd(k_ride_start_byte), guard = l.command_guard;
            l.command_guard = 1;
            velk_coop_call(cpu, k_script_end, VELK_PLAYER_RECORD, 0);
            l.command_guard = guard;
            psx_mod_write_byte(k_ride_start_byte, kept);
            velk_coop_call(cpu, k_vehicle_release, VELK_VEHICLE_RECORD, 0);
            psx_mod_counter_add("velk.coop.chaser-foot-transports", 1);
        }
        // Read again because the chaser branch may just have cleared it.
        rides = rd(VELK_PLAYER_RIDE_BYTE);
        // A mech standing by that the seat does not ride stays where it is.
        const bool taken = !(rd(VELK_VEHICLE_RECORD) && rd(VELK_VEHICLE_RECORD + 1) == 1 && !rides);
        // Saved before the bytes are cleared below, since recovery would otherwise restore zeros.
        // A mech that is not taken is stored as 0.
        l.warp_active = uint8_t(rd(VELK_PLAYER_RECORD));
        l.warp_visible = uint8_t(rd(VELK_PLAYER_RECORD + 3));
        l.warp_vehicle_active = taken ? uint8_t(rd(VELK_VEHICLE_RECORD)) : 0;
        l.warp_vehicle_visible = taken ? uint8_t(rd(VELK_VEHICLE_RECORD + 3)) : 0;
        l.warp_origin_x = int32_t(psx_mod_read_word(VELK_PLAYER_RECORD + 0x08));
        l.warp_origin_y = int32_t(psx_mod_read_word(VELK_PLAYER_RECORD + 0x0C));
        velk_coop_clear_current_attacks();
        if (taken) {
            psx_mod_write_byte(VELK_VEHICLE_RECORD, 0);
            psx_mod_write_byte(VELK_VEHICLE_RECORD + 3, 0);
        }
        if (rides) {
            psx_mod_write_byte(VELK_PLAYER_RECORD, 0);
            psx_mod_write_byte(VELK_PLAYER_RECORD + 3, 0);
        }
    }
    l.warp_pending = 0;
    // Set before velk_coop_start_outgoing, which moves a seat on foot past this phase; a riding
    // seat stays here, hidden.
    l.warp_phase = 1;
    l.warp_unlocked_ticks = 0;
    if (!rides)
        velk_coop_start_outgoing(cpu, moved);
    psx_mod_counter_add("velk.coop.script-departures", 1);
}

void velk_coop_recover_warp_passenger(CPUState* cpu, int seat)
{
    // Only the low seven bits count as health, so 0x80 is zero and ends the warp without moving
    // the seat.
    const uint32_t health = velk_seat_byte(seat, 0x5C) & 0x7F, state = velk_seat_byte(seat, 0x04);
    if (health == 0) {
        l.warp_phase = 0;
        return;
    }
    const bool moved = velk_coop_lifecycle_warp_in_progress() && uint32_t(seat) == (l.warp_owner ^ 1);
    // State 2 needs no recovery, except for the seat a warp in progress is moving or a partner
    // marked as departed.
    if (state == 2 && !moved && !(seat == 1 && l.departed)) {
        l.warp_phase = 0;
        return;
    }
    velk_coop_position_return(cpu, seat, l.warp_origin_x, l.warp_origin_y, l.warp_active, l.warp_visible,
                              l.warp_vehicle_active, l.warp_vehicle_visible, 0);
    if (!velk_coop_safe_return_position(cpu, seat)) {
        velk_seat_set_byte(seat, 0x00, 0);
        velk_seat_set_byte(seat, 0x03, 0);
        l.warp_phase = 1; // tried again on a later frame
        return;
    }
    {
        VelkSeatContext in(seat);
        psx_mod_write_byte(VELK_PLAYER_RECORD + 0xBC, 0);
        psx_mod_write_byte(VELK_PLAYER_RECORD + 0xBD, 0);
        velk_coop_call(cpu, k_recover_state, VELK_PLAYER_RECORD, 0);
    }
    l.warp_phase = l.warp_unlocked_ticks = 0;
    psx_mod_counter_add("velk.coop.warp-death-recoveries", 1);
    std::fprintf(stderr, "velk.coop: warp-death-recovery seat=%u stage=%u section=%u x=%d y=%d\n", unsigned(seat + 1),
                 unsigned(psx_mod_read_byte(VELK_STAGE_BYTE)), unsigned(psx_mod_read_byte(VELK_SECTION_BYTE)),
                 int(velk_seat_word(seat, 0x08) >> 16), int(velk_seat_word(seat, 0x0C) >> 16));
}

int velk_coop_safe_return_position(CPUState* cpu, int seat)
{
    VelkSeatContext in(seat);
    // A riding seat is accepted where it is, without a search.
    if (psx_mod_read_byte(VELK_PLAYER_RIDE_BYTE))
        return 1;
    uint8_t kept[VELK_PLAYER_RECORD_BYTES];
    velk_coop_capture(VELK_PLAYER_RECORD, kept, sizeof kept);
    const uint32_t guard = l.warp_guard;
    l.warp_guard = 1;
    int32_t x;
    std::memcpy(&x, kept + 0x08, 4);
    const uint8_t health = kept[0x5C];
    const int min_x = int16_t(psx_mod_read_half(k_camera_min_x)), max_x = int16_t(psx_mod_read_half(k_camera_max_x));
    int found = 0;
    for (int offset : k_landing_offsets) {
        // Added unsigned so that overflow wraps; offset 8 adds 0x80000, which moves 8 pixels and
        // keeps the fraction. Offset 0 skips the edge test.
        const int32_t tried = int32_t(uint32_t(x) + uint32_t(offset) * 65536u);
        // Never land within 16 pixels of the screen's edges.
        if (offset != 0 && ((tried >> 16) < min_x + 16 || (tried >> 16) > max_x + 304))
            continue;
        // Every try starts from the saved record, so contacts from a rejected spot do not carry
        // over.
        velk_coop_project(VELK_PLAYER_RECORD, kept, sizeof kept);
        psx_mod_write_word(VELK_PLAYER_RECORD + 0x08, uint32_t(tried));
        psx_mod_write_word(VELK_PLAYER_RECORD + 0x18, uint32_t(tried));
        for (uint32_t offset_byte : {0x70u, 0x71u, 0x79u, 0x89u})
            psx_mod_write_byte(VELK_PLAYER_RECORD + offset_byte, 0);
        velk_coop_call(cpu, VELK_TICK_CONTACTS, VELK_PLAYER_RECORD, 0);
        const uint32_t c = psx_mod_read_byte(VELK_PLAYER_RECORD + 0x70) | psx_mod_read_byte(VELK_PLAYER_RECORD + 0x71);
        // Rejects a spot when both bits of either pair are set, or when the contact call changed
        // the health. Contacts 0x8 pass at any offset, 0x0 only at offset 0, and 0xC nowhere.
        if ((c & 0xC) != 0xC && (c & 3) != 3 && psx_mod_read_byte(VELK_PLAYER_RECORD + 0x79) == 0 &&
            psx_mod_read_byte(VELK_PLAYER_HEALTH_BYTE) == health && (offset == 0 || (c & 8))) {
            found = 1;
            break;
        }
    }
    // On success the record keeps what the contact call left in it.
    if (!found)
        velk_coop_project(VELK_PLAYER_RECORD, kept, sizeof kept);
    l.warp_guard = guard;
    return found;
}

int velk_coop_armor_return_anchor(int seat, int32_t* x, int32_t* y, uint32_t* ground)
{
    if (velk_seat_byte(seat, 0xC5) != 255)
        return 0;
    uint8_t v[VELK_VEHICLE_RECORD_BYTES];
    for (uint32_t i = 0; i < sizeof v; i++)
        v[i] = uint8_t(velk_seat_vehicle_byte(seat, i));
    uint32_t words[3];
    std::memcpy(words, v + 8, 8);
    std::memcpy(words + 2, v + 104, 4);
    // The ground word must lie from 0x80010000 to 0x801FFFFC, so a four-byte read there ends by
    // 0x80200000. On refusal the outputs are untouched.
    if (!v[0] || v[1] != 1 || v[4] != 1 || v[5] > 10 || !(v[151] & 0x40) || !(v[168] & 8) || words[2] < 0x80010000u ||
        words[2] >= 0x80010000u + 0x1EFFFDu)
        return 0;
    *x = int32_t(words[0]);
    *y = int32_t(words[1]);
    *ground = words[2];
    return 1;
}
