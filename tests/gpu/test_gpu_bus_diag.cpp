// The GPU behind the memory bus (CPU port writes and reads at 0x1F801810/0x1F801814 carry
// the port's source tag), the diagnostic histories and counters, and the GPU timeline's
// events the core notes (fills with their padded width, vblanks with the field bit).
#include "host/diag/gpu_timeline.h"
#include "runtime/core/bus/psx_mmio.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/recording_backend.h"

namespace {

TEST_F(GpuTest, CpuPortThroughTheBus)
{
    // Opens the whole of VRAM as drawing area, then sends a flat triangle word by word. Red 0xFF
    // reaches the renderer as 31, its top five bits.
    for (u32 w : {0xE3000000u, 0xE4000000u | 511 << 10 | 1023, 0x200000FFu, 0u, 10u, 10u << 16})
        mmio_write32(0x1F801810, w);
    EXPECT_EQ(rec_calls("flat_tri"), std::vector<std::string>{"flat_tri 0 0 10 0 0 10 31"});
    EXPECT_EQ(gp0_cmd_source_addr, 0x1F801810u);
    mmio_write32(0x1F801814, 0x04000002);
    // Bits 29 and 30 of the status word echo the DMA direction just written.
    EXPECT_EQ(mmio_read32(0x1F801814) >> 29 & 3, 2u);
    // Selector 7 asks for the GPU version, which arrives through the data port, not the control
    // port.
    mmio_write32(0x1F801814, 0x10000007);
    EXPECT_EQ(mmio_read32(0x1F801810), 2u);
}

TEST_F(GpuTest, TransferHistories)
{
    // Starts from the entries already recorded, so that upload i lands in entry i and the loop
    // sends exactly one more than the 128 entries the history holds.
    const u32 a0_base = gpu_get_a0_count();
    for (u32 i = a0_base; i < 129; i++)
        gp0({0xA0000000, i, 1u << 16 | 2, 0x00020001 + i});
    EXPECT_EQ(gpu_get_a0_count(), 128u) << "the 129th upload is not recorded";
    u16 x, y, w, h;
    u32 w0, w1, words;
    // Entry 127 was made with i = 127, which shows in its x and in its first data word. The upload
    // is 2 by 1 pixels, hence a single data word.
    ASSERT_EQ(gpu_get_a0_history(127, &x, &y, &w, &h, &w0, &w1, &words), 1);
    EXPECT_EQ(x, 127);
    EXPECT_EQ(w0, 0x00020001u + 127);
    EXPECT_EQ(words, 1u);
    // An index equal to the count is refused with 0.
    EXPECT_EQ(gpu_get_a0_history(128, &x, &y, &w, &h, &w0, &w1, &words), 0);

    // Unlike the upload history, this one keeps the newest 256 entries while the total runs on.
    // After 300 transfers the oldest left is number 300 - 256 = 44, counted from 0, and the newest
    // is 299.
    const u32 c0_base = gpu_get_c0_total();
    for (u32 i = 0; i < 300; i++)
        gp0({0xC0000000, i & 1023, 1u << 16 | 1});
    EXPECT_EQ(gpu_get_c0_total(), c0_base + 300);
    EXPECT_EQ(gpu_get_c0_count(), 256u);
    u32 func, sp, r17;
    ASSERT_EQ(gpu_get_c0_history(0, &x, &y, &w, &h, &func, &sp, &r17, &w0, &w1, &words), 1);
    EXPECT_EQ(x, 44) << "oldest kept entry is the 45th";
    // One read of the data port is credited to the latest transfer, so its word count must be 1
    // afterwards.
    gpu_read_gpuread();
    ASSERT_EQ(gpu_get_c0_history(255, &x, &y, &w, &h, &func, &sp, &r17, &w0, &w1, &words), 1);
    EXPECT_EQ(x, 299);
    EXPECT_EQ(words, 1u);
}

TEST_F(GpuTest, CommandCounters)
{
    // The counters keep running from earlier commands, so the test compares differences.
    u64 before[5], after[5];
    gpu_get_gp0_stats(&before[0], &before[1], &before[2], &before[3], &before[4]);
    const u64 words = gpu_get_gp0_count();
    // Six commands in 17 words: a no-op, a fill of three words, a triangle of four, one 0xE1, a
    // VRAM copy of four, and a polyline of four with its end mark. Parameters must not count as
    // commands: the five counters rise by six in all, with index 2 taking two.
    gp0({0x00000000, 0x02000000, 0, 0, 0x200000FF, 0, 0, 0, 0xE1000000, 0x80000000, 0, 0, 0,
         0x480000FF, 0, 0x50005000, 0x50005000});
    gpu_get_gp0_stats(&after[0], &after[1], &after[2], &after[3], &after[4]);
    for (int i = 0; i < 5; i++)
        EXPECT_EQ(after[i] - before[i], i == 2 ? 2u : 1u) << i;
    EXPECT_EQ(gpu_get_gp0_count() - words, 17u);
}

} // namespace

