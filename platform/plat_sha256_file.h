// Whole-file SHA-256 through the system crypto library (OpenSSL EVP).
// Called by psx_sha256_file, which falls back to its own code when the service
// is unavailable. Reads the file in 1 MiB pieces; keeps no state.
#pragma once
#include <cstdint>

enum {
    PLAT_SHA256_OK = 0,
    PLAT_SHA256_CANNOT_OPEN = 1,
    PLAT_SHA256_READ_ERROR = 2,
    PLAT_SHA256_UNAVAILABLE = 3, // the hash service failed; nothing was concluded about the file
};

// Writes the digest to out only on PLAT_SHA256_OK.
int plat_sha256_file(const char* path, uint8_t out[32]);
