// The device families' commands against the real devices, driven through the bus as a guest
// drives them: the drive reading a disc's sectors (BIN/cue and CHD, against the .iso's bytes),
// the DMA channels, the SPU fed by DMA channel 4, the serial port polling a pad and saving a
// card sector, GP0 streams, and the disc roster with its swap. Replies are parsed as JSON.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "debug/debug_server.h"
#include "host/frame/host_frame.h"
#include "runtime/core/util/psx_switches.h"
#include "runtime/gpu/gpu.h"
#include "runtime/media/cdrom/cdrom.h"
#include "runtime/media/cdrom/cdrom_internal.h"
#include "runtime/media/cdrom/cdrom_roster.h"
#include "runtime/media/cdrom/cdrom_turbo.h"
#include "runtime/media/spu/spu.h"
#include "runtime/ports/sio_diag.h"
#include "tests/debug/debug_test_util.h"
#include "tests/media/cdrom/cdrom_fixture.h"
#include "tests/ports/sio_fixture.h"

namespace {

using nlohmann::json;
using Bytes = std::vector<u8>;

// Register addresses of three DMA channels. Each test first sets its channel's enable bit in
// k_dpcr (bit 11 for channel 2, 15 for 3, 19 for 4), then writes the address, the block control
// where the mode has one, and the channel control last, since that write starts the transfer. Bit
// 24 of the channel control reads as busy until the transfer ends. What the machine did is then
// read back through req() and compared with bytes or numbers the test worked out itself.
constexpr u32 k_dpcr = 0x1F8010F0u, k_dicr = 0x1F8010F4u;
constexpr u32 k_madr2 = 0x1F8010A0u, k_chcr2 = 0x1F8010A8u;
constexpr u32 k_madr3 = 0x1F8010B0u, k_bcr3 = 0x1F8010B4u, k_chcr3 = 0x1F8010B8u;
constexpr u32 k_madr4 = 0x1F8010C0u, k_bcr4 = 0x1F8010C4u, k_chcr4 = 0x1F8010C8u;

// Sends the command with id 7, which is why replies compared as whole objects carry "id": 7.
json req(const std::string& cmd, json keys = json::object()) { return run_command(cmd, std::move(keys), 7); }

// Writes two digits a byte, high half first: 0x9F gives "9f". The case has to match the command,
// as the comparison is on text: the sector and card dumps answer in lower case, spu_ram in upper
// case.
std::string hex_of(const u8* p, size_t n, bool upper = false)
{
    static const char* lo = "0123456789abcdef";
    static const char* up = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += (upper ? up : lo)[p[i] >> 4];
        s += (upper ? up : lo)[p[i] & 15];
    }
    return s;
}

std::string word_text(u32 w)
{
    char t[16];
    std::snprintf(t, sizeof t, "0x%08X", w);
    return t;
}

// ---- CD-ROM, its DMA channel and the disc roster ----

class DebugCdrom : public CdromTest, public testing::WithParamInterface<const char*> {
protected:
    // The base class has to bring the machine up before the CPU is handed over and the disc
    // mounted. The .iso serves as the reference for both image formats, so each run is held to the
    // same bytes.
    void SetUp() override
    {
        CdromTest::SetUp();
        debug_server_set_cpu(&cpu);
        saved_frames_ = s_frame_count;
        s_frame_count = 0; // the records' frames count from a fresh run's
        mount(shared_disc(GetParam()));
        ASSERT_TRUE(cdrom_has_disc());
        // Bit 15 enables channel 3. The rest of the register is kept, so the other channels stay
        // as the reset left them.
        psx_write_word(k_dpcr, psx_read_word(k_dpcr) | 0x8000u);
        iso = read_file_bytes(shared_disc("disc.iso"));
    }
    // The roster, the CPU pointer and the frame count live outside the fixture and would leak into
    // the next test. gtest calls this even when an ASSERT in SetUp() fails, so the frame count is
    // restored then too.
    void TearDown() override
    {
        cdrom_disc_roster_set(nullptr, 0, 0);
        debug_server_set_cpu(nullptr);
        s_frame_count = saved_frames_;
        CdromTest::TearDown();
    }
    u64 saved_frames_ = 0;
    Bytes iso;
    // The .iso holds 2048 bytes a sector with no headers, so LBA 20 is bytes 40960 up to 43008.
    // The LBA must lie inside the image, as the iterators are not checked.
    Bytes iso_sector(s32 lba) { return Bytes(iso.begin() + lba * 2048, iso.begin() + (lba + 1) * 2048); }

