// Fuzzes the lifecycle section of the co-op snapshot record (its option fields, bounds, guest
// pointers and the running door's table slot): the input is laid over a section written from a
// known state (xor, first byte 0) or offered whole (first byte 1). Validation must leave the
// live state as it was; a section that validates must read, and written again give exactly the
// bytes read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/coop/coop_doors.h"
#include "game/coop/coop_lifecycle_record.h"
#include "game/coop/coop_lifecycle_state.h"
#include "tests/support/coop_walk_bytes.h"

namespace {

std::vector<uint8_t> write_section()
{
    std::vector<uint8_t> out;
    if (!coop_walk_to_bytes(velk_coop_lifecycle_snapshot, &out))
        std::abort();
    return out;
}

void known_state(VelkCoopLifecycle& l)
{
    l = {};
    l.separate_reservoirs = l.simultaneous_menus = 1;
    l.personal_active = 1;
    l.personal_eligible = 3;
    l.second_inventory.bytes[0] = 1;
    l.pickups[4] = {0x80123450u, 1};
    l.scenes[2] = {0x9F000010u, 7, 1, 1};
    l.select_ticks = 90;
    l.warp_phase = 3;
    l.script_serial = 7;
    VelkCoopBothDoor d{};
    d.door = VELK_DOOR_ACTORS + 3 * VELK_DOOR_ACTOR_BYTES;
    d.phase = 2;
    velk_coop_set_both_door(d);
    l.surface_valid[9] = 1;
    l.surface_second[9][16] = 0x44;
}

int walk_in(const std::vector<uint8_t>& in, uint32_t mode)
{
    VelkSnapshotWalk w;
    w.mode = mode;
    w.in = in.data();
    w.capacity = uint32_t(in.size());
    return velk_coop_lifecycle_snapshot(&w);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::vector<uint8_t> s_section;
    VelkCoopLifecycle& l = g_velk_coop_life;
    known_state(l);
    if (s_section.empty())
        s_section = write_section();
    if (size == 0)
        return 0;
    const std::vector<uint8_t> in = coop_fuzz_section_input(s_section, data, size);
    const int valid = walk_in(in, VELK_WALK_VALIDATE);
    if (write_section() != s_section)
        std::abort(); // validation changed the live state
    const int read = walk_in(in, VELK_WALK_READ);
    if (valid != read)
        std::abort(); // validation and reading disagree
    if (!read)
        return 0;
    const std::vector<uint8_t> again = write_section();
    if (again.size() > in.size() || std::memcmp(again.data(), in.data(), again.size()) != 0)
        std::abort(); // the state read does not write back as read
    return 0;
}
