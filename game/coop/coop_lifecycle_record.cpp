// The lifecycle's part of the co-op snapshot record (fields in the record's order, checked on
// validate and read), the readiness rule that refuses a snapshot while a lifecycle hook is
// inside guest work, and its step of the state digest.
#include "game/coop/coop_lifecycle_record.h"

#include <cstring>
#include <initializer_list>

#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle_state.h"

namespace {

// Carries the lifecycle state through snapshots and folds it into the state digest. One sequence
// of field calls serves the different modes of the walk, with small helpers that adapt bytes, half
// words, guest addresses and signed values to the walker and refuse values out of range. A failed
// check clears the walk's ok flag, the walk goes on, and the result is given at the end. The
// readiness test must pass before a snapshot is taken, since the fields it tests are not stored.
// The digest has an order of its own and leaves out bytes that have no meaning at the time.
VelkCoopLifecycle& l = g_velk_coop_life;

// Relies on the numeric order of the walk modes: those below VELK_WALK_VALIDATE skip the checks on
// loaded values.
bool loading(const VelkSnapshotWalk* w) { return w->mode >= VELK_WALK_VALIDATE; }

// A state field kept in a u32 variable.
uint32_t state(VelkSnapshotWalk* w, uint32_t& live, uint32_t width, uint32_t bound)
{
    return velk_walk_state(w, &live, width, bound);
}

// A byte or half-word variable, raw or bounded.
template <typename T> uint32_t narrow(VelkSnapshotWalk* w, T& live, uint32_t bound = 0xFFFFFFFFu)
{
    // The walker works on a 32-bit variable, so the value is widened and then stored back in its
    // own width. The walker's result is returned so that a caller can check what was loaded
    // without relying on the live field.
    uint32_t v = live;
    const uint32_t loaded = velk_walk_state(w, &v, sizeof(T), bound);
    live = T(v);
    return loaded;
}

// Raw bytes; in a failed read they are stored as 0.
void raw(VelkSnapshotWalk* w, void* bytes, uint32_t n)
{
    velk_walk_bytes(w, bytes, n);
    if (w->mode == VELK_WALK_READ && !w->ok)
        std::memset(bytes, 0, n);
}

// A guest address: 0, RAM above the kernel area, or mod memory.
bool guest_pointer(uint32_t a)
{
    // Zero stands for no actor. 0x80010000 passes and 0x8000FFFC does not; alignment is not
    // tested.
    return a == 0 || (a >= 0x80010000u && a <= 0x801FFFFFu) || (a >= 0x9F000000u && a <= 0x9F0FFFFFu);
}

uint32_t pointer(VelkSnapshotWalk* w, uint32_t& live)
{
    const uint32_t v = velk_walk_state(w, &live, 4, 0xFFFFFFFFu);
    // The walker's own bound lets the full 32 bits through, so the range is tested here. On a read
    // the refused address is replaced by 0 and does not stay in the state.
    if (loading(w) && w->ok && !guest_pointer(v)) {
        w->ok = 0;
        if (w->mode == VELK_WALK_READ)
            live = 0;
    }
    return v;
}

// A u8 checked against bound whose live place is a byte of a record.
void record_byte(VelkSnapshotWalk* w, uint8_t* live, uint32_t bound) { narrow(w, *live, bound); }

void walk_inventory(VelkSnapshotWalk* w, VelkCoopInventory& inv)
{
    // The position is taken before the bytes are walked, as the walk moves it past them. The
    // character byte is then checked in the input itself, where it must be 0 or 1, because
    // projection flips it with an exclusive or to find the other character. Testing ok first keeps
    // a walk that has already failed from indexing the input.
    const uint32_t at = w->position;
    raw(w, inv.bytes, VELK_INVENTORY_BYTES);
    if (loading(w) && w->ok && w->in[at] > 1) {
        w->ok = 0;
        if (w->mode == VELK_WALK_READ)
            std::memset(inv.bytes, 0, VELK_INVENTORY_BYTES);
    }
}

void walk_both_door(VelkSnapshotWalk* w)
{
    uint8_t* d = l.both_door;
    uint32_t door, serial;
    // The door record is a plain byte array, so its words and half words are copied out, walked
    // and copied back. The fields end at 24 + 2 = 26, so the last two of its 28 bytes are not in
    // the snapshot.
    std::memcpy(&door, d, 4);
    std::memcpy(&serial, d + 4, 4);
    const uint32_t loaded_door = pointer(w, door);
    state(w, serial, 4, 0xFFFFFFFFu);
    std::memcpy(d, &door, 4);
    std::memcpy(d + 4, &serial, 4);
    for (uint32_t o : {8u, 10u, 12u}) {
        uint16_t h;
        std::memcpy(&h, d + o, 2);
        narrow(w, h);
        std::memcpy(d + o, &h, 2);
    }
    // Phase 0 means no door is in progress, and the address may then be one that is not in the
    // table. For phases 1 to 5 the loaded address is looked up, and a failed read clears bytes 0
    // to 14, from the address through the phase.
    const uint32_t phase = narrow(w, d[14], 5);
    // A door in progress names an entry of the game's door table.
    if (loading(w) && w->ok && phase != 0 && !velk_coop_door_actor_entry(loaded_door)) {
        w->ok = 0;
        if (w->mode == VELK_WALK_READ)
            std::memset(d, 0, 15);
    }
    record_byte(w, d + 15, 1);
    narrow(w, d[16]);
    narrow(w, d[17]);
    for (uint32_t o : {18u, 20u, 22u, 24u}) {
        uint16_t h;
        std::memcpy(&h, d + o, 2);
        narrow(w, h);
        std::memcpy(d + o, &h, 2);
    }
}

// FNV-1a steps over the digest's value forms.
struct Fold {
    uint32_t h;
    void word(uint32_t v) { h = velk_fnv1a_u32(h, v); }
    // A half word is widened and takes the same step as a word of equal value, while a byte is
    // folded as one byte. Changing the form used for a field can therefore change the digest.
    void half(uint16_t v) { h = velk_fnv1a_u32(h, v); }
    void byte(uint8_t v) { h = velk_fnv1a(h, &v, 1); }
    void bytes(const uint8_t* p, uint32_t n) { h = velk_fnv1a(h, p, n); }
};

uint16_t door_half(uint32_t o)
{
    uint16_t v;
    std::memcpy(&v, l.both_door + o, 2);
    return v;
}

uint32_t door_word(uint32_t o)
{
    uint32_t v;
    std::memcpy(&v, l.both_door + o, 4);
    return v;
}

} // namespace

