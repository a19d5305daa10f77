// Large zero blocks that cost nothing until touched: a block zeroed by handing its whole pages
// back to the kernel (they read as zero again, where a memset faults in and clears every page
// of a block the run may never use), and blocks mapped at first use instead of held as statics
// (a static of many megabytes is a section every leak scan reads at each exit).
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>

// Sets bytes [p, p + n) to zero. The block must be zero-initialised static storage (.bss) or
// private anonymous mapped memory: a whole page of either is anonymous memory, which reads as
// zero once given back (a page of .data would read as the file's bytes). The bytes outside
// the block's whole pages, and blocks below a few pages, are cleared in place.
void plat_zero_block(void* p, size_t n);

// n zero bytes of private anonymous memory, page aligned and followed by an inaccessible page,
// kept for the life of the process. The pages cost nothing until written. The block is outside
// the allocator: a pointer kept only there does not keep an allocation alive, so it holds plain
// records. Ends the process with a message when the memory cannot be had.
void* plat_zero_map(size_t n);

// N zero records of T, mapped by plat_zero_map on first use (reading maps them too: they read
// as zero); constant-initialised, so usable from any static constructor, and safe to reach
// first from several threads at once. Indexing costs one load beyond a static array's.
template <typename T, size_t N>
class PlatZeroArray {
public:
    static constexpr size_t count = N;
    static constexpr size_t bytes = sizeof(T) * N;

    T* get()
    {
        T* p = m_data.load(std::memory_order_acquire);
        return p ? p : map();
    }
    T& operator[](size_t i) { return get()[i]; }
    T* begin() { return get(); }
    T* end() { return get() + N; }
    // Zero again; a block never mapped is already zero and stays unmapped.
    void clear()
    {
        if (T* p = m_data.load(std::memory_order_acquire))
            plat_zero_block(p, bytes);
    }

private:
    T* map()
    {
        std::call_once(m_once,
                       [this] { m_data.store(static_cast<T*>(plat_zero_map(bytes)), std::memory_order_release); });
        return m_data.load(std::memory_order_acquire);
    }

    std::atomic<T*> m_data{nullptr};
    std::once_flag m_once;
};