    // Reads count sectors from lba, each taken whole by DMA channel 3 into RAM at 0x10000.
    void read_sectors(s32 lba, int count)
    {
        // Setmode with bit 7 asks for double speed. Bit 5 stays clear, so the drive delivers the
        // 2048 data bytes without the sector's header.
        ask(0x0E, { 0x80 });
        setloc(lba);
        ask(0x06);
        for (int i = 0; i < count; i++) {
            const Answer a = next_answer();
            // Type 1 is the data-ready interrupt. A failed ASSERT returns from this helper alone;
            // the calling test carries on to its own checks.
            ASSERT_EQ(a.type, 1);
            // Port 3 means different registers in different banks. Bank 0 makes the next write
            // reach the request register, where bit 7 asks for the sector in the data FIFO.
            index(0);
            w(3, 0x80);
            psx_write_word(k_madr3, 0x10000);
            // With no block size given the channel still moves one whole sector, which the DMA
            // history reports as 512 words.
            psx_write_word(k_bcr3, 0);
            // Bit 24 starts the channel and bit 28 triggers it by hand. Bit 0 is clear, so data
            // goes from the device to RAM.
            psx_write_word(k_chcr3, 0x11000000u);
            // The limit of 4000 cycles keeps a channel that stays busy from hanging the test run.
            for (int n = 0; n < 4000 && (psx_read_word(k_chcr3) & 0x01000000u); n++)
                psx_advance_cycles(1);
            w(3, 0x00);
        }
        // Pause answers twice, an acknowledge and then a completion. The extra answer is taken
        // here because one left pending would hold back the answers of the next command.
        ask(0x09);
        next_answer();
    }
};

TEST_P(DebugCdrom, SectorDumpEqualsTheImagesSectorAndItsEdges)
{
    read_sectors(20, 1);
    const Bytes want = iso_sector(20);
    // More is asked for than a sector holds, so the length is cut to 2048.
    json j = req("cdrom_sector_dump", { { "len", 2340 } });
    EXPECT_EQ(j["len"], 2048);
    EXPECT_EQ(j["last"]["lba"], 20);
    EXPECT_EQ(j["hex"], hex_of(want.data(), want.size()));
    // From offset 2000 there are 2048 - 2000 = 48 bytes left, and the length is cut to that.
    j = req("cdrom_sector_dump", { { "offset", 2000 }, { "len", 2340 } });
    EXPECT_EQ(j["len"], 48);
    EXPECT_EQ(j["hex"], hex_of(want.data() + 2000, 48));
    EXPECT_EQ(req("cdrom_sector_dump", { { "offset", 1 }, { "len", 4 } })["hex"], hex_of(want.data() + 1, 4));
    // An offset exactly at the end is a good request with nothing to return, not an error.
    j = req("cdrom_sector_dump", { { "offset", 2048 } });
    EXPECT_EQ(j["len"], 0);
    EXPECT_EQ(j["hex"], "");
    // Out-of-range input is pulled to the nearest value allowed: offset -5 becomes 0 and length 0
    // becomes 1.
    j = req("cdrom_sector_dump", { { "offset", -5 }, { "len", 0 } });
    EXPECT_EQ(j["offset"], 0);
    EXPECT_EQ(j["len"], 1);

    // The DMA history of the transfer: its first and last words are the sector's.
    j = req("dma_cdrom_history", { { "newest", 1 }, { "count", 1 } });
    ASSERT_EQ(j["entries"].size(), 1u);
    const json& e = j["entries"][0];
    EXPECT_EQ(e["moved_words"], 512);
    EXPECT_EQ(e["lba"], 20);
    // The sector seen as 512 words in the byte order they have in RAM. The last sixteen begin at
    // 512 - 16 = 496.
    u32 words[512];
    std::memcpy(words, want.data(), sizeof words);
    for (int k = 0; k < 16; k++) {
        EXPECT_EQ(e["first_words"][k], word_text(words[k]));
        EXPECT_EQ(e["last_words"][k], word_text(words[496 + k]));
    }
    EXPECT_EQ(e["completed"], 1);
    j = req("cd_read_log", { { "lba_lo", 20 }, { "lba_hi", 20 } });
    ASSERT_GE(j["entries"].size(), 1u);
    // The whole object is compared, so a key added to the log's entries or dropped from them fails
    // here as well.
    EXPECT_EQ(j["entries"].back(), json({ { "lba", 20 }, { "dest", "0x00010000" }, { "size", 2048 } }));
    read_sectors(0, 1);
    j = req("cd_read_log", { { "lba_hi", 0 } });
    ASSERT_GE(j["entries"].size(), 1u) << "sector 0 is a transfer like any other";
    EXPECT_EQ(j["entries"].back()["lba"], 0);
}

