// The 8 MiB RAM plugin: the next memory initialisation gives the guest 8 MiB.
#include "mods/builtin/builtin_plugins.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/core/bus/psx_memory.h"

namespace {

void activate_8mb_ram(void) { psx_mod_set_main_ram_8mb(1); }

} // namespace

int psx_register_builtin_ram_plugins(void)
{
    return psx_mod_register_activation_plugin("psx.8mb-ram", activate_8mb_ram);
}

static const int s_registered = psx_register_builtin_ram_plugins();
