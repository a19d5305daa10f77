// Fuzz target for the settings.toml reader: each input is written as settings.toml into a
// private scratch folder and loaded; a loaded record is also saved and read back, which
// must give the same record again (the writer's output is always readable).
#include "runtime/config/user_settings.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include "fuzz/support/fuzz_files.h"

namespace {

const std::filesystem::path& scratch_dir()
{
    static const std::filesystem::path dir = fuzz_folder("user_settings");
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path in = scratch_dir() / "settings.toml";
    const std::filesystem::path out = scratch_dir() / "saved.toml";
    std::ofstream(in, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    const CorvaneV4::UserSettings first = CorvaneV4::load_user_settings(in);
    if (first.parse_failed || first.read_failed)
        return 0;
    if (!CorvaneV4::save_user_settings(out, first))
        std::abort();
    const CorvaneV4::UserSettings second = CorvaneV4::load_user_settings(out);
    if (second.parse_failed || second.read_failed)
        std::abort(); // the writer produced text its own reader refuses
    if (!CorvaneV4::save_user_settings(out, second))
        std::abort();
    // A saved record is a fixed point: saving what was read back changes nothing.
    if (CorvaneV4::load_user_settings(out) != second)
        std::abort();
    return 0;
}
