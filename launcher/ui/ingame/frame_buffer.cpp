// The frame checks and history growth of the post-processes (see frame_buffer.h).
#include "launcher/ui/ingame/frame_buffer.h"

#include <cstdlib>

// Refuses frames whose size or stride the row loops cannot walk, and replaces a history buffer
// that is missing or too small.
bool rui_frame_acceptable(const uint32_t* pixels, int width, int height, int stride)
{
    if (!pixels || width <= 0 || height <= 0 || stride < 0)
        return false;
    // Compared in 64 bits, since 4 x width can overflow an int.
    if (int64_t(stride) < 4 * int64_t(width))
        return false;
    return uint64_t(width) * uint64_t(height) <= UINT32_MAX;
}

bool rui_history_reserve(uint32_t** history, size_t* capacity, size_t pixels)
{
    if (*history && *capacity >= pixels)
        return true;
    uint32_t* grown = static_cast<uint32_t*>(std::malloc(pixels * sizeof(uint32_t)));
    if (!grown)
        return false;
    // The old pixels are not copied, so callers must clear has_history after growing.
    std::free(*history);
    *history = grown;
    *capacity = pixels;
    return true;
}
