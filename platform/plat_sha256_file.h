// SHA-256 of a whole file or of bytes in memory through the system crypto library (OpenSSL
// EVP). Called by psx_sha256_file and psx_sha256_compute, which fall back to their own code
// when the service is unavailable. Files are read in 1 MiB pieces; keeps no state.
#pragma once
#include <cstddef>
#include <cstdint>

enum {
    PLAT_SHA256_OK = 0,
    PLAT_SHA256_CANNOT_OPEN = 1,
    PLAT_SHA256_READ_ERROR = 2,
    PLAT_SHA256_UNAVAILABLE = 3, // the hash service failed; nothing was concluded about the file
};

// Writes the digest to out only on PLAT_SHA256_OK.
int plat_sha256_file(const char* path, uint8_t out[32]);
// PLAT_SHA256_OK (digest written) or PLAT_SHA256_UNAVAILABLE (out untouched).
int plat_sha256_bytes(const void* data, size_t length, uint8_t out[32]);
