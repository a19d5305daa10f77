// A launcher run over a cartridge host, for the commit test: it works in the folder it is
// given, initialises the model with an image and a listed CRC-32 (hex, or "none"), commits
// and exits. The test runs a copy of this program from a folder of its own, so the cache
// file beside the executable lands in that folder.
//   launcher_commit_probe WORK_DIR IMAGE CRC32|none [CACHE_FILE_NAME]
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "launcher/core/launcher_model.h"

int main(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    std::filesystem::current_path(argv[1]);
    SkiffLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    info.console_name = "SUPER NINTENDO";
    if (std::strcmp(argv[3], "none") != 0) {
        info.rom_crc32 = (uint32_t)std::strtoul(argv[3], nullptr, 16);
        info.rom_crc32_valid = 1;
    }
    info.rom_cache_file = argc > 4 ? argv[4] : nullptr;
    SkiffLauncherCSettings settings;
    std::memset(&settings, 0, sizeof settings);
    settings.volume = 61;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &info, argv[2]);
    SkiffLauncherCSettings out;
    std::memset(&out, 0, sizeof out);
    launcher_model_commit(model.get(), &out);
    std::printf("loaded %d verified %d volume %d\n", model->rom_loaded, launcher_model_rom_verified(model.get()),
                out.volume);
    return 0;
}
