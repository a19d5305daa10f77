// Disc image reader over small images made here: raw/cooked detection, the LBA map of cue
// layouts (INDEX 00, PREGAP and POSTGAP silence, several files), sub-channel Q records,
// the volume descriptor, and bad inputs that must fail cleanly and leave it usable.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/media/disc/disc_test_util.h"
#include "runtime/media/disc/cd_sector.h"
#include "runtime/media/disc/iso_reader.h"

namespace {

// Raw Mode 2 Form 1 sectors whose user data starts with the LBA and a tag byte.
std::vector<uint8_t> raw_image(uint32_t sectors, uint8_t tag)
{
    std::vector<uint8_t> img(size_t(sectors) * 2352);
    // The third byte is the submode: 8 marks data, and the Form 2 bit stays clear.
    const uint8_t sub[4] = { 0, 0, 8, 0 };
    for (uint32_t i = 0; i < sectors; ++i) {
        uint8_t user[2048] = {};
        // The number counts from the start of this image, not of the disc, so in a layout of
        // several files it tells which sector of the file was read, and the tag tells which file.
        std::memcpy(user, &i, 4);
        user[4] = tag;
        PS1::cd_build_mode2_form1(&img[size_t(i) * 2352], i, user, sub);
    }
    return img;
}

uint32_t sector_tag(PS1::ISOReader& r, uint32_t lba, uint8_t* tag)
{
    uint8_t buf[2048];
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_TRUE(r.ReadSector(lba, buf)) << "lba " << lba;
    uint32_t v;
    std::memcpy(&v, buf, 4);
    *tag = buf[4];
    return v;
}

bool all_zero(const uint8_t* p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (p[i])
            return false;
    return true;
}

TEST(IsoReader, SingleFileGeometry)
{
    ScratchDir dir;
    write_file(dir / "raw.bin", raw_image(20, 1));
    // 14,336 bytes are a multiple of 2,048 but not of 2,352. Sector n is filled with n + 1, so
    // sector 2 reads back as 3.
    std::vector<uint8_t> cooked(2048 * 7);
    for (size_t i = 0; i < cooked.size(); ++i)
        cooked[i] = uint8_t(i / 2048 + 1);
    write_file(dir / "cooked.iso", cooked);
    auto trailing = raw_image(20, 1);
    // 47,140 bytes are a multiple of neither sector size; the image still counts as raw and the
    // 100 spare bytes are not counted as a sector.
    trailing.resize(trailing.size() + 100);
    write_file(dir / "trailing.img", trailing);
    // 301,056 bytes make 128 raw or 147 cooked sectors. The content is all zero, so there is no
    // sync pattern to decide by.
    std::vector<uint8_t> both(2352 * 2048 / 16); // a multiple of 2,352 and of 2,048: raw
    write_file(dir / "both.car", both);

    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "raw.bin").string()));
    EXPECT_EQ(r.GetSectorCount(), 20u);
    ASSERT_EQ(r.TrackCount(), 1u);
    EXPECT_EQ(r.TrackStartLBA(1), 0u);
    EXPECT_EQ(r.TrackPregapLBA(1), 0u);
    EXPECT_FALSE(r.TrackIsAudio(1));
    uint8_t tag;
    EXPECT_EQ(sector_tag(r, 19, &tag), 19u);
    uint8_t buf[2352];
    EXPECT_FALSE(r.ReadSector(20, buf));
    EXPECT_TRUE(r.ReadSector(3, buf)); // a failed read leaves the reader usable

    // Opening again on the same reader replaces the previous image and its geometry; no separate
    // close is needed.
    ASSERT_TRUE(r.Open((dir / "cooked.iso").string()));
    EXPECT_EQ(r.GetSectorCount(), 7u);
    EXPECT_FALSE(r.ReadRawSector(2, buf));
    ASSERT_TRUE(r.ReadSector(2, buf));
    EXPECT_EQ(buf[0], 3);

    ASSERT_TRUE(r.Open((dir / "trailing.img").string()));
    EXPECT_EQ(r.GetSectorCount(), 20u);
    ASSERT_TRUE(r.Open((dir / "both.car").string()));
    EXPECT_EQ(r.GetSectorCount(), both.size() / 2352);
}

