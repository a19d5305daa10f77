// plat_zero_block on madvise(MADV_DONTNEED), a memset when the call fails; plat_zero_map on an
// anonymous mmap with a PROT_NONE page after it.
#include "platform/plat_zero.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Below this a memset costs less than the call and the page faults after it.
constexpr size_t k_min_pages = 16;

size_t page_bytes()
{
    static const size_t bytes = [] {
        const long v = sysconf(_SC_PAGESIZE);
        return v > 0 ? size_t(v) : size_t(4096);
    }();
    return bytes;
}

} // namespace

void plat_zero_block(void* p, size_t n)
{
    const size_t page = page_bytes();
    const uintptr_t lo = uintptr_t(p), hi = lo + n;
    const uintptr_t first = (lo + page - 1) & ~uintptr_t(page - 1), last = hi & ~uintptr_t(page - 1);
    if (last <= first || (last - first) / page < k_min_pages ||
        madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED) != 0) {
        std::memset(p, 0, n);
        return;
    }
    std::memset(p, 0, first - lo);
    std::memset(reinterpret_cast<void*>(last), 0, hi - last);
}

void* plat_zero_map(size_t n)
{
    const size_t page = page_bytes();
    const size_t body = (n + page - 1) & ~(page - 1);
    // The guard page turns a write past the end into a fault rather than a quiet overwrite.
    void* p = mmap(nullptr, body + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
        std::fprintf(stderr, "out of memory: cannot map %zu bytes\n", n);
        std::abort();
    }
    mprotect(static_cast<char*>(p) + body, page, PROT_NONE);
    return p;
}
