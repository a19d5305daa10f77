// CRC-32, reflected polynomial 0xEDB88320, sliced by eight bytes per step.
// Called from everywhere a fast checksum is wanted; owns only its tables, which a
// one-time initialisation builds before any thread can read them.
#include "runtime/core/util/psx_crc32.h"

#include <mutex>

static uint32_t s_table[256];
static uint32_t s_table8[8][256];
static bool s_table_ready = false;
static bool s_table8_ready = false;
static std::once_flag s_tables_once;

static void crc32_build_tables()
{
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        s_table[i] = c;
    }
    s_table_ready = true;
    for (int i = 0; i < 256; ++i)
        s_table8[0][i] = s_table[i];
    for (int k = 1; k < 8; ++k)
        for (int i = 0; i < 256; ++i)
            s_table8[k][i] = (s_table8[k - 1][i] >> 8) ^ s_table[s_table8[k - 1][i] & 0xFF];
    s_table8_ready = true;
}

uint32_t crc32_update(uint32_t crc, const void* data, size_t size)
{
    std::call_once(s_tables_once, crc32_build_tables);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    while (size >= 8) {
        uint32_t lo = crc ^ (uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
        crc = s_table8[7][lo & 0xFF] ^ s_table8[6][(lo >> 8) & 0xFF] ^ s_table8[5][(lo >> 16) & 0xFF]
            ^ s_table8[4][lo >> 24] ^ s_table8[3][p[4]] ^ s_table8[2][p[5]] ^ s_table8[1][p[6]] ^ s_table8[0][p[7]];
        p += 8;
        size -= 8;
    }
    while (size--)
        crc = (crc >> 8) ^ s_table[(crc ^ *p++) & 0xFF];
    return crc;
}

uint32_t crc32_compute(const void* data, size_t size) { return ~crc32_update(0xFFFFFFFFu, data, size); }
