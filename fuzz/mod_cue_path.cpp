// The raw image behind a cue sheet the user chose: any text must give a path or a refusal.
#include <cstdint>

#include "fuzz/fuzz_disc_file.h"
#include "mods/runtime/mod_donor_media.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const std::filesystem::path raw = CorvaneV4::raw_image_path(fuzz_input_file(data, size, ".cue"), &error);
    if (raw.empty() == error.empty())
        __builtin_trap();
    return 0;
}
