// A launcher run that publishes the set-up's sidecars, or reads a remembered image path, for
// the sidecar test: it works in the folder it is given, and the test runs a copy of it from
// a folder of its own so that the files beside the executable land there.
//   launcher_sidecar_probe WORK_DIR write IMAGE BIOS BUILT_OUTPUT [DISC...]
//   launcher_sidecar_probe WORK_DIR read CACHE_FILE_NAME
//   launcher_sidecar_probe WORK_DIR exit-during-job -
//     starts a job that runs until it is asked to stop and returns from main at once: the
//     job is stopped and its worker joined on the way out ("stopped" is printed by the job).
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "launcher/core/launcher_model_setup.h"

namespace {

int32_t until_stopped(const char*, char*, size_t, char*, size_t, SkiffLauncherCProgressFn progress, void* user)
{
    while (!launcher_job_cancel_requested(user)) {
        progress(user, 0.5f, "working");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::printf("stopped\n");
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    std::filesystem::current_path(argv[1]);
    if (std::strcmp(argv[2], "read") == 0) {
        char out[1024];
        if (!lm_try_cached_rom_name(argv[3], out))
            return 1;
        std::printf("%s", out);
        return 0;
    }
    if (std::strcmp(argv[2], "exit-during-job") == 0) {
        SkiffLauncherCGameInfo info;
        std::memset(&info, 0, sizeof info);
        info.console_name = "PLAYSTATION";
        static LauncherModel model; // outlives main, as the worker's record does
        launcher_model_init(&model, nullptr, &info, nullptr);
        model.rebuild = until_stopped;
        lm_prep_start_job(&model, 1, "/games/game.cue", 0, "", "", "Building game…");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return model.job_running ? 0 : 3;
    }
    if (argc < 6)
        return 2;
    std::vector<SkiffLauncherCDisc> discs;
    for (int i = 6; i < argc && discs.size() < 8; i++)
        discs.push_back({int32_t(discs.size() + 1), nullptr, argv[i]});
    SkiffLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    info.console_name = "PLAYSTATION";
    info.uses_bios = 1;
    info.discs = discs.empty() ? nullptr : discs.data();
    info.disc_count = (int32_t)discs.size();
    SkiffLauncherCSettings settings;
    std::memset(&settings, 0, sizeof settings);
    std::snprintf(settings.bios_path, sizeof settings.bios_path, "%s", argv[4]);
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &info, nullptr);
    launcher_model_set_rom(model.get(), argv[3]); // not a path remembered by an earlier run
    std::snprintf(model->built_output_path, sizeof model->built_output_path, "%s", argv[5]);
    lm_persist_setup_sidecars(model.get());
    return 0;
}
