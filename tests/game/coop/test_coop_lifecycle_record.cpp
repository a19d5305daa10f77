// The lifecycle section of the co-op snapshot record: read back by an independent Python
// reader written from its field table (coop_lifecycle_model.py), the refusals that leave the
// live state alone and zero what follows a failed read, the readiness guards and the digest
// part against the Python FNV-1a model.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle_record.h"
#include "game/coop/coop_lifecycle_state.h"
#include "tests/support/coop_walk_bytes.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

using Json = nlohmann::json;
// The same global object backs the snapshot walk, the readiness check and the digest, so each test
// here sets its own state before it looks at any of them.
VelkCoopLifecycle& life() { return g_velk_coop_life; }

// Field offsets by the section's table.
constexpr size_t k_eligible = 10, k_pickups = 160, k_scenes = 800, k_select_ticks = 1144, k_warp_phase = 1167,
                 k_door = 1187, k_door_phase = 1201, k_floors = 1213, k_section_bytes = 2781;

// Serialises the live state through the snapshot function. Tests also use it as a compact way to
// compare whole states, since two equal byte runs mean equal saved fields.
std::vector<uint8_t> walk_out()
{
    std::vector<uint8_t> out;
    EXPECT_TRUE(coop_walk_to_bytes(velk_coop_lifecycle_snapshot, &out));
    return out;
}

// Runs the section over given bytes, either to check them or to load them. It returns 1 only when
// the walk succeeds and has also consumed the input to its last byte, so leftover bytes count as a
// failure.
int walk_in(const std::vector<uint8_t>& in, uint32_t mode)
{
    VelkSnapshotWalk w;
    w.mode = mode;
    w.in = in.data();
    w.capacity = uint32_t(in.size());
    return velk_coop_lifecycle_snapshot(&w) && w.position == in.size();
}

