// Fuzzes the combat section of the co-op snapshot record (its counts, address order and
// windows, and flag bounds): the input is laid over a section written from a known state (xor,
// first byte 0) or offered whole (first byte 1). A refused section must leave the live combat
// state byte for byte as it was; an accepted one, written again, must give exactly the bytes read.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/coop/coop_combat.h"
#include "game/coop/coop_combat_state.h"
#include "tests/support/coop_walk_bytes.h"

namespace {

std::vector<uint8_t> s_section;

std::vector<uint8_t> write_section()
{
    std::vector<uint8_t> out;
    if (!coop_walk_to_bytes(velk_coop_combat_snapshot, &out))
        std::abort();
    return out;
}

void known_state(VelkCoopCombat& c)
{
    std::memset(&c, 0, sizeof c);
    c.solid_count = 3;
    for (uint32_t i = 0; i < 3; i++)
        c.solids[i] = {0x8013BED0u + 156 * i, {uint8_t(i), 2, 3, 4}};
    c.hit_count = 2;
    c.hits[0] = {0x80010000u, 1, 2};
    c.hits[1] = {0x9F0FFFFCu, 3, 4};
    c.second_effect_owner[1] = 1;
    c.secondary_owner[2] = 2;
    c.particles[3] = {-5, 7, 1, 9};
    c.armor_owner = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VelkCoopCombat& c = g_velk_coop_combat;
    known_state(c);
    if (s_section.empty())
        s_section = write_section();
    if (size == 0)
        return 0;
    const std::vector<uint8_t> in = coop_fuzz_section_input(s_section, data, size);
    static VelkCoopCombat before;
    before = c;
    VelkSnapshotWalk w;
    w.mode = VELK_WALK_READ;
    w.in = in.data();
    w.capacity = uint32_t(in.size());
    if (!velk_coop_combat_snapshot(&w)) {
        if (std::memcmp(&c, &before, sizeof before) != 0)
            std::abort(); // a refusal changed the live state
        return 0;
    }
    const std::vector<uint8_t> again = write_section();
    if (again.size() > in.size() || std::memcmp(again.data(), in.data(), again.size()) != 0)
        std::abort(); // the state read does not write back as read
    return 0;
}