TEST(IsoReader, CookedReadsFollowTheSectorMode)
{
    ScratchDir dir;
    std::vector<uint8_t> img = raw_image(2, 7);
    uint8_t* s1 = &img[2352]; // turn sector 1 into Mode 1: user data at 16
    // Clears everything after the 16 bytes of sync and header, including the old subheader, so the
    // marker below is the only user data.
    std::memset(s1 + 16, 0, 2336);
    // Byte 15 is the header's mode byte, from which the reader takes the data offset: 16 for Mode
    // 1, 24 for Mode 2 Form 1.
    s1[15] = 1;
    s1[16] = 0xAB;
    write_file(dir / "mixed.bin", img);
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "mixed.bin").string()));
    uint8_t buf[2048];
    ASSERT_TRUE(r.ReadSector(0, buf));
    EXPECT_EQ(buf[4], 7);
    // Had the offset been settled once for the image, from sector 0, this would read from byte 24
    // and give 0 instead of 0xAB.
    ASSERT_TRUE(r.ReadSector(1, buf));
    EXPECT_EQ(buf[0], 0xAB);
}

TEST(IsoReader, CueLayoutWithGaps)
{
    ScratchDir dir;
    write_file(dir / "a.bin", raw_image(6000, 1));
    write_file(dir / "b.bin", raw_image(10, 2));
    // There are 75 sectors to a second, and INDEX times count from the start of their file:
    // 01:00:00 is 4500 and 01:02:00 is 4650. PREGAP and POSTGAP take up LBAs but no bytes of a
    // BIN, so the total is 6000 + 150 + 150 + 10 = 6310.
    write_file(dir / "disc.cue",
        "FILE \"a.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n"
        " TRACK 02 AUDIO\n  INDEX 00 01:00:00\n  INDEX 01 01:02:00\n  POSTGAP 00:02:00\n"
        "FILE \"b.bin\" BINARY\n TRACK 03 AUDIO\n  PREGAP 00:02:00\n  INDEX 01 00:00:00\n");
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "disc.cue").string()));
    ASSERT_EQ(r.TrackCount(), 3u);
    EXPECT_EQ(r.TrackPregapLBA(2), 4500u);
    EXPECT_EQ(r.TrackStartLBA(2), 4650u);
    EXPECT_TRUE(r.TrackIsAudio(2));
    // a.bin ends at 6000, then 150 sectors of postgap, then track 3's 150-sector pregap.
    EXPECT_EQ(r.TrackPregapLBA(3), 6150u);
    EXPECT_EQ(r.TrackStartLBA(3), 6300u);
    EXPECT_EQ(r.GetSectorCount(), 6310u);
    // An unknown track gives 0, which is also where track 1 starts, so a caller has to check
    // against TrackCount.
    EXPECT_EQ(r.TrackStartLBA(9), 0u);
    uint8_t tag;
    EXPECT_EQ(sector_tag(r, 5999, &tag), 5999u);
    EXPECT_EQ(tag, 1);
    // Past the gaps the count starts again: LBA 6300 is sector 0 of b.bin.
    EXPECT_EQ(sector_tag(r, 6300, &tag), 0u);
    EXPECT_EQ(tag, 2);
    uint8_t raw[2352];
    // The first and last sector of each gap: 6000 to 6149 is the postgap, 6150 to 6299 the pregap.
    // Both read as zeros, raw and cooked, although no file holds them.
    for (uint32_t lba : { 6000u, 6149u, 6150u, 6299u }) {
        ASSERT_TRUE(r.ReadRawSector(lba, raw)) << lba;
        EXPECT_TRUE(all_zero(raw, sizeof raw)) << lba;
        ASSERT_TRUE(r.ReadSector(lba, raw)) << lba;
        EXPECT_TRUE(all_zero(raw, 2048)) << lba;
    }
    EXPECT_FALSE(r.ReadRawSector(6310, raw));
}

