// The window icon (see host_window_icon.h): the search result is cached in a function-local
// static, so it runs once even when several threads ask first. PNG decoding is
// stb_image's (Debian's libstb-dev), built once in runtime/core/util/psx_stb_image.cpp.
#include "host/host_window_icon.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "platform/plat_env.h"
#include "platform/plat_exe_dir.h"
#include "platform/sdl/plat_sdl.h"

#define STBI_NO_STDIO
#include <stb/stb_image.h>

namespace {

namespace fs = std::filesystem;

constexpr const char* k_icon_name = "corvane.png";

// The path is made absolute before its parent is taken, so a bare name such as "game" yields the
// current directory instead of an empty parent. A failure gives an empty path, which sends
// base_folder on to its next source.
fs::path folder_of(const char* file)
{
    std::error_code ec;
    const fs::path abs = fs::absolute(file, ec);
    return ec ? fs::path() : abs.parent_path();
}

fs::path base_folder(const char* argv0)
{
    const std::string exe = plat_executable_dir();
    if (!exe.empty())
        return exe;
    const char* appimage = plat_env_get("APPIMAGE");
    if (appimage && appimage[0])
        if (fs::path d = folder_of(appimage); !d.empty())
            return d;
    if (argv0 && argv0[0])
        if (fs::path d = folder_of(argv0); !d.empty())
            return d;
    const std::string sdl = plat_sdl_base_path();
    if (!sdl.empty())
        return sdl;
    return ".";
}

std::string find_icon(const char* argv0)
{
    const fs::path d = base_folder(argv0);
    // The third candidate serves an executable in a folder beside assets: D = /opt/x/bin gives
    // /opt/x/bin/../assets/corvane.png.
    for (const fs::path& p : { d / "assets" / k_icon_name, d / k_icon_name, d / ".." / "assets" / k_icon_name }) {
        std::error_code ec;
        if (fs::is_regular_file(p, ec))
            return p.string();
    }
    return std::string();
}

} // namespace

std::string psx_window_icon_path(const char* argv0)
{
    // An empty result is kept too, so an icon added later is not found until the next run.
    static const std::string cached = find_icon(argv0);
    return cached;
}

int host_window_icon_apply_file(SDL_Window* window, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that failed to open also arrives here as empty. The decoder takes its length as an
    // int, so a larger size would not survive the cast below.
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX))
        return 0;
    int w = 0, h = 0, channels = 0;
    // The final 4 asks for four channels per pixel whatever the file holds.
    stbi_uc* rgba = stbi_load_from_memory(bytes.data(), int(bytes.size()), &w, &h, &channels, 4);
    if (!rgba)
        return 0;
    // A null window still reaches the free below, with ok at 0.
    const int ok = window && w > 0 && h > 0 && plat_sdl_window_set_icon_rgba(window, rgba, w, h);
    stbi_image_free(rgba);
    return ok;
}

void psx_apply_window_icon(SDL_Window* window, const char* argv0)
{
    if (!window)
        return;
    const std::string path = psx_window_icon_path(argv0);
    if (!path.empty())
        host_window_icon_apply_file(window, path);
}
