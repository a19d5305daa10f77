// The parity and device trace rings: the newest records survive a wrap, a watched word's
// last writer is noted for a write that touches it and not for one that ends just before it,
// a trigger freezes the trace, the thread filter, and start-up's arming from the switches.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "runtime/core/util/psx_switches.h"
#include "runtime/snapshot/savestate.h"

namespace {

// Feeds hand-made records, writes and device events into the two trace rings and reads them back
// through the public getters. Guest memory is this small array, which the parity trace reaches
// through the read_word callback to find the running thread and its saved pc. SetUp starts each
// test with empty rings, both armed, and no filter, trigger or watched words; tests that need
// those call parity_trace_config again. The last test leaves the rings alone and checks only how
// start-up arms them.
u32 s_words[64]; // guest words by (address >> 2) & 63; 0x108 holds the current-thread pointer

// Addresses repeat every 256 bytes and the segment bits drop out: 0x108 lands in slot 2, 0x40 in
// slot 16 and 0x288 in slot 34.
u32& word(u32 address) { return s_words[(address >> 2) & 63]; }
u32 read_word(CPUState*, u32 address) { return word(address); }

class TraceRings : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::fill(std::begin(s_words), std::end(s_words), 0u);
        parity_trace_reset();
        device_trace_reset();
        parity_trace_config(0, 0, 136, 0, nullptr, 0);
        parity_trace_arm(1);
        device_trace_arm(1);
    }
    void TearDown() override
    {
        parity_trace_arm(0);
        device_trace_arm(0);
        parity_trace_reset();
        device_trace_reset();
        for (const char* v : {"PSX_PARITY_TRACE", "PSX_PARITY_WATCH", "PSX_PARITY_TCB", "PSX_DEVTRACE"})
            unsetenv(v);
        psx_switches_reset_for_tests();
    }
};

TEST_F(TraceRings, RingsKeepTheNewestRecordsOldestFirst)
{
    // One record more than the ring holds, so sequence number 0 is overwritten and 1 becomes the
    // oldest, while the total still counts the lost one.
    for (u32 i = 0; i < PARITY_RING_RECORDS + 1; i++)
        parity_trace_record(0, 0x80010000u + 4 * i, 0, 0, 0x80010000u + 4 * i, read_word, nullptr);
    std::vector<ParityRecord> out(PARITY_RING_RECORDS);
    ASSERT_EQ(parity_trace_get(out.data(), PARITY_RING_RECORDS), PARITY_RING_RECORDS);
    EXPECT_EQ(out.front().seq, 1u);
    EXPECT_EQ(out.back().seq, u64(PARITY_RING_RECORDS));
    EXPECT_EQ(out.back().pc, 0x80010000u + 4 * PARITY_RING_RECORDS);
    EXPECT_EQ(parity_trace_total(), u64(PARITY_RING_RECORDS) + 1);
    EXPECT_EQ(parity_trace_get(out.data(), 3), 3u);
    // A request for fewer records than are held returns the newest ones, still oldest first, so
    // the last of the three is the latest record.
    EXPECT_EQ(out[2].seq, u64(PARITY_RING_RECORDS));
    EXPECT_EQ(parity_trace_get(nullptr, 3), 0u);
    EXPECT_STREQ(parity_kind_str(out[0].kind), "dispatch");
    EXPECT_STREQ(parity_kind_str(7), "?");

    for (u32 i = 0; i < DEVICE_RING_RECORDS + 5; i++)
        device_trace_note(i % 11, i);
    std::vector<DeviceRecord> dev(10);
    ASSERT_EQ(device_trace_get(dev.data(), 10), 10u);
    EXPECT_EQ(dev[9].seq, u64(DEVICE_RING_RECORDS) + 4);
    EXPECT_EQ(dev[9].value, DEVICE_RING_RECORDS + 4);
    // The last event has number DEVICE_RING_RECORDS + 4, so the newest ten start nine earlier, at
    // DEVICE_RING_RECORDS - 5.
    EXPECT_EQ(dev[0].seq, u64(DEVICE_RING_RECORDS) - 5);
    EXPECT_STREQ(device_source_str(2), "cdrom");
    EXPECT_STREQ(device_source_str(10), "pio");
    EXPECT_STREQ(device_source_str(11), "?");
}

