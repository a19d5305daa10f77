// Helpers for the user-configuration tests: Python's tomllib as an independent parser, and
// (from the support library) running a piece of code in a child process.
#pragma once

#include "tests/config/config_test_util.h"
#include "tests/support/child_process.h"
#include "tests/support/process_run.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <iterator>

namespace user_config_test {

// What tomllib makes of the file; null JSON when it refuses it.
inline nlohmann::json tomllib_view(const std::filesystem::path& p)
{
    const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/config/toml_to_json.py", p.string()});
    if (r.status != 0)
        return nullptr;
    return nlohmann::json::parse(r.out);
}

} // namespace user_config_test