TEST_P(DebugCdrom, HistoriesNewestFirstTraceOldestFirstFiltersAndClears)
{
    read_sectors(100, 2);
    // LBA 256 is chosen because it is 0x100: the filter checks below can then tell text "100" from
    // the number 100.
    read_sectors(256, 1);
    json j = req("cdrom_sector_history");
    std::vector<u64> seqs;
    for (const json& e : j["entries"])
        seqs.push_back(e["seq"]);
    ASSERT_GE(seqs.size(), 3u);
    // Walking backwards must give rising numbers, so the list as sent falls, as in 9, 8, 7.
    EXPECT_TRUE(std::is_sorted(seqs.rbegin(), seqs.rend())) << "newest first";
    EXPECT_EQ(j["entries"][0]["lba"], 256);
    EXPECT_EQ(j["emitted"], int(seqs.size()));
    // A quoted "100" is hexadecimal text (LBA 256); a bare 100 is LBA 100.
    j = req("cdrom_sector_history", { { "lba", "100" } });
    // Without this the loop below would pass on an empty list and the filter would go untested.
    ASSERT_GE(j["entries"].size(), 1u);
    for (const json& e : j["entries"])
        EXPECT_EQ(e["lba"], 256);
    j = req("cdrom_sector_history", { { "lba", 100 } });
    ASSERT_GE(j["entries"].size(), 1u);
    for (const json& e : j["entries"])
        EXPECT_EQ(e["lba"], 100);
    // A count below one is raised to one instead of being refused.
    EXPECT_EQ(req("cdrom_sector_history", { { "count", -3 } })["entries"].size(), 1u);

    j = req("cdrom_command_history", { { "count", 4 } });
    ASSERT_EQ(j["entries"].size(), 4u);
    EXPECT_EQ(j["entries"][0]["cmd"], "0x09") << "the last Pause first";
    // 256 + 150 is 406 frames; at 75 a second that is 5 seconds and 31 frames.
    EXPECT_EQ(j["entries"][0]["seek_msf"], json({ 0, 5, 31 })) << "Setloc of 256 + 150";
    EXPECT_EQ(j["entries"][0]["read_msf"], req("cdrom_state")["read_msf"]);
    EXPECT_GT(j["entries"][0]["seq"], j["entries"][1]["seq"]);
    // A range whose low end is above its high end matches nothing; the ends are not swapped.
    EXPECT_EQ(req("cdrom_command_history", { { "frame_lo", 10 }, { "frame_hi", 9 } })["emitted"], 0);

    // The number is the count of records so far, with the first numbered 0. With a total of 40 the
    // five newest are 35 to 39. The machine does not run between the two requests, so the total
    // cannot move.
    const u64 total = req("cdrom_state")["seq"];
    j = req("cdrom_trace_dump", { { "count", 5 } });
    ASSERT_EQ(j["entries"].size(), 5u);
    EXPECT_EQ(j["total"], total);
    for (int k = 0; k < 5; k++)
        EXPECT_EQ(j["entries"][k]["seq"], total - 5 + u64(k)) << "the five newest, oldest first";

    // The histories are emptied after their contents were checked. The numbering starts again from
    // 0, and the dumps must then answer with an empty array, not null.
    for (const char* clear : { "cdrom_trace_clear", "cdrom_sector_history_clear", "cdrom_command_history_clear" })
        EXPECT_EQ(req(clear), json({ { "id", 7 }, { "ok", true } }));
    EXPECT_EQ(req("cdrom_state")["seq"], 0);
    for (const char* dump : { "cdrom_trace_dump", "cdrom_sector_history", "cdrom_command_history" }) {
        j = req(dump);
        EXPECT_EQ(j["total"], 0) << dump;
        EXPECT_EQ(j["entries"], json::array()) << dump;
    }
    // The drive holds its answers behind an unacknowledged one, so an overwrite is set by hand.
    EXPECT_EQ(req("cd_overwrite")["overwrites"], 0);
    // Three interrupts are set with no acknowledge between them, which makes two overwrites: 3 by
    // 2, then 2 by 5. The first record stays at the earliest one while the last moves on. Frame 0
    // follows from the count zeroed in SetUp().
    cd_set_irq(3);
    cd_set_irq(2);
    cd_set_irq(5);
    j = req("cd_overwrite");
    EXPECT_EQ(j["overwrites"], 2);
    EXPECT_EQ(j["first"], json({ { "prev_int", 3 }, { "new_int", 2 }, { "frame", 0 } }));
    EXPECT_EQ(j["last"]["prev_int"], 2);
    EXPECT_EQ(j["last"]["new_int"], 5);
    // Clears the interrupt set by hand, so that it does not stay pending.
    ack();

    j = req("cdrom_state");
    EXPECT_EQ(j["read_hold_cycles"], 0);
    EXPECT_EQ(j["has_disc"], 1);
}

