// What the run-diagnostics tests share: the child program run in a scratch folder, the
// diagnostic files parsed by Python's json (and read back as nlohmann documents), and
// addr2line names of executable offsets.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

inline ProcessRun run_diag_child(const std::string& mode, const ScratchDir& dir, unsigned timeout_ms = 60000)
{
    return run_process({ CORVANE_DIAG_CHILD, mode, dir.path().string() }, timeout_ms);
}

// The file as Python's json parses it; fails the test when it does not parse.
inline nlohmann::json parse_with_python(const std::filesystem::path& file)
{
    const ProcessRun r
        = run_process({ "python3", std::string(CORVANE_DIAG_TEST_DIR) + "/json_roundtrip.py", file.string() });
    EXPECT_EQ(r.status, 0) << file << ": " << r.err;
    if (r.status != 0)
        return nlohmann::json();
    return nlohmann::json::parse(r.out);
}

// The function addr2line names at each offset of the executable.
inline std::vector<std::string> addr2line_functions(const std::string& exe, const std::vector<std::string>& offsets)
{
    std::vector<std::string> argv = { "addr2line", "-f", "-C", "-e", exe };
    argv.insert(argv.end(), offsets.begin(), offsets.end());
    const ProcessRun r = run_process(argv);
    std::vector<std::string> names;
    size_t at = 0;
    for (size_t line = 0; at < r.out.size(); line++) {
        const size_t nl = r.out.find('\n', at);
        const std::string text = r.out.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        if (line % 2 == 0)
            names.push_back(text);
        if (nl == std::string::npos)
            break;
        at = nl + 1;
    }
    return names;
}

inline std::vector<std::filesystem::path> files_starting(const ScratchDir& dir, const std::string& prefix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        if (e.path().filename().string().rfind(prefix, 0) == 0)
            found.push_back(e.path());
    return found;
}
