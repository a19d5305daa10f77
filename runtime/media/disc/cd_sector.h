// Raw CD-ROM sector framing: sync pattern, BCD header, EDC and the P/Q parity (ECC).
// Used by the CHD codecs to rebuild sectors whose sync and ECC were stripped, by the
// image reader to build raw sectors around the data of tracks stored cooked, and by the
// tool that wraps a cooked ISO 9660 image into raw sectors.
#pragma once
#include <cstddef>
#include <cstdint>

namespace PS1 {

constexpr size_t kRawSectorBytes = 2352;
constexpr size_t kCookedSectorBytes = 2048;

extern const uint8_t kCdSyncPattern[12];

// The CD-ROM EDC: reflected CRC-32 with polynomial 0xD8018001, initial 0, no inversion.
uint32_t cd_edc_compute(const uint8_t* data, size_t size);

// Recomputes the 276 P/Q parity bytes (2076..2351) of a raw sector from bytes 12..2075.
// A mode 2 sector (mode byte 2 at offset 15) is computed with its header taken as zero,
// as the CD-ROM XA rule asks.
void cd_ecc_generate(uint8_t sector[kRawSectorBytes]);

// Writes the sync pattern and the header (absolute time of the LBA, then the mode byte).
void cd_build_header(uint8_t out[kRawSectorBytes], uint32_t lba, uint8_t mode);

// Builds a complete Mode 1 sector for an LBA around 2,048 bytes of user data: header,
// data, EDC, the eight zero bytes and the parity.
void cd_build_mode1(uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t user[2048]);

// Builds a complete Mode 2 Form 1 sector for an LBA from 2,048 bytes of user data and
// the subheader's file, channel, submode and coding bytes (written twice).
void cd_build_mode2_form1(
    uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t user[2048], const uint8_t subheader[4]);

// Builds a Mode 2 Form 2 sector from 2,324 data bytes and the subheader (written twice);
// the last four bytes hold the EDC (Form 2 has no parity).
void cd_build_mode2_form2(
    uint8_t out[kRawSectorBytes], uint32_t lba, const uint8_t data[2324], const uint8_t subheader[4]);

// Writes minute, second and frame of the absolute time LBA + 150 in BCD.
void cd_lba_to_bcd_msf(uint32_t lba, uint8_t out[3]);
// The same for a plain count of frames (a relative time), minutes taken modulo 100.
void cd_frames_to_bcd_msf(uint32_t frames, uint8_t out[3]);

// Stores the complemented CRC-16 (polynomial 0x1021, initial 0, MSB first) of bytes
// 0-9 of a sub-channel Q record into bytes 10-11, low byte first.
void cd_subq_store_crc(uint8_t record[12]);

} // namespace PS1
