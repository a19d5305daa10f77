// The donor images make_donors.py builds for these tests, and its Python references.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "tests/support/files.h"

inline std::filesystem::path donor_file(const std::string& name)
{
    return std::filesystem::path(CORVANE_TEST_DONOR_DIR) / name;
}

inline const nlohmann::json& donor_refs()
{
    static const nlohmann::json refs = nlohmann::json::parse(read_file_text(donor_file("refs.json")));
    return refs;
}
