// The bezel plugin: the calling feature's "artwork" resource becomes the session's bezel;
// without one selected it says so and sets nothing.
#include "mods/builtin/builtin_plugins.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "mods/runtime/psx_mod_session.h"

#include <cstdio>

namespace {

void activate_bezel(void)
{
    char path[1024] = {};
    if (psx_mod_current_resource_path("artwork", path, sizeof path) && path[0]) {
        psx_mod_set_bezel_artwork(path);
        return;
    }
    std::printf("corvane: bezel artwork enabled with no image selected\n");
    std::fflush(stdout);
}

} // namespace

int psx_register_builtin_bezel_plugin(void) { return psx_mod_register_activation_plugin("psx.bezel", activate_bezel); }

static const int s_registered = psx_register_builtin_bezel_plugin();
