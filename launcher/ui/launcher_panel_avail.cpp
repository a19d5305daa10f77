// Whether the optional panels of the registry apply to the model (see launcher_cards.h).
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_saves.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_cards.h"

bool avail_identity(const LauncherModel* m) { return m && m->offers_identity; }

bool avail_save(const LauncherModel* m)
{
    if (!m || !m->system_profile)
        return false;
    switch (m->system_profile->save_kind) {
    case 2: return true;
    case 1: return m->has_sram;
    default: return false;
    }
}

bool avail_tpak(const LauncherModel* m)
{
    // The pak cards are shown for consoles whose host offers the transfer pak.
    if (!m || !m->has_transfer_pak)
        return false;
    const int ports = launcher_model_pak_ports(m);
    for (int p = 0; p < ports; p++)
        if (launcher_model_tpak_enabled(m, p))
            return true;
    return false;
}

bool avail_input(const LauncherModel* m)
{
    return launcher_model_multitap_available(m) || launcher_model_multitap_analog_available(m) ||
           launcher_model_virtual_stylus_available(m);
}

bool avail_system(const LauncherModel* m) { return launcher_model_bios_applies(m); }

bool avail_solar(const LauncherModel* m) { return m && m->has_solar_sensor; }
