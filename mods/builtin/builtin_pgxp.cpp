// The PGXP plugin: asks for precise geometry at each session start, with the CPU mode and
// culling its package's options switch on.
#include "mods/builtin/builtin_plugins.h"
#include "mods/builtin/builtin_options.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/gte/pgxp.h"

namespace {

void activate_pgxp(void)
{
    const char* pkg = "psx.enhancement.pgxp";
    pgxp_mod_request(1, builtin_flag_option(pkg, "pgxp", "cpu_mode"), builtin_flag_option(pkg, "pgxp", "culling"));
}

} // namespace

int psx_register_builtin_pgxp_plugin(void) { return psx_mod_register_activation_plugin("psx.pgxp", activate_pgxp); }

static const int s_registered = psx_register_builtin_pgxp_plugin();