TEST_P(DebugCdrom, DiscSelectSwapsOnlyToAnImageThatOpens)
{
    // This has to come before the roster is set, and relies on TearDown() having cleared the
    // roster of an earlier test.
    EXPECT_EQ(req("disc_select")["error"], "no multi-disc roster registered");
    // The strings are kept in named variables because the path array below points into them;
    // c_str() of a temporary would dangle.
    const std::string first = shared_disc(GetParam()).string(), second = shared_disc("disc_default.chd").string(),
                      missing = "/nonexistent/disc 3.cue";
    const char* paths[] = { first.c_str(), second.c_str(), missing.c_str() };
    cdrom_disc_roster_set(paths, 3, 1);
    json j = req("disc_select");
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["count"], 3);
    EXPECT_EQ(j["discs"], json({ first, second, missing }));
    const int sectors = j["sectors"];

    // Status and sector count are noted before the refused swap, so the checks after it compare
    // against the disc really mounted.
    const json stat = req("cdrom_state")["stat"];
    // Discs are numbered from 1: 3 is the roster entry whose file does not exist, and 4 further
    // down is past the roster's end.
    j = req("disc_select", { { "n", 3 } });
    EXPECT_EQ(j["ok"], false);
    EXPECT_EQ(j["selected"], 1);
    // This command answers with true or false, while cdrom_state gives 0 or 1. The JSON library
    // does not hold true equal to 1, so the expected type matters.
    EXPECT_EQ(j["has_disc"], true) << "the drive keeps its disc";
    EXPECT_EQ(j["sectors"], sectors);
    EXPECT_EQ(req("cdrom_state")["stat"], stat) << "the lid stays closed";
    // The reported fields could be right while the image behind them is gone, so a sector is read
    // through the drive as well.
    read_sectors(20, 1);
    EXPECT_EQ(req("cdrom_sector_dump", { { "len", 16 } })["hex"], hex_of(iso_sector(20).data(), 16))
        << "the first disc still reads";
    EXPECT_EQ(req("disc_select", { { "n", 4 } })["ok"], false);

    // In the chd run entry 2 names the same image as entry 1, and the swap is carried out all the
    // same.
    j = req("disc_select", { { "n", 2 } });
    EXPECT_EQ(j["ok"], true);
    EXPECT_EQ(j["selected"], 2);
    // 0x11 is the shell-open bit 0x10 with the error bit 0x01; the motor bit 0x02 is clear.
    EXPECT_EQ(req("cdrom_state")["stat"], "0x11") << "the lid is open";
    // The extra 1000 cycles carry the clock past the moment the lid closes.
    run(CDROM_LID_OPEN_CYCLES + 1000);
    EXPECT_EQ(req("cdrom_state")["has_disc"], 1);

    // The interrupt from the swap is taken before the lid is opened again, as a pending one would
    // hold back what follows.
    EXPECT_EQ(next_answer().type, 5) << "the lid-open interrupt, acknowledged";
    EXPECT_EQ(req("cd_reinsert")["has_disc"], false) << "the lid is open, the image stays mounted";
    run(CDROM_LID_OPEN_CYCLES + 1000);
    EXPECT_EQ(req("cdrom_state")["has_disc"], 1);
}

// gtest allows letters, digits and underscores in a test's name, so the file names, with their
// dots and a space, cannot be used. Index 0 is the cue sheet and 1 the CHD; a third image would
// need a name of its own here.
INSTANTIATE_TEST_SUITE_P(Images, DebugCdrom, testing::Values("Test Disc.cue", "disc_default.chd"),
    [](const testing::TestParamInfo<const char*>& i) { return std::string(i.index ? "chd" : "cue"); });

// ---- switches, loading and the empty rings of the drive's neighbours ----

class DebugSwitches : public MachineTest { };

TEST_F(DebugSwitches, InstantRateTurboSwitchesAndEmptyShapes)
{
    // 4096 is the cap. A number above it is cut to it, and a negative one gives the cap too; 12 is
    // taken as it is.
    EXPECT_EQ(req("cdrom_instant_rate", { { "n", 10000 } })["instant_max_per_frame"], 4096);
    EXPECT_EQ(req("cdrom_instant_rate", { { "n", -2 } })["instant_max_per_frame"], 4096);
    EXPECT_EQ(req("cdrom_instant_rate", { { "n", 12 } })["instant_max_per_frame"], 12);
    // The offset is taken from a second reply. It marks the last two characters only while both
    // replies have the same length, so their ids must print with equally many digits. The raw text
    // is needed because parsing would drop the blank line.
    EXPECT_EQ(run_line(R"({"cmd":"cdrom_instant_rate","id":1})")
                  .substr(run_line(R"({"cmd":"cdrom_instant_rate"})").size() - 2),
        "\n\n")
        << "ends with an empty line";
    const int saved = g_turbo_loads_enabled;
    // Starting from 0 makes the first reply's 1 the command's doing and not a leftover.
    g_turbo_loads_enabled = 0;
    EXPECT_EQ(req("turbo_loads", { { "n", 1 } })["enabled"], 1);
    EXPECT_EQ(req("turbo_loads", { { "n", 2 } })["enabled"], 1);
    EXPECT_EQ(req("turbo_loads", { { "n", 0 } })["enabled"], 0);
    g_turbo_loads_enabled = saved;
    EXPECT_EQ(req("turbo_audio_sink", { { "n", 7 } })["enabled"], g_turbo_audio_sink_enabled);
    EXPECT_EQ(req("cd_overwrite")["overwrites"], 0);

    json j = req("gpu_frame_dump", { { "frame", 3 } });
    EXPECT_EQ(j["count"], 0);
    EXPECT_EQ(j["max_words"], 12);
    // A negative frame is treated as if none had been given.
    EXPECT_EQ(req("gpu_frame_dump", { { "frame", -1 } })["error"], "missing frame");
    j = req("mdec_trace");
    for (const char* k : { "total", "oldest", "seq_lo", "seq_hi", "emitted" })
        EXPECT_EQ(j[k], 0) << k;
    EXPECT_EQ(req("gte_ring_dump")["entries"], json::array());
    EXPECT_EQ(req("gte_latch_dump")["latch_total"], 0);
    EXPECT_EQ(req("gte_frame_stats")["frames"], json::array());
    EXPECT_EQ(req("gte_intpl_dump", { { "offset", -4 } })["offset"], 0);
    // Asked before the CPU is set, because the error depends on there being none.
    EXPECT_EQ(req("gte_state")["error"], "no cpu");
    debug_server_set_cpu(&cpu);
    // Every register gets a value of its own, so a mixed-up index shows: data register 31 holds
    // 0x1000 + 31 = 0x101F.
    for (int i = 0; i < 32; i++)
        cpu.gte_data[i] = 0x1000u + u32(i), cpu.gte_ctrl[i] = 0xC0000000u | u32(i);
    j = req("gte_state");
    EXPECT_EQ(j["gte_data"][31], "0x0000101F");
    EXPECT_EQ(j["gte_ctrl"][0], "0xC0000000");
    // This class has no TearDown() of its own, so the pointer is taken back here.
    debug_server_set_cpu(nullptr);
    EXPECT_EQ(req("fmv_state")["config_path"].is_string(), true);
    for (const char* cmd : { "chain_trace", "sio_pc_trace", "sio_ctrl_reg_trace" })
        EXPECT_EQ(req(cmd),
            json({ { "id", 7 }, { "ok", true }, { "total", 0 }, { "available", 0 }, { "entries", json::array() } }));
    EXPECT_EQ(req("sio_pc_window")["error"], "missing byte_seq");
    EXPECT_EQ(req("sio_burst_stats")["last_break_reason"], "n/a");
    // The count is cut to 65536, and one address bound is enough for the reply to be marked as
    // filtered.
    EXPECT_EQ(req("card_trace_dump", { { "addr_lo", "0x10" }, { "count", 100000 } }),
        json({ { "id", 7 }, { "ok", true }, { "total", 0 }, { "count", 65536 }, { "filtered", 1 },
            { "entries", json::array() } }));
}

