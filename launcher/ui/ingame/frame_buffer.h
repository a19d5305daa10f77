// What the frame blend and the flash guard share: the refusals of a host's frame and the
// history that grows only when a frame outgrows it. Internal to the in-game post-processes.
#pragma once

#include <cstddef>
#include <cstdint>

// A frame the post-processes accept: pixels given, sizes positive, stride at least 4 x
// width, and a pixel count that fits 32 bits.
bool rui_frame_acceptable(const uint32_t* pixels, int width, int height, int stride);
// Makes *history hold at least pixels; on failure the old buffer stays and false returns.
bool rui_history_reserve(uint32_t** history, size_t* capacity, size_t pixels);

inline uint32_t* rui_frame_row(uint32_t* pixels, int stride, int y)
{
    return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(pixels) + size_t(stride) * size_t(y));
}

// Two pixel ranges that share memory (the 128-bit paths need them apart).
inline bool rui_overlaps(const void* a, const void* b, size_t bytes)
{
    uintptr_t x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
    return x < y + bytes && y < x + bytes;
}