TEST(IsoReader, SubChannelQ)
{
    ScratchDir dir;
    write_file(dir / "a.bin", raw_image(4600, 1));
    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "a.bin").string()));
    uint8_t q[12];
    bool valid = false;
    ASSERT_TRUE(r.ReadSubChannelQ(0, q, &valid));
    EXPECT_TRUE(valid);
    // Control and address 0x41 for a data track, track 1, index 1, relative time 00:00:00,
    // absolute time 00:02:00, a zero byte and the CRC. The absolute time runs 150 sectors ahead of
    // the LBA.
    const uint8_t lba0[12] = { 0x41, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x30, 0x20 };
    EXPECT_EQ(0, std::memcmp(q, lba0, 12));
    ASSERT_TRUE(r.ReadSubChannelQ(4500, q, &valid));
    // Times are in BCD: 4500 sectors are 01:00:00 from the track's start, and 4500 + 150 are
    // 01:02:00 absolute.
    const uint8_t rel_abs[6] = { 0x01, 0x00, 0x00, 0x01, 0x02, 0x00 };
    EXPECT_EQ(0, std::memcmp(q + 3, rel_abs, 6));
    EXPECT_FALSE(r.ReadSubChannelQ(0, q, nullptr));
}

TEST(IsoReader, VolumeDescriptor)
{
    ScratchDir dir;
    std::vector<uint8_t> iso(2048 * 20);
    uint8_t* pvd = &iso[16 * 2048];
    pvd[0] = 1;
    std::memcpy(pvd + 1, "CD001", 5);
    pvd[6] = 1;
    // The volume ID is a fixed 32-byte field padded with spaces.
    std::memset(pvd + 40, ' ', 32);
    std::memcpy(pvd + 40, "MY DISC", 7);
    // The root record starts at 156, so its LBA is at 158 and its size at 166; the bytes 0x00,
    // 0x08 are 2048, low byte first.
    pvd[158] = 18;
    pvd[166] = 0x00;
    pvd[167] = 0x08;
    write_file(dir / "v.iso", iso);
    std::vector<uint8_t> plain(2048 * 20);
    write_file(dir / "plain.iso", plain);

    PS1::ISOReader r;
    ASSERT_TRUE(r.Open((dir / "v.iso").string()));
    // Spaces are dropped inside the ID as well as from the padding.
    EXPECT_EQ(r.GetVolumeID(), "MYDISC");
    EXPECT_EQ(r.GetRootDirectory(), std::make_pair(18u, 2048u));
    // Open does not require a volume descriptor; without one the ID is empty and the root is
    // reported as LBA 0, size 0.
    ASSERT_TRUE(r.Open((dir / "plain.iso").string()));
    EXPECT_EQ(r.GetVolumeID(), "");
    EXPECT_EQ(r.GetRootDirectory(), std::make_pair(0u, 0u));
}

TEST(IsoReader, BadInputsFailAndLeaveItClosed)
{
    ScratchDir dir;
    write_file(dir / "empty.bin", nullptr, 0);
    write_file(dir / "missing.cue", "FILE \"gone.bin\" BINARY\n TRACK 01 MODE2/2352\n  INDEX 01 00:00:00\n");
    write_file(dir / "wave.cue", "FILE \"a.wav\" WAVE\n TRACK 01 AUDIO\n  INDEX 01 00:00:00\n");
    write_file(dir / "nofile.cue", "REM nothing\n");
    auto truncated = raw_image(30, 1);
    // 17 whole raw sectors and part of an eighteenth: 40,984 bytes, a multiple of neither 2,352
    // nor 2,048, so the size alone cannot tell the format.
    truncated.resize(2352 * 17 + 1000);
    write_file(dir / "truncated.bin", truncated);

    // One reader goes through all the failures and then opens a good image, so state left behind
    // by a failed Open would show.
    PS1::ISOReader r;
    for (const char* name : { "empty.bin", "missing.cue", "wave.cue", "nofile.cue", "nothere.bin" }) {
        EXPECT_FALSE(r.Open((dir / name).string())) << name;
        EXPECT_FALSE(r.IsOpen());
        EXPECT_EQ(r.GetSectorCount(), 0u);
        EXPECT_TRUE(r.segments.empty());
    }
    // A cut-off raw BIN stays raw (its sync pattern says so); the partial sector is never read.
    ASSERT_TRUE(r.Open((dir / "truncated.bin").string()));
    EXPECT_EQ(r.GetSectorCount(), 17u);
    uint8_t buf[2352];
    // Sector 17 has 1,000 bytes in the file, but a read of it fails instead of returning a partly
    // filled buffer.
    EXPECT_FALSE(r.ReadRawSector(17, buf));
    uint8_t tag;
    EXPECT_EQ(sector_tag(r, 16, &tag), 16u);
}

} // namespace
