// The iso_ functions with no mods active: the reader's answers unchanged, null handles
// and short buffers refused as the drive expects.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/media/disc/disc_test_util.h"
#include "runtime/media/disc/iso_access.h"

namespace {

TEST(IsoAccess, ForwardsToTheReader)
{
    IsoHandle h = iso_open(test_disc("Test Disc.cue").c_str());
    ASSERT_NE(h, nullptr);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(test_disc("Test Disc.cue").string()));
    EXPECT_EQ(iso_sector_count(h), r.GetSectorCount());
    EXPECT_EQ(iso_track_count(h), 2);
    EXPECT_EQ(iso_cdda_track_count(h), 2);
    EXPECT_EQ(iso_cdda_sector_count(h), r.GetSectorCount());
    for (int t = 1; t <= 3; ++t) {
        EXPECT_EQ(iso_track_start_lba(h, t), r.TrackStartLBA(t));
        EXPECT_EQ(iso_cdda_track_pregap_lba(h, t), r.TrackPregapLBA(t));
        EXPECT_EQ(iso_cdda_track_is_audio(h, t), r.TrackIsAudio(t) ? 1 : 0);
    }
    uint8_t a[2352], b[2352];
    const uint32_t audio_lba = r.TrackStartLBA(2) + 10;
    ASSERT_EQ(iso_read_cdda_sector(h, audio_lba, a, sizeof a), 1);
    ASSERT_TRUE(r.ReadRawSector(audio_lba, b));
    EXPECT_EQ(0, std::memcmp(a, b, 2352));
    EXPECT_EQ(iso_read_sector(h, 16, a, 2047), 0);
    EXPECT_EQ(iso_read_sector(h, 16, a, 2048), 1);
    EXPECT_EQ(iso_read_raw_sector(h, 16, a, 2351), 0);
    EXPECT_EQ(iso_read_raw_sector(h, 16, a, 2352), 1);
    int valid = 0;
    EXPECT_EQ(iso_read_subq(h, 0, a, 12, &valid), 1);
    EXPECT_EQ(valid, 1);
    EXPECT_EQ(iso_read_subq(h, 0, a, 11, &valid), 0);
    iso_close(h);
}

TEST(IsoAccess, NullHandlesAndFailedOpens)
{
    EXPECT_EQ(iso_open(test_disc("nothing-here.bin").c_str()), nullptr);
    EXPECT_EQ(iso_open(nullptr), nullptr);
    uint8_t buf[2352];
    int valid = 0;
    EXPECT_EQ(iso_track_count(nullptr), 1);
    EXPECT_EQ(iso_cdda_track_count(nullptr), 1);
    EXPECT_EQ(iso_sector_count(nullptr), 0u);
    EXPECT_EQ(iso_track_start_lba(nullptr, 1), 0u);
    EXPECT_EQ(iso_read_sector(nullptr, 0, buf, sizeof buf), 0);
    EXPECT_EQ(iso_read_raw_sector(nullptr, 0, buf, sizeof buf), 0);
    EXPECT_EQ(iso_read_cdda_sector(nullptr, 0, buf, sizeof buf), 0);
    EXPECT_EQ(iso_read_subq(nullptr, 0, buf, sizeof buf, &valid), 0);
    iso_close(nullptr);
}

} // namespace
