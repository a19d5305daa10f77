// What the binding files' tests share: the launcher model fixture in a scratch working
// folder, and the files read back by Python's configparser (tests/launcher/core/ini_reader.py).
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/process_run.h"

// A file holding text in a new folder: a child of in_child that gave up root may write the
// folder but not read the file, which every rewrite must then leave as it is.
inline std::string unreadable_file(const std::filesystem::path& folder, const std::string& name, const std::string& text)
{
    std::filesystem::create_directory(folder);
    const std::string path = (folder / name).string();
    write_file(path, text);
    ::chmod(folder.c_str(), 0777);
    ::chmod(path.c_str(), 0);
    return path;
}

// Each file's sections as configparser reads them; fails the test when a file does not parse.
inline nlohmann::json configparser_read(const std::vector<std::string>& files, bool lenient = false)
{
    std::vector<std::string> argv = {"python3", CORVANE_SOURCE_DIR "/tests/launcher/core/ini_reader.py"};
    if (lenient)
        argv.push_back("--lenient");
    argv.insert(argv.end(), files.begin(), files.end());
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0)
        return nlohmann::json::array();
    return nlohmann::json::parse(r.out);
}

// Each "name=value" line file as tests/launcher/core/line_reader.py reads it (a later line of a
// name wins); fails the test when a file does not read.
inline nlohmann::json line_read(const std::vector<std::string>& files)
{
    std::vector<std::string> argv = {"python3", CORVANE_SOURCE_DIR "/tests/launcher/core/line_reader.py"};
    argv.insert(argv.end(), files.begin(), files.end());
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0)
        return nlohmann::json::array();
    return nlohmann::json::parse(r.out);
}
