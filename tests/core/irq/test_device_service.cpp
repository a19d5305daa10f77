// Device service and vblank events: deadlines, event-exact stepping (after a write between
// two polls too), vblank counts over long runs in NTSC and PAL, the held vblank inside a
// handler, and the interrupt-state snapshot section.
#include <vector>

#include "host/host_video_timing.h"
#include "runtime/core/bus/psx_mmio.h"
#include "tests/support/irq_fixture.h"

using DeviceServiceTest = IrqTest;

static u64 s_vblank_cycles[8];
static int s_vblanks;
static void note_vblank(void)
{
    if (s_vblanks < 8)
        s_vblank_cycles[s_vblanks] = psx_cycle_count;
    s_vblanks++;
}

static u64 s_samples;
static void sample_hook(u64, u32 periods) { s_samples += periods; }

TEST_F(DeviceServiceTest, DeadlineIsCappedAndFollowsSampling)
{
    psx_advance_cycles(1);
    EXPECT_EQ(psx_next_service_cycle, psx_cycle_count + PSX_SERVICE_MAX_AHEAD);
    psx_cycle_sample_period = 4096;
    psx_cycle_sample_hook = sample_hook;
    psx_devices_service_to_now();
    psx_advance_cycles(100);
    psx_devices_mmio_sync();
    EXPECT_LE(psx_next_service_cycle - psx_cycle_count, 4096u);
    psx_cycle_sample_period = 0;
}

TEST_F(DeviceServiceTest, EventInsideCatchUpIsRaisedAtItsCycle)
{
    psx_set_midframe_audio_pump(note_vblank);
    s_vblanks = 0;
    cycles_since_vblank = g_psx_vblank_cycles - 10;
    psx_devices_service_to_now();
    u64 start = psx_cycle_count;
    psx_in_device_service = 1; // charge without servicing, then catch up at once
    psx_advance_cycles(100);
    psx_in_device_service = 0;
    psx_devices_service_to_now();
    ASSERT_EQ(s_vblanks, 1);
    EXPECT_EQ(s_vblank_cycles[0], start + 10);
    EXPECT_EQ(cycles_since_vblank, 90u);
    EXPECT_EQ(i_stat & 1, 1u);
    EXPECT_EQ(psx_devices_synced_cycle(), psx_cycle_count);
}

TEST_F(DeviceServiceTest, RegisterAccessAfterServiceDoesNotStepAgain)
{
    psx_advance_cycles(5000);
    psx_devices_service_to_now();
    u32 csv = cycles_since_vblank;
    psx_devices_mmio_sync();
    EXPECT_EQ(cycles_since_vblank, csv);
    EXPECT_EQ(psx_devices_synced_cycle(), psx_cycle_count);
}

