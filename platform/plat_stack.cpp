// plat_thread_stack_top on pthread_getattr_np.
#include "platform/plat_stack.h"

#include <pthread.h>

// Adds the lowest address pthread reports to the stack's size, so a base of 0x1000 and size 0x2000
// give 0x3000.
uintptr_t plat_thread_stack_top(void)
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* base = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return rc == 0 ? uintptr_t(base) + size : 0;
}
