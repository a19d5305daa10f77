// Helpers for the configuration tests: text replacement. Files and scratch folders come
// from tests/support/files.h.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/files.h"

namespace config_test {

inline std::string replace_all(std::string s, const std::string& from, const std::string& to)
{
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

} // namespace config_test
