// The launcher's digests of whole cartridge images: CRC-32 (zlib's), SHA-256 and SHA-1
// (FIPS 180-4, digests in their standard byte order) over one buffer in one call, and the
// hexadecimal text of a SHA-1. The image page compares them with the host's listed values;
// CRC-32 and SHA-256 are the runtime's own routines, SHA-1 lives here.
#pragma once

#include <cstddef>
#include <cstdint>

// 0 for length 0.
uint32_t skiffui_crc32_compute(const void* data, size_t length);
void skiffui_sha256_compute(const void* data, size_t length, uint8_t out[32]);
void skiffui_sha1_compute(const void* data, size_t length, uint8_t out[20]);
// 40 lower-case hexadecimal digits and a terminating zero.
void skiffui_sha1_hex(const uint8_t digest[20], char out[41]);
