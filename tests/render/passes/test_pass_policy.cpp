// The access policies on their own: where each guest store goes, which device reads a pass
// refuses, how VRAM writes outside the pass rectangle are clipped, journalled or refused,
// and the journal's rollback on an image the Python model makes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "runtime/core/cpu/psx_clock.h"
#include "tests/render/passes/pass_fakes.h"
#include "tests/render/passes/pass_test_util.h"
#include "tests/support/files.h"

namespace {

struct DeviceStore {
    u32 addr, value, width;
};
std::vector<DeviceStore> s_device;
void device_store(u32 a, u32 v, u32 w) { s_device.push_back({a, v, w}); }
// The RAM ranges the policy announces before it writes them, as {offset, length}.
std::vector<std::pair<u32, u32>> s_noted;
void ram_note(u32 off, u32 length) { s_noted.push_back({off, length}); }

TEST(RenderPassStores, EachStoreIsWrittenPassedOnAbsorbedOrDroppedByClass)
{
    std::vector<u8> ram(0x200000), pad(1024);
    RenderPassStoreContext ctx = {ram.data(), u32(ram.size()), pad.data(), 1024, 0, device_store, ram_note};
    s_noted.clear();
    struct Case {
        u32 addr, value, width;
        int result;
        bool passed_on;
    } cases[] = {
        {0x1F801810u, 0xE1000605u, 4, -1, true},  // GP0
        {0x1F801810u, 0xE1000605u, 2, 4, false},  // GP0 not as a word
        {0x1F801814u, 0x10000007u, 4, -1, true},  // GP1 get info
        {0x1F801814u, 0x04000001u, 4, -1, true},  // GP1 DMA direction
        {0x1F801814u, 0x08000001u, 4, 4, false},  // GP1 display mode
        {0x1F801070u, 0u, 4, -1, true},           // I_STAT
        {0x1F801074u, 0xDu, 2, -1, true},         // I_MASK
        {0x1F8010F0u, 0x0u, 4, -1, true},         // DPCR
        {0x1F8010F4u, 0x0u, 4, -1, true},         // DICR
        {0x1F8010A8u, 0x0u, 4, -1, true},         // DMA channel 2
        {0x1F8010E0u, 0x0u, 4, -1, true},         // DMA channel 6
        {0x1F801080u, 0x1000u, 4, 3, false},      // DMA channel 0
        {0x1F8010B0u, 0x1000u, 4, 3, false},      // DMA channel 3
        {0x1F801C00u, 0x1234u, 2, 0, false},      // SPU
        {0x1F801DAAu, 0xC000u, 2, 0, false},      // SPU control
        {0x1F801800u, 1u, 1, 1, false},           // CD-ROM
        {0x1F801803u, 1u, 1, 1, false},
        {0x1F801100u, 5u, 2, 2, false},           // timer 0
        {0x1F801128u, 5u, 2, 2, false},           // timer 2 target
        {0x1F801804u, 1u, 1, 5, false},           // mirror of the CD-ROM
        {0x1F801130u, 1u, 2, 5, false},           // past the timers
        {0x1F801040u, 1u, 1, 5, false},           // SIO
        {0x1F802041u, 1u, 1, 5, false},           // expansion 2
        {0x1F804000u, 1u, 4, 5, false},           // past the register window
        {0x1F800400u, 1u, 4, 5, false},           // between scratchpad and registers
        {0x1F000000u, 1u, 4, 5, false},           // expansion 1
        {0xFFFE0130u, 1u, 4, 5, false},           // cache control
        {0xC0000000u, 1u, 4, 5, false},
    };
    for (const Case& c : cases) {
        s_device.clear();
        EXPECT_EQ(render_pass_store_to(&ctx, c.addr, c.value, c.width), c.result) << std::hex << c.addr;
        EXPECT_EQ(s_device.size(), c.passed_on ? 1u : 0u) << std::hex << c.addr;
        if (c.passed_on && !s_device.empty()) {
            EXPECT_EQ(s_device[0].addr, c.addr);
            EXPECT_EQ(s_device[0].value, c.value);
            EXPECT_EQ(s_device[0].width, c.width);
        }
        if (c.addr >= 0x1F801000u && c.addr < 0x1F804000u) {
            EXPECT_EQ(render_pass_mmio_class(c.addr, c.value, c.width), c.result) << std::hex << c.addr;
        }
    }
    EXPECT_EQ(std::count(ram.begin(), ram.end(), 0), long(ram.size()));
    EXPECT_TRUE(s_noted.empty());
    // RAM through KSEG1 and its mirrors, little-endian; the scratchpad keeps what fits.
    EXPECT_EQ(render_pass_store_to(&ctx, 0xA0000020u, 0x11223344u, 4), -1);
    EXPECT_EQ(render_pass_store_to(&ctx, 0x00600011u, 0xAABBu, 2), -1);
    EXPECT_EQ(render_pass_store_to(&ctx, 0x1F8003FEu, 0xCAFEF00Du, 4), -1);
    EXPECT_EQ(ram[0x20], 0x44);
    EXPECT_EQ(ram[0x23], 0x11);
    EXPECT_EQ(ram[0x11], 0xBB);
    EXPECT_EQ(ram[0x12], 0xAA);
    EXPECT_EQ(pad[0x3FE], 0x0D);
    EXPECT_EQ(pad[0x3FF], 0xF0);
    // A word at the last two bytes of RAM wraps to its start, as the mirror does.
    EXPECT_EQ(render_pass_store_to(&ctx, 0x801FFFFEu, 0xA1B2C3D4u, 4), -1);
    EXPECT_EQ(ram[0x1FFFFE], 0xD4);
    EXPECT_EQ(ram[0x1FFFFF], 0xC3);
    EXPECT_EQ(ram[0x0], 0xB2);
    EXPECT_EQ(ram[0x1], 0xA1);
    // Each RAM store was announced at its folded offset first, a wrapped one byte by byte.
    const std::vector<std::pair<u32, u32>> noted = {{0x20, 4}, {0x11, 2}, {0x1FFFFE, 1},
                                                    {0x1FFFFF, 1}, {0x0, 1}, {0x1, 1}};
    EXPECT_EQ(s_noted, noted);
    // With 8 MiB nothing below 8 MiB mirrors.
    std::vector<u8> big(0x800000);
    RenderPassStoreContext wide = {big.data(), u32(big.size()), pad.data(), 1024, 0, device_store, nullptr};
    EXPECT_EQ(render_pass_store_to(&wide, 0x00600011u, 0x77u, 1), -1);
    EXPECT_EQ(big[0x600011], 0x77);
    // Cache isolated: absorbed, nothing written anywhere.
    ctx.cache_isolated = 1;
    s_device.clear();
    EXPECT_EQ(render_pass_store_to(&ctx, 0x80000040u, 0x99u, 1), -1);
    EXPECT_EQ(render_pass_store_to(&ctx, 0x1F801810u, 0xE1000000u, 4), -1);
    EXPECT_EQ(ram[0x40], 0);
    EXPECT_TRUE(s_device.empty());
    EXPECT_EQ(s_noted.size(), noted.size()) << "nothing announced while the cache is isolated";
}

TEST(RenderPassReads, OnlySioCdromMdecAndSpuAreRefusedDuringAPass)
{
    FakePassOps ops;
    struct Case {
        u32 addr;
        int allowed;
    } cases[] = {{0x1F801800u, 0}, {0x1F801803u, 0}, {0x1F801C00u, 0}, {0x1F801FFEu, 0}, {0x1F801040u, 0},
                 {0x1F80105Eu, 0}, {0x1F801820u, 0}, {0x1F801824u, 0}, {0x1F801070u, 1}, {0x1F801810u, 1},
                 {0x1F801814u, 1}, {0x1F801100u, 1}, {0x1F8010F0u, 1}, {0x1F801804u, 1}, {0x1F801828u, 1},
                 {0xBF801800u, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(render_pass_mmio_read_allowed(c.addr, 4), 1) << "outside a pass " << std::hex << c.addr;
    g_psx_render_pass_active = 1;
    u64 refused = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(render_pass_mmio_read_allowed(c.addr, 2), c.allowed) << std::hex << c.addr;
        refused += !c.allowed;
    }
    g_psx_render_pass_active = 0;
    RenderPassStats st;
    render_pass_get_stats(&st);
    EXPECT_EQ(st.device_reads, refused);
    EXPECT_EQ(st.last_device_read, 0xBF801800u);
    EXPECT_EQ(st.last_device_read_width, 2u);
    EXPECT_STREQ(st.last_failure.reason, "device_read");
}

TEST(RenderPassVram, WritesAreClippedThenAllowedJournalledOrRefused)
{
    RenderPassJournal j{};
    struct Case {
        int x, y, w, h, may_journal;
        int result, cx, cy, cw, ch;
    } cases[] = {
        {-8, 0, 16, 8, 1, RP_VRAM_ALLOW, 0, 0, 8, 8},        // clipped into the pass rectangle
        {10, 10, 20, 20, 0, RP_VRAM_ALLOW, 10, 10, 20, 20},  // inside
        {0, 0, 0, 5, 0, RP_VRAM_ALLOW, 0, 0, 0, 5},          // empty
        {-20, 0, 16, 8, 0, RP_VRAM_ALLOW, 0, 0, -4, 8},      // empty once clipped
        {1020, 500, 10, 20, 0, RP_VRAM_REFUSE, 1020, 500, 4, 12},
        {60, 0, 8, 8, 1, RP_VRAM_JOURNAL, 60, 0, 8, 8},      // straddles the edge
        {0, -4, 8, 70, 1, RP_VRAM_JOURNAL, 0, 0, 8, 66},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(render_pass_vram_policy(&j, 0, 0, 64, 64, 1024, 512, c.may_journal, &x, &y, &w, &h), c.result)
            << c.x << "," << c.y;
        EXPECT_EQ(x, c.cx);
        EXPECT_EQ(y, c.cy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
    }
}

TEST(RenderPassVram, SixtyThreeEntriesThenAllOfVramThenEveryWriteGoesAhead)
{
    FakePassOps ops;
    FakePass& f = ops.fake;
    f.open = 1;
    f.rect[0] = 0, f.rect[1] = 0, f.rect[2] = 64, f.rect[3] = 64;
    for (int i = 0; i < 63; i++)
        ASSERT_EQ(pass_refuse_write("fill", 100 + i * 10, 100, 4, 4), 0);
    ASSERT_EQ(f.journal.count, 63);
    EXPECT_EQ(pass_refuse_write("fill", 100, 100, 2, 2), 0); // inside entry 0: nothing new
    EXPECT_EQ(f.journal.count, 63);
    EXPECT_EQ(pass_refuse_write("copy", 900, 400, 8, 8), 0);
    ASSERT_EQ(f.journal.count, 64);
    EXPECT_EQ(f.journal.x[63], 0);
    EXPECT_EQ(f.journal.y[63], 0);
    EXPECT_EQ(f.journal.w[63], 1024);
    EXPECT_EQ(f.journal.h[63], 512);
    for (int i = 0; i < 20; i++)
        EXPECT_EQ(pass_refuse_write("upload", 500 + i, 7 * i, 30, 30), 0);
    EXPECT_EQ(f.leak_count, 0u);
    // No pass open: every write goes ahead and the journal is left alone.
    f.open = 0;
    EXPECT_EQ(pass_refuse_write("poke", 2000, 2000, 1, 1), 0);
}

TEST(RenderPassVram, AWriteThatCannotBeJournalledIsRefusedAsALeak)
{
    FakePassOps ops;
    FakePass& f = ops.fake;
    f.open = 1;
    f.rect[0] = 0, f.rect[1] = 0, f.rect[2] = 64, f.rect[3] = 64;
    f.prepare_ok = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass_refuse_write("poke", 300, 20, 1, 1), 1);
    EXPECT_EQ(pass_refuse_write("poke", 10, 10, 1, 1), 0); // inside: fine
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("corvane: render pass refused poke 300,20 1x1 outside 0,0 64x64\n"), std::string::npos)
        << err;
    EXPECT_EQ(f.leak_count, 1u);
    EXPECT_EQ(f.journal.count, 0);
    // Framebuffers made but the copy failed: refused, and the half-made entry covers nothing
    // later, so the same write is refused again.
    f.prepare_ok = 1;
    f.copy_ok = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(pass_refuse_write("upload", 300, 20, 4, 4), 1);
    EXPECT_EQ(pass_refuse_write("upload", 300, 20, 4, 4), 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.leak_count, 3u);
    EXPECT_EQ(f.journal.count, 0);
}

TEST(RenderPassJournalTest, RollbackPutsEveryByteOfAPythonImageBack)
{
    ScratchDir dir;
    const ProcessRun r = run_pass_model({"image", (dir / "vram.bin").string(), "76"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::vector<u8> original = read_file_bytes(dir / "vram.bin");
    ASSERT_EQ(original.size(), 1024u * 512 * 2);
    std::vector<u16> vram(1024 * 512);
    std::memcpy(vram.data(), original.data(), original.size());
    RenderPassJournal j{};
    auto scribble = [&](int x, int y, int w, int h, u16 v) {
        for (int row = y; row < y + h; row++)
            for (int col = x; col < x + w; col++)
                vram[size_t(row) * 1024 + size_t(col)] = v;
    };
    // Overlapping entries: the newer one saved pixels the older one's write changed, so
    // only newest-first puts the image back.
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 100, 100, 50, 40), 0);
    scribble(100, 100, 50, 40, 0x1111);
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 120, 110, 80, 80), 1);
    scribble(120, 110, 80, 80, 0x2222);
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 500, 1024, 12), 2);
    scribble(0, 500, 1024, 12, 0x3333);
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 0, 4), -1);
    render_pass_journal_rollback(&j, vram.data(), 1024);
    EXPECT_EQ(j.count, 0);
    EXPECT_EQ(std::memcmp(vram.data(), original.data(), original.size()), 0);
    // A second round reuses (and grows) the buffers.
    const u16* kept = j.pixels[0];
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 50, 40), 0); // exactly its size
    EXPECT_EQ(j.pixels[0], kept);
    ASSERT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 1024, 512), 1);
    scribble(0, 0, 1024, 512, 0);
    render_pass_journal_rollback(&j, vram.data(), 1024);
    EXPECT_EQ(std::memcmp(vram.data(), original.data(), original.size()), 0);
    j.count = RENDER_PASS_JOURNAL_ENTRIES;
    EXPECT_EQ(render_pass_journal_add(&j, vram.data(), 1024, 0, 0, 1, 1), -1);
    render_pass_journal_free(&j);
    EXPECT_EQ(j.count, 0);
    EXPECT_EQ(j.pixels[1], nullptr);
    EXPECT_EQ(j.capacity[1], 0u);
}

} // namespace