// ---- DMA trace, SPU through DMA channel 4 ----

class DebugSpu : public MachineTest { };

// The switches are read once and cached: forget them so the environment is read again.
void reread_switches(void)
{
    // Each slot goes back to its unread mark. This is needed after setenv and again after
    // unsetenv, or the value cached between them would outlast the test.
    for (PsxSwitchSlot& slot : g_psx_switch_slots)
        slot.value.store(k_psx_switch_unread);
}

TEST_F(DebugSpu, RamUploadedByDmaVoicesEventsAndAudio)
{
    // 13 is odd, so the 256 bytes all differ (5, 18, 31 and so on) and a shifted or repeated block
    // cannot pass unnoticed.
    u8* ram = memory_get_ram_ptr();
    for (int i = 0; i < 256; i++)
        ram[0x20000 + i] = u8(i * 13 + 5);
    // The trace is emptied first because its entries are later compared as an exact list.
    EXPECT_EQ(req("dma_trace_clear")["ok"], true);
    spu_write(0x1F801DAA, 0xC000); // SPU on, unmuted
    // The register counts in units of 8 bytes. It is set before the control register switches the
    // transfer mode on.
    spu_write(0x1F801DA6, 0x1000 / 8); // transfer address 0x1000
    spu_write(0x1F801DAA, 0xC020); // DMA write
    psx_write_word(k_dpcr, psx_read_word(k_dpcr) | 0x80000u);
    // Bit 23 is the master enable and bit 20 channel 4's own; together they make the 0x00900000
    // looked for in the trace.
    psx_write_word(k_dicr, 0x00800000u | 1u << 20); // channel 4's completion interrupt
    psx_write_word(k_madr4, 0x20000);
    psx_write_word(k_bcr4, 0x00040010); // 4 blocks of 16 words
    // Bit 0 sends from RAM to the device, bit 9 moves a block at each request, and bit 24 starts.
    // 4 x 16 words are 64, or 256 bytes.
    psx_write_word(k_chcr4, 0x01000201);
    for (int n = 0; n < 100000 && (psx_read_word(k_chcr4) & 0x01000000u); n++)
        psx_advance_cycles(16);
    ASSERT_FALSE(psx_read_word(k_chcr4) & 0x01000000u);
    json j = req("spu_ram", { { "addr", "0x1000" }, { "len", 256 } });
    EXPECT_EQ(j["hex"], hex_of(ram + 0x20000, 256, true));
    EXPECT_EQ(req("spu_ram", { { "addr", 4096 }, { "len", 4 } })["hex"], hex_of(ram + 0x20000, 4, true));
    // Sound RAM ends at 0x80000, so 16 of the 64 bytes asked for are left. An address at the end
    // itself gives an empty reply.
    EXPECT_EQ(req("spu_ram", { { "addr", 0x7FFF0 }, { "len", 64 } })["len"], 16);
    j = req("spu_ram", { { "addr", 0x80000 } });
    EXPECT_EQ(j["len"], 0);
    EXPECT_EQ(j["hex"], "");
    EXPECT_EQ(j["addr"], "0x80000");

    // The transfer in the trace: the interrupt register's write, the start, the completion.
    j = req("dma_trace_dump");
    std::vector<std::string> kinds;
    for (const json& e : j["entries"])
        kinds.push_back(e["kind"]);
    // The list is exact: the writes to the enable, address and block registers leave no entry.
    EXPECT_EQ(kinds, (std::vector<std::string> { "write", "start", "complete" }));
    EXPECT_EQ(j["entries"][0]["dicr_after"], "0x00900000");
    EXPECT_EQ(j["entries"][1]["ch"], 4);
    EXPECT_EQ(j["entries"][1]["words"], 64);
    EXPECT_EQ(j["entries"][2]["ch"], 4);
    j = req("dma_state");
    EXPECT_EQ(j["channels"].size(), 7u);
    EXPECT_EQ(j["channels"][6]["ch"], 6);

    // A key-on of voice 3.
    spu_write(0x1F801C30, 0x3FFF);
    spu_write(0x1F801C32, 0x3FFF);
    spu_write(0x1F801C34, 0x1000);
    spu_write(0x1F801C36, 0x1000 / 8);
    spu_write(0x1F801D88, 1 << 3);
    // The SPU makes a sample every 768 cycles, so 2000 cycles give it time to act on the key-on.
    psx_advance_cycles(2000);
    j = req("spu_voices");
    ASSERT_EQ(j["voices"].size(), 24u);
    EXPECT_EQ(j["voices"][3]["pitch"], "0x1000");
    EXPECT_EQ(j["voices"][3]["start"], "0x01000");
    EXPECT_EQ(j["voices"][3]["active"], 1);
    j = req("spu_events", { { "count", 10 } });
    ASSERT_GE(j["count"], 1);
    EXPECT_EQ(j["events"].back()["kind"], "KEYON");
    EXPECT_EQ(j["events"].back()["v"], 3);
    EXPECT_EQ(run_line(R"({"cmd":"spu_events_reset","id":2})"), "{\"id\":2,\"ok\":true}\n\n");
    j = req("spu_events");
    EXPECT_EQ(j["total"], 0);
    EXPECT_EQ(j["events"], json::array());

    // This command names its error field "err", where most others here use "error".
    EXPECT_EQ(req("audio_wav"), json({ { "id", 7 }, { "ok", false }, { "err", "missing path" } }));
    EXPECT_EQ(req("audio_wav", { { "path", "a.wav" }, { "start", "0x10" } })["err"],
        "dump failed (bad tap/path or empty ring)");
    j = req("audio_stats");
    ASSERT_EQ(j["taps"].size(), 3u);
    EXPECT_EQ(j["taps"][1]["name"], "cd_in");
    EXPECT_EQ(j["out"]["mode"], "bridge-pull");
    EXPECT_EQ(j["out"]["active"], 0) << "no host output";
    // The variable is set, the cached switches are forgotten, and the reply is taken before both
    // are undone. The checks then use the saved reply, so a failing one leaves the environment as
    // it was.
    setenv("CORVANE_AUDIO_LEGACY", "1", 1);
    reread_switches();
    j = req("audio_stats");
    unsetenv("CORVANE_AUDIO_LEGACY");
    reread_switches();
    EXPECT_EQ(j["out"]["mode"], "legacy-push");
    EXPECT_EQ(j["out"]["target_ms"], 0.0);
    EXPECT_EQ(req("spu_status")["ctrl"], "0xC020");
}

