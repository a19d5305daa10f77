// The test process's Xvfb server (see xvfb_display.h): spawned with its standard output and
// error sent to /dev/null, its display number read from the pipe -displayfd names, stopped
// by an exit handler.
#include "tests/support/xvfb_display.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

extern char** environ;

namespace {

pid_t s_xvfb_pid;
pid_t s_owner; // a forked child that exits must not stop its parent's server
std::string s_xvfb_display;

void stop_xvfb()
{
    if (s_xvfb_pid > 0 && getpid() == s_owner) {
        // A loaded Xvfb can miss SIGTERM while its clients are still going away: give it three
        // seconds, then kill it, so the test process never waits on it for ever.
        kill(s_xvfb_pid, SIGTERM);
        pid_t done = 0;
        for (int i = 0; i < 300 && (done = waitpid(s_xvfb_pid, nullptr, WNOHANG)) == 0; i++)
            usleep(10000);
        if (done == 0) {
            kill(s_xvfb_pid, SIGKILL);
            waitpid(s_xvfb_pid, nullptr, 0);
        }
        s_xvfb_pid = 0;
    }
}

// The display number Xvfb writes to fd, read within the time limit.
std::string read_display(int fd, int timeout_ms)
{
    std::string got;
    while (got.find('\n') == std::string::npos) {
        pollfd p = { fd, POLLIN, 0 };
        if (poll(&p, 1, timeout_ms) <= 0)
            return std::string();
        char buf[64];
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n <= 0)
            return std::string();
        got.append(buf, size_t(n));
    }
    return ":" + got.substr(0, got.find('\n'));
}

} // namespace

std::string xvfb_start(int* pid_out, std::string* error)
{
    int fds[2];
    if (pipe(fds) != 0) {
        *error = std::strerror(errno);
        return std::string();
    }
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> args
        = { "Xvfb", "-displayfd", fd, "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset" };
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        *error = std::string("cannot start Xvfb: ") + std::strerror(rc);
        return std::string();
    }
    const std::string display = read_display(fds[0], 20000);
    close(fds[0]);
    if (display.empty()) {
        *error = "Xvfb did not report its display";
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return std::string();
    }
    *pid_out = pid;
    return display;
}

std::string xvfb_display(std::string* error)
{
    if (!s_xvfb_display.empty())
        return s_xvfb_display;
    int pid = 0;
    s_xvfb_display = xvfb_start(&pid, error);
    if (s_xvfb_display.empty())
        return std::string();
    s_xvfb_pid = pid;
    s_owner = getpid();
    std::atexit(stop_xvfb);
    setenv("DISPLAY", s_xvfb_display.c_str(), 1);
    return s_xvfb_display;
}

std::vector<uint32_t> xvfb_window_pixels(unsigned long id, int w, int h, const std::filesystem::path& file)
{
    const ProcessRun r = run_process({ "import", "-window", std::to_string(id), "-depth", "8", "rgb:" + file.string() });
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<u8> rgb = read_file_bytes(file);
    if (r.status != 0 || rgb.size() != size_t(w) * size_t(h) * 3)
        return {};
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (size_t k = 0; k < px.size(); k++)
        px[k] = 0xFF000000u | uint32_t(rgb[3 * k]) << 16 | uint32_t(rgb[3 * k + 1]) << 8 | rgb[3 * k + 2];
    return px;
}

void xdotool(std::vector<std::string> args)
{
    args.insert(args.begin(), "xdotool");
    const ProcessRun r = run_process(args, 20000);
    if (r.status != 0)
        ADD_FAILURE() << "xdotool failed (" << r.status << "): " << r.err;
}
