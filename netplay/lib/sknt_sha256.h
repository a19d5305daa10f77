// SHA-256 (FIPS 180-4) and HMAC-SHA256 (RFC 2104), the library's own: the account sign-in
// proves it holds its secret with them. Incremental (init, update, final) or one call; hex
// text in lower case. No state beyond the caller's context; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

struct SkntSha256 {
    uint32_t h[8];
    uint64_t length;   // bytes hashed so far
    uint8_t block[64]; // the part of a block not yet compressed
    uint32_t used;     // bytes in block
};

void sknt_sha256_init(SkntSha256* ctx);
void sknt_sha256_update(SkntSha256* ctx, const void* data, size_t size);
// Writes the 32-byte digest; the context must be initialised again before it is used again.
void sknt_sha256_final(SkntSha256* ctx, uint8_t digest[32]);
void sknt_sha256_compute(const void* data, size_t size, uint8_t digest[32]);

// HMAC-SHA256 of message under key (any length; longer than a block is hashed first).
void sknt_hmac_sha256(const void* key, size_t key_size, const void* message, size_t size, uint8_t mac[32]);
// size bytes as 2 * size lower-case hexadecimal characters and a NUL.
void sknt_hex_lower(const uint8_t* bytes, size_t size, char* out);
