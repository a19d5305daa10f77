// The ISO 9660 fields the donor readers check, over a sector's 2,048 user bytes: both-endian
// numbers read in each order (a donor is outside input, so the two copies are compared, not
// trusted) and the primary volume descriptor's signature. Internal to mods/runtime/.
#pragma once

#include <cstdint>
#include <cstring>

namespace CorvaneV4 {

inline uint32_t mod_iso_le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline uint32_t mod_iso_be32(const uint8_t* p)
{
    return uint32_t(p[3]) | uint32_t(p[2]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[0]) << 24;
}

// Type 1, "CD001", version 1.
inline bool mod_iso_primary_descriptor(const uint8_t* d)
{
    return d[0] == 1 && std::memcmp(d + 1, "CD001", 5) == 0 && d[6] == 1;
}

} // namespace CorvaneV4
