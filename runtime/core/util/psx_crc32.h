// CRC-32 (the zlib/PNG one) over byte ranges.
// Used for BIOS recognition, disc identity, state digests and archive checks.
// The only state is the lookup tables, built once on first use.
#pragma once
#include <cstddef>
#include <cstdint>

// Advances a raw register (no inversion on entry or exit). Start from 0xFFFFFFFF
// and invert the result for the standard checksum.
uint32_t crc32_update(uint32_t crc, const void* data, size_t size);

// The finished checksum of one buffer.
uint32_t crc32_compute(const void* data, size_t size);
