// Running a piece of a test in a forked child process: with a file-size limit, or without
// root's power over permissions, so write failures and unreadable files can be met for real;
// and the names a failed write may leave behind in a folder. The configuration and
// memory-card tests use it.
#pragma once

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

// Runs fn in a child process: 1 or 0 for its result, -1 when the child did not finish.
// drop_root: a root child becomes "nobody" first, so folder permissions apply to it.
// fsize_limit: when above 0, files the child writes cannot grow past this many bytes (a soft
// limit: the child may lift it again with setrlimit).
inline int in_child(const std::function<bool()>& fn, bool drop_root, long fsize_limit = 0)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (drop_root && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        if (fsize_limit > 0) {
            std::signal(SIGXFSZ, SIG_IGN); // a write past the limit then fails with EFBIG
            const rlimit lim { rlim_t(fsize_limit), RLIM_INFINITY };
            if (setrlimit(RLIMIT_FSIZE, &lim) != 0)
                _exit(3);
        }
        const bool ok = fn();
        std::fflush(nullptr);
        _exit(ok ? 1 : 0);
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
