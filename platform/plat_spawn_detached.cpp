// posix_spawnp, then a detached waiter per child (children here are rare and short).
#include "platform/plat_spawn_detached.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <cerrno>
#include <system_error>
#include <thread>

extern char** environ;

int plat_spawn_detached(const char* const* argv)
{
    if (!argv || !argv[0] || !argv[0][0]) {
        errno = EINVAL;
        return 0;
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (rc != 0) {
        errno = rc;
        return 0;
    }
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread for the waiter: the child still runs and is reaped when this process ends.
    }
    return 1;
}
