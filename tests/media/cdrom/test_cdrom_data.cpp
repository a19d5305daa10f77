// Data through the drive: files read by the data FIFO and by DMA channel 3, in normal and
// whole-sector mode, from the BIN/cue, .iso and .chd forms of one disc and a CHD of its
// ISO as a Mode 1 track, against the files xorriso put into it; the FIFO's and DMA
// view's edges.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/media/disc/iso_reader.h"
#include "tests/media/cdrom/cdrom_fixture.h"

namespace {

constexpr u32 k_dpcr = 0x1F8010F0u;
constexpr u32 k_madr3 = 0x1F8010B0u, k_bcr3 = 0x1F8010B4u, k_chcr3 = 0x1F8010B8u;

struct Form {
    const char* name;
    const char* image;
    bool raw; // holds 2,352-byte sectors
    u8 mode;  // the sectors' mode byte (a built header says 2)
};
const Form k_forms[] = {{"cue", "Test Disc.cue", true, 2},
                        {"iso", "disc.iso", false, 2},
                        {"chd", "disc_default.chd", true, 2},
                        {"chd_mode1", "types/type_mode1_2048.chd", true, 1}};

void PrintTo(const Form& f, std::ostream* os) { *os << f.image; }

class CdromData : public CdromTest, public testing::WithParamInterface<Form> {
protected:
    void SetUp() override
    {
        CdromTest::SetUp();
        mount(shared_disc(GetParam().image));
        ASSERT_TRUE(cdrom_has_disc());
        psx_write_word(k_dpcr, psx_read_word(k_dpcr) | 0x8000u); // channel 3 on
    }

    static PS1::ISOFileEntry find(const std::string& path)
    {
        PS1::ISOReader reader;
        PS1::ISOFileEntry e;
        EXPECT_TRUE(reader.Open(shared_disc(GetParam().image).string()));
        EXPECT_TRUE(reader.FindFile(path, e)) << path;
        return e;
    }
    // The file's bytes as xorriso wrote them into the cooked image.
    static std::vector<u8> file(const std::string& path)
    {
        PS1::ISOReader reader;
        PS1::ISOFileEntry e;
        EXPECT_TRUE(reader.Open(shared_disc("disc.iso").string()));
        EXPECT_TRUE(reader.FindFile(path, e)) << path;
        const std::vector<u8> iso = read_file_bytes(shared_disc("disc.iso"));
        EXPECT_LE(u64(e.lba) * 2048 + e.size, iso.size());
        return std::vector<u8>(iso.begin() + long(e.lba) * 2048, iso.begin() + long(e.lba) * 2048 + e.size);
    }

    // The next sector's INT1, then its bytes taken with the data request set, by the FIFO or
    // by DMA channel 3 into RAM at 0x10000 (words: 0 for the sector's size).
    std::vector<u8> take_sector(bool dma, u32 words, u32 bytes)
    {
        const Answer a = next_answer();
        EXPECT_EQ(a.type, 1);
        index(0);
        w(3, 0x80);
        std::vector<u8> out(bytes);
        if (dma) {
            psx_write_word(k_madr3, 0x10000);
            psx_write_word(k_bcr3, words);
            psx_write_word(k_chcr3, 0x11000000u);
            for (int i = 0; i < 4000 && (psx_read_word(k_chcr3) & 0x01000000u); i++)
                psx_advance_cycles(1);
            EXPECT_FALSE(psx_read_word(k_chcr3) & 0x01000000u) << "the transfer completes";
            std::memcpy(out.data(), memory_get_ram_ptr() + 0x10000, bytes);
        } else {
            for (u8& b : out)
                b = r(2);
        }
        w(3, 0x00);
        return out;
    }

