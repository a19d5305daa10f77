// The HD textures plugin: the calling feature's "pack" folder is opened for the session,
// replacements on unless its "replacements" option says otherwise, dumping only on "true".
#include "mods/builtin/builtin_plugins.h"
#include "mods/builtin/builtin_options.h"
#include "mods/runtime/psx_mod_host.h"
#include "mods/runtime/psx_mod_plugin.h"

namespace {

void activate_hd_textures(void)
{
    int replacements = 0;
    if (!builtin_current_option_is_true("replacements", &replacements))
        replacements = 1;
    psx_mod_set_hd_texture_pack("pack", replacements, builtin_current_flag_option("dump"));
}

} // namespace

int psx_register_builtin_hd_textures_plugin(void)
{
    return psx_mod_register_activation_plugin("psx.hd-textures", activate_hd_textures);
}

static const int s_registered = psx_register_builtin_hd_textures_plugin();