// Every saved field at a random value in its range.
void random_state(uint32_t seed, uint32_t separate)
{
    // A fixed seed gives the same state on each run, and different seeds give the tests two states
    // that are unlike each other.
    std::mt19937 rng(seed);
    VelkCoopLifecycle& l = life();
    // Clears what is not randomised below, such as the guards and the local views' copies. Tests
    // that need those set them afterwards.
    l = {};
    l.separate_reservoirs = separate;
    l.simultaneous_menus = rng() & 1;
    l.personal_active = rng() & 1;
    l.personal_initialized = rng() & 1;
    // Gives 0 to 3, the range the section accepts; a 4 is refused in the table of damaged records.
    l.personal_eligible = rng() & 3;
    l.personal_modal_owner = rng() & 1;
    for (auto& m : l.personal_menu)
        for (uint8_t& b : m)
            b = uint8_t(rng());
    for (VelkCoopInventory* inv : {&l.second_inventory, &l.saved_inventory}) {
        for (uint8_t& b : inv->bytes)
            b = uint8_t(rng());
        inv->bytes[0] &= 1;
    }
    // About one address in three is zero. The others are multiples of four from 0x80010000 to
    // 0x801FFFFC, which stays below 0x80200000, a value the section refuses.
    const auto address = [&rng] { return rng() % 3 == 0 ? 0u : 0x80010000u + (rng() % 0x1F0000u & ~3u); };
    for (VelkCoopPickup& p : l.pickups)
        p = {address(), uint8_t(rng() & 1)};
    for (VelkCoopScene& s : l.scenes)
        s = {address(), uint32_t(rng()), uint8_t(rng() & 1), uint8_t(rng() & 1)};
    l.menu_previous[0] = uint16_t(rng());
    l.menu_previous[1] = uint16_t(rng());
    l.select_previous = uint16_t(rng());
    for (uint16_t& p : l.story_pad)
        p = uint16_t(rng());
    for (uint32_t* v : {&l.inventory_initialized, &l.stage_known, &l.carry_resources, &l.carry_dead,
                        &l.carry_first_dead, &l.carry_departure, &l.carry_refill, &l.departed, &l.paired_victory,
                        &l.select_release, &l.rejoin_pending, &l.full_stage_load, &l.reward_committed,
                        &l.first_before_clear_valid, &l.first_before_clear_dead, &l.menu_active, &l.menu_owner,
                        &l.script_active, &l.script_owner, &l.warp_pending, &l.warp_owner, &l.initial_arrival,
                        &l.direct_initial_spawn})
        *v = rng() & 1;
    l.last_stage = rng() & 0xFF;
    l.last_section = rng() & 0xFF;
    l.last_lives = rng() & 0xFF;
    // Gives 0 to 90, both ends included; 91 is the first value refused.
    l.select_ticks = rng() % 91;
    for (uint8_t* v : {&l.departure_active, &l.departure_visible, &l.departure_vehicle_active,
                       &l.departure_vehicle_visible, &l.warp_active, &l.warp_visible, &l.warp_vehicle_active,
                       &l.warp_vehicle_visible})
        *v = uint8_t(rng());
    l.script_serial = rng();
    l.warp_phase = rng() % 4;
    l.warp_unlocked_ticks = rng();
    l.warp_origin_x = int32_t(rng());
    l.warp_origin_y = int32_t(rng());
    VelkCoopBothDoor d{};
    // Points at the start of one of 32 slots. A running door with an address inside a slot or past
    // the last one would not validate.
    d.door = VELK_DOOR_ACTORS + VELK_DOOR_ACTOR_BYTES * (rng() % 32);
    d.serial = rng();
    d.saved_min_x = int16_t(rng());
    d.door_min_x = int16_t(rng());
    d.edge_x = int16_t(rng());
    d.phase = uint8_t(rng() % 6);
    d.owner = uint8_t(rng() & 1);
    d.stage = uint8_t(rng());
    d.section = uint8_t(rng());
    for (int16_t& v : d.limits)
        v = int16_t(rng());
    // The door goes through its own setter, not through the struct cleared above, so a test that
    // wants a particular door has to use the setter too.
    velk_coop_set_both_door(d);
    for (uint32_t i = 0; i < 32; i++) {
        l.surface_valid[i] = rng() & 1;
        for (uint8_t& b : l.surface_second[i])
            b = uint8_t(rng());
    }
}

// Two lower-case digits for each byte, high half first, so 0x4F becomes "4f". The text has to
// equal the reader's own hex strings.
std::string hex(const uint8_t* p, size_t n)
{
    static const char* d = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < n; i++) {
        out += d[p[i] >> 4];
        out += d[p[i] & 15];
    }
    return out;
}

// Passes the bytes to the model through a scratch file and reads its answer as JSON. A non-zero
// exit fails the test with the script's error text and returns a null value instead of parsing the
// output.
Json python(const char* verb, const std::vector<uint8_t>& bytes)
{
    ScratchDir d;
    write_file(d / "in", bytes);
    const ProcessRun py = run_process(
        {"python3", CORVANE_SOURCE_DIR "/tests/game/coop/coop_lifecycle_model.py", verb, (d / "in").string()});
    EXPECT_EQ(py.status, 0) << py.err;
    return py.status == 0 ? Json::parse(py.out) : Json();
}

// Sends the state as JSON text, so the model computes its digest from named values and not from
// the record's bytes.
Json python_digest(const Json& state)
{
    const std::string text = state.dump();
    return python("digest", std::vector<uint8_t>(text.begin(), text.end()));
}

