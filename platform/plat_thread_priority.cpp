// Per-thread nice values: on Linux setpriority on a thread id changes that thread alone.
#include "platform/plat_thread_priority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

int plat_thread_lower_priority(void)
{
    const id_t tid = id_t(syscall(SYS_gettid));
    return setpriority(PRIO_PROCESS, tid, 10) == 0 ? 1 : 0;
}
