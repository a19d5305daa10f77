// One resident sector in the shape the CD-ROM delivers it to the game's callback: the header
// and the two subheader copies the callback reads before the data.
#include <cstring>

#include "game/features/velk_resident.h"

namespace {

uint8_t bcd(uint32_t v) { return uint8_t((v / 10) << 4 | (v % 10)); }

} // namespace

bool PSXResidentMode2Sector::assign(uint32_t lba, const uint8_t* data, bool last)
{
    position = 0;
    assigned = false;
    if (!data || lba >= k_velk_mode2_max_lba)
        return false;
    std::memset(bytes, 0, sizeof bytes);
    const uint32_t n = lba + 150;
    bytes[0] = bcd(n / 4500);
    bytes[1] = bcd((n / 75) % 60);
    bytes[2] = bcd(n % 75);
    bytes[3] = 2;
    const uint8_t submode = last ? 0x89 : 0x08;
    bytes[6] = bytes[10] = submode; // file 0, channel 0, coding 0 around it
    std::memcpy(bytes + 12, data, 2048);
    assigned = true;
    return true;
}
