// The PNG form of texture dumps: 8-bit RGBA, every row unfiltered, the zlib stream made of
// stored deflate blocks. Uncompressed on purpose: writing stays a copy plus two checksums, and
// any PNG reader takes it. One writer at a time in the process (a mutex inside).
#pragma once

#include <cstdio>

#include "runtime/core/cpu/cpu_state.h"

// Writes the whole file to f (left open); false on an allocation or stream error.
bool folder_texture_png_write(FILE* f, const u8* rgba, u32 width, u32 height);
