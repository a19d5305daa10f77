// The drive's sound into the SPU's CD input: XA sectors of the XA disc (our encoder's, from
// sox tones) decoded, resampled and mixed through the volumes exactly as the Python model
// of xa_model.py says, with and without the filter; the end-of-file sector with auto pause;
// Mute. CD audio from the sox-made track of the shared disc, sample for sample, with its
// report interrupts, its one data end and Mute.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "runtime/media/spu/spu_internal.h"
#include "tests/media/cdrom/cdrom_fixture.h"

namespace {

std::vector<s16> cd_input(void)
{
    std::vector<s16> out(2 * size_t(spu_cd_ring_count()));
    spu_cd_ring_copy(out.data());
    return out;
}

std::vector<s16> samples(const std::vector<u8>& bytes, size_t from = 0, size_t count = ~size_t(0))
{
    const size_t n = std::min(count, (bytes.size() - from) / 2);
    std::vector<s16> out(n);
    std::memcpy(out.data(), bytes.data() + from, 2 * n);
    return out;
}

class CdromXa : public CdromTest {
protected:
    s32 xa_lba = 0, xa_count = 0;

    void SetUp() override
    {
        CdromTest::SetUp();
        mount(cdrom_disc("xa.cue"));
        ASSERT_TRUE(cdrom_has_disc());
        std::istringstream layout(read_file_text(cdrom_disc("xa_layout.txt")));
        std::string word;
        layout >> word >> xa_lba >> xa_count;
        ASSERT_EQ(word, "xa");
    }

    // Reads the whole XA file in mode; the stream is then paused.
    void play_file(u8 mode)
    {
        ask(0x0E, {mode});
        setloc(xa_lba);
        ask(0x06);
        run(451584 + u64(225792) * u64(xa_count - 1) + 1000);
    }

