// EDC and Reed-Solomon product code (P and Q parity) of raw CD-ROM sectors.
// The parity works in GF(2^8) with polynomial 0x11D: P covers 43 columns of 24 words,
// Q covers 26 diagonals of 43 words (P included); each plane of the 16-bit words is
// coded separately. Tables are built once at start-up and only read afterwards.
#include "runtime/media/disc/cd_sector.h"

#include <cstring>

namespace PS1 {

// Builds complete raw sectors and computes their check fields. The builders write sync and header,
// then the data, then the EDC, and run the parity last where the form has one, because the EDC
// covers bytes already written and the parity covers the EDC. The parity step can also be applied
// alone to a sector whose bytes 12 to 2075 are in place. Time conversion and the sub-channel
// checksum use plain arithmetic and none of the shared tables.
const uint8_t kCdSyncPattern[12] = { 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00 };

namespace {

    struct CdTables {
        uint8_t mul2[256]; // x * alpha
        uint8_t div_1a[256]; // x / (1 + alpha)
        uint32_t edc[256];
        CdTables()
        {
            for (int i = 0; i < 256; ++i) {
                int m = (i << 1) ^ ((i & 0x80) ? 0x11D : 0);
                mul2[i] = uint8_t(m);
                // i ^ m is i times (1 + alpha), which differs for each i, so all 256 entries get
                // filled: 0x80 doubles to 0x1D, so entry 0x9D holds 0x80.
                div_1a[i ^ m] = uint8_t(i);
                uint32_t c = uint32_t(i);
                for (int k = 0; k < 8; ++k)
                    c = (c & 1) ? (c >> 1) ^ 0xD8018001u : c >> 1;
                edc[i] = c;
            }
        }
    };

    const CdTables s_tables;

    // One pass of the product code over the 2,340 bytes from sector byte 12.
    void ecc_pass(const uint8_t* src, uint32_t major_count, uint32_t minor_count, uint32_t major_mult,
        uint32_t minor_inc, uint8_t* dest)
    {
        const uint32_t size = major_count * minor_count;
        for (uint32_t major = 0; major < major_count; ++major) {
            // The lowest bit of major picks the byte plane, the rest picks the column or diagonal:
            // in the Q pass major 3 starts at 1 * 86 + 1 = 87.
            uint32_t index = (major >> 1) * major_mult + (major & 1);
            uint8_t a = 0, b = 0;
            for (uint32_t minor = 0; minor < minor_count; ++minor) {
                uint8_t v = src[index];
                index += minor_inc;
                // One subtraction is enough because the step is smaller than size; this wrap
                // carries the Q diagonals back to the start.
                if (index >= size)
                    index -= size;
                a ^= v;
                b ^= v;
                a = s_tables.mul2[a];
            }
            // Both the plain sum and the alpha-weighted sum must come out zero with the parity
            // included, which gives (alpha * a + b) / (1 + alpha) for the first byte and that
            // value XOR b for the second.
            a = s_tables.div_1a[s_tables.mul2[a] ^ b];
            dest[major] = a;
            dest[major + major_count] = a ^ b;
        }
    }

} // namespace

uint32_t cd_edc_compute(const uint8_t* data, size_t size)
{
    uint32_t edc = 0;
    for (size_t i = 0; i < size; ++i)
        edc = (edc >> 8) ^ s_tables.edc[(edc ^ data[i]) & 0xFF];
    return edc;
}

void cd_ecc_generate(uint8_t sector[kRawSectorBytes])
{
    uint8_t saved[4] = {};
    // Taken before the header is cleared, since clearing also wipes the mode byte.
    const bool mode2 = sector[15] == 2;
    if (mode2) {
        std::memcpy(saved, sector + 12, 4);
        std::memset(sector + 12, 0, 4);
    }
    ecc_pass(sector + 12, 86, 24, 2, 86, sector + 2076);
    // Q must follow P: its 52 * 43 = 2,236 bytes end at sector byte 2247 and so include the 172 P
    // bytes just stored.
    ecc_pass(sector + 12, 52, 43, 86, 88, sector + 2248);
    if (mode2)
        std::memcpy(sector + 12, saved, 4);
}

void cd_frames_to_bcd_msf(uint32_t frames, uint8_t out[3])
{
    const uint32_t m = frames / 4500 % 100, s = (frames / 75) % 60, f = frames % 75;
    // Adding 6 per full ten moves the tens into the high nibble: 59 + 5 * 6 = 89, which is 0x59.
    out[0] = uint8_t(m + m / 10 * 6);
    out[1] = uint8_t(s + s / 10 * 6);
    out[2] = uint8_t(f + f / 10 * 6);
}

void cd_lba_to_bcd_msf(uint32_t lba, uint8_t out[3]) { cd_frames_to_bcd_msf(lba + 150, out); }

void cd_subq_store_crc(uint8_t record[12])
{
    uint16_t crc = 0;
    for (int i = 0; i < 10; ++i) {
        crc ^= uint16_t(record[i] << 8);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 0x8000) ? uint16_t(crc << 1) ^ 0x1021 : uint16_t(crc << 1);
    }
    crc = uint16_t(~crc);
    record[10] = uint8_t(crc);
    record[11] = uint8_t(crc >> 8);
}

void cd_build_header(uint8_t out[kRawSectorBytes], uint32_t lba, uint8_t mode)
{
    std::memcpy(out, kCdSyncPattern, 12);
    cd_lba_to_bcd_msf(lba, out + 12);
    out[15] = mode;
}

namespace {

    void store_edc(uint8_t* at, uint32_t edc)
    {
        for (int i = 0; i < 4; ++i)
            at[i] = uint8_t(edc >> (8 * i));
    }

    void build_mode2_body(uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t* data, size_t size,
        const uint8_t subheader[4])
    {
        cd_build_header(out, lba, 2);
        std::memcpy(out + 16, subheader, 4);
        std::memcpy(out + 20, subheader, 4);
        std::memcpy(out + 24, data, size);
        // The sum starts at the subheader and leaves out the header. With 2,048 data bytes it
        // lands at 2072, right before the parity; with 2,324 it fills 2348 to 2351.
        store_edc(out + 24 + size, cd_edc_compute(out + 16, 8 + size));
    }

} // namespace

void cd_build_mode1(uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t user[2048])
{
    cd_build_header(out, lba, 1);
    std::memcpy(out + 16, user, 2048);
    store_edc(out + 2064, cd_edc_compute(out, 2064));
    // Cleared before the parity is computed, because P and Q cover these bytes too.
    std::memset(out + 2068, 0, 8);
    cd_ecc_generate(out);
}

void cd_build_mode2_form1(
    uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t user[2048], const uint8_t subheader[4])
{
    build_mode2_body(out, lba, user, 2048, subheader);
    cd_ecc_generate(out);
}

void cd_build_mode2_form2(
    uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t data[2324], const uint8_t subheader[4])
{
    build_mode2_body(out, lba, data, 2324, subheader);
}

} // namespace PS1