namespace {

TEST_F(GpuTest, RegisterDumpInRecordOrder)
{
    // An offset of -1 is sent as 11 bits in bits 11 to 21. The dump must show it sign-extended to
    // 64 bits, which is the run of sixteen f digits below. The 0xE2 word comes last, so it is the
    // one left in the command buffer.
    gp0({0xE5000000 | (u32)(-1 & 0x7FF) << 11, 0xE2000003});
    char buf[4096];
    gpu_cosim_dump(buf, sizeof buf);
    const std::string s = buf;
    EXPECT_EQ(s.rfind(" texpage_x 0 texpage_y 0", 0), 0u);
    EXPECT_NE(s.find(" draw_offset_y ffffffffffffffff "), std::string::npos);
    EXPECT_NE(s.find(" gp0_state 0 gp0_cmd_buf0 e2000003 gp0_cmd_buf1 00000000"), std::string::npos);
    // The expected tail is 16 characters long, so this proves that the record ends with this field
    // and nothing follows it.
    EXPECT_EQ(s.substr(s.size() - 16), " vram_read_row 0");
    // 20 bytes leave room for 19 characters and the terminator, which cuts the second field's name
    // after "texpag".
    char tiny[20];
    gpu_cosim_dump(tiny, sizeof tiny);
    EXPECT_STREQ(tiny, " texpage_x 0 texpag") << "cut at the buffer, always terminated";
}

} // namespace

namespace {

TEST_F(GpuTest, ShadedQuadCaptureRecordsDrawnQuads)
{
    open_draw_area();
    gpu_arm_shaded_quad_capture();
    // Vertices and colours alternate, and the first colour sits in the low bits of the command
    // word. The x offset of 4 turns 0 and 10 into 4 and 14, so the record holds positions as
    // drawn, not as sent.
    gp0({0xE5000000 | 4, 0x38000001, 0, 2, 10, 3, 10u << 16, 4, 10u << 16 | 10});
    gp0({0x38000001, 2000, 2, 2010, 3, 10u << 16 | 2000, 4, 10u << 16 | 2010}); // off-area
    const GpuShadedQuadRecord* r = nullptr;
    ASSERT_EQ(gpu_get_shaded_quad_capture(&r), 1u);
    EXPECT_EQ(std::vector<s32>(r->x, r->x + 4), (std::vector<s32>{4, 14, 4, 14}));
    EXPECT_EQ(std::vector<u32>(r->colour, r->colour + 4), (std::vector<u32>{1, 2, 3, 4}));
    // The same visible quad as the first one: it would be recorded if the capture were still
    // armed, so a count of 1 shows that reading ended it.
    gp0({0x38000001, 0, 2, 10, 3, 10u << 16, 4, 10u << 16 | 10});
    EXPECT_EQ(gpu_get_shaded_quad_capture(&r), 1u) << "disarmed after reading";
}

} // namespace

namespace {

// Fetches the event noted last, so at least one must exist. It uses EXPECT because a fatal
// assertion cannot be used in a function that returns a value; on failure the caller gets a zeroed
// event.
GpuTimelineEvent newest_timeline_event(void)
{
    GpuTimelineEvent e {};
    EXPECT_EQ(gpu_timeline_get(gpu_timeline_total() - 1, &e), 1);
    return e;
}

// A fill's event: y << 16 | x (x in steps of 16) and height << 16 | the width as drawn,
// padded up to a multiple of 16.
TEST_F(GpuTest, FillEventsCarryThePaddedWidth)
{
    // x is rounded down and the width up to 16: 1000 becomes 992, 17 becomes 32 and 1023 becomes
    // 1024, while an exact 16 stays. The first row shows that a fill of size 0 still notes an
    // event, with width 0 and not 16.
    const struct {
        u32 x, y, w, h;
        u32 a, b;
    } rows[] = {
        {0, 0, 0, 0, 0, 0},
        {16, 5, 1, 2, 5u << 16 | 16, 2u << 16 | 16},
        {32, 7, 15, 3, 7u << 16 | 32, 3u << 16 | 16},
        {48, 9, 16, 4, 9u << 16 | 48, 4u << 16 | 16},
        {64, 11, 17, 5, 11u << 16 | 64, 5u << 16 | 32},
        {1000, 511, 1023, 511, 511u << 16 | 992, 511u << 16 | 1024},
    };
    for (const auto& r : rows) {
        const u64 total = gpu_timeline_total();
        gp0({0x02102030, r.y << 16 | r.x, r.h << 16 | r.w});
        // Asserted before reading, since without a new event the newest one would belong to the
        // row before.
        ASSERT_EQ(gpu_timeline_total(), total + 1);
        const GpuTimelineEvent e = newest_timeline_event();
        EXPECT_EQ(e.kind, GPU_TL_FILL);
        EXPECT_EQ(e.a, r.a) << r.x << "," << r.y << " " << r.w << "x" << r.h;
        EXPECT_EQ(e.b, r.b) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
}

// A vblank's event carries the field bit as the tick left it.
TEST_F(GpuTest, VblankEventsCarryTheToggledField)
{
    std::vector<u32> seen;
    for (int i = 0; i < 3; i++) {
        const s32 before = lcf;
        gpu_vblank_tick();
        ASSERT_NE(lcf, before);
        const GpuTimelineEvent e = newest_timeline_event();
        EXPECT_EQ(e.kind, GPU_TL_VBLANK);
        EXPECT_EQ(e.a, u32(lcf)) << "vblank " << i;
        EXPECT_EQ(e.b, 0u);
        seen.push_back(e.a);
    }
    // The field's first value depends on what ran earlier, so the check is on the alternation: any
    // start a must give a, 1 - a, a.
    EXPECT_EQ(seen, (std::vector<u32>{seen[0], 1 - seen[0], seen[0]}));
}

} // namespace
