// The shapes of a launcher screenshot the window tests look for: the boxes one colour covers
// (frame_shapes.py, on numpy and Pillow), the pixels of one column, and the boxes of one size.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/ui/launcher_theme.h"
#include "tests/support/process_run.h"

struct Box {
    int x0, y0, x1, y1;
    int w() const { return x1 - x0; }
    int h() const { return y1 - y0; }
};

inline int byte(float c) { return int(c * 255.0f + 0.5f); }

// The boxes of the colour in the picture, largest first (frame_shapes.py).
inline std::vector<Box> boxes(const std::string& png, const LauncherThemeColor& c)
{
    const ProcessRun r = run_process({CORVANE_IMAGE_PYTHON, LAUNCHER_UI_TEST_DIR "/frame_shapes.py", png,
                                      std::to_string(byte(c.r)), std::to_string(byte(c.g)), std::to_string(byte(c.b))});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Box> out;
    const char* p = r.out.c_str() + 1; // inside the outer list
    while ((p = std::strchr(p, '['))) {
        Box b{};
        if (std::sscanf(p, "[%d, %d, %d, %d]", &b.x0, &b.y0, &b.x1, &b.y1) == 4)
            out.push_back(b);
        p++;
    }
    return out;
}

struct Rgb {
    int r, g, b;
};

// Every row's pixel of column x.
inline std::vector<Rgb> pixel_column(const std::string& png, int x)
{
    const ProcessRun r = run_process({CORVANE_IMAGE_PYTHON, LAUNCHER_UI_TEST_DIR "/frame_shapes.py", "--column", png,
                                      std::to_string(x)});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<Rgb> out;
    const char* p = r.out.c_str() + 1;
    Rgb c{};
    while ((p = std::strchr(p, '[')) && std::sscanf(p, "[%d, %d, %d]", &c.r, &c.g, &c.b) == 3) {
        out.push_back(c);
        p++;
    }
    return out;
}

inline std::vector<Box> sized(const std::vector<Box>& all, int w, int h)
{
    std::vector<Box> out;
    for (const Box& b : all)
        if (std::abs(b.w() - w) <= 1 && std::abs(b.h() - h) <= 1)
            out.push_back(b);
    std::sort(out.begin(), out.end(), [](const Box& a, const Box& b) { return a.x0 < b.x0; });
    return out;
}

