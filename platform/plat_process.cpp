// posix_spawn-based child processes (see plat_process.h). The child gets its own process
// group so a timeout can end everything it started; standard input is /dev/null, so a
// tool can never wait on the terminal.
#include "platform/plat_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs child programs in two ways that share spawn_in_group. plat_process_run drains the output
// through pump, reaps the child and fills the result in one call. plat_process_spawn returns at
// once with a PlatChild, which the caller drains with plat_process_read and finishes with
// plat_process_wait, where the pipe is closed and the child reaped. The child's process id is also
// its group id, so kill takes the negated id to reach the whole group. Time limits are kept as
// absolute times on the now_ms clock.
extern char** environ;

namespace {

// Monotonic time, so setting the wall clock neither shortens nor stretches a time limit. 5 s and
// 250000000 ns give 5250.
long long now_ms()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// Ends already at -1 are skipped and closed ones are set to -1, so a half-open pair is accepted
// and a second call closes nothing twice.
void close_pipe(int p[2])
{
    for (int i = 0; i < 2; i++)
        if (p[i] >= 0) {
            close(p[i]);
            p[i] = -1;
        }
}

// Reads both pipes (closing each at its end, -1 in fds) until both close or the deadline
// passes; 0 on timeout.
int pump(int fds[2], long long deadline, PlatProcessOutputFn fn, void* ctx)
{
    char buf[4096];
    for (;;) {
        pollfd p[2];
        nfds_t n = 0;
        int stream[2];
        // Open streams are packed to the front of p, and stream remembers which output each slot
        // serves: with only fds[1] open, p[0] is standard error and stream[0] is 2.
        for (int i = 0; i < 2; i++)
            if (fds[i] >= 0) {
                p[n] = {fds[i], POLLIN, 0};
                stream[n++] = i + 1;
            }
        // Tested before the deadline, so streams that have both ended count as finished even when
        // the time is up as well.
        if (n == 0)
            return 1;
        const long long left = deadline - now_ms();
        if (left <= 0)
            return 0;
        // Slices of at most one second keep the wait within poll's int; an empty slice only goes
        // round to check the deadline again.
        const int r = poll(p, n, int(left > 1000 ? 1000 : left));
        if (r < 0 && errno != EINTR)
            return 1;
        for (nfds_t i = 0; r > 0 && i < n; i++) {
            // A hang-up also leads to a read, because bytes may still sit in the pipe after the
            // writer has gone; only a read of 0 shows the end.
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            const ssize_t got = read(p[i].fd, buf, sizeof buf);
            if (got > 0) {
                if (fn)
                    fn(ctx, stream[i], buf, size_t(got));
            } else if (got == 0 || errno != EINTR) {
                close(p[i].fd);
                fds[stream[i] - 1] = -1;
            }
        }
    }
}

// Starts args in a process group of its own with standard input /dev/null and the given
// output descriptors (in cwd when not empty); posix_spawn's error number, 0 on success.
int spawn_in_group(pid_t* pid, char* const* args, char* const* envp, int out_fd, int err_fd, const char* cwd,
                   bool search_path)
{
    posix_spawn_file_actions_t fa;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&fa);
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 do not inherit close-on-exec, so 1 and 2 stay open in the program
    // while the pipe descriptors themselves close at the exec.
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    posix_spawn_file_actions_adddup2(&fa, err_fd, 2);
    if (cwd && *cwd)
        posix_spawn_file_actions_addchdir_np(&fa, cwd);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    // Group 0 asks for a new group numbered after the child itself, which every kill of a negated
    // id here relies on.
    posix_spawnattr_setpgroup(&attr, 0);
    // The file actions run before the exec, so a relative args[0] is resolved from cwd when one is
    // given.
    const int rc = search_path ? posix_spawnp(pid, args[0], &fa, &attr, args, envp)
                               : posix_spawn(pid, args[0], &fa, &attr, args, envp);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    return rc;
}

} // namespace

