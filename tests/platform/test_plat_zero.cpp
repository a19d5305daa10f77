// plat_zero_block on static storage: exactly the block's bytes become zero whatever its edges
// (pages given back inside, bytes cleared at the edges), the bytes around it keep their
// values, and pages given back and written again clear again; blocks mapped at first use.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/plat_zero.h"

namespace {

constexpr size_t k_page = 4096, k_bytes = 80 * k_page;
alignas(4096) uint8_t s_block[k_bytes];

TEST(PlatZero, ClearsExactlyTheBlockWhateverItsEdges)
{
    struct Case {
        size_t offset, length;
    };
    const Case cases[] = {
        {0, k_bytes},                   // whole pages only
        {3, 40 * k_page + 5},           // ragged at both ends
        {1, 20 * k_page},               // one byte past a page start
        {k_page - 1, 17 * k_page + 2},  // one byte before and after the whole pages
        {5 * k_page, 16 * k_page},      // the smallest count of pages given back
        {100, 200},                     // inside one page
        {7, 15 * k_page},               // too few pages: cleared in place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << "+" << c.length);
        for (int round = 0; round < 2; round++) {
            std::memset(s_block, 0xA5, k_bytes);
            plat_zero_block(s_block + c.offset, c.length);
            size_t wrong = 0;
            for (size_t i = 0; i < k_bytes; i++) {
                const bool inside = i >= c.offset && i < c.offset + c.length;
                wrong += s_block[i] != (inside ? 0 : 0xA5);
            }
            EXPECT_EQ(wrong, 0u) << "round " << round;
        }
    }
}


// plat_zero_map's block is zero, untouched until written (mincore counts its resident pages)
// and ends in a page that faults, whatever its length's remainder in pages.
TEST(PlatZeroMap, ZeroUntouchedUntilWrittenAndGuardedAtTheEnd)
{
    for (const size_t n : {64 * k_page + 100, 3 * k_page + 1, 2 * k_page}) {
        SCOPED_TRACE(n);
        uint8_t* p = static_cast<uint8_t*>(plat_zero_map(n));
        ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % k_page, 0u);
        const size_t pages = (n + k_page - 1) / k_page;
        auto resident = [&] {
            std::vector<unsigned char> in(pages);
            EXPECT_EQ(mincore(p, pages * k_page, in.data()), 0);
            size_t count = 0;
            for (unsigned char c : in)
                count += c & 1;
            return count;
        };
        EXPECT_EQ(resident(), 0u);
        p[1] = 7;
        p[n - 1] = 9;
        EXPECT_EQ(resident(), 2u);
        size_t nonzero = 0;
        for (size_t i = 0; i < n; i++)
            nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 2u);
        EXPECT_DEATH(static_cast<volatile uint8_t*>(p)[pages * k_page] = 1, "");
    }
}

struct Rec {
    uint64_t a;
    uint32_t b[3];
};
constinit PlatZeroArray<Rec, 300000> s_array;

// The array is mapped once however many threads reach it first, reads zero, and clears back
// to zero after writes over its whole length.
TEST(PlatZeroArray, OneMappingFromRacingThreadsAndClearAfterWrites)
{
    std::vector<std::thread> threads;
    std::vector<Rec*> seen(8);
    std::atomic<int> ready{0};
    for (size_t t = 0; t < seen.size(); t++)
        threads.emplace_back([&, t] {
            ready++;
            while (ready.load() < int(seen.size())) {
            }
            seen[t] = s_array.get();
            s_array[t * 1000].a = t + 1;
        });
    for (std::thread& t : threads)
        t.join();
    for (Rec* r : seen)
        EXPECT_EQ(r, seen[0]);
    for (size_t t = 0; t < seen.size(); t++)
        EXPECT_EQ(s_array[t * 1000].a, t + 1);
    s_array[s_array.count - 1].b[2] = 5;
    s_array.clear();
    size_t nonzero = 0;
    for (const Rec& r : s_array)
        nonzero += r.a != 0 || r.b[0] != 0 || r.b[1] != 0 || r.b[2] != 0;
    EXPECT_EQ(nonzero, 0u);
    EXPECT_EQ(s_array.end() - s_array.begin(), ptrdiff_t(s_array.count));
}

} // namespace
