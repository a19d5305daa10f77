// The software renderer's wide surface read back row by row and compared with a picture of
// 15-bit colours (red in the low bits), for the tests that draw into the margins.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "runtime/gpu/gpu_frontend.h"

struct WideSurfaceDiff {
    bool read = true; // every row came back whole
    int differ = 0;   // pixels unlike the picture
    std::string first; // the first of them: screen x (surface x - margin), y, got and wanted
};

// want(x, y) is asked in row-major order over the wide x 0..wide-1 and y 0..height-1.
inline WideSurfaceDiff wide_surface_diff(int wide, int height, int margin, const std::function<unsigned(int, int)>& want)
{
    WideSurfaceDiff d;
    std::vector<u32> row(static_cast<size_t>(wide));
    for (int y = 0; y < height; y++) {
        if (gr_render_wide_display(row.data(), wide * 4, 0, y, 1) != wide) {
            d.read = false;
            return d;
        }
        for (int x = 0; x < wide; x++) {
            const u32 p = row[size_t(x)];
            const u32 got = (p >> 19 & 31) | (p >> 11 & 31) << 5 | (p >> 3 & 31) << 10, w = want(x, y);
            if (got != w && d.differ++ == 0)
                d.first = "(" + std::to_string(x - margin) + ", " + std::to_string(y) + "): got " + std::to_string(got) +
                          ", want " + std::to_string(w);
        }
    }
    return d;
}
