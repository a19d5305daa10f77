// Helpers for the user-configuration tests: Python's tomllib as an independent parser, and
// running a piece of code in a child process (with a file-size limit or without root's power
// over permissions).
#pragma once

#include "tests/config/config_test_util.h"
#include "tests/support/process_run.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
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

// Runs fn in a child process: 1 or 0 for its result, -1 when the child did not finish.
// drop_root: a root child becomes "nobody" first, so folder permissions apply to it.
// fsize_limit: when above 0, files the child writes cannot grow past this many bytes.
inline int in_child(const std::function<bool()>& fn, bool drop_root, long fsize_limit = 0)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (drop_root && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        if (fsize_limit > 0) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
            const rlimit lim { rlim_t(fsize_limit), rlim_t(fsize_limit) };
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                _exit(3);
        }
        _exit(fn() ? 1 : 0);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    EXPECT_NE(WEXITSTATUS(status), 3) << "child set-up failed";
    return WEXITSTATUS(status);
}

// Names in a folder other than the given ones (left-over temporary files).
inline std::vector<std::string> strays(const std::filesystem::path& dir, std::initializer_list<std::string> keep)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (std::find(keep.begin(), keep.end(), name) == keep.end())
            out.push_back(name);
    }
    return out;
}

} // namespace user_config_test
