// The iso_ functions with no mods active: the reader's answers unchanged, null handles
// and short buffers refused as the drive expects. With an extent appended (the mod
// runtime's two extent calls are wrapped at link time, see extra.cmake, so the stand-in
// answers everything else): the extra track and its synthesised Q records.
#include <gtest/gtest.h>

#include <cstring>

#include "mods/runtime/mod_runtime.h"
#include "tests/media/disc/disc_test_util.h"
#include "runtime/media/disc/iso_access.h"

// The extent the wrapped calls report (start 0: none, the stand-in's answers).
static u32 s_extent_start, s_extent_end;

extern "C" {
u32 __real__Z29mod_runtime_disc_extent_startv(void);
u32 __real__Z29mod_runtime_disc_sector_countj(u32 base);
u32 __wrap__Z29mod_runtime_disc_extent_startv(void)
{
    return s_extent_start ? s_extent_start : __real__Z29mod_runtime_disc_extent_startv();
}
u32 __wrap__Z29mod_runtime_disc_sector_countj(u32 base)
{
    if (!s_extent_start)
        return __real__Z29mod_runtime_disc_sector_countj(base);
    return base > s_extent_end ? base : s_extent_end;
}
}

namespace {

// CRC-16 over bytes 0-9 as the CD's sub-channel Q has it: polynomial 0x1021, initial 0,
// most significant bit first; stored complemented, low byte first.
uint16_t subq_crc(const uint8_t* q)
{
    uint16_t crc = 0;
    for (int i = 0; i < 10; i++) {
        crc ^= uint16_t(q[i] << 8);
        for (int b = 0; b < 8; b++)
            crc = uint16_t(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return uint16_t(~crc);
}

TEST(IsoAccess, AppendedExtentIsOneMoreDataTrackWithItsOwnQRecords)
{
    IsoHandle h = iso_open(test_disc("Test Disc.cue").c_str());
    ASSERT_NE(h, nullptr);
    const int tracks = iso_track_count(h);
    ASSERT_EQ(tracks, 2);
    s_extent_start = 300000;
    s_extent_end = 300500;
    EXPECT_EQ(iso_sector_count(h), 300500u);
    EXPECT_EQ(iso_track_count(h), 3);
    EXPECT_EQ(iso_track_start_lba(h, 3), 300000u);
    EXPECT_EQ(iso_track_pregap_lba(h, 3), 300000u);
    EXPECT_EQ(iso_cdda_track_is_audio(h, 3), 0);
    struct Case {
        uint32_t lba;
        uint8_t want[10]; // control, track, index, relative M:S:F, absolute M:S:F, 0 (BCD)
    } cases[] = {
        {300000, {0x41, 0x03, 0x01, 0x00, 0x00, 0x00, 0x66, 0x42, 0x00, 0x00}},
        {300010, {0x41, 0x03, 0x01, 0x00, 0x00, 0x10, 0x66, 0x42, 0x10, 0x00}},
        {300499, {0x41, 0x03, 0x01, 0x00, 0x06, 0x49, 0x66, 0x48, 0x49, 0x00}},
    };
    for (const Case& c : cases) {
        uint8_t q[12];
        std::memset(q, 0xEE, sizeof q);
        int valid = 0;
        ASSERT_EQ(iso_read_subq(h, c.lba, q, sizeof q, &valid), 1) << c.lba;
        EXPECT_EQ(valid, 1);
        EXPECT_EQ(0, std::memcmp(q, c.want, 10)) << c.lba;
        const uint16_t crc = subq_crc(c.want);
        EXPECT_EQ(q[10], crc & 0xFF) << c.lba;
        EXPECT_EQ(q[11], crc >> 8) << c.lba;
    }
    // Before the extent and past it, the reader answers.
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open(test_disc("Test Disc.cue").string()));
    for (uint32_t lba : {16u, 299999u, 300500u}) {
        uint8_t q[12], want[12];
        int valid = 0;
        bool want_valid = false;
        ASSERT_EQ(iso_read_subq(h, lba, q, sizeof q, &valid), 1) << lba;
        ASSERT_TRUE(r.ReadSubChannelQ(lba, want, &want_valid));
        EXPECT_EQ(0, std::memcmp(q, want, 12)) << lba;
        EXPECT_EQ(valid, want_valid ? 1 : 0);
    }
    s_extent_start = s_extent_end = 0;
    iso_close(h);
}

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
