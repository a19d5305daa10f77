// Fuzz target for the [video] fov_scale reader: each input is written as a game
// configuration file into a private scratch folder and read. Any answer but a crash, a hang
// or an escaping exception must be 1.0 or a scale in (0, 8].
#include <cstdlib>

#include "fuzz/support/scratch_file.h"
#include "runtime/gte/gte_host_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::filesystem::path& path = fuzz_scratch_file("gte_fov", "game.toml", data, size);
    const double v = psx_projection_scale_load_config(path.c_str());
    if (!(v > 0.0 && v <= 8.0))
        abort();
    return 0;
}