int snapshot_inventory(VelkSnapshotWalk* walk, VelkCoopInventory* inventory)
{
    // The result covers the whole walk so far: it is 0 after an earlier failure even if this
    // inventory is good.
    walk_inventory(walk, *inventory);
    return walk->ok != 0;
}

int velk_coop_lifecycle_snapshot(VelkSnapshotWalk* w)
{
    // The order and widths of the calls from here on are the layout of the record. Adding,
    // removing or moving one shifts the fields behind it.
    velk_walk_expect(w, l.separate_reservoirs);
    velk_walk_expect(w, l.simultaneous_menus);
    state(w, l.personal_active, 1, 1);
    state(w, l.personal_initialized, 1, 1);
    state(w, l.personal_eligible, 1, 3);
    state(w, l.personal_modal_owner, 1, 1);
    raw(w, l.personal_menu[0], 53);
    raw(w, l.personal_menu[1], 53);
    snapshot_inventory(w, &l.second_inventory);
    snapshot_inventory(w, &l.saved_inventory);
    // Records are walked field by field, which keeps the struct's padding out of the snapshot: a
    // pickup takes 4 + 1 bytes and a scene 4 + 4 + 1 + 1. All slots are walked, used or not, so
    // the length stays fixed.
    for (VelkCoopPickup& p : l.pickups) {
        pointer(w, p.actor);
        record_byte(w, &p.flag, 1);
    }
    for (VelkCoopScene& s : l.scenes) {
        pointer(w, s.actor);
        state(w, s.serial, 4, 0xFFFFFFFFu);
        record_byte(w, &s.owner, 1);
        record_byte(w, &s.flag, 1);
    }
    narrow(w, l.menu_previous[0]);
    narrow(w, l.menu_previous[1]);
    narrow(w, l.select_previous);
    for (uint16_t& p : l.story_pad)
        narrow(w, p);
    state(w, l.inventory_initialized, 1, 1);
    state(w, l.stage_known, 1, 1);
    // These are 32-bit fields but are filled from single guest bytes at the player reset, so one
    // byte holds them.
    for (uint32_t* v : {&l.last_stage, &l.last_section, &l.last_lives})
        state(w, *v, 1, 255);
    for (uint32_t* v : {&l.carry_resources, &l.carry_dead, &l.carry_first_dead, &l.carry_departure, &l.carry_refill,
                        &l.departed, &l.paired_victory})
        state(w, *v, 1, 1);
    state(w, l.select_ticks, 4, 90);
    for (uint32_t* v : {&l.select_release, &l.rejoin_pending, &l.full_stage_load, &l.reward_committed,
                        &l.first_before_clear_valid, &l.first_before_clear_dead})
        state(w, *v, 1, 1);
    for (uint8_t* v : {&l.departure_active, &l.departure_visible, &l.departure_vehicle_active,
                       &l.departure_vehicle_visible})
        narrow(w, *v);
    for (uint32_t* v : {&l.menu_active, &l.menu_owner, &l.script_active, &l.script_owner})
        state(w, *v, 1, 1);
    state(w, l.script_serial, 4, 0xFFFFFFFFu);
    state(w, l.warp_pending, 1, 1);
    state(w, l.warp_phase, 1, 3);
    state(w, l.warp_owner, 1, 1);
    state(w, l.warp_unlocked_ticks, 4, 0xFFFFFFFFu);
    for (uint8_t* v : {&l.warp_active, &l.warp_visible, &l.warp_vehicle_active, &l.warp_vehicle_visible})
        narrow(w, *v);
    // The walker takes unsigned words, so a signed coordinate passes as its bit pattern: -1
    // travels as 0xFFFFFFFF and comes back as -1.
    for (int32_t* v : {&l.warp_origin_x, &l.warp_origin_y}) {
        uint32_t u = uint32_t(*v);
        state(w, u, 4, 0xFFFFFFFFu);
        *v = int32_t(u);
    }
    state(w, l.initial_arrival, 1, 1);
    state(w, l.direct_initial_spawn, 1, 1);
    walk_both_door(w);
    // Floors that are not valid are walked as well, giving a constant 32 * (1 + 48) = 1568 bytes.
    for (uint32_t i = 0; i < 32; i++) {
        record_byte(w, &l.surface_valid[i], 1);
        raw(w, l.surface_second[i], 48);
    }
    if (w->mode == VELK_WALK_READ) {
        // What a local view kept belongs to the frame the snapshot left.
        l.view_second_inventory = l.view_saved_inventory = {};
        l.view_inventory_projected = l.view_inventory_initialized = 0;
        l.trace_previous = 0;
    }
    return w->ok != 0;
}