TEST_F(TraceRings, WatchedWordsKeepTheirLastWriter)
{
    const u32 watch[2] = {0x80020010u, 0x80020020u};
    parity_trace_config(0, 0, 136, 0, watch, 2);
    word(0x108) = 0x40;
    word(0x40) = 0xA000E35Cu; // the current thread
    // Noting a write passes no memory reader, so the writer's thread can only come from the latest
    // record; without this one wtcb would not hold the thread.
    parity_trace_record(0, 1, 0, 0, 1, read_word, nullptr); // notes the current thread
    struct {
        u32 address, size, pc;
        bool counts;
    } writes[] = {
        {0x00020013u, 1, 0x80011111u, true},   // the watched word's last byte (physical address)
        {0x8002000Fu, 1, 0x80012222u, false},  // just before it
        {0xA002000Cu, 4, 0x80013333u, false},  // the word before, ending just before it
        {0x8002000Eu, 4, 0x80014444u, true},   // overlapping its first two bytes
    };
    // The first watched word covers physical 0x20010 to 0x20013. Four bytes at 0x2000E reach
    // 0x20011 and count, while four at 0x2000C stop at 0x2000F and do not. Segment bits are
    // ignored, so the first write matches without them.
    for (const auto& w : writes) {
        // Records once just to read the present last writer. A write that misses has to leave it
        // in place, so 0x80011111 survives both misses.
        const u32 before = [&] {
            ParityRecord r;
            parity_trace_record(0, 2, 0, 0, 2, read_word, nullptr);
            parity_trace_get(&r, 1);
            return r.wpc[0];
        }();
        parity_trace_note_write(w.address, w.size, w.pc);
        ParityRecord r;
        parity_trace_record(0, 3, 0, 0, 3, read_word, nullptr);
        parity_trace_get(&r, 1);
        EXPECT_EQ(r.wpc[0], w.counts ? w.pc : before) << std::hex << w.address;
        if (w.counts) {
            EXPECT_EQ(r.wtcb[0], 0xA000E35Cu);
        }
        EXPECT_EQ(r.wpc[1], 0u);
    }
}

TEST_F(TraceRings, TriggerFreezesAndTheFilterSkipsOtherThreads)
{
    parity_trace_config(0x200, 0x80030000u, 136, 0, nullptr, 0);
    // The thread is found in two steps: 0x108 gives the pointer 0x40, and the word at 0x40 gives
    // the thread compared with the filter.
    word(0x108) = 0x40;
    word(0x40) = 0x100; // another thread runs
    // This is the trigger pc, but on the wrong thread: the filter comes first, so it neither
    // records nor freezes.
    parity_trace_record(0, 0x80030000u, 0, 0, 0x80030000u, read_word, nullptr);
    EXPECT_EQ(parity_trace_total(), 0u) << "filtered out";
    word(0x40) = 0x200;
    // 136 is the offset given to parity_trace_config, so the saved pc is read from 0x200 + 136 =
    // 0x288.
    word(0x200 + 136) = 0x80040000u; // its saved pc
    parity_trace_record(0, 0x80030004u, 0x1, 0x2, 0x80030004u, read_word, nullptr);
    // The triggering record is itself kept, with its own kind, and the freeze drops whatever
    // follows. Of the three records since the filter matched, two remain.
    parity_trace_record(0, 0x80030000u, 0, 0, 0x80030000u, read_word, nullptr);
    EXPECT_EQ(parity_trace_is_frozen(), 1);
    parity_trace_record(0, 0x80030008u, 0, 0, 0x80030008u, read_word, nullptr);
    ParityRecord r[4];
    ASSERT_EQ(parity_trace_get(r, 4), 2u);
    EXPECT_EQ(r[0].watched_epc, 0x80040000u);
    EXPECT_EQ(r[0].ra, 1u);
    EXPECT_EQ(r[1].kind, 6u);
    EXPECT_STREQ(parity_kind_str(r[1].kind), "trigger");
    parity_trace_reset();
    EXPECT_EQ(parity_trace_is_frozen(), 0);
    EXPECT_EQ(parity_trace_total(), 0u);
}

TEST_F(TraceRings, StartUpArmsFromTheSwitches)
{
    // SetUp armed both rings; they are disarmed here so that the armed state below comes from
    // start-up alone.
    parity_trace_arm(0);
    device_trace_arm(0);
    struct {
        const char* parity;
        const char* dev;
        const char* lines;
    } cases[] = {
        {nullptr, nullptr, ""},
        {nullptr, "1", "corvane: device-event trace ARMED\n"},
        {"1", nullptr,
         "corvane: parity trace ARMED tcb=0x00000000 trigger=0x800CD3F8 (3 watch)\ncorvane: device-event trace "
         "ARMED\n"},
    };
    for (const auto& c : cases) {
        for (auto [name, v] : {std::pair{"PSX_PARITY_TRACE", c.parity}, std::pair{"PSX_DEVTRACE", c.dev}})
            v ? setenv(name, v, 1) : unsetenv(name);
        // Entries are hexadecimal without a prefix and may be separated by a comma, a space or
        // both; these make the three watched words in the printed line.
        setenv("PSX_PARITY_WATCH", "80010000, 0x80010004 8001000c", 1);
        setenv("PSX_PARITY_TCB", "0", 1);
        psx_switches_reset_for_tests();
        testing::internal::CaptureStdout();
        trace_rings_arm_from_env();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.lines);
        EXPECT_EQ(parity_trace_is_armed(), c.parity != nullptr);
        // The parity switch arms the device trace as well, so either switch is enough.
        EXPECT_EQ(device_trace_is_armed(), c.parity || c.dev);
        // Disarmed after each case so that the next one cannot pass or fail on an earlier case's
        // arming.
        parity_trace_arm(0);
        device_trace_arm(0);
    }
}

} // namespace
