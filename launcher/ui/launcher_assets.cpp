// Asset paths and the panel registry (see launcher_backend.h).
#include <cstring>

#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_pages.h"
#include "platform/sdl/plat_sdl.h"

namespace {

// Holds the fixed table of launcher panels, answers lookups and availability questions about it,
// and resolves asset paths to full paths with forward slashes. A panel without an availability
// callback counts as available; the others ask the model.
const LauncherPanel kPanelRegistry[k_launcher_panel_count] = {
    {"game", 0, 0, nullptr, panel_game_draw},
    {"controller", 0, 1, nullptr, panel_controller_draw},
    {"identity", 0, 1, avail_identity, panel_identity_draw},
    {"save", 0, 2, avail_save, panel_save_draw},
    {"tpak", 0, 1, avail_tpak, panel_tpak_draw},
    {"video", 1, 0, nullptr, panel_video_draw},
    {"audio", 1, 1, nullptr, panel_audio_draw},
    {"input", 1, 1, avail_input, panel_input_draw},
    {"system", 1, 1, avail_system, panel_system_draw},
    {"solar", 1, 1, avail_solar, panel_solar_draw},
    {"hotkeys", 1, 2, nullptr, panel_hotkeys_draw},
    {"controller_config", 2, 2, nullptr, panel_controller_config_draw},
};

void forward_slashes(std::string& s)
{
    for (char& c : s)
        if (c == '\\')
            c = '/';
}

} // namespace

const char* launcher_backend_name(void) { return "Dear ImGui"; }

const LauncherPanel* launcher_panels_all(void) { return kPanelRegistry; }

// The table must have exactly k_launcher_panel_count rows: a missing row would leave a null id,
// which strcmp cannot take. An unknown or null id gives null.
const LauncherPanel* launcher_panel_find(const char* id)
{
    if (!id)
        return nullptr;
    for (const LauncherPanel& p : kPanelRegistry)
        if (std::strcmp(p.id, id) == 0)
            return &p;
    return nullptr;
}

bool launcher_panel_available(const LauncherPanel* panel, const LauncherModel* model)
{
    if (!panel)
        return false;
    return !panel->available || panel->available(model);
}

// Rooted paths are returned with only their slashes changed, so "C:\art\x.tga" becomes
// "C:/art/x.tga"; "C:art" lacks the slash and is treated as relative. Null or empty text gives the
// base path itself, with no slash added.
std::string asset(const char* path)
{
    std::string text = path ? path : "";
    forward_slashes(text);
    const bool drive = text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z'))
                       && text[1] == ':' && text[2] == '/';
    if (!text.empty() && (text[0] == '/' || drive))
        return text;
    std::string base = plat_sdl_base_path();
    forward_slashes(base);
    if (!base.empty() && !text.empty() && base.back() != '/')
        base += '/';
    return base + text;
}