    std::vector<u8> read_file(const std::string& path, u32 size, bool dma)
    {
        const PS1::ISOFileEntry e = find(path);
        EXPECT_EQ(e.size, size);
        ask(0x0E, {0x80});
        setloc(s32(e.lba));
        ask(0x06);
        std::vector<u8> got;
        for (u32 at = 0; at < size; at += 2048) {
            const std::vector<u8> s = take_sector(dma, 0, 2048);
            got.insert(got.end(), s.begin(), s.end());
        }
        got.resize(size);
        ask(0x09);
        next_answer();
        return got;
    }
};

TEST_P(CdromData, FilesReadByFifoAndByDmaEqualTheDiscsFiles)
{
    const std::vector<u8> exe = file("EXE/SLUS_123.45");
    EXPECT_EQ(read_file("EXE/SLUS_123.45", u32(exe.size()), true), exe);
    const std::vector<u8> readme = file("README.TXT");
    EXPECT_EQ(read_file("README.TXT", u32(readme.size()), false), readme);
    const std::vector<u8> cnf = file("SYSTEM.CNF");
    EXPECT_EQ(read_file("SYSTEM.CNF", u32(cnf.size()), true), cnf);
}

TEST_P(CdromData, WholeSectorsHoldTheHeaderOrAPositionBuiltOne)
{
    const PS1::ISOFileEntry e = find("README.TXT");
    const std::vector<u8> readme = file("README.TXT");
    ask(0x0E, {0xA0});
    setloc(s32(e.lba));
    ask(0x06);
    const bool raw = GetParam().raw;
    const u32 size = raw ? 2340 : 2060;
    EXPECT_EQ(cdrom_dma_sector_word_count(), 585u) << "an empty slot in whole-sector mode";
    const std::vector<u8> s = take_sector(true, 0, size);
    u8 m, sec, f;
    cd_lba_msf(s32(e.lba), &m, &sec, &f);
    EXPECT_EQ(s[0], cd_bcd(m));
    EXPECT_EQ(s[1], cd_bcd(sec));
    EXPECT_EQ(s[2], cd_bcd(f));
    EXPECT_EQ(s[3], GetParam().mode);
    if (raw && GetParam().mode == 2) {
        EXPECT_EQ(s[6] & 0x08, 0x08) << "the subheader's data bit";
    }
    // Mode 1 has no subheader: the user data follows the header.
    EXPECT_TRUE(std::equal(readme.begin(), readme.end(), s.begin() + (GetParam().mode == 1 ? 4 : 12)));
    EXPECT_EQ(g_cd.ring[g_cd.ring_read].size, s32(size));
}

INSTANTIATE_TEST_SUITE_P(Forms, CdromData, testing::ValuesIn(k_forms),
                         [](const testing::TestParamInfo<Form>& i) { return std::string(i.param.name); });

class CdromSlot : public CdromTest {};

TEST_F(CdromSlot, TheCurrentSectorsEdges)
{
    ask(0x0E, {0x80});
    setloc(16);
    ask(0x06);
    next_answer();
    index(0);
    EXPECT_FALSE(r(0) & 0x40) << "no data request yet";
    EXPECT_EQ(r(2), 0);
    EXPECT_EQ(cdrom_dma_ready(), 0);
    w(3, 0x80);
    EXPECT_TRUE(r(0) & 0x40);
    const u8 first = r(2);
    EXPECT_EQ(first, 0x01) << "the volume descriptor's type";
    EXPECT_EQ(r(2), 'C');
    w(3, 0x00); // bit 7 clear: back to the sector's start
    w(3, 0x80);
    EXPECT_EQ(r(2), first);
    for (int i = 1; i < 2045; i++)
        r(2);
    EXPECT_EQ(g_cd.ring[g_cd.ring_read].pos, 2045);
    EXPECT_EQ(cdrom_dma_ready(), 0) << "3 bytes left are no word";
    EXPECT_EQ(cdrom_dma_read(), 0u);
    EXPECT_EQ(g_cd.ring[g_cd.ring_read].pos, 2045) << "and nothing moved";
    r(2);
    r(2);
    r(2);
    EXPECT_FALSE(r(0) & 0x40);
    EXPECT_EQ(r(2), 0) << "past the end";
    EXPECT_EQ(cdrom_dma_sector_word_count(), 512u);
}

} // namespace
