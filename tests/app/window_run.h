// Running a program of the build in a window for an end-to-end test that acts on it while it
// runs (keys, boxes, signals): the child in its own working folder, standard output and error
// in out.txt and err.txt there, extra environment set in the child; the top-level windows of
// the test's X server by title, which finds SDL's message boxes (xdotool's search does not);
// and the on-screen display's toast read off a 640 x 480 window, glyph by glyph.
#pragma once

#include <sys/types.h>

#include <cstdint>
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

// The toast at the top left of a 640 x 480 window's pixels (0xFFRRGGBB), or empty: each 16 x
// 16 cell's 2 x 2 blocks are ink (white) or panel (0x202020), matched against the 8x8 font; a
// cell holding anything else ends the text.
std::string read_toast(const std::vector<uint32_t>& px);
// Reads the window until its toast is want, for up to seconds; what it read last otherwise
// ("(no picture)" when the window could not be read). scratch is the file import writes.
std::string window_toast(unsigned long id, const std::filesystem::path& scratch, const std::string& want,
                         int seconds);
// The id of the visible window titled title once it is mapped, then focused; 0 after 30 s.
unsigned long focused_window(const std::string& title);
// A key held long enough for the pause loops, which read held keys, not events.
void tap(const std::string& key);
