// The start-up log's one process-wide object (see velk_startup_log.h). Begin and end run on the
// main thread; the copy thread only reads the pipe and writes the two descriptors, and end
// gives descriptor 2 back before joining it, so no write to standard error blocks on the pipe.
#include "game/features/diag/velk_startup_log.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "game/coop/coop_core.h"
#include "host/startup/runtime_paths.h"
#include "netplay/session/netplay.h"
#include "platform/plat_clock.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"
#include "platform/plat_process.h"
#include "platform/plat_stderr.h"

namespace {

constexpr int k_pipe_bytes = 65536;
constexpr size_t k_chunk_bytes = 4096;
constexpr const char* k_unavailable = "velk.startup: logging unavailable: ";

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
            const long n = plat_fd_read(pipe_read, buf, sizeof buf);
            if (n <= 0) return;
            if (log_fd >= 0) (void)plat_fd_write_all(log_fd, buf, size_t(n));
            if (saved_stderr >= 0) (void)plat_fd_write_all(saved_stderr, buf, size_t(n));
        }
    }

    void end() {
        if (direct) {
            std::fflush(stderr);
            return;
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
            const bool attached = plat_fd_duplicate_onto(fds[1], stderr_fd) != 0;
            plat_close_fd(fds[1]);
            if (!attached) return "cannot attach startup log pipe";
            std::clearerr(stderr);
            try {
                thread = std::thread([this] { copy(); });
            } catch (const std::system_error&) {
                return "thread constructor failed";
            }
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
