// The start-up log's one process-wide object (see velk_startup_log.h). Begin and end run on the
// main thread; the copy thread only reads the pipe and writes the two descriptors, and end
// gives descriptor 2 back before joining it, so no write to standard error blocks on the pipe.
// A crash signal or an immediate exit would drop what the pipe still holds (up to its 64 KiB),
// so the last flush drains it into the log inside the handler.
#include "game/features/diag/velk_startup_log.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "game/coop/coop_core.h"
#include "host/startup/runtime_paths.h"
#include "netplay/session/netplay.h"
#include "platform/plat_clock.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"
#include "platform/plat_process.h"
#include "platform/plat_signals.h"
#include "platform/plat_stderr.h"

namespace {

constexpr int k_pipe_bytes = 65536;
constexpr size_t k_chunk_bytes = 4096;
constexpr const char* k_unavailable = "velk.startup: logging unavailable: ";
// Start-up logs kept in the folder, this run's included: older ones are removed at each start.
constexpr size_t k_logs_kept = 10;
// How long the last flush lets a chunk the copy thread holds reach the log first.
constexpr int k_last_flush_waits = 100;
constexpr uint64_t k_last_flush_wait_ns = 1000000;

// What the last flush reads, kept apart from the object so a signal handler reads only
// atomics: the pipe, the log and the console, -1 when logging is not in pipe mode.
std::atomic<int> s_flush_pipe { -1 };
std::atomic<int> s_flush_log { -1 };
std::atomic<int> s_flush_console { -1 };
// 1 while the copy thread may hold a chunk not yet written to the log; the last flush sets
// s_draining and waits for s_copying to clear, and the thread, seeing s_draining, reads no
// more, so no chunk reaches the log out of order.
std::atomic<int> s_copying { 0 };
std::atomic<int> s_draining { 0 };

// Runs inside a signal handler (plat_last_flush_set): what the pipe holds goes to the log,
// and to the console only where that cannot wait.
void drain_for_exit()
{
    const int pipe_fd = s_flush_pipe.load(), log = s_flush_log.load(), console = s_flush_console.load();
    if (pipe_fd < 0)
        return;
    s_draining.store(1);
    for (int i = 0; i < k_last_flush_waits && s_copying.load(); ++i)
        plat_sleep_ns(k_last_flush_wait_ns);
    char buf[k_chunk_bytes];
    long n;
    while ((n = plat_fd_read_now(pipe_fd, buf, sizeof buf)) > 0) {
        if (log >= 0)
            (void)plat_fd_write_all(log, buf, size_t(n));
        if (console >= 0)
            (void)plat_fd_write_if_room(console, buf, size_t(n));
    }
}

// The time a log name "startup-<T>-<P>.log" carries, or -1 for any other name.
long long log_time(const std::string& name) {
    constexpr size_t head = 8; // "startup-"
    if (name.compare(0, head, "startup-") != 0 || name.size() < head + 6 || name.compare(name.size() - 4, 4, ".log") != 0)
        return -1;
    const size_t dash = name.find('-', head);
    if (dash == std::string::npos || dash == head) return -1;
    long long t = 0;
    for (size_t i = head; i < dash; i++) {
        if (name[i] < '0' || name[i] > '9' || t > (LLONG_MAX - 9) / 10) return -1;
        t = t * 10 + (name[i] - '0');
    }
    return t;
}

// Removes all but the newest k_logs_kept start-up logs of the folder (the one in use is never
// removed); errors leave a file where it is.
void prune_logs(const std::filesystem::path& dir, const std::string& current) {
    std::vector<std::pair<long long, std::filesystem::path>> logs;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const long long t = log_time(it->path().filename().string());
        if (t >= 0 && it->path() != current && it->is_regular_file(ec)) logs.emplace_back(t, it->path());
    }
    if (logs.size() < k_logs_kept) return;
    std::sort(logs.begin(), logs.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = k_logs_kept - 1; i < logs.size(); i++) std::filesystem::remove(logs[i].second, ec);
}

struct StartupLog {
    int saved_stderr = -1;
    int log_fd = -1;
    int pipe_read = -1;
    int stderr_fd = 2;
    bool direct = false;
    std::string path;
    std::thread thread;

    ~StartupLog() {
        end();
        path.clear();
    }

    void copy() {
        char buf[k_chunk_bytes];
        for (;;) {
            if (!plat_fd_wait_readable(pipe_read)) return;
            s_copying.store(1);
            if (s_draining.load()) {
                s_copying.store(0);
                return; // the process is ending: the last flush takes the rest
            }
            const long n = plat_fd_read_now(pipe_read, buf, sizeof buf);
            if (n == -1) {
                s_copying.store(0);
                continue;
            }
            if (n <= 0) {
                s_copying.store(0);
                return;
            }
            if (log_fd >= 0) (void)plat_fd_write_all(log_fd, buf, size_t(n));
            s_copying.store(0);
            if (saved_stderr >= 0) (void)plat_fd_write_all(saved_stderr, buf, size_t(n));
        }
    }

