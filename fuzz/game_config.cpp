// Fuzz target for the game.toml loader: each input is written as game.toml into a
// private scratch folder, loaded, and a loaded record is hashed as start-up hashes it.
// Any outcome but a crash, a hang or an exception that is not a std::exception is fine.
#include "runtime/config/codegen_config_hash.h"
#include "runtime/config/game_config.h"

#include <fstream>

#include "fuzz/support/scratch_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = fuzz_scratch_file("game_config", "game.toml", data, size);
    static const bool s_cmake_lists = std::ofstream(path.parent_path() / "CMakeLists.txt").good();
    (void)s_cmake_lists;
    try {
        const CorvaneV4::GameConfig cfg = CorvaneV4::load_game_config(path);
        (void)CorvaneV4::overlay_codegen_config_hash(cfg);
    } catch (const std::exception&) {
    }
    return 0;
}