int plat_process_run(const std::vector<std::string>& argv, unsigned timeout_ms, int merge_stderr,
                     PlatProcessOutputFn on_output, void* ctx, PlatProcessResult* result, std::string* error)
{
    *result = PlatProcessResult{-1, 0, 0, 0.0, 0};
    if (argv.empty()) {
        *error = "no program to run";
        return 0;
    }
    std::vector<char*> args;
    // The pointers borrow argv's strings, which must stay unchanged until the spawn returns.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // Close-on-exec keeps children started by other threads from inheriting a write end, which
    // would hold the pipe open after this child ends.
    if (pipe2(out, O_CLOEXEC) != 0 || (!merge_stderr && pipe2(err, O_CLOEXEC) != 0)) {
        result->start_errno = errno;
        *error = std::string("pipe: ") + std::strerror(errno);
        close_pipe(out);
        return 0;
    }
    pid_t pid = -1;
    const int rc = spawn_in_group(&pid, args.data(), environ, out[1], merge_stderr ? out[1] : err[1], nullptr,
                                  argv[0].find('/') == std::string::npos);
    // The parent's write ends must go before reading starts, or the pipes would never report their
    // end and pump would run to the deadline.
    close(out[1]);
    out[1] = -1;
    if (err[1] >= 0) {
        close(err[1]);
        err[1] = -1;
    }
    if (rc != 0) {
        result->start_errno = rc;
        *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        close_pipe(out);
        close_pipe(err);
        return 0;
    }
    const long long deadline = now_ms() + timeout_ms;
    // Ownership of the read ends passes to read_ends. With merge_stderr the second stays -1, so
    // pump sees stream 1 alone.
    int read_ends[2] = {out[0], err[0]};
    out[0] = err[0] = -1;
    const int finished = pump(read_ends, deadline, on_output, ctx);
    close_pipe(read_ends);
    if (!finished) {
        result->timed_out = 1;
        // The kill comes before wait4, which would otherwise block for as long as the overdue
        // child kept running.
        kill(-pid, SIGKILL);
    }
    int status = 0;
    struct rusage usage = {};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result->cpu_seconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                          double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    if (!result->timed_out)
        kill(-pid, SIGKILL); // whatever the tool left running in its group
    if (WIFEXITED(status))
        result->exit_status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result->term_signal = WTERMSIG(status);
    return 1;
}

unsigned long plat_process_id(void) { return (unsigned long)getpid(); }

int plat_process_spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, const char* cwd,
                       unsigned timeout_ms, PlatChild* child, std::string* error)
{
    *child = PlatChild{};
    if (argv.empty()) {
        *error = "no program to run";
        return 0;
    }
    std::vector<char*> args, envp;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    int out[2] = {-1, -1};
    if (pipe2(out, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return 0;
    }
    pid_t pid = -1;
    const int rc = spawn_in_group(&pid, args.data(), envp.data(), out[1], out[1], cwd, false);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        *error = "cannot start " + argv[0] + ": " + std::strerror(rc);
        return 0;
    }
    child->pid = pid;
    child->out_fd = out[0];
    child->deadline_ms = now_ms() + timeout_ms;
    return 1;
}

// The end of the output and a passed deadline both return 0. The pipe stays open in either case,
// and plat_process_wait is still needed to close it and reap the child.
long plat_process_read(PlatChild* child, char* buf, size_t size)
{
    for (;;) {
        const long long left = child->deadline_ms - now_ms();
        if (left <= 0) {
            kill(-child->pid, SIGKILL);
            return 0;
        }
        pollfd p = {child->out_fd, POLLIN, 0};
        const int r = poll(&p, 1, int(left > 1000 ? 1000 : left));
        if (r < 0 && errno != EINTR)
            return -1;
        if (r <= 0)
            continue;
        const ssize_t got = read(child->out_fd, buf, size);
        if (got >= 0)
            return long(got);
        if (errno != EINTR && errno != EAGAIN)
            return -1;
    }
}

void plat_process_kill_group(int pid)
{
    // An id of 0 must not get through: kill would take it as this process's own group.
    if (pid > 0)
        kill(-pid, SIGKILL);
}

int plat_process_wait(PlatChild* child)
{
    // Closed first, so a child blocked on a full pipe gets a write error or SIGPIPE instead of
    // holding up the wait below.
    if (child->out_fd >= 0) {
        close(child->out_fd);
        child->out_fd = -1;
    }
    if (child->pid <= 0)
        return -1;
    // The ended leader stays a zombie (its id reserved) until reaped, so the group id cannot
    // name another process when whatever the child left running in it is killed.
    siginfo_t info = {};
    while (waitid(P_PID, id_t(child->pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    kill(-child->pid, SIGKILL);
    int status = 0;
    while (waitpid(child->pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Marks the child as reaped: a second call returns -1 without signalling an id the system may
    // have reused.
    child->pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> plat_process_environment(void)
{
    std::vector<std::string> out;
    for (char** e = environ; e && *e; e++)
        out.emplace_back(*e);
    return out;
}

