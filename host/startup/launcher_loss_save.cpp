// The launcher's display-loss save (see launcher_loss_save.h). The hook runs inside the
// call that found the display gone, often SDL's event pump: it reads and writes files only.
#include "host/startup/launcher_loss_save.h"

#include "host/startup/launcher_settings.h"
#include "launcher/core/launcher.h"
#include "platform/sdl/plat_sdl_display_loss.h"

#include <atomic>

using CorvaneV4::UserSettings;

namespace {

struct LossContext {
    StartupState* st;
    SkiffLauncherCSettings* rec;
    const UserSettings* chosen;
    bool bios_offered;
    const char* argv0;
};

std::atomic<const LossContext*> s_context{nullptr};

void save_on_display_loss()
{
    // Taken once: a second loss, or the guard's end, finds nothing to save.
    const LossContext* c = s_context.exchange(nullptr);
    if (!c || !skiff_launcher_take_live_settings())
        return;
    UserSettings chosen = *c->chosen;
    LauncherReadBack back;
    launcher_settings_read_back(*c->rec, SKIFF_LAUNCHER_CLOSED, *c->st, c->bios_offered, c->argv0, &chosen, &back);
    launcher_settings_save(*c->st, *c->rec, chosen, c->bios_offered, c->argv0);
}

} // namespace

LauncherLossGuard::LauncherLossGuard(StartupState& st, SkiffLauncherCSettings& rec, const UserSettings& chosen,
                                     bool bios_offered, const char* argv0)
{
    static LossContext context;
    context = LossContext{&st, &rec, &chosen, bios_offered, argv0};
    if (!st.settings_unreadable)
        s_context.store(&context);
    plat_sdl_on_display_loss(save_on_display_loss);
}

LauncherLossGuard::~LauncherLossGuard()
{
    s_context.store(nullptr);
    plat_sdl_on_display_loss(nullptr);
}