// A counter register write made after the access's own service can bring the counter's next
// interrupt nearer than the deadline set then: the interrupt still comes at its cycle.
TEST_F(DeviceServiceTest, CounterWriteBringsTheDeadlineForward)
{
    struct Write {
        u32 reg, value; // reg 0: none
    };
    struct Case {
        const char* what;
        Write writes[3];
        u32 due; // cycles after the last write
    } cases[] = {
        {"mode", {{0x1F801128, 120}, {0x1F801124, 0x58}}, 120}, // target set, then the interrupt enabled
        {"target", {{0x1F801124, 0x58}, {0x1F801128, 300}}, 300}, // enabled at target 0, then a near target
        {"value", {{0x1F801128, 1000}, {0x1F801124, 0x58}, {0x1F801120, 900}}, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        timers_init();
        i_stat = 0;
        psx_advance_cycles(1);
        psx_devices_service_to_now();
        ASSERT_EQ(psx_next_service_cycle, psx_cycle_count + PSX_SERVICE_MAX_AHEAD);
        for (const Write& w : c.writes)
            if (w.reg)
                mmio_write32(w.reg, w.value);
        EXPECT_LE(psx_next_service_cycle, psx_cycle_count + c.due);
        psx_advance_cycles(c.due - 1);
        EXPECT_EQ(i_stat & 0x40, 0u);
        psx_advance_cycles(1);
        EXPECT_EQ(i_stat & 0x40, 0x40u) << "raised at its cycle, not at the old deadline";
    }
}

static std::vector<u64> s_pumps;
static void note_pump(void) { s_pumps.push_back(psx_cycle_count); }

// A guest polling a register steps the devices at every read, and a read that moves no
// event keeps the distance the previous step computed. A write between two reads can move
// one (here the sound control register turning the sample events on), and the next read's
// step stops at it: every sample boundary from then on gets its pump at its cycle.
TEST_F(DeviceServiceTest, AWriteBetweenPollsIsSeenByTheNextStep)
{
    psx_set_midframe_audio_pump(note_pump);
    s_pumps.clear();
    mmio_write16(0x1F801DAA, 0); // sample events off
    psx_advance_cycles(768 + 638 - psx_cycle_count % 768);
    for (int i = 0; i < 4; i++) { // a poll every 20 cycles, the distance kept between them
        psx_advance_cycles(20);
        mmio_read32(0x1F801070);
    }
    mmio_write16(0x1F801DAA, 0x40); // 50 cycles before a boundary, which the next poll passes
    ASSERT_EQ(psx_cycle_count % 768, 718u);
    const u64 first = psx_cycle_count + 50;
    while (psx_cycle_count < first + 2 * 768) {
        psx_advance_cycles(100);
        mmio_read32(0x1F801070);
    }
    EXPECT_EQ(s_pumps, (std::vector<u64> { first, first + 768, first + 2 * 768 }));
    mmio_write16(0x1F801DAA, 0);
}

TEST_F(DeviceServiceTest, FrozenTimeNeverAdvancesDevices)
{
    PsxCycleFreezeState st;
    ASSERT_EQ(psx_cycle_freeze_begin(&st, 0, nullptr), 1);
    timers_write(0x1F801120, 0);
    psx_advance_cycles(100000);
    psx_devices_service_to_now();
    EXPECT_EQ(timers[2].value, 0);
    EXPECT_EQ(cycles_since_vblank, 0u);
    psx_cycle_freeze_end(&st);
}

TEST_F(DeviceServiceTest, VblankCountMatchesCyclesInNtscAndPal)
{
    struct Case {
        u32 frame;
        u64 cycles;
        u64 vblanks;
    } cases[] = {
        {564480, 564479, 0}, {564480, 564480, 1}, {564480, 10 * 564480ull + 3, 10},
        {677376, 564480, 0}, {677376, 677376 * 7ull - 1, 6}, {677376, 677376 * 7ull, 7},
    };
    for (const Case& c : cases) {
        psx_cycles_reset_for_boot();
        interrupts_init();
        g_psx_vblank_cycles = c.frame;
        u64 left = c.cycles;
        while (left) {
            u32 step = (u32)std::min<u64>(left, 3001); // odd steps cross frame edges mid-step
            psx_advance_cycles(step);
            left -= step;
        }
        psx_devices_service_to_now();
        EXPECT_EQ(g_vblank_raise_count, c.vblanks) << c.frame << " x " << c.cycles;
        EXPECT_EQ(cycles_since_vblank, c.cycles % c.frame);
    }
}

TEST_F(DeviceServiceTest, SeveralFramesAtOnceAndNoneInsideAHandler)
{
    cycles_since_vblank = 0;
    in_exception = 1;
    interrupts_advance_cycles(1128965);
    EXPECT_EQ(g_vblank_raise_count, 0u) << "no vblank inside an exception handler";
    in_exception = 0;
    interrupts_service_scheduled_events();
    EXPECT_EQ(g_vblank_raise_count, 2u);
    EXPECT_EQ(cycles_since_vblank, 5u);
}

TEST_F(DeviceServiceTest, NextEventHonoursTheMask)
{
    cycles_since_vblank = g_psx_vblank_cycles; // due
    i_mask = 0;
    EXPECT_EQ(cycles_to_next_event(), 0xFFFFFFFFu);
    i_mask = 1;
    EXPECT_EQ(cycles_to_next_event(), 0u);
    timers_write(0x1F801100 + 8, 50);
    timers_write(0x1F801100 + 4, 0x50);
    cycles_since_vblank = 0;
    i_mask = 0x10;
    EXPECT_EQ(cycles_to_next_event(), 50u);
    EXPECT_EQ(devices_cycles_to_next_idle_event(), 50u);
}

TEST_F(DeviceServiceTest, InterruptSnapshotSectionForms)
{
    i_stat = 0x85;
    i_mask = 0x7F;
    cycles_since_vblank = 4242;
    u8 sec[12];
    ASSERT_EQ(interrupts_snapshot_bytes(), 12u);
    interrupts_snapshot_write(sec);
    i_stat = i_mask = cycles_since_vblank = 0;
    EXPECT_EQ(interrupts_snapshot_read(sec, 10), 0);
    EXPECT_EQ(i_mask, 0u) << "a refused section changes nothing";
    ASSERT_EQ(interrupts_snapshot_read(sec, 12), 1);
    EXPECT_EQ(i_stat, 0x85u);
    EXPECT_EQ(i_mask, 0x7Fu);
    EXPECT_EQ(cycles_since_vblank, 4242u);
    EXPECT_TRUE(cpu.cop0[PSX_COP0_CAUSE] & 0x400) << "IP2 mirrors the restored lines";
    ASSERT_EQ(interrupts_snapshot_read(sec, 8), 1);
    EXPECT_EQ(cycles_since_vblank, 0u);
}
