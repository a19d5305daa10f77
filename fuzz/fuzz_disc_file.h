// Fuzz helper for parsers that read files: writes each input to one scratch file (kept
// for the process's life, its name unique to the process) and returns its path.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include "fuzz/support/fuzz_files.h"

inline std::string fuzz_input_file(const uint8_t* data, size_t size, const char* extension)
{
    static const std::filesystem::path dir = fuzz_folder("disc_file");
    const std::filesystem::path p = dir / (std::string("input") + extension);
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    if (size)
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return p.string();
}
