// The launcher's memory-card formatter: a freshly formatted, empty raw card image (131,072
// bytes: 16 blocks of 64 frames of 128 bytes) for the save panel's "New" button. The card is
// published atomically, so pointing "New" at an existing card never leaves it half-written.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t k_skiffui_memcard_size = 131072;

// The empty card into image (k_skiffui_memcard_size bytes).
void skiffui_memcard_build(uint8_t* image);
// Writes the empty card to path, replacing any file there: 0 on success; -1 for a null or
// empty path (nothing touched) or a failed write (the previous file, if any, stays whole).
int skiffui_memcard_format_file(const char* path);
