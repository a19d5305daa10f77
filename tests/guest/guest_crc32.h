/* CRC-32 (the zlib one, reflected 0xEDB88320) of the bytes the test programs read, printed
 * for the host test to compare with its own: crc is the value so far (0 to begin), so a
 * checksum may be carried over many buffers. Guest and host alike. */
#ifndef GUEST_CRC32_H
#define GUEST_CRC32_H

#include "lib/guest.h"

static inline u32 guest_crc32(u32 crc, const u8* p, u32 n)
{
    crc = ~crc;
    for (u32 i = 0; i < n; i++) {
        crc ^= p[i];
        for (int k = 0; k < 8; k++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

#endif