// A GPU ordering-table walk the guest stops: the cancels, the last 8 of them in the ring.
TEST_F(DebugSpu, GpuOrderingTableCancels)
{
    u8* ram = memory_get_ram_ptr();
    // Three linked nodes. The top byte is the word count and the rest the next address: 0x100
    // carries two empty commands and leads to 0x200, that one leads to 0x300, and 0xFFFFFF there
    // ends the list.
    const u32 nodes[] = { 0x02000200u, 0, 0, 0x00000300u, 0x00FFFFFFu };
    std::memcpy(ram + 0x100, nodes, 12);
    std::memcpy(ram + 0x200, nodes + 3, 4);
    std::memcpy(ram + 0x300, nodes + 4, 4);
    psx_write_word(k_dpcr, psx_read_word(k_dpcr) | 0x800u);
    const u64 before = req("dma_state")["gpu_ot"]["cancels"];
    // Eleven rounds overflow the ring of eight.
    for (int i = 0; i < 11; i++) {
        psx_in_device_service = 1; // the walk runs on the guest clock
        psx_write_word(k_madr2, 0x100);
        // Bit 10 selects the linked-list mode, bit 0 the direction from RAM, and bit 24 starts the
        // walk.
        psx_write_word(k_chcr2, 0x01000401);
        psx_in_device_service = 0;
        // One cycle leaves the walk unfinished. The same control word without its start bit then
        // stops it, and that counts as a cancel.
        psx_advance_cycles(1);
        psx_write_word(k_chcr2, 0x00000401);
        // Checked once while the ring is part full: three cancels must list three entries, not
        // eight.
        if (i == 2) {
            const json j = req("dma_state");
            EXPECT_EQ(j["gpu_ot"]["cancels"], before + 3);
            EXPECT_EQ(j["gpu_ot_cancels"].size(), 3u);
        }
    }
    const json j = req("dma_state");
    EXPECT_EQ(j["gpu_ot"]["cancels"], before + 11);
    // The count goes on past the ring's size; the list below is what stays at eight.
    EXPECT_EQ(j["gpu_ot_chcr"]["cancel_ring_count"], before + 11);
    ASSERT_EQ(j["gpu_ot_cancels"].size(), 8u);
    EXPECT_EQ(j["gpu_ot_cancels"][0]["chcr"], "0x00000401");
}

