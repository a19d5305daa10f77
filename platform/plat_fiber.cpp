// Fibers on POSIX: ucontext (makecontext / swapcontext) with mmap'd stacks and a guard
// page. Fibers belong to the thread that made them; the current one is thread-local.
#include "platform/plat_fiber.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

struct PlatFiber {
    ucontext_t ctx;
    void* map = nullptr; // guard page + stack, null for a thread's own fiber
    size_t map_bytes = 0;
    plat_fiber_entry entry = nullptr;
    void* param = nullptr;
};

#if defined(__SANITIZE_ADDRESS__)
#define PLAT_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_ASAN 1
#endif
#endif
#ifdef PLAT_ASAN
#include <sanitizer/common_interface_defs.h>
#endif

// The thread's own fiber is freed when the thread ends.
struct ThreadFiberHolder {
    PlatFiber* fiber = nullptr;
    ~ThreadFiberHolder() { delete fiber; }
};
static thread_local ThreadFiberHolder s_thread_holder;
static thread_local PlatFiber* s_current;

// AddressSanitizer must be told about every stack switch, or it reports false errors.
static void switch_begin(void** fake, PlatFiber* to)
{
#ifdef PLAT_ASAN
    if (to->map)
        __sanitizer_start_switch_fiber(fake, to->ctx.uc_stack.ss_sp, to->ctx.uc_stack.ss_size);
    else
        __sanitizer_start_switch_fiber(fake, nullptr, 0);
#else
    (void)fake;
    (void)to;
#endif
}

static void switch_end(void* fake)
{
#ifdef PLAT_ASAN
    __sanitizer_finish_switch_fiber(fake, nullptr, nullptr);
#else
    (void)fake;
#endif
}

static void fiber_start(unsigned lo, unsigned hi)
{
    switch_end(nullptr);
    PlatFiber* f = reinterpret_cast<PlatFiber*>((uintptr_t(hi) << 32) | uintptr_t(lo));
    f->entry(f->param);
    // Returning would end the thread's context chain; this is a programming error.
    std::fprintf(stderr, "corvane: fiber entry returned\n");
    std::abort();
}

PlatFiber* plat_fiber_of_thread(void)
{
    if (!s_thread_holder.fiber) {
        s_thread_holder.fiber = new (std::nothrow) PlatFiber();
        if (!s_thread_holder.fiber)
            return nullptr;
        if (!s_current)
            s_current = s_thread_holder.fiber;
    }
    return s_thread_holder.fiber;
}

PlatFiber* plat_fiber_current(void) { return s_current; }

PlatFiber* plat_fiber_create(size_t stack_bytes, plat_fiber_entry entry, void* param)
{
    if (!entry)
        return nullptr;
    size_t page = size_t(sysconf(_SC_PAGESIZE));
    if (stack_bytes < 64 * 1024)
        stack_bytes = 64 * 1024;
    stack_bytes = (stack_bytes + page - 1) / page * page;
    PlatFiber* f = new (std::nothrow) PlatFiber();
    if (!f)
        return nullptr;
    f->map_bytes = stack_bytes + page;
    f->map = mmap(nullptr, f->map_bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (f->map == MAP_FAILED || mprotect(f->map, page, PROT_NONE) != 0 || getcontext(&f->ctx) != 0) {
        if (f->map != MAP_FAILED)
            munmap(f->map, f->map_bytes);
        delete f;
        return nullptr;
    }
    f->entry = entry;
    f->param = param;
    f->ctx.uc_stack.ss_sp = static_cast<char*>(f->map) + page;
    f->ctx.uc_stack.ss_size = stack_bytes;
    f->ctx.uc_link = nullptr;
    uintptr_t p = reinterpret_cast<uintptr_t>(f);
    makecontext(&f->ctx, reinterpret_cast<void (*)()>(fiber_start), 2, unsigned(p & 0xFFFFFFFFu), unsigned(p >> 32));
    return f;
}

void plat_fiber_switch(PlatFiber* f)
{
    PlatFiber* from = s_current ? s_current : plat_fiber_of_thread();
    if (!f || f == from)
        return;
    s_current = f;
    void* fake = nullptr;
    switch_begin(&fake, f);
    swapcontext(&from->ctx, &f->ctx);
    switch_end(fake);
}

void plat_fiber_destroy(PlatFiber* f)
{
    if (!f || f == s_current)
        return;
    if (f == s_thread_holder.fiber)
        s_thread_holder.fiber = nullptr;
    if (f->map)
        munmap(f->map, f->map_bytes);
    delete f;
}
