// A program of the build started in the background for an end-to-end test that acts on it
// while it runs (keys, boxes, signals): its own working folder, standard output and error in
// out.txt and err.txt there, extra environment set in the child; and the top-level windows of
// the test's X server by title, which finds SDL's message boxes (xdotool's search does not).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

class ChildProgram {
public:
    ChildProgram() = default;
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    ~ChildProgram() { stop(9); }

    // argv[0] is the program's path; env entries are "NAME=value", or "NAME=" to unset NAME.
    void start(const std::filesystem::path& dir, const std::vector<std::string>& argv,
               const std::vector<std::string>& env = {});
    // The exit status once it ends within seconds; -1 after a kill (it did not end, or a signal
    // ended it).
    int wait(int seconds);
    // Sends sig (SIGTERM by default) and waits as wait does, killing it after 30 s.
    int stop(int sig = 15);
    bool running() const { return pid_ > 0; }

    std::string out() const;
    std::string err() const;
    // Waits for text in out.txt ("out") or err.txt ("err").
    bool log_has(const char* stream, const std::string& text, int seconds) const;

private:
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

// The id of the first top-level window of the X server in DISPLAY whose title begins with
// prefix, waiting up to seconds; 0 when none came. *title gets its whole title.
unsigned long x_window_titled(const std::string& prefix, int seconds, std::string* title = nullptr);
