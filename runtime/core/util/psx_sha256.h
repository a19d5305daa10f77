// SHA-256 (FIPS 180-4) over byte ranges and whole files.
// Used for disc fingerprints and content digests, mod and netplay identities.
// Contexts belong to their callers; nothing here keeps state.
#pragma once
#include <cstddef>
#include <cstdint>

struct PsxSha256Ctx {
    uint32_t state[8];
    uint64_t total_bytes;
    uint8_t buffer[64];
    uint64_t buffered;
};

void psx_sha256_init(PsxSha256Ctx* ctx);
void psx_sha256_update(PsxSha256Ctx* ctx, const void* data, size_t length);
// Pads and writes the 32-byte digest; the context is not reset.
void psx_sha256_final(PsxSha256Ctx* ctx, uint8_t out[32]);
// Prefers the platform's hash service; falls back to the code here.
void psx_sha256_compute(const void* data, size_t length, uint8_t out[32]);

// Digest of a whole file: 0 written, 1 the file cannot be opened, 2 a read failed
// (out untouched). Prefers the platform's hash service; falls back to the code here.
int psx_sha256_file(const char* path, uint8_t out[32]);
