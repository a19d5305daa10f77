// Fuzz target for the game.toml loader: each input is written as game.toml into a
// private scratch folder, loaded, and a loaded record is hashed as start-up hashes it.
// Any outcome but a crash, a hang or an exception that is not a std::exception is fine.
#include "runtime/config/codegen_config_hash.h"
#include "runtime/config/game_config.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

const std::filesystem::path& scratch_config()
{
    static const std::filesystem::path path = [] {
        std::filesystem::path dir = std::filesystem::temp_directory_path()
            / ("corvane_fuzz_game_config_" + std::to_string(std::random_device {}()));
        std::filesystem::create_directories(dir);
        std::ofstream(dir / "CMakeLists.txt").flush();
        return dir / "game.toml";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = scratch_config();
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    try {
        const CorvaneV4::GameConfig cfg = CorvaneV4::load_game_config(path);
        (void)CorvaneV4::overlay_codegen_config_hash(cfg);
    } catch (const std::exception&) {
    }
    return 0;
}
