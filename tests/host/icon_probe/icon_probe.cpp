// host_icon_probe: prints psx_window_icon_path for argv[1] and then argv[2], one line each,
// after removing the file argv[3] names (when given) between the two calls, so the tests see
// which candidate the search takes from the folder this program sits in and that the result
// is kept. Built by extra.cmake; the icon tests copy it into folder trees of their own.
#include <cstdio>
#include <filesystem>
#include <string>

#include "host/host_window_icon.h"

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    std::printf("%s\n", psx_window_icon_path(argv[1]).c_str());
    if (argc > 3) {
        std::error_code ec;
        std::filesystem::remove(argv[3], ec);
    }
    std::printf("%s\n", psx_window_icon_path(argv[2]).c_str());
    return 0;
}
