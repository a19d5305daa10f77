// The boot's video rules as pure functions (startup_video.cpp and startup_window.cpp use
// them; tests check them directly): PSX_SUPERSAMPLE's reading, the internal scale of a
// resolution request, and the game window's size; and the one display query they take.
#pragma once

struct PlatRect;

// "1.5", "2x", "3.25X": digits, optionally "." and digits (three count), optionally x or X,
// nothing after, the integer part below 101 and the value within 1.0..4.0. 1 with *milli
// the value in thousandths; 0 for anything else.
int startup_parse_supersample(const char* text, int* milli);
// The scale a request gives (psx_ir_parse values, 0 none: 1) before the renderer's maximum.
int startup_internal_scale(int request, int ref_lines, int display_lines, int ss_milli);
// The window's width and height for a configured width (0: automatic), the display aspect
// num:den and the primary display's usable area (null or empty: unknown).
void startup_window_size(int configured_w, int num, int den, const PlatRect* usable, int* w, int* h);
// The height in pixels of the display's current mode (its density taken as 1.0, SDL2 has
// none); 0 without such a display.
int startup_display_lines(int display);