// ---- serial port: a pad poll, a card save, the card commands ----

class DebugSio : public SioTest {
protected:
    ScratchDir dir;
    void SetUp() override
    {
        // The card is set up in the scratch folder, so its file is made there and a test can read
        // it back. Pad buttons read 0 when pressed, so 0xFFFF is a pad with none held.
        SioTest::SetUp();
        memcard_init(dir.path().c_str());
        sio_connect_pad(0);
        sio_set_pad_state_slot(0, 0xFFFF);
    }
};

TEST_F(DebugSio, PadPollCardSaveAndTheirWindows)
{
    // Numbers below are relative to this total, so bytes routed earlier do not disturb them.
    const u32 before = req("sio_trace", { { "count", 1 } })["total"];
    // The poll is the pad's address, the read command and three bytes that clock out the rest:
    // 0x41 names a digital pad, 0x5A follows, then the buttons.
    exchange(0, { 0x01, 0x42, 0x00, 0x00, 0x00 });
    json j = req("sio_trace", { { "count", 5 } });
    ASSERT_EQ(j["entries"].size(), 5u);
    std::vector<std::string> rx;
    for (const json& e : j["entries"])
        rx.push_back(e["rx"]);
    EXPECT_EQ(
        std::vector<std::string>(rx.begin(), rx.begin() + 3), (std::vector<std::string> { "0xFF", "0x41", "0x5A" }));
    EXPECT_EQ(rx[3], "0xFF") << "no button held";
    EXPECT_EQ(j["entries"][1]["tx"], "0x42");
    EXPECT_EQ(j["entries"][0]["seq"], before + 1) << "a byte's number is the count once routed";
    EXPECT_EQ(req("sio_trace", { { "count", 0 } })["entries"].size(), 1u);
    // The window asked for runs from before + 1 to before + 102. The newest byte is before + 5, so
    // five entries come back.
    j = req("sio_trace_window", { { "seq", before + 2 }, { "before", 1 }, { "after", 100 } });
    EXPECT_EQ(j["emitted"], 5) << "seq - 1 up to the newest";
    EXPECT_EQ(j["entries"][0]["seq"], before + 1);
    EXPECT_EQ(j["entries"][4]["seq"], before + 5);
    EXPECT_EQ(j["entries"][2]["rx"], "0x5A");
    EXPECT_EQ(req("sio_trace_window")["error"], "missing seq");

    // A card sector saved.
    Bytes sector(128);
    // The card's checksum is the XOR of both sector number bytes and the 128 data bytes; a wrong
    // one would make the card refuse the write.
    u8 sum = 0x00 ^ 0x40;
    for (int i = 0; i < 128; i++)
        sector[i] = u8(i * 3 + 9), sum ^= sector[i];
    // Card address, write command, two bytes for the card's id, then sector 0x0040, high byte
    // first. The data starts at index 6, where the first byte is 0 x 3 + 9 = 0x09.
    Bytes cmd = { 0x81, 0x57, 0x00, 0x00, 0x00, 0x40 };
    cmd.insert(cmd.end(), sector.begin(), sector.end());
    // After the checksum three more bytes clock out the card's two acknowledges and its end
    // status, without which the save is not complete.
    cmd.insert(cmd.end(), { sum, 0x00, 0x00, 0x00 });
    exchange(0, cmd);
    j = req("card_txn_dump", { { "count", 4 } });
    ASSERT_GE(j["emitted"], 1);
    const json& t = j["entries"].back();
    EXPECT_EQ(t["cmd"], "0x57");
    EXPECT_EQ(t["sector"], "0x0040");
    EXPECT_EQ(t["end_reason"], "success");
    EXPECT_EQ(t["tx"][6], "0x09");
    EXPECT_EQ(req("card_txn_dump", { { "slot", 1 } })["emitted"], 0);

    const Bytes file = read_file_bytes(dir / "card1.mcd");
    // 1024 sectors of 128 bytes.
    ASSERT_EQ(file.size(), 131072u);
    j = req("card_buffer_dump", { { "len", 131072 } });
    EXPECT_EQ(j["len"], 131072);
    EXPECT_EQ(j["hex"], hex_of(file.data(), file.size()));
    j = req("card_buffer_dump", { { "offset", 131000 }, { "len", 1000 } });
    EXPECT_EQ(j["len"], 72);
    EXPECT_EQ(j["hex"], hex_of(file.data() + 131000, 72));
    struct Bad {
        json keys;
        const char* error;
    };
    // Offset 131072 is the card's very end and passes the range check, but leaves nothing to read;
    // 131073 is refused by the check itself.
    const Bad bad[] = { { { { "slot", 2 } }, "bad slot" }, { { { "slot", -1 } }, "bad slot" },
        { { { "offset", 131073 } }, "bad offset" }, { { { "offset", -1 } }, "bad offset" },
        { { { "len", 0 } }, "bad len" }, { { { "offset", 131072 } }, "slot empty or read failed" } };
    for (const Bad& b : bad)
        EXPECT_EQ(req("card_buffer_dump", b.keys)["error"], b.error) << b.keys.dump();
    EXPECT_EQ(req("card_handoff", { { "count", 0 } })["count"], 0);
    EXPECT_EQ(req("card_read_summary")["cap"], 32);
}

