// A program of ours for the start-up log's tests. "run BASE": begins the log under BASE,
// prints the log path and the second begin's answer on standard output, writes a line, 1 MB
// in one write and a grandchild's line (the grandchild shares standard error) to standard
// error, and exits (the log ends at exit). "grandchild": writes its line and exits.
// "end HOW BASE": begins the log, writes 100,000 bytes to standard error, lets the copy thread
// meet a console that takes no more, then ends by abort (HOW "abort", through the crash
// handler) or at once (HOW "exit_now").
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/features/diag/velk_startup_log.h"
#include "platform/plat_clock.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_signals.h"
#include "platform/plat_spawn_detached.h"
#include "platform/plat_stderr.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "grandchild") == 0) {
        std::fputs("grandchild line\n", stderr);
        return 0;
    }
    if (argc == 4 && std::strcmp(argv[1], "end") == 0) {
        if (!velk_startup_log_begin(argv[3])) return 3;
        plat_crash_signals_install([](const PlatCrashContext*) {});
        std::string text(100000, '\0');
        for (size_t i = 0; i < text.size(); ++i) text[i] = char('A' + (i * 11) % 26);
        if (!plat_fd_write_all(2, text.data(), text.size())) return 4;
        plat_sleep_ns(300000000ull);
        if (std::strcmp(argv[2], "abort") == 0) std::abort();
        plat_exit_now(0);
    }
    if (argc != 3 || std::strcmp(argv[1], "run") != 0) return 2;
    const bool began = velk_startup_log_begin(argv[2]);
    const std::string path = velk_startup_log_path();
    const bool again = velk_startup_log_begin(argv[2]);
    std::printf("began=%d again=%d path=%s\n", began, again, path.c_str());
    std::fflush(stdout);
    std::fputs("child line\n", stderr);
    std::fflush(stderr);
    std::string big(1 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + (i * 7) % 26);
    big.back() = '\n';
    if (!plat_fd_write_all(2, big.data(), big.size())) std::printf("big write failed\n");
    const std::string self = plat_executable_path();
    const char* grand[] = {self.c_str(), "grandchild", nullptr};
    if (!plat_spawn_detached(grand)) std::printf("grandchild not started\n");
    std::printf("ran on\n");
    return 0;
}
