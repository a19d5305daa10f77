// SHA-1 (FIPS 180-4) for the WebSocket upgrade's accept value; nothing else in the program
// relies on SHA-1. One call, no state; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// The 20-byte digest of len bytes at data (null data only with len 0).
void sknt_sha1(const void* data, size_t len, uint8_t out[20]);
