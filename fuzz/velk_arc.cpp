// The game's ARC containers as the localisation layer and the resident loader read them:
// any bytes either unpack or raise one of the layout errors, an unpacked list packs back to
// a file of the same length that unpacks to the same members, and the loader's validation
// never accepts a changed file that unpacking refuses.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

#include "game/features/velk_arc.h"
#include "game/features/velk_resident.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> file(data, data + size);
    std::vector<VelkLanguage::Member> members;
    bool unpacked = true;
    try {
        members = VelkLanguage::unpack(file);
    } catch (const std::runtime_error&) {
        unpacked = false;
    }
    // Row 64 is an archive row; a changed file must pass the ARC walk to be accepted.
    const int accepted = size <= UINT32_MAX ? velk_resident::validate(nullptr, 64, data, uint32_t(size), 0, nullptr) : 0;
    if (accepted && !unpacked)
        std::abort();
    if (!unpacked)
        return 0;
    bool small = true;
    for (const VelkLanguage::Member& m : members)
        small = small && m.data.size() <= k_velk_arc_max_member_bytes;
    if (!small || size > k_velk_arc_max_file_bytes)
        return 0;
    const std::vector<uint8_t> header(file.begin(), file.begin() + 2048);
    const std::vector<uint8_t> again = VelkLanguage::pack(members, header);
    if (again.size() != size)
        std::abort();
    const std::vector<VelkLanguage::Member> back = VelkLanguage::unpack(again);
    if (back.size() != members.size())
        std::abort();
    for (size_t i = 0; i < back.size(); i++)
        if (back[i].id != members[i].id || back[i].data != members[i].data)
            std::abort();
    return 0;
}