TEST(CoopLifecycleRecord, TheSectionReadsBackFieldByFieldAndRoundTrips)
{
    random_state(1, 1);
    const VelkCoopLifecycle& l = life();
    life().inventory_projected = 0;
    const std::vector<uint8_t> section = walk_out();
    // The floor copies close the section: 32 entries of one flag and 48 bytes, so 1213 + 32 * 49 =
    // 2781. Adding a field or changing a width breaks this before the field checks become
    // confusing.
    ASSERT_EQ(section.size(), k_section_bytes);
    const Json j = python("parse", section);
    EXPECT_EQ(j["rest"], 0);
    EXPECT_EQ(j["simultaneous_menus"], l.simultaneous_menus);
    EXPECT_EQ(j["personal_eligible"], l.personal_eligible);
    EXPECT_EQ(j["personal_menu"], hex(l.personal_menu[0], 106));
    EXPECT_EQ(j["saved_inventory"], hex(l.saved_inventory.bytes, 21));
    // Picks the last entry of each table. A wrong entry size in either reader would add up over
    // 127 pickups and show here, where the first entry would still agree.
    EXPECT_EQ(j["pickups"][127]["actor"], l.pickups[127].actor);
    EXPECT_EQ(j["scenes"][31]["serial"], l.scenes[31].serial);
    EXPECT_EQ(j["scenes"][31]["owner"], l.scenes[31].owner);
    EXPECT_EQ(j["story_pad"][2], l.story_pad[2]);
    EXPECT_EQ(j["last_lives"], l.last_lives);
    EXPECT_EQ(j["paired_victory"], l.paired_victory);
    EXPECT_EQ(j["select_ticks"], l.select_ticks);
    EXPECT_EQ(j["first_before_clear_dead"], l.first_before_clear_dead);
    EXPECT_EQ(j["departure_vehicle_visible"], l.departure_vehicle_visible);
    EXPECT_EQ(j["script_owner"], l.script_owner);
    EXPECT_EQ(j["script_serial"], l.script_serial);
    EXPECT_EQ(j["warp_phase"], l.warp_phase);
    EXPECT_EQ(j["warp_unlocked_ticks"], l.warp_unlocked_ticks);
    EXPECT_EQ(j["warp_origin_y"], l.warp_origin_y);
    EXPECT_EQ(j["direct_initial_spawn"], l.direct_initial_spawn);
    const VelkCoopBothDoor d = velk_coop_both_door();
    EXPECT_EQ(j["both_door"]["door"], d.door);
    // Signed door fields are compared by their 16-bit pattern because the reader reports them
    // unsigned: -1 appears as 65535.
    EXPECT_EQ(j["both_door"]["edge"], uint16_t(d.edge_x));
    EXPECT_EQ(j["both_door"]["phase"], d.phase);
    EXPECT_EQ(j["both_door"]["limits"][3], uint16_t(d.limits[3]));
    EXPECT_EQ(j["floors"][31]["copy"], hex(l.surface_second[31], 48));

    // Read into another state (same options): the written bytes come back; the local views'
    // copies are dropped.
    const uint32_t digest = velk_coop_lifecycle_digest(VELK_FNV_BASIS);
    random_state(2, 1);
    // The menu option is random in both states, and a record whose options differ from the live
    // ones is refused. Copying it over makes the read possible.
    life().simultaneous_menus = j["simultaneous_menus"];
    life().view_inventory_projected = 1;
    // This and its neighbours are not part of the section. They get non-zero values so that the
    // zeros expected after the read prove they were reset.
    life().view_saved_inventory.bytes[3] = 7;
    life().trace_previous = 5;
    ASSERT_EQ(walk_in(section, VELK_WALK_VALIDATE), 1);
    ASSERT_EQ(walk_in(section, VELK_WALK_READ), 1);
    EXPECT_EQ(walk_out(), section);
    EXPECT_EQ(velk_coop_lifecycle_digest(VELK_FNV_BASIS), digest);
    EXPECT_EQ(life().view_inventory_projected, 0u);
    EXPECT_EQ(life().view_saved_inventory.bytes[3], 0);
    EXPECT_EQ(life().trace_previous, 0u);
}

