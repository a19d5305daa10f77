// The launcher's entry point (see launcher.h): the picker self-test, the netplay hand-off
// without a window, or one launcher window from the remembered size through the model, the
// bindings and the front end to the settings and the medium handed back; and the relaunch
// program a finished build leaves.
#include "launcher/core/launcher.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_handoff.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_settings_file.h"
#include "launcher/core/launcher_window_size.h"
#include "launcher/core/window/launcher_pickers.h"
#include "launcher/core/window/launcher_platform.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/plat_env.h"

namespace {

constexpr const char* k_handoff_variable = "SKIFF_NETPLAY_LAUNCH";
// Empty unless the latest run ended in SKIFF_LAUNCHER_RELAUNCH. Paths beyond 511 characters are
// cut.
char s_relaunch_path[512];

// The window that runs, for skiff_launcher_take_live_settings.
struct LiveWindow {
    // All four pointers are borrowed. model and loaded belong to the running call of
    // skiff_launcher_run_window and end with it.
    const LauncherModel* model;
    SkiffLauncherCSettings* settings;
    // The settings as they stood just before the window opened, the baseline for detecting
    // changes.
    const SkiffLauncherCSettings* loaded;
    const SkiffLauncherCGameInfo* game;
};
// Filled only while launcher_backend_run is executing; a null model means that no window is
// running.
LiveWindow s_live{};

// Null text gives an empty string, longer text is cut and still terminated, and a null or
// zero-sized buffer is left alone.
void copy_text(char* out, size_t size, const char* text)
{
    if (out && size > 0)
        std::snprintf(out, size, "%s", text ? text : "");
}

bool named(const char* s) { return s && *s; }

} // namespace

// The flag is inverted: a nonzero preserve tells the platform layer not to quit SDL.
void skiff_launcher_set_preserve_sdl(int32_t preserve) { launcher_platform_set_quit_sdl(preserve ? 0 : 1); }

// Returns 0 with the buffer untouched when there is no path. Reading does not clear it, so
// repeated calls give the same answer until the next run starts.
int32_t skiff_launcher_relaunch_exe(char* buffer, size_t size)
{
    if (!buffer || size == 0 || !s_relaunch_path[0])
        return 0;
    copy_text(buffer, size, s_relaunch_path);
    return 1;
}

// Returns 1 after copying the model's settings into the caller's record and saving them, 0 when no
// window runs or nothing differs. The baseline is not moved, so later calls still compare with the
// settings from the window's opening.
int32_t skiff_launcher_take_live_settings(void)
{
    const LiveWindow live = s_live;
    // The record is copied whole from the model, padding too, so equal bytes mean no change.
    if (!live.model || !live.settings || std::memcmp(&live.model->settings, live.loaded, sizeof *live.loaded) == 0)
        return 0;
    *live.settings = live.model->settings;
    launcher_settings_save(live.settings, live.loaded, live.game);
    return 1;
}

int32_t skiff_launcher_run_window(const char* title, SkiffLauncherCSettings* settings,
                                  const SkiffLauncherCGameInfo* game, const char*, const char* default_game_path,
                                  char* out_path, size_t out_size)
{
    // Cleared before any early return, so a run that fails or hands off cannot leave the path of
    // an earlier one.
    s_relaunch_path[0] = 0;
    if (launcher_file_picker_selftest())
        return SKIFF_LAUNCHER_NO_WINDOW;
    const char* handoff = plat_env_get(k_handoff_variable);
    if (handoff && *handoff) {
        // A local copy, because the variable is removed before the record is used. Text beyond
        // 1023 characters is cut.
        char record[1024];
        copy_text(record, sizeof record, handoff);
        // Gone before anything else runs, so nothing this process starts inherits it.
        plat_env_unset(k_handoff_variable);
        return launcher_run_handoff(record, settings, game, default_game_path, out_path, out_size);
    }

    launcher_boot_timing_mark("skf:run_window:enter");
    char size_file[1100];
    const bool has_size_file = launcher_window_size_path(game ? game->config_path : nullptr, size_file,
                                                         sizeof size_file);
    int width = 0, height = 0;
    launcher_window_size_read(has_size_file ? size_file : nullptr, &width, &height);
    LauncherPlatform platform{};
    if (!launcher_platform_open(&platform, title ? title : "Launcher", width, height))
        return SKIFF_LAUNCHER_NO_WINDOW;
    launcher_platform_set_icon(&platform, game ? game->icon_path : nullptr);

    // While a game is running the caller's record is kept as passed in. Loading must precede the
    // model's initialisation, which takes its settings from this record.
    if (settings && !(game && game->in_game))
        launcher_settings_load(settings, game);
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), settings, game, default_game_path);
    model->settings_file_supported = launcher_settings_supported(game) != 0;
    // Needs the initialised model: without a profile the binding operations do nothing.
    launcher_binds_load(model.get(), game ? game->config_path : nullptr, game ? game->bindings_path : nullptr);
    // Taken after the model and bindings are set up, so that adjustments made during set-up do not
    // count as the user's changes.
    const SkiffLauncherCSettings loaded = model->settings;
    launcher_boot_timing_mark("skf:model+binds_ready");

    LauncherTheme theme{};
    launcher_theme_by_name(&theme, game ? game->console_id : nullptr);
    s_live = LiveWindow{model.get(), settings, &loaded, game};
    const int action = launcher_backend_run(&platform, model.get(), &theme);
    // Withdrawn as soon as the window's loop ends, since the pointers would dangle once this
    // function returns.
    s_live = LiveWindow{};

    // The size is remembered however the window was left, and is read from platform before that is
    // closed.
    if (has_size_file)
        launcher_window_size_write(size_file, platform.logical_width, platform.logical_height);
    launcher_platform_close(&platform);
    launcher_boot_timing_mark("skf:platform_closed");

    // Must come before the save, which writes the caller's record rather than the model.
    launcher_model_commit(model.get(), settings);
    if (settings)
        launcher_settings_save(settings, &loaded, game);
    // Action 1 is play and 3 is relaunch; anything else counts as closing. Settings are already
    // saved by then, but the netplay request is wiped so the caller does not find one after a
    // plain close.
    if (action != 1 && action != 3) {
        if (settings)
            std::memset(&settings->netplay_launch, 0, sizeof settings->netplay_launch);
        return SKIFF_LAUNCHER_CLOSED;
    }
    // An empty path counts as none, and the default game path is then handed back.
    const char* medium = launcher_model_effective_rom_path(model.get());
    copy_text(out_path, out_size, named(medium) ? medium : default_game_path);
    if (action == 1)
        return SKIFF_LAUNCHER_PLAY;
    // Copied to static storage because the model is destroyed on return, while
    // skiff_launcher_relaunch_exe reads the path afterwards.
    copy_text(s_relaunch_path, sizeof s_relaunch_path, model->built_output_path);
    return SKIFF_LAUNCHER_RELAUNCH;
}
