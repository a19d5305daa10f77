// PNG pictures of the GPU's state for the development runner and tests: the displayed picture
// (15-bit through the active renderer's display read-out, 24-bit from the VRAM bytes) and the
// whole 1024 x 512 VRAM as RGB. Both return 1 on success, 0 with a message on stderr.
#pragma once

int gpu_write_display_png(const char* path);
int gpu_write_vram_png(const char* path);