    void end() {
        if (direct) {
            std::fflush(stderr);
            return;
        }
        if (s_flush_pipe.load() >= 0) {
            plat_last_flush_set(nullptr);
            s_flush_pipe.store(-1);
            s_flush_log.store(-1);
            s_flush_console.store(-1);
        }
        if (saved_stderr >= 0) {
            std::fflush(stderr);
            (void)plat_fd_duplicate_onto(saved_stderr, stderr_fd);
            if (thread.joinable()) thread.join();
            plat_close_fd(saved_stderr);
            saved_stderr = -1;
        }
        if (pipe_read >= 0) {
            plat_close_fd(pipe_read);
            pipe_read = -1;
        }
        if (log_fd >= 0) {
            plat_close_fd(log_fd);
            log_fd = -1;
        }
    }

    // Steps 3 to 7 of a begin; the reason of the first failure, or "" once logging runs.
    std::string attach(const std::string& log_path) {
        stderr_fd = fileno(stderr);
        saved_stderr = stderr_fd >= 0 && plat_fd_is_open(stderr_fd) ? plat_fd_duplicate(stderr_fd) : -1;
        log_fd = plat_create_new_private(log_path.c_str());
        if (log_fd < 0) return "cannot open startup log";
        path = log_path;
        if (saved_stderr < 0) {
            plat_close_fd(log_fd);
            log_fd = -1;
            if (!std::freopen(log_path.c_str(), "ab", stderr)) return "cannot attach startup log";
            stderr_fd = fileno(stderr);
            if (stderr_fd != 2 && !plat_fd_duplicate_onto(stderr_fd, 2)) return "cannot attach standard error descriptor";
            stderr_fd = 2;
            std::setvbuf(stderr, nullptr, _IONBF, 0);
            direct = true;
        } else {
            int fds[2];
            if (!plat_pipe_private(fds, k_pipe_bytes)) return "cannot create startup log pipe";
            pipe_read = fds[0];
            if (!plat_fd_set_nonblocking(pipe_read)) {
                plat_close_fd(fds[1]);
                return "cannot create startup log pipe";
            }
            const bool attached = plat_fd_duplicate_onto(fds[1], stderr_fd) != 0;
            plat_close_fd(fds[1]);
            if (!attached) return "cannot attach startup log pipe";
            std::clearerr(stderr);
            try {
                thread = std::thread([this] { copy(); });
            } catch (const std::system_error&) {
                return "thread constructor failed";
            }
            s_flush_log.store(log_fd);
            s_flush_console.store(saved_stderr);
            s_flush_pipe.store(pipe_read);
            plat_last_flush_set(drain_for_exit);
        }
        if (std::fprintf(stderr, "velk.startup: log=%s pid=%u execution=%s coop=%s\n", path.c_str(),
                         unsigned(plat_process_id()), psx_netplay_build_identity(), velk_coop_build_identity()) < 0 ||
            std::fflush(stderr) != 0)
            return "cannot write startup log header";
        return "";
    }

    static bool write_location(const std::filesystem::path& base, const std::string& text) {
        const std::string file = (base / "startup-log-location.txt").string();
        return plat_file_write_atomic(file.c_str(), text.data(), text.size()) != 0;
    }

    bool begin(const char* base_dir) {
        if (thread.joinable() || direct) return !path.empty();
        path.clear();
        std::filesystem::path base;
        std::string reason;
        if (base_dir) {
            base = std::filesystem::path(base_dir);
        } else {
            const std::string exe = plat_executable_dir();
            if (exe.empty()) {
                reason = "cannot locate executable";
            } else {
                base = default_writable_state_dir(exe);
            }
        }
        if (reason.empty()) {
            const std::filesystem::path dir = base / "saves" / "diagnostics";
            std::error_code ec;
            std::filesystem::create_directories(dir, ec);
            if (ec) {
                reason = ec.message();
            } else {
                const std::string name = "startup-" + std::to_string(plat_wall_us()) + "-" +
                                         std::to_string(plat_process_id()) + ".log";
                reason = attach((dir / name).string());
                if (reason.empty() && !write_location(base, path + "\n")) reason = "cannot write startup log location";
                if (reason.empty()) prune_logs(dir, path);
            }
        }
        if (reason.empty()) return true;
        end();
        direct = false;
        path.clear();
        if (!base.empty()) (void)write_location(base, k_unavailable + reason + "\n");
        std::fprintf(stderr, "%s%s\n", k_unavailable, reason.c_str());
        std::fflush(stderr);
        return false;
    }
};

StartupLog& startup_log() {
    static StartupLog log;
    return log;
}

} // namespace

extern "C" {

bool velk_startup_log_begin(const char* base_dir) {
    return startup_log().begin(base_dir);
}

const char* velk_startup_log_path(void) {
    return startup_log().path.c_str();
}

void velk_startup_log_end(void) {
    startup_log().end();
}

void velk_register_startup_log(void) {
    (void)velk_startup_log_begin(nullptr);
}
}
