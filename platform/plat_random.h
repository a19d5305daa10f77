// Random bytes from the kernel's generator (getrandom), for nonces and session seeds. Any
// thread.
#pragma once

#include <cstddef>

// Fills buf with length random bytes: 0, or -1 when the generator fails.
int plat_random_bytes(void* buf, size_t length);