    static std::vector<s16> model(const char* name) { return samples(read_file_bytes(cdrom_disc(name))); }
};

TEST_F(CdromXa, EveryXaSectorPlaysAsTheModelDecodesIt)
{
    play_file(0xC0);
    EXPECT_EQ(g_cd.irq_flag, 4) << "XA audio sectors are no data: only the end of the file's data end";
    const std::vector<s16> got = cd_input(), want = model("xa_all.raw");
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

TEST_F(CdromXa, TheFilterPlaysOneChannelAndDropsTheRestSilently)
{
    ask(0x0D, {0x01, 0x02});
    play_file(0xC8);
    EXPECT_EQ(g_cd.irq_flag, 0) << "filtered sectors raise no INT1";
    const std::vector<s16> got = cd_input(), want = model("xa_ch2.raw");
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

TEST_F(CdromXa, TheVolumeMatrixMixesTheChannels)
{
    index(2);
    w(2, 0x40); // left to left
    w(3, 0x20); // left to right
    index(3);
    w(1, 0x60); // right to right
    w(2, 0x10); // right to left
    w(3, 0x20); // apply
    index(0);
    play_file(0xC0);
    const std::vector<s16> got = cd_input(), want = model("xa_vol.raw");
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

TEST_F(CdromXa, TheEndOfFileWithAutoPauseGivesInt4WhileReadingShows)
{
    ask(0x0E, {0xC2});
    setloc(xa_lba);
    ask(0x06);
    const Answer a = next_answer();
    EXPECT_EQ(a.type, 4);
    EXPECT_EQ(a.bytes, std::vector<u8>{0x22});
    EXPECT_EQ(g_cd.reading, 0);
    EXPECT_EQ(g_cd.last_sector_lba, xa_lba + xa_count - 1);
}

TEST_F(CdromXa, MutedXaSectorsAreDeliveredAsData)
{
    ask(0x0B);
    ask(0x0E, {0xC0});
    setloc(xa_lba);
    ask(0x06);
    const Answer a = next_answer();
    EXPECT_EQ(a.type, 1);
    EXPECT_EQ(g_cd.last_sector_lba, xa_lba);
    EXPECT_EQ(spu_cd_ring_count(), 0u);
}

class CdromCdda : public CdromTest {
protected:
    std::vector<u8> track = read_file_bytes(shared_disc("Test Disc (Track 2).bin"));
    s32 start = 0;
    void SetUp() override
    {
        CdromTest::SetUp();
        start = s32(iso_cdda_track_start_lba(g_cd.iso_handle, 2));
    }
};

TEST_F(CdromCdda, PlayFeedsTheTrackSampleForSampleAndEndsOnce)
{
    ASSERT_EQ(ask(0x03, {0x02}).bytes, std::vector<u8>{0x82});
    const s32 sectors = s32(track.size() / 2352) - 150;
    int ends = 0;
    for (u64 t = 0; t < u64(sectors + 4) * 451584; t += 1000) {
        run(1000);
        if (g_cd.irq_flag) {
            EXPECT_EQ(irq_type(), 4);
            EXPECT_EQ(response(), std::vector<u8>{0x02});
            ack();
            ends++;
        }
    }
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(g_cd.cdda_playing, 0);
    const std::vector<s16> got = cd_input(), want = samples(track, 150 * 2352);
    ASSERT_EQ(got.size(), want.size());
    EXPECT_TRUE(got == want);
}

TEST_F(CdromCdda, ReportModeAnswersEveryTenthSector)
{
    ask(0x0E, {0x04});
    ask(0x03, {0x02});
    std::vector<std::vector<u8>> reports;
    for (u64 t = 0; t < u64(35) * 451584; t += 1000) {
        run(1000);
        if (g_cd.irq_flag == 1) {
            reports.push_back(response());
            ack();
        }
    }
    ask(0x09);
    // Sectors 0, 10, 20 ... of each second from the track's start on: absolute positions
    // at even tens, relative ones (second byte with 0x80) at odd tens.
    std::vector<s32> at;
    for (s32 k = 0; k < 35; k++)
        if ((start + k + 150) % 75 % 10 == 0)
            at.push_back(k);
    ASSERT_EQ(reports.size(), at.size());
    for (size_t i = 0; i < at.size(); i++) {
        SCOPED_TRACE(i);
        const std::vector<u8>& r = reports[i];
        ASSERT_EQ(r.size(), 8u);
        const s32 lba = start + at[i], n = lba + 150, f = n % 75;
        EXPECT_EQ(r[0], 0x82);
        EXPECT_EQ(r[1], 0x02);
        EXPECT_EQ(r[2], 0x01);
        if ((f / 10) & 1) {
            EXPECT_EQ(r[3], cd_bcd(u32(at[i] / 4500)));
            EXPECT_EQ(r[4], cd_bcd(u32(at[i] / 75 % 60)) | 0x80);
            EXPECT_EQ(r[5], cd_bcd(u32(at[i] % 75)));
        } else {
            EXPECT_EQ(r[3], cd_bcd(u32(n / 4500)));
            EXPECT_EQ(r[4], cd_bcd(u32(n / 75 % 60)));
            EXPECT_EQ(r[5], u8((f / 10) << 4));
        }
        int peak = 0;
        const std::vector<s16> s = samples(track, size_t(150 + at[i]) * 2352, 1176);
        for (size_t k = 0; k < s.size(); k += 2)
            peak = std::max(peak, std::abs(int(s[k])));
        EXPECT_EQ(r[6] | r[7] << 8, std::min(peak, 0x7FFF));
    }
}

TEST_F(CdromCdda, MuteSilencesIt)
{
    ask(0x0B);
    ask(0x03, {0x02});
    run(u64(5) * 451584);
    const std::vector<s16> got = cd_input();
    ASSERT_GE(got.size(), 4u * 588u * 2u);
    for (s16 v : got)
        ASSERT_EQ(v, 0);
}

} // namespace
