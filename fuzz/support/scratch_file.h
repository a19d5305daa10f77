// A fuzz input published as a file: the targets whose parser reads a path write each input
// to one file in a private scratch folder made at the first call (game_config,
// gte_fov_config).
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include "fuzz/support/fuzz_files.h"

// The folder's file `name`, holding the input; `tag` names the folder.
inline const std::filesystem::path& fuzz_scratch_file(const char* tag, const char* name, const uint8_t* data,
                                                      size_t size)
{
    static const std::filesystem::path path = std::filesystem::path(fuzz_folder(tag)) / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}