int velk_coop_lifecycle_ready(void)
{
    // None of these fields is walked by the snapshot, so one that is set would be lost on a read.
    // A new guard that spans guest work belongs in this list too.
    const uint32_t busy[] = {l.inventory_projected, l.personal_pass,   l.menu_projecting,   l.personal_rendering,
                             l.menu_guard,          l.normal_guard,    l.world_guard,       l.pickup_guard,
                             l.collect_guard,       l.save_guard,      l.reward_guard,      l.death_guard,
                             l.death_check_guard,   l.scene_guard,     l.capsule_guard,     l.script_pool_guard,
                             l.command_guard,       l.control_guard,   l.text_guard,        l.text_init_guard,
                             l.flip_guard,          l.warp_guard,      l.door_wait,         l.surface_call,
                             l.rimeth_path_contact_call};
    for (uint32_t b : busy)
        if (b)
            return 0;
    return 1;
}

uint32_t velk_coop_lifecycle_digest(uint32_t hash)
{
    Fold f{hash};
    // The first 19 bytes are the part the partner owns in either mode. The two reservoir bytes
    // follow below only when they are separate, as the mirror's copy of shared ones may be out of
    // date.
    f.bytes(l.second_inventory.bytes, 19);
    for (uint32_t v : {l.separate_reservoirs, l.simultaneous_menus, l.personal_active, l.personal_initialized,
                       l.personal_eligible, l.personal_modal_owner})
        f.word(v);
    // Runs through both seats' rows, 2 * 53 bytes, which lie next to each other.
    f.bytes(l.personal_menu[0], 106);
    // The reservoirs are the game's own unless each player keeps its own.
    if (l.separate_reservoirs)
        f.bytes(l.second_inventory.bytes + 19, 2);
    f.word(l.inventory_projected);
    // Outside a projection the saved inventory is a leftover of the last one. The snapshot stores
    // it regardless, but two states that differ only there have the same digest.
    if (l.inventory_projected) {
        f.bytes(l.saved_inventory.bytes, 19);
        if (l.separate_reservoirs)
            f.bytes(l.saved_inventory.bytes + 19, 2);
    }
    for (uint32_t v : {l.inventory_initialized, l.stage_known, l.last_stage, l.last_section, l.last_lives, l.departed,
                       l.paired_victory, l.select_ticks, l.select_release, l.rejoin_pending, l.full_stage_load,
                       l.reward_committed, l.first_before_clear_valid})
        f.word(v);
    // The same holds for this flag, which the reset reads only while its valid flag is set.
    if (l.first_before_clear_valid)
        f.word(l.first_before_clear_dead);
    f.half(l.select_previous);
    f.byte(l.departure_active);
    f.byte(l.departure_visible);
    f.word(l.menu_active);
    f.word(l.menu_owner);
    for (uint16_t v : l.menu_previous)
        f.half(v);
    for (uint16_t v : l.story_pad)
        f.half(v);
    for (uint32_t v : {l.carry_resources, l.carry_dead, l.carry_refill, l.carry_first_dead, l.carry_departure,
                       l.script_active, l.script_owner, l.script_serial, l.warp_pending, l.warp_phase, l.warp_owner})
        f.word(v);
    for (uint8_t v : {l.warp_active, l.warp_visible, l.warp_vehicle_active, l.warp_vehicle_visible})
        f.byte(v);
    // The warp and flip guards are folded although the snapshot does not hold them. Readiness
    // demands that both be 0, so a digest taken at a ready point sees them as 0.
    for (uint32_t v : {uint32_t(l.warp_origin_x), uint32_t(l.warp_origin_y), l.warp_guard, l.warp_unlocked_ticks,
                       l.initial_arrival, l.direct_initial_spawn, l.flip_guard})
        f.word(v);
    f.byte(l.departure_vehicle_active);
    f.byte(l.departure_vehicle_visible);
    for (const VelkCoopPickup& p : l.pickups) {
        f.word(p.actor);
        f.byte(p.flag);
    }
    for (const VelkCoopScene& s : l.scenes) {
        f.word(s.actor);
        f.byte(s.owner);
        f.byte(s.flag);
        f.word(s.serial);
    }
    f.word(door_word(0));
    f.word(door_word(4));
    for (uint32_t o : {8u, 10u, 12u})
        f.half(door_half(o));
    // Bytes 14 to 17: the phase, the flag behind it and two raw bytes.
    f.bytes(l.both_door + 14, 4);
    for (uint32_t o : {18u, 20u, 22u, 24u})
        f.half(door_half(o));
    // Entries that are not valid count with their 48 bytes too, so leftover floor data would
    // change the digest. The player reset zeroes these bytes along with the valid flags.
    for (uint32_t i = 0; i < 32; i++) {
        f.byte(l.surface_valid[i]);
        f.bytes(l.surface_second[i], 48);
    }
    return f.h;
}
