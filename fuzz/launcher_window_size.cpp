// Fuzz target for the launcher window's size file: any bytes as "launcher-window.ini". The
// size read is the default one or two values the file accepts, and writing it back and
// reading again gives the same size.
#include "launcher/core/launcher_window_size.h"

#include <cstdlib>

#include "fuzz/support/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_scratch_file("launcher_window_size", "launcher-window.ini", data, size).string();
    int w = 0, h = 0;
    launcher_window_size_read(path.c_str(), &w, &h);
    const bool fallback = w == k_launcher_window_default_width && h == k_launcher_window_default_height;
    const bool accepted = w >= k_launcher_window_size_min && w <= k_launcher_window_size_max &&
                          h >= k_launcher_window_size_min && h <= k_launcher_window_size_max;
    if (!fallback && !accepted)
        std::abort();
    if (!launcher_window_size_write(path.c_str(), w, h))
        std::abort();
    int w2 = 0, h2 = 0;
    launcher_window_size_read(path.c_str(), &w2, &h2);
    if (w2 != w || h2 != h)
        std::abort();
    return 0;
}
