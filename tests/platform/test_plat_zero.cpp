// plat_zero_block on static storage: exactly the block's bytes become zero whatever its edges
// (pages given back inside, bytes cleared at the edges), the bytes around it keep their
// values, and pages given back and written again clear again.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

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

} // namespace
