// Data through the drive: files read by the data FIFO and by DMA channel 3, in normal and
// whole-sector mode, from the BIN/cue, .iso and .chd forms of one disc and a CHD of its
// ISO as a Mode 1 track, against the files xorriso put into it; the FIFO's and DMA
// view's edges.
#include <gtest/gtest.h>

#include <cstring>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/dma/psx_dma_diag.h"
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

// What a DMA transfer of a sector leaves behind: RAM, the stores and code generations it
// counted, the dirty and executed-code pages, the channel's address, the slot's position, the starved reads
// and the transfer's history entry (its sequence and frames aside).
struct DmaOutcome {
    std::vector<u8> ram;
    u64 stores;
    u32 code_gen;
    std::vector<int> dirty;
    std::vector<u32> exec_pages;
    u32 madr;
    s32 pos;
    u64 starved;
    u64 watched; // notes of stores to the watched word
    CdromDmaHistoryEntry last;
};

class CdromDmaRuns : public CdromSlot {
protected:
    // Sector 16 by DMA channel 3 into madr, words (0: the sector), with the drive's word runs
    // or word by word; exec_page marks the first page as holding executed code. Step 1 moves
    // the clock a cycle at a time (the device service then moves a word per step); a larger
    // step calls the drive and the controller directly with that many cycles, as the device
    // service would between events.
    DmaOutcome transfer(u32 madr, u32 words, u32 step, bool runs, bool exec_page)
    {
        MachineTest::SetUp();
        mount(shared_disc("Test Disc.cue"));
        psx_write_word(k_dpcr, psx_read_word(k_dpcr) | 0x8000u);
        DmaDevices devices = *dma_set_devices(nullptr);
        if (!runs)
            devices.cdrom_dma_read_words = nullptr;
        dma_set_devices(&devices);
        if (exec_page)
            g_dirty_ram_exec_page_bitmap[madr >> 17] |= 1u << ((madr >> 12) & 31);
        ask(0x0E, {0x80});
        setloc(16);
        ask(0x06);
        EXPECT_EQ(next_answer().type, 1);
        index(0);
        w(3, 0x80);
        const u64 stores = g_guest_store_count;
        const u32 gen = g_dirty_ram_code_gen;
        u64 watched = 0;
        memory_get_d44_notes(&watched);
        psx_write_word(k_madr3, madr);
        psx_write_word(k_bcr3, words);
        psx_write_word(k_chcr3, 0x11000000u);
        for (u32 i = 0; i < 4000 / step && (psx_read_word(k_chcr3) & 0x01000000u); i++) {
            if (step == 1) {
                psx_advance_cycles(1);
            } else {
                cdrom_advance(step);
                dma_advance(step);
            }
        }
        dma_set_devices(nullptr);
        DmaOutcome o;
        o.ram.assign(memory_get_ram_ptr(), memory_get_ram_ptr() + g_psx_ram_size);
        o.stores = g_guest_store_count - stores;
        o.code_gen = g_dirty_ram_code_gen - gen;
        for (u32 page = 0; page < g_psx_ram_size >> 12; page++)
            o.dirty.push_back(dirty_ram_is_dirty(page << 12));
        o.exec_pages.assign(g_dirty_ram_exec_page_bitmap, g_dirty_ram_exec_page_bitmap + DIRTY_RAM_PAGE_WORDS);
        o.madr = psx_read_word(k_madr3);
        o.pos = g_cd.ring[g_cd.ring_read].pos;
        o.starved = g_cd.ring_starved;
        memory_get_d44_notes(&o.watched);
        o.watched -= watched;
        const CdromDmaHistoryEntry* ring = nullptr;
        const u64 n = dma_debug_get_cdrom_history(&ring);
        std::memset(&o.last, 0, sizeof o.last);
        if (n)
            o.last = ring[(n - 1) & (DMA_CD_HISTORY_ENTRIES - 1)];
        o.last.sequence = 0;
        o.last.frame_start = o.last.frame_end = 0;
        return o;
    }
};

// The drive's word runs leave what the word-by-word moves leave: a whole sector, one that
// wraps past the end of RAM into the kernel's pages, one into them, parts of a sector and
// more than one, an executed-code page and the watched word in the way.
TEST_F(CdromDmaRuns, RunsOfWordsLeaveWhatWordByWordMovesLeave)
{
    const struct {
        u32 madr, words, step;
        bool exec_page;
    } cases[] = {{0x10000, 0, 600, false}, {0x10000, 0, 1, false}, {0x10000, 0, 100, false},
                 {0x1FFE00, 0, 600, false}, {0x8000, 0, 600, false}, {0x10000, 100, 600, false},
                 {0x10000, 600, 600, false}, {0x10000, 0, 600, true}, {0x79C00, 0, 600, false},
                 {0x79D44, 0, 600, false}};
    for (const auto& c : cases) {
        const DmaOutcome runs = transfer(c.madr, c.words, c.step, true, c.exec_page);
        const DmaOutcome words = transfer(c.madr, c.words, c.step, false, c.exec_page);
        const std::string at = "madr " + std::to_string(c.madr) + " words " + std::to_string(c.words) + " step "
                               + std::to_string(c.step);
        EXPECT_TRUE(runs.ram == words.ram) << at;
        EXPECT_EQ(runs.stores, words.stores) << at;
        EXPECT_EQ(runs.code_gen, words.code_gen) << at;
        EXPECT_EQ(runs.dirty, words.dirty) << at;
        EXPECT_EQ(runs.exec_pages, words.exec_pages) << at;
        EXPECT_EQ(runs.madr, words.madr) << at;
        EXPECT_EQ(runs.pos, words.pos) << at;
        EXPECT_EQ(runs.starved, words.starved) << at;
        EXPECT_EQ(runs.watched, words.watched) << at;
        EXPECT_EQ(std::memcmp(&runs.last, &words.last, sizeof runs.last), 0) << at;
        EXPECT_GT(runs.stores, 0u) << at;
    }
}

} // namespace
