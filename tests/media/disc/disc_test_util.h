// Helpers of the disc tests: the paths of the discs made at build time and hexadecimal text
// of digests. Files and scratch folders come from tests/support/files.h.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/files.h"

inline std::filesystem::path test_disc(const std::string& name)
{
    return std::filesystem::path(CORVANE_TEST_DISC_DIR) / name;
}

inline std::string hex(const uint8_t* d, size_t n)
{
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}
