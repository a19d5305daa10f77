// Bytes written as hexadecimal text in test tables (two digits a byte; a trailing odd digit
// is ignored).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

inline std::vector<uint8_t> unhex(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t k = 0; k + 1 < hex.size(); k += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(k, 2), nullptr, 16)));
    return out;
}

inline std::string unhex_text(const std::string& hex)
{
    const std::vector<uint8_t> bytes = unhex(hex);
    return std::string(bytes.begin(), bytes.end());
}
