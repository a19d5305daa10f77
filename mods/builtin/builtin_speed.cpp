// The fast-loading and CD-speed plugins: at each session start they turn their package's
// options into the session's load acceleration and disc speed (the range checks and their
// rejection lines are the host settings').
#include "mods/builtin/builtin_plugins.h"
#include "mods/builtin/builtin_options.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "mods/runtime/psx_mod_session.h"

namespace {

constexpr uint32_t k_default_multiplier = 4;
constexpr uint32_t k_default_budget = 32;

void activate_fast_loading(void)
{
    const char* pkg = "psx.enhancement.fast-loading";
    if (builtin_flag_option(pkg, "fast-loading", "uncapped"))
        psx_mod_set_load_acceleration(0, 0);
    else
        psx_mod_set_load_acceleration(builtin_numeric_option(pkg, "fast-loading", "multiplier", k_default_multiplier),
                                      0);
}

void activate_cd_speed(void)
{
    const char* pkg = "psx.enhancement.cd-speed";
    if (builtin_flag_option(pkg, "cd-speed", "instant"))
        psx_mod_set_disc_speed(0, builtin_numeric_option(pkg, "cd-speed", "instant_budget", k_default_budget));
    else
        psx_mod_set_disc_speed(builtin_numeric_option(pkg, "cd-speed", "multiplier", k_default_multiplier), 0);
}

} // namespace

int psx_register_builtin_speed_plugins(void)
{
    return psx_mod_register_activation_plugin("psx.fast-loading", activate_fast_loading) &
           psx_mod_register_activation_plugin("psx.cd-speed", activate_cd_speed);
}

static const int s_registered = psx_register_builtin_speed_plugins();
