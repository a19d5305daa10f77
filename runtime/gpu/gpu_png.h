// PNG pictures of the GPU's state for the development runner and tests: the displayed picture
// (15-bit through the active renderer's display read-out, 24-bit from the VRAM bytes) and the
// whole 1024 x 512 VRAM as RGB. Both return 1 on success, 0 with a message on stderr.
#pragma once

#include <vector>

#include "runtime/core/cpu/cpu_state.h"

int gpu_write_display_png(const char* path);
// The displayed picture as 0xAARRGGBB pixels, rows of *width (black while the display is
// blanked); 0 and nothing written when the display shows no picture.
int gpu_display_picture_argb(std::vector<u32>* pixels, int* width, int* height);
int gpu_write_vram_png(const char* path);