TEST(CoopLifecycleRecord, RefusalsLeaveTheLiveStateAndAFailedReadZeroesWhatFollows)
{
    random_state(3, 0);
    // Fixed at 1 so that the row writing 0 really differs from the live option.
    life().simultaneous_menus = 1;
    VelkCoopBothDoor d = velk_coop_both_door();
    // A phase other than 0 means the door is running, which is what makes its address subject to
    // the slot check in the rows below.
    d.phase = 2;
    velk_coop_set_both_door(d);
    const std::vector<uint8_t> good = walk_out();
    // Writes the value lowest byte first, the order in which the section stores its numbers.
    const auto put32 = [](std::vector<uint8_t>& r, size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++)
            r[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    // Each row changes one field of a good record, mostly at the edge of its range with the
    // accepted neighbour beside it. Offsets count entries by size: a scene takes 10 bytes, so
    // k_scenes + 10 is the second scene's actor, and a floor copy takes 49, so k_floors + 49 * 5
    // is the sixth flag.
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        int width;
        bool accepted;
    } cases[] = {
        {"separate_reservoirs differs", 0, 1, 4, false},
        {"simultaneous_menus differs", 4, 0, 4, false},
        {"personal_eligible 4", k_eligible, 4, 1, false},
        {"personal_eligible 3", k_eligible, 3, 1, true},
        {"a pickup at 0x80000000", k_pickups, 0x80000000u, 4, false},
        {"a pickup in mod memory", k_pickups, 0x9F0FFFFCu, 4, true},
        {"a scene actor at 0x80000000", k_scenes + 10, 0x80000000u, 4, false},
        {"a scene actor past RAM", k_scenes, 0x80200000u, 4, false},
        {"select_ticks 91", k_select_ticks, 91, 4, false},
        {"select_ticks 90", k_select_ticks, 90, 4, true},
        {"warp_phase 4", k_warp_phase, 4, 1, false},
        {"a door phase 6", k_door_phase, 6, 1, false},
        {"a door phase 5", k_door_phase, 5, 1, true},
        {"a running door inside a slot", k_door, VELK_DOOR_ACTORS + 4, 4, false},
        {"a running door past the table", k_door, VELK_DOOR_ACTORS + 32 * VELK_DOOR_ACTOR_BYTES, 4, false},
        {"a running door at the last slot", k_door, VELK_DOOR_ACTORS + 31 * VELK_DOOR_ACTOR_BYTES, 4, true},
        {"a floor copy flagged 2", k_floors + 49 * 5, 2, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> r = good;
        if (c.width == 4)
            put32(r, c.at, c.value);
        else
            r[c.at] = uint8_t(c.value);
        EXPECT_EQ(walk_in(r, VELK_WALK_VALIDATE), c.accepted ? 1 : 0);
        EXPECT_EQ(walk_out(), good) << "validation changes nothing";
    }
    // No door running: any guest address passes.
    std::vector<uint8_t> idle = good;
    // The same address inside a slot was refused while the phase was 2. With phase 0 it has no
    // meaning and must pass.
    idle[k_door_phase] = 0;
    put32(idle, k_door, VELK_DOOR_ACTORS + 4);
    EXPECT_EQ(walk_in(idle, VELK_WALK_VALIDATE), 1);
    EXPECT_EQ(walk_in(std::vector<uint8_t>(good.begin(), good.end() - 1), VELK_WALK_VALIDATE), 0) << "short";

    // A read into another state that fails at select_ticks keeps what came before and zeroes
    // everything after.
    std::vector<uint8_t> bad = good;
    // One byte is enough: the good value is at most 90, so its upper three bytes are zero and the
    // field becomes exactly 91.
    bad[k_select_ticks] = 91;
    // A different state makes both halves of the result visible. Bytes before the failure can only
    // match the record if they were read, and zeros after it can only come from clearing.
    random_state(4, 0);
    life().simultaneous_menus = 1;
    EXPECT_EQ(walk_in(bad, VELK_WALK_READ), 0);
    // The comparison splits at the offset of select_ticks itself, so the refused field belongs to
    // the zeroed part and 91 never remains in the state.
    const std::vector<uint8_t> after = walk_out();
    EXPECT_TRUE(std::equal(good.begin(), good.begin() + k_select_ticks, after.begin())) << "before it";
    EXPECT_TRUE(std::all_of(after.begin() + k_select_ticks, after.end(), [](uint8_t b) { return b == 0; }))
        << "after it";
}

TEST(CoopLifecycleRecord, NoSnapshotWhileAnyLifecycleGuardIsSet)
{
    life() = {};
    EXPECT_EQ(velk_coop_lifecycle_ready(), 1);
    VelkCoopLifecycle& l = life();
    // Guards are raised one at a time and lowered again, so each has to block the snapshot by
    // itself. A guard added to the readiness check should be added to this list.
    for (uint32_t* guard :
         {&l.inventory_projected, &l.personal_pass, &l.menu_projecting, &l.personal_rendering, &l.menu_guard,
          &l.normal_guard, &l.world_guard, &l.pickup_guard, &l.collect_guard, &l.save_guard, &l.reward_guard,
          &l.death_guard, &l.death_check_guard, &l.scene_guard, &l.capsule_guard, &l.script_pool_guard,
          &l.command_guard, &l.control_guard, &l.text_guard, &l.text_init_guard, &l.flip_guard, &l.warp_guard,
          &l.door_wait, &l.surface_call, &l.rimeth_path_contact_call}) {
        *guard = 1;
        EXPECT_EQ(velk_coop_lifecycle_ready(), 0);
        *guard = 0;
    }
    l.projected_portal_solid = 0x80100000u;
    l.personal_seat = 1;
    EXPECT_EQ(velk_coop_lifecycle_ready(), 1) << "not guards";
}

TEST(CoopLifecycleRecord, TheDigestIsFnvOverTheStateInItsOrder)
{
    for (uint32_t n = 0; n < 4; n++) {
        SCOPED_TRACE(n);
        // The low bit of n picks separate reservoirs and n >= 2 picks a projected inventory, so
        // the four rounds cover each combination once.
        const uint32_t separate = n & 1;
        random_state(10 + n, separate);
        VelkCoopLifecycle& l = life();
        l.inventory_projected = n >= 2;
        l.warp_guard = n;
        l.flip_guard = n + 7;
        Json state = python("parse", walk_out());
        // These three values enter the digest and are filled in from the live state. In round 3
        // they are 1, 3 and 10, so swapping any two would change the result.
        state["inventory_projected"] = l.inventory_projected;
        state["warp_guard"] = l.warp_guard;
        state["flip_guard"] = l.flip_guard;
        const uint32_t digest = velk_coop_lifecycle_digest(VELK_FNV_BASIS);
        EXPECT_EQ(python_digest(state), digest);

        // A reservoir byte counts only with separate reservoirs.
        for (VelkCoopInventory* inv : {&l.second_inventory, &l.saved_inventory}) {
            inv->bytes[20] ^= 0x40;
            // The partner's byte counts whenever reservoirs are separate, the saved one only while
            // a projection is also active. Round 1 therefore reacts to the first and ignores the
            // second, round 3 reacts to both, and rounds 0 and 2 to neither.
            const bool counted = separate && (inv == &l.second_inventory || l.inventory_projected);
            // A collision cannot spoil this check. Each FNV-1a step can be undone, so two inputs
            // of equal length that differ in one byte end in different digests.
            EXPECT_EQ(velk_coop_lifecycle_digest(VELK_FNV_BASIS) != digest, counted);
            // Flipping the same bit again restores the byte, so the later comparisons can still
            // use the digest taken above.
            inv->bytes[20] ^= 0x40;
        }
        // What the digest leaves out.
        l.door_wait = l.menu_projecting = l.personal_pass = l.scene_guard = 1;
        l.trace_stage = 9;
        l.view_second_inventory.bytes[1] = 3;
        EXPECT_EQ(velk_coop_lifecycle_digest(VELK_FNV_BASIS), digest);
        // Shows that the digest still reacts after the ignored fields were changed, so the
        // equality just before it is not due to a digest that stopped following the state.
        l.first_before_clear_valid ^= 1;
        EXPECT_NE(velk_coop_lifecycle_digest(VELK_FNV_BASIS), digest);
    }
}

} // namespace
