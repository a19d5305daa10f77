// ChildProgram and x_window_titled (see corvane_child.h).
#include "tests/app/corvane_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

void ChildProgram::start(const fs::path& dir, const std::vector<std::string>& argv,
                         const std::vector<std::string>& env)
{
    dir_ = dir;
    std::vector<std::string> args = argv;
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ != 0)
        return;
    if (chdir(dir.c_str()) != 0 || !std::freopen("out.txt", "w", stdout) || !std::freopen("err.txt", "w", stderr))
        _exit(3);
    for (const std::string& e : env) {
        const size_t eq = e.find('=');
        if (eq + 1 == e.size())
            unsetenv(e.substr(0, eq).c_str());
        else
            setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
    }
    std::vector<char*> list;
    for (std::string& a : args)
        list.push_back(a.data());
    list.push_back(nullptr);
    execv(list[0], list.data());
    _exit(4);
}

int ChildProgram::wait(int seconds)
{
    if (pid_ <= 0)
        return -1;
    int status = 0;
    for (int i = 0; i < seconds * 10; i++) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

int ChildProgram::stop(int sig)
{
    if (pid_ <= 0)
        return -1;
    kill(pid_, sig);
    return wait(30);
}

std::string ChildProgram::out() const { return read_file_text(dir_ / "out.txt"); }
std::string ChildProgram::err() const { return read_file_text(dir_ / "err.txt"); }

bool ChildProgram::log_has(const char* stream, const std::string& text, int seconds) const
{
    const fs::path file = dir_ / (std::string(stream) + ".txt");
    for (int i = 0; i < seconds * 10; i++) {
        if (read_file_text(file).find(text) != std::string::npos)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

unsigned long x_window_titled(const std::string& prefix, int seconds, std::string* title)
{
    // xwininfo's tree lines: `     0x800002 "Disc Image Not Found": ()  282x142+499+294  +499+294`.
    static const std::regex line(R"re(^\s+(0x[0-9a-f]+) "([^"]*)")re");
    for (int i = 0; i < seconds * 5; i++) {
        const ProcessRun r = run_process({"xwininfo", "-root", "-children"}, 10000);
        size_t at = 0;
        while (at < r.out.size()) {
            const size_t end = r.out.find('\n', at);
            const std::string one = r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? r.out.size() : end + 1;
            std::smatch m;
            if (std::regex_search(one, m, line) && m[2].str().rfind(prefix, 0) == 0) {
                if (title)
                    *title = m[2].str();
                return std::strtoul(m[1].str().c_str(), nullptr, 16);
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return 0;
}
