// The launcher window's remembered size, "launcher-window.ini" beside the host's configuration
// file, in logical UI units: read before the window opens, rewritten (published whole) at the
// end of a run when the window's size is one the reader accepts. The entry point's.
#pragma once

#include <cstddef>

// Sizes the file accepts.
constexpr int k_launcher_window_size_min = 200;
constexpr int k_launcher_window_size_max = 16384;
// The window's size without a usable file.
constexpr int k_launcher_window_default_width = 1100;
constexpr int k_launcher_window_default_height = 880;

// The file's path for the configuration path (in the working folder when it names no folder):
// false (out empty) for a null or empty path, a folder of 1,005 characters or more, or a path
// that does not fit.
bool launcher_window_size_path(const char* config_path, char* out, size_t size);
// The file's size, or the default one unless both values count.
void launcher_window_size_read(const char* path, int* width, int* height);
// Rewrites the file with the size when both values lie in the accepted range; 1 when written.
int launcher_window_size_write(const char* path, int width, int height);
