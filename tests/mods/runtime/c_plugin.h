// Builds tests/mods/runtime/c_plugin.c with the system C compiler as a shared object, strict
// C99 against the plugin header alone, for the tests that load it into a process whose
// executable exports the psx_mod_register_ functions.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/process_run.h"

inline std::filesystem::path build_c_plugin(const std::filesystem::path& folder)
{
    const std::filesystem::path out = folder / "c_plugin.so";
    const std::string source = std::string(CORVANE_SOURCE_DIR) + "/tests/mods/runtime/c_plugin.c";
    const ProcessRun r = run_process({"cc", "-std=c99", "-pedantic-errors", "-Wall", "-Wextra", "-Werror", "-shared",
                                      "-fPIC", "-I", CORVANE_SOURCE_DIR, "-o", out.string(), source});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    return out;
}
