// ChildProgram, x_window_titled and the toast reader (see window_run.h).
#include "tests/app/window_run.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <thread>

#include "host/host_font8x8.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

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

namespace {

constexpr int k_w = 640, k_h = 480;
constexpr int k_text_x = 12, k_text_y = 12; // the toast's first glyph: margin 8, panel border 4
constexpr int k_cell = 16;

bool near_colour(uint32_t p, uint32_t want)
{
    for (int shift : {0, 8, 16}) {
        const int a = int(p >> shift & 0xFF), b = int(want >> shift & 0xFF);
        if (a - b > 8 || b - a > 8)
            return false;
    }
    return true;
}

} // namespace

std::string read_toast(const std::vector<uint32_t>& px)
{
    std::string text;
    if (px.size() != size_t(k_w) * k_h)
        return text;
    for (int c = 0; k_text_x + k_cell * (c + 1) <= k_w; c++) {
        u8 rows[8] = {};
        for (int row = 0; row < 8; row++)
            for (int bit = 0; bit < 8; bit++) {
                const uint32_t p = px[size_t(k_text_y + 2 * row) * k_w + size_t(k_text_x + k_cell * c + 2 * bit)];
                if (near_colour(p, 0xFFFFFF))
                    rows[row] |= u8(1u << bit);
                else if (!near_colour(p, 0x202020))
                    return text;
            }
        int found = -1;
        for (int g = 0; g < 95 && found < 0; g++)
            if (std::memcmp(FONT8X8[g], rows, 8) == 0)
                found = g;
        if (found < 0)
            return text;
        text += char(32 + found);
    }
    return text;
}

std::string window_toast(unsigned long id, const fs::path& scratch, const std::string& want, int seconds)
{
    std::string seen;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        const std::vector<uint32_t> px = xvfb_window_pixels(id, k_w, k_h, scratch);
        if (px.empty())
            return "(no picture)";
        seen = read_toast(px);
        if (seen == want)
            break;
    }
    return seen;
}

unsigned long focused_window(const std::string& title)
{
    const ProcessRun r = run_process({"xdotool", "search", "--sync", "--onlyvisible", "--name", title}, 30000);
    const unsigned long id = std::strtoul(r.out.c_str(), nullptr, 10);
    if (id)
        xdotool({"windowfocus", "--sync", std::to_string(id)});
    return id;
}

void tap(const std::string& key)
{
    xdotool({"keydown", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    xdotool({"keyup", key});
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}
