// Diagnostics of NCLIP's exact-sign query: per-site counting and the bounded slot table.
#include <gtest/gtest.h>

#include <vector>

#include "runtime/gte/gte_nclip.h"
#include "tests/gte/gte_test_util.h"

TEST(GteNclip, ExactSignCountsPerSite) {
    gte_nclip_stats_reset();
    GteCpu g;
    g.d(13, 0x00000010);
    g.d(14, 0x00100000);
    g.run(0x06); // native 0x100
    EXPECT_EQ(gte_nclip_exact_sign(0x100, 0x1234), 1);
    EXPECT_EQ(gte_nclip_exact_sign(-7, 0x1234), -1); // not the last NCLIP: falls back
    GteNclipStat items[4];
    ASSERT_EQ(gte_nclip_site_stats(items, 4), 1u);
    EXPECT_EQ(items[0].key, 0x1234u);
    EXPECT_EQ(items[0].count, 2u);
    EXPECT_EQ(items[0].extra, 1u);
    EXPECT_EQ(items[0].disagree, 0u);
    int sign = 5;
    EXPECT_EQ(gte_nclip_native_wide_sign(0x100, &sign), 0); // no precise sign was taken
    EXPECT_EQ(sign, 5);
}

TEST(GteNclip, FullTableDropsAndResetClears) {
    gte_nclip_stats_reset();
    for (u32 site = 1; site <= 257; site++)
        gte_nclip_exact_sign(0, site * 4);
    std::vector<GteNclipStat> items(300);
    EXPECT_EQ(gte_nclip_site_stats(items.data(), 300), 256u);
    EXPECT_EQ(gte_nclip_site_stats(items.data(), 10), 10u);
    EXPECT_EQ(gte_nclip_dropped(1), 1u);
    gte_nclip_stats_reset();
    EXPECT_EQ(gte_nclip_site_stats(items.data(), 300), 0u);
    EXPECT_EQ(gte_nclip_dropped(1), 0u);
}
