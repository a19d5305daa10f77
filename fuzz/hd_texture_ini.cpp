// Fuzz target for Hashes.ini's line reader: any text gives keys with values that are not empty
// and carry no blank at either end, at most one per line.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>

#include "render/textures/hd_texture_pack_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unordered_map<u64, std::string> values;
    hd_texture_parse_ini(text, values);
    size_t lines = 1;
    for (const char c : text)
        lines += c == '\n';
    if (values.size() > lines)
        std::abort();
    for (const auto& [key, value] : values) {
        if (value.empty() || std::isspace(static_cast<unsigned char>(value.front()))
            || std::isspace(static_cast<unsigned char>(value.back())))
            std::abort();
        if (text.find(value) == std::string::npos)
            std::abort();
    }
    return 0;
}
