// The launcher window's size file (see launcher_window_size.h).
#include "launcher/core/launcher_window_size.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/plat_file.h"

namespace {

// Remembers the window size in a small file placed in the configuration file's folder. The caller
// derives the path first, then passes it to the reader and the writer, which share one range
// check, so a size that is written is also one that can be read back.
constexpr size_t k_folder_limit = 1005;
constexpr const char* k_file_name = "launcher-window.ini";

bool in_range(long v) { return v >= k_launcher_window_size_min && v <= k_launcher_window_size_max; }

// The value behind "key=": a decimal in range followed by nothing but blanks and line ends,
// else 0.
int size_value(const char* text)
{
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || !in_range(v))
        return 0;
    for (; *end; end++)
        if (*end != ' ' && *end != '\t' && *end != '\r' && *end != '\n')
            return 0;
    return int(v);
}

} // namespace

bool launcher_window_size_path(const char* config_path, char* out, size_t size)
{
    if (!out || size == 0)
        return false;
    out[0] = 0;
    if (!config_path || !*config_path)
        return false;
    const char* slash = std::strrchr(config_path, '/');
    // Counts the slash too: "cfg/config.ini" gives 4 and yields "cfg/launcher-window.ini". Without
    // a slash the count is 0 and the bare file name remains.
    const size_t folder = slash ? size_t(slash - config_path) + 1 : 0;
    if (folder >= k_folder_limit)
        return false;
    const int n = std::snprintf(out, size, "%.*s%s", int(folder), config_path, k_file_name);
    if (n < 0 || size_t(n) >= size) {
        // Clears the truncated path so that it cannot be used by mistake.
        out[0] = 0;
        return false;
    }
    return true;
}

void launcher_window_size_read(const char* path, int* width, int* height)
{
    int w = 0, h = 0;
    if (path && *path) {
        if (std::FILE* f = std::fopen(path, "rb")) {
            char line[256];
            while (std::fgets(line, sizeof line, f)) {
                // The counts 14 and 15 are the key lengths including "=". If a key repeats, its
                // last line decides, even when that value is invalid and resets the size to 0.
                if (std::strncmp(line, "logical_width=", 14) == 0)
                    w = size_value(line + 14);
                else if (std::strncmp(line, "logical_height=", 15) == 0)
                    h = size_value(line + 15);
            }
            std::fclose(f);
        }
    }
    // A lone valid side is dropped, so a stored width is never paired with the default height.
    const bool both = w != 0 && h != 0;
    *width = both ? w : k_launcher_window_default_width;
    *height = both ? h : k_launcher_window_default_height;
}

int launcher_window_size_write(const char* path, int width, int height)
{
    if (!path || !*path || !in_range(width) || !in_range(height))
        return 0;
    char text[128];
    // Both numbers have at most five digits, so the text stays well below 128 bytes and n is its
    // full length.
    const int n = std::snprintf(text, sizeof text,
                                "# Launcher dimensions in logical UI units.\nlogical_width=%d\nlogical_height=%d\n",
                                width, height);
    return plat_file_write_atomic(path, text, size_t(n));
}