TEST_F(DebugSio, ATraceReplyPast64MiBIsRefusedWhole)
{
    // Fills the trace, so that the request below has enough entries to pass the limit.
    for (u32 i = 0; i < SIO_TRACE_ENTRIES; i++)
        sio_process_byte(0x01);
    const std::string text = run_line(R"({"cmd":"sio_trace","id":3,"count":1048576})");
    // Compared as raw text, so entries sent ahead of the error would show.
    EXPECT_EQ(text, "{\"id\":3,\"ok\":false,\"error\":\"reply too large\"}\n");
    // A smaller request straight after works, so the refusal leaves nothing behind.
    EXPECT_EQ(req("sio_trace", { { "count", 100000 } })["entries"].size(), 100000u);
}

// ---- GPU streams ----

class DebugGpu : public MachineTest { };

TEST_F(DebugGpu, OpcodesUploadsDownloadsAndQuadCapture)
{
    EXPECT_EQ(req("gpu_opcodes")["opcodes"], json::object());
    gpu_write_gp1(0x00000000);
    gpu_write_gp0(0xE1000000);
    gpu_write_gp0(0xE1000000);
    // Each upload is a command, a position, a size and two words for its four 16-bit pixels. A
    // missing data word would make the next command count as pixels. The third lands at x = 2 x 16
    // = 32.
    for (int i = 0; i < 3; i++) { // A0 uploads of 2 x 2 pixels
        gpu_write_gp0(0xA0000000);
        gpu_write_gp0(u32(i * 16) | 32u << 16);
        gpu_write_gp0(0x00020002);
        gpu_write_gp0(0x7FFF0000u | u32(i));
        gpu_write_gp0(0x001F03E0);
    }
    json j = req("gpu_opcodes");
    EXPECT_EQ(j["opcodes"]["0xE1"], 2);
    EXPECT_EQ(j["opcodes"]["0xA0"], 3);
    j = req("a0_history");
    EXPECT_EQ(j["count"], 3);
    EXPECT_EQ(j["uploads"][2]["x"], 32);
    EXPECT_EQ(j["uploads"][2]["y"], 32);
    EXPECT_EQ(j["uploads"][2]["stk"].size(), 10u);

    for (int i = 0; i < 300; i++) { // C0 downloads of one word each
        gpu_write_gp0(0xC0000000);
        // The x position is the download's own number, so a kept entry tells which one it was. 300
        // made less 256 held leaves number 44 as the oldest.
        gpu_write_gp0(u32(i));
        // Two pixels wide and one high is a single word, and the read after it takes that word and
        // ends the transfer.
        gpu_write_gp0(0x00010002);
        (void)gpu_read_gpuread();
    }
    j = req("c0_history");
    EXPECT_EQ(j["count"], 256);
    EXPECT_EQ(j["total"], 300);
    EXPECT_EQ(j["reads"][0]["i"], 0);
    EXPECT_EQ(j["reads"][0]["x"], 44) << "the download numbered 44 is the oldest held";

    EXPECT_EQ(req("capture_quads"), json({ { "id", 7 }, { "ok", true } }));
    gpu_write_gp1(0x03000000);
    gpu_write_gp0(0xE3000000); // drawing area 0,0 ..
    // The drawing area covers all of VRAM, so none of the quads falls outside it.
    gpu_write_gp0(0xE4000000u | 511u << 10 | 1023u); // .. 1023,511
    // Forty shaded quads, each four pairs of colour and corner, against room for 32. The one at
    // index 5 has x = 5, so the first 32 are kept and later ones dropped; a ring would show 13
    // there.
    for (int q = 0; q < 40; q++) {
        gpu_write_gp0(0x380000FF);
        gpu_write_gp0(u32(q) | 10u << 16);
        gpu_write_gp0(0x0000FF00);
        gpu_write_gp0(u32(q + 20) | 10u << 16);
        gpu_write_gp0(0x00FF0000);
        gpu_write_gp0(u32(q) | 30u << 16);
        gpu_write_gp0(0x00123456);
        gpu_write_gp0(u32(q + 20) | 30u << 16);
    }
    j = req("get_quads");
    EXPECT_EQ(j["count"], 32);
    ASSERT_EQ(j["quads"].size(), 32u);
    EXPECT_EQ(j["quads"][5]["v"], json({ 5, 10, 25, 10, 5, 30, 25, 30 }));
    // The first colour word also carries the command byte 0x38, which must not appear in the
    // colour.
    EXPECT_EQ(j["quads"][5]["c"], json({ "0x0000FF", "0x00FF00", "0xFF0000", "0x123456" }));
    EXPECT_EQ(req("get_quads"), j) << "reading only disarms";
    j = req("mdec_state");
    EXPECT_EQ(j["trace_total"], 0);
    // "0x" and eight digits.
    EXPECT_EQ(j["command"].get<std::string>().size(), 10u);
}

} // namespace
