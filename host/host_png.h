// The PNG writer every screenshot and picture dump uses: 8-bit RGB, the image data in one
// IDAT chunk as a zlib stream of stored (uncompressed) deflate blocks, so it needs no
// compressor and costs about the image's size in memory twice. Callers: the GPU's picture
// files for psx-run, and the present paths' screenshots as they are built. Keeps no state
// but the CRC table the checksum module builds once.
#pragma once

#include <cstdio>

#include "runtime/core/cpu/cpu_state.h"

// Writes the whole file to stream: rgb holds width x height pixels of 3 bytes (red, green,
// blue), rows top to bottom without padding. Returns 1 when the stream shows no error at
// the end (ferror), 0 when it does or a buffer cannot be had (the signature and the IHDR
// chunk may be written by then: the caller drops the file). The caller opens the stream in
// binary mode and closes it. A height of 0 writes a picture of no rows.
int png_write_rgb(FILE* stream, const u8* rgb, u32 width, u32 height);

// The whole file published at path: written to a temporary file in the same folder and
// renamed over the target, so a failed write leaves any earlier file as it was and no
// partial file behind. 1 on success, 0 on any failure (errno set by the failing step).
int png_write_rgb_file(const char* path, const u8* rgb, u32 width, u32 height);

// One chunk: data length (big-endian), the 4-byte type, the data and the CRC-32 of type and
// data (big-endian). A length of 0 writes no data.
void png_chunk(FILE* stream, const char* type, const u8* data, u32 length);
