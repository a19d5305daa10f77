// Stand-in for the plugin host's HD texture pack call until the host interface builds it:
// the calling plugin's resource opened as the texture pack with its lines. Weak, so the real
// one replaces it wherever both are linked. The plugin host interface deletes this file.
#include "mods/runtime/psx_mod_host.h"

#include "render/textures/gpu_hd_textures.h"

#include <cstdio>

__attribute__((weak)) int psx_mod_set_hd_texture_pack(const char* resource_id, int replacements, int dumps)
{
    char path[4096] = {};
    if (!psx_mod_current_resource_path(resource_id, path, sizeof path) || !path[0]) {
        std::fputs("corvane: HD textures require a selected pack folder\n", stderr);
        return 0;
    }
    char error[512] = {};
    if (!gpu_hd_textures_configure(path, replacements, dumps, error, sizeof error)) {
        std::fprintf(stderr, "corvane: HD textures: %s\n", error);
        return 0;
    }
    std::printf("corvane: HD textures: %s (replacements %s, dumping %s)\n", path, replacements ? "on" : "off",
                dumps ? "on" : "off");
    std::fflush(stdout);
    return 1;
}
