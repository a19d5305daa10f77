// Patch appliers for cartridge images: IPS ("PATCH" ... "EOF", 3-byte offsets), IPS32
// ("IPS32" ... "EEOF", 4-byte offsets) and BPS ("BPS1", variable-length numbers, source,
// target and patch CRC-32s in a 12-byte footer). Pure functions over memory; the ROM patch
// page reads the files and writes the result. On success an applier returns 1 with a new
// buffer from malloc (the caller frees it) and its length; on failure 0, with nothing
// allocated and nothing written through the out parameters.
#pragma once

#include <cstddef>
#include <cstdint>

// No applier produces more than this: a tiny patch could otherwise demand gigabytes (an IPS32
// offset near 4 GiB, a BPS target size), far beyond any cartridge image.
constexpr size_t k_rom_patch_max_output = (size_t)512 << 20;

enum RomPatchFormat { ROM_PATCH_UNKNOWN = 0, ROM_PATCH_IPS = 1, ROM_PATCH_IPS32 = 2, ROM_PATCH_BPS = 3 };

// ROM_PATCH_IPS for "PATCH", ROM_PATCH_IPS32 for "IPS32" (length at least 5), ROM_PATCH_BPS
// for "BPS1" (length at least 4), ROM_PATCH_UNKNOWN otherwise.
int ips_detect_format(const uint8_t* data, size_t length);

int ips_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
              uint8_t** out, size_t* out_length);
int bps_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
              uint8_t** out, size_t* out_length);

// One BPS number at *position (before end): 1 with the value, the position advanced past it;
// 0 when it runs past end or is longer than the ten bytes a 64-bit value needs.
int bps_read_number(const uint8_t* patch, const uint8_t* end, const uint8_t** position, uint64_t* out);

// BPS by its magic, everything else through ips_apply (which rejects what is not IPS).
int rom_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch, size_t patch_length,
                    uint8_t** out, size_t* out_length);
