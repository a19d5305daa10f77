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

// The JSON a Python reader under tests/launcher/core prints for the files; fails the test
// when a file does not read.
inline nlohmann::json python_read(const char* script, std::vector<std::string> args)
{
    std::vector<std::string> argv = {"python3", std::string(CORVANE_SOURCE_DIR "/tests/launcher/core/") + script};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessRun r = run_process(argv);
    EXPECT_EQ(r.status, 0) << r.err;
    if (r.status != 0)
        return nlohmann::json::array();
    return nlohmann::json::parse(r.out);
}

// Each file's sections as configparser reads them (ini_reader.py).
inline nlohmann::json configparser_read(std::vector<std::string> files, bool lenient = false)
{
    if (lenient)
        files.insert(files.begin(), "--lenient");
    return python_read("ini_reader.py", files);
}

// Each "name=value" line file as line_reader.py reads it (a later line of a name wins).
inline nlohmann::json line_read(const std::vector<std::string>& files) { return python_read("line_reader.py", files); }
