// A drawn 320 x 240 15-bit display for the present benchmarks: 64 flat triangles in VRAM and
// the display set to show them (the GPU must be initialised and its backend chosen).
#pragma once

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"

inline void bench_draw_test_display(void)
{
    gr_set_draw_area(0, 0, 1023, 511);
    for (int i = 0; i < 64; i++)
        gr_draw_flat_triangle(i * 5, 0, i * 5 + 40, 239, i * 3, 120, u16(i * 0x0421));
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x06000000u | 0x260u | (0x260u + 320u * 8u) << 12);
    gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
    gpu_write_gp1(0x08000001u);
}
