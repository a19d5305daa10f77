// A window's picture against a model's, for the texture-replacement window tests.
#pragma once

#include <cstdlib>
#include <vector>

#include "runtime/core/cpu/cpu_state.h"

// Pixels (0x00RRGGBB words) farther than 8 levels (the 5-bit steps of the surfaces) in any
// channel from the model's RGB bytes; more than every pixel when the sizes differ.
inline size_t picture_differences(const std::vector<u32>& got, const std::vector<u8>& want)
{
    if (got.size() * 3 != want.size())
        return want.size() + 1;
    size_t n = 0;
    for (size_t i = 0; i < got.size(); i++)
        for (int c = 0; c < 3; c++)
            if (std::abs(int((got[i] >> (16 - 8 * c)) & 255) - int(want[3 * i + c])) > 8) {
                n++;
                break;
            }
    return n;
}
