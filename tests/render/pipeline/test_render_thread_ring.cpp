// The render-thread ring and the present thread's slot queue on their own, with fake
// callbacks (no OpenGL): delivery and layout of records, the half-ring limit, frame pacing,
// borrowing, and the slot queue's blocking, stop and refusals. The same file also builds
// under ThreadSanitizer (tests_render_thread_tsan).
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "render/pipeline/present_thread.h"
#include "render/pipeline/render_thread.h"

namespace {

using namespace std::chrono_literals;

// The graphics context as a token: at most one thread may hold it at a time.
std::atomic<std::thread::id> s_ctx_owner;
// A violation is a bind while some thread still owns the token, or an unbind by a thread that does
// not own it.
std::atomic<int> s_ctx_violations, s_render_binds;

// The compare-exchange does the check and the change in one step: a bind expects no owner and
// stores the caller's id, an unbind expects the caller and stores none. It returns 1 even on a
// violation, so the run goes on and TearDown reports the count.
int fake_ctx(void*, int bind)
{
    const std::thread::id me = std::this_thread::get_id(), none{};
    std::thread::id want = bind ? none : me;
    if (!s_ctx_owner.compare_exchange_strong(want, bind ? me : none))
        s_ctx_violations++;
    // Binds made by the test thread are left out, so a test can tell whether the render thread
    // took the context again.
    if (bind && rt_on_render_thread())
        s_render_binds++;
    return 1;
}

// Written on the render thread and read by the test thread, hence the atomics.
struct Delivery {
    std::atomic<u64> count{0}, bad{0};
    std::atomic<int> gate{1}; // 0 holds the render thread inside the next execute
    std::atomic<const RtRecord*> last{nullptr};
};
Delivery* s_del;

// Command 7's payload (other ids are not checked): u32 index, u32 the header's sequence number as seen by the producer, u32 CRC-32 of
// the bytes after it.
void checking_exec(void*, const RtRecord* rec, const void* payload)
{
    // The gate comes before all bookkeeping, so a held record is not yet in count or last.
    while (!s_del->gate.load())
        std::this_thread::sleep_for(1ms);
    s_del->last = rec;
    const u8* p = static_cast<const u8*>(payload);
    // The id 8 records in these tests leave their payload unwritten, so they are counted but not
    // checked.
    if (rec->id == 7 && rec->payload_bytes >= 12) {
        u32 idx, seq, crc;
        std::memcpy(&idx, p, 4);
        std::memcpy(&seq, p + 4, 4);
        std::memcpy(&crc, p + 8, 4);
        const u32 got = u32(crc32(0, p + 12, rec->payload_bytes - 12));
        // count is still the number of records already run, so it is also the index this one must
        // carry: a lost, repeated or swapped record shows up here. A test that uses put_checked
        // must therefore number from 0 and send no other records in between.
        if (idx != s_del->count.load() || seq != rec->seq || got != crc)
            s_del->bad++;
    }
    s_del->count++;
}

class RingTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        s_del = &del;
        // The test thread starts out as owner, as if it had made the context current. A bind by
        // another thread before this one lets go counts as a violation.
        s_ctx_owner = std::this_thread::get_id();
        s_ctx_violations = 0;
        s_render_binds = 0;
    }
    void TearDown() override
    {
        // The stop comes first because the checks below describe the state after it, and because
        // the callback reaches del through s_del, which must not outlive the fixture's use of it.
        rt_stop();
        EXPECT_EQ(s_ctx_owner.load(), std::this_thread::get_id()) << "the caller has the context";
        EXPECT_EQ(s_ctx_violations.load(), 0) << "two threads held the context";
    }
    void start(int max_ahead = 8, u64 bytes = RT_MIN_RING_BYTES)
    {
        RtConfig cfg{bytes, max_ahead, checking_exec, fake_ctx, nullptr, nullptr};
        ASSERT_EQ(rt_start(&cfg), 1);
    }
    Delivery del;
};

// Writes one checked record of n payload bytes (n >= 12) with index idx.
void put_checked(u32 idx, u32 n, std::mt19937& rng)
{
    // The payload is written straight into the ring. With n below 12 the subtraction for the CRC
    // length would wrap around.
    u8* p = static_cast<u8*>(rt_cmd_begin(7, 0, n));
    ASSERT_NE(p, nullptr);
    for (u32 i = 12; i < n; i++)
        p[i] = u8(rng());
    // The record header lies directly before the payload, so index -1 is this record, and its
    // sequence number is already set before the commit.
    const u32 seq = reinterpret_cast<const RtRecord*>(p)[-1].seq;
    // For n = 12 this covers no bytes and gives 0, and checking_exec computes the same.
    const u32 crc = u32(crc32(0, p + 12, n - 12));
    std::memcpy(p, &idx, 4);
    std::memcpy(p + 4, &seq, 4);
    std::memcpy(p + 8, &crc, 4);
    // All payload writes must come before the commit, since the render thread may read the record
    // from then on.
    rt_cmd_commit();
}

TEST_F(RingTest, StressDeliversEveryRecordOnceInOrderIntact)
{
    start(3);
    std::mt19937 rng(1234);
    const u32 total = 20000;
    for (u32 i = 0; i < total; i++) {
        // Mostly small records, now and then one big enough to wrap the 1 MiB ring quickly.
        const u32 n = 12 + (rng() % 8 == 0 ? rng() % 60000 : rng() % 200);
        // Payloads run from 12 to 60011 bytes, under the half-ring limit. They average about 3.8
        // KB, so 20000 of them push some 77 MB through the ring.
        put_checked(i, n, rng);
        // Frame ends fall between records at 0, 97, 194 and so on, so pacing and ring space are
        // exercised together.
        if (i % 97 == 0)
            rt_frame_end();
    }
    rt_drain();
    EXPECT_EQ(del.count.load(), total);
    EXPECT_EQ(del.bad.load(), 0u);
    RtStats st{};
    rt_get_stats(&st);
    // Fillers written at the wraps must not be counted as records.
    EXPECT_EQ(st.records, total);
    EXPECT_GT(st.ring_high_water, 0u);
    EXPECT_LE(st.ring_high_water, u64(RT_MIN_RING_BYTES));
}

TEST_F(RingTest, RecordsNeverCrossTheEndAndFillersCoverTheRest)
{
    start();
    const u64 size = RT_MIN_RING_BYTES, half = size / 2;
    std::mt19937 rng(1);
    // Record bytes: half, a quarter (ends at 3/4), then half again: it cannot fit in the last
    // quarter, so a filler covers it and the record starts at offset 0.
    struct Step {
        u32 payload;
        u64 expect_offset;
    };
    // Each payload is 16 bytes short of its region to leave room for the header: half - 16 plus 16
    // is exactly half the ring.
    const Step steps[] = {{u32(half - 16), 0}, {u32(size / 4 - 16), half}, {u32(half - 16), 0},
                          // Then half and half: the second ends exactly at the ring's end, and
                          // the next one starts at 0 with no filler.
                          {u32(half - 16), half}, {100, 0}};
    u8* base = nullptr;
    for (u32 i = 0; i < sizeof steps / sizeof steps[0]; i++) {
        u8* p = static_cast<u8*>(rt_cmd_begin(8, 0, steps[i].payload));
        ASSERT_NE(p, nullptr) << i;
        // The first record starts at offset 0, so stepping back over its 16-byte header gives the
        // start of the ring.
        if (!base)
            base = p - 16;
        EXPECT_EQ(u64(p - 16 - base), steps[i].expect_offset) << "record " << i;
        const RtRecord* h = reinterpret_cast<const RtRecord*>(p - 16);
        // Header plus payload, rounded up to 16: a payload of 100 gives 131 & ~15 = 128 bytes.
        EXPECT_EQ(h->bytes, (steps[i].payload + 31) & ~15u);
        EXPECT_EQ(h->payload_bytes, steps[i].payload);
        // The filler is already in place before the commit, because reserving the third record
        // wrote it. Its id 0 is what sets it apart from commands, which may not use that id.
        if (i == 2) {
            const RtRecord* f = reinterpret_cast<const RtRecord*>(base + 3 * size / 4);
            EXPECT_EQ(f->bytes, size / 4);
            EXPECT_EQ(f->id, 0);
            EXPECT_EQ(f->flags, 0);
        }
        rt_cmd_commit();
        // Draining each time empties the ring, so the third step's filler and record, three
        // quarters of the ring together, need not wait for earlier records.
        rt_drain();
    }
    // Five records and no filler reach the callback, and the pointer it gets is into the ring
    // itself.
    EXPECT_EQ(del.count.load(), 5u);
    EXPECT_EQ(del.last.load(), reinterpret_cast<const RtRecord*>(base)) << "last at offset 0";
}

TEST_F(RingTest, HalfTheRingIsAcceptedOneRoundedByteMoreRefused)
{
    start();
    const u32 half = RT_MIN_RING_BYTES / 2;
    // The reservation stays open until the commit below, so the next call meets it still pending.
    EXPECT_NE(rt_cmd_begin(8, 0, half - 16), nullptr);
    EXPECT_EQ(rt_cmd_begin(7, 0, 4), nullptr) << "reservations do not nest";
    rt_cmd_commit();
    // One payload byte more rounds up to half + 16 bytes, which is over the limit.
    EXPECT_EQ(rt_cmd_begin(7, 0, half - 15), nullptr);
    EXPECT_EQ(rt_cmd_begin(0, 0, 4), nullptr) << "id 0 is not a command";
    RtStats st{};
    rt_get_stats(&st);
    // Only the size refusal counts as oversize, not the nested call or the one with id 0.
    EXPECT_EQ(st.oversize, 1u);
    EXPECT_EQ(st.records, 1u);
}

TEST_F(RingTest, OneFrameAheadBlocksAtTheSecondFrameEnd)
{
    start(1);
    // The gate closes before the producer starts, so the render thread is stuck in the one record
    // and can consume no frame.
    del.gate = 0;
    std::atomic<int> ends{0};
    // The second frame end blocks until the gate opens, so it needs a thread of its own; the test
    // thread does the opening.
    std::thread producer([&] {
        rt_cmd_begin(8, 0, 12);
        rt_cmd_commit();
        rt_frame_end();
        ends++;
        rt_frame_end();
        ends++;
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ends.load(), 1) << "the second frame end waits for the render thread";
    del.gate = 1;
    producer.join();
    EXPECT_EQ(ends.load(), 2);
    rt_drain();
    RtStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.frames_ahead_waits, 1u);
    EXPECT_EQ(st.frames_produced, 2u);
    EXPECT_EQ(rt_backpressure_events(), 1u);
    EXPECT_EQ(rt_frames_ahead(), 0);
}

TEST_F(RingTest, BorrowDrainsFirstAndFramesWhileHeldAreConsumedAtOnce)
{
    start();
    std::mt19937 rng(5);
    for (u32 i = 0; i < 300; i++)
        put_checked(i, 64, rng);
    // This ends the first frame, which is why the borrow below is logged with frame 1.
    rt_frame_end();
    rt_acquire("vram_read");
    EXPECT_EQ(del.count.load(), 300u) << "every earlier record ran before the borrow";
    EXPECT_EQ(s_ctx_owner.load(), std::this_thread::get_id());
    EXPECT_EQ(rt_held(), 1);
    RtStats before{};
    rt_get_stats(&before);
    // With the context borrowed, the frame goes straight to both counters instead of through the
    // ring.
    rt_frame_end();
    RtStats st{};
    rt_get_stats(&st);
    EXPECT_EQ(st.frames_produced, before.frames_produced + 1);
    EXPECT_EQ(st.frames_consumed, before.frames_consumed + 1);
    EXPECT_EQ(st.bytes, before.bytes) << "nothing is written while borrowed";
    rt_release();
    rt_acquire(nullptr);
    RtAcquireEvent ev[4];
    ASSERT_EQ(rt_acquire_events(ev, 4), 2);
    // Events come newest first, and a null reason is stored as "?".
    EXPECT_STREQ(ev[0].reason, "?");
    EXPECT_STREQ(ev[1].reason, "vram_read");
    EXPECT_EQ(ev[1].frame, 1u);
    rt_release();
    rt_get_stats(&st);
    EXPECT_EQ(st.acquires, 2u);
    EXPECT_EQ(st.releases, 2u);
}

TEST_F(RingTest, StopWhileBorrowedLeavesTheContextWithTheCaller)
{
    start();
    rt_acquire("sync_cpu");
    // Read after the borrow, so the bind from starting up is already included and any increase
    // comes from the stop.
    const int binds = s_render_binds.load();
    rt_stop();
    EXPECT_EQ(s_render_binds.load(), binds) << "the render thread did not bind again";
    EXPECT_EQ(rt_running(), 0);
    // The stop ends the borrow by itself, without rt_release.
    EXPECT_EQ(rt_held(), 0);
    EXPECT_EQ(rt_cmd_begin(7, 0, 4), nullptr) << "no reservation after stop";
}

TEST_F(RingTest, StartRefusals)
{
    // Each case spoils one thing in an otherwise valid setup: a size below the minimum, a size
    // that is not a power of two, no execute callback, no context callback.
    struct Case {
        u64 bytes;
        bool exec, ctx;
    } cases[] = {{RT_MIN_RING_BYTES / 2, true, true}, {RT_MIN_RING_BYTES * 3, true, true},
                 {RT_MIN_RING_BYTES, false, true}, {RT_MIN_RING_BYTES, true, false}};
    for (const Case& c : cases) {
        RtConfig cfg{c.bytes, 2, c.exec ? checking_exec : nullptr, c.ctx ? fake_ctx : nullptr,
                     nullptr, nullptr};
        EXPECT_EQ(rt_start(&cfg), 0);
    }
    EXPECT_EQ(rt_start(nullptr), 0);
    start();
    // This config would be accepted on its own, so only the running thread can explain the
    // refusal.
    RtConfig again{RT_MIN_RING_BYTES, 2, checking_exec, fake_ctx, nullptr, nullptr};
    EXPECT_EQ(rt_start(&again), 0) << "already running";
}

// A tick asked for on the render thread fires while it sleeps.
std::atomic<int> s_ticks;
// The return value is the time of the next tick, and 0 asks for none: calls 1 and 2 ask for one 2
// ms later, call 3 ends the chain.
u64 counting_tick(void*, u64 now)
{
    return ++s_ticks < 3 ? now + 2000000 : 0;
}
void tick_asking_exec(void*, const RtRecord*, const void*) { rt_tick_at(rt_now_ns() + 1000000); }

TEST_F(RingTest, TicksFireWhileTheRenderThreadSleeps)
{
    s_ticks = 0;
    RtConfig cfg{RT_MIN_RING_BYTES, 2, tick_asking_exec, fake_ctx, nullptr, counting_tick};
    ASSERT_EQ(rt_start(&cfg), 1);
    rt_tick_at(1); // not the render thread: ignored
    rt_cmd_begin(7, 0, 0);
    rt_cmd_commit();
    rt_drain();
    // The drain only proves that the record ran; the ticks come later, so they are polled for
    // about a second.
    for (int i = 0; i < 200 && s_ticks.load() < 3; i++)
        std::this_thread::sleep_for(5ms);
    EXPECT_EQ(s_ticks.load(), 3) << "one asked tick, then two the callback asked for";
}

// ---- Present thread ----------------------------------------------------------------------

struct Presents {
    std::atomic<int> gate{1};
    std::atomic<int> shown{0};
    std::vector<u64> disposed; // written by the present thread under the queue's lock only
    // Not atomic, so it is changed only while no present thread is running.
    int ctx_ok = 1;
};
Presents* s_pr;

int pt_ctx(void*, int bind) { return bind ? s_pr->ctx_ok : 1; }
// The result encodes both inputs, so a test can tell which present it came from: payload 20 in
// slot 1 gives 121.
u64 pt_present(void*, int slot, u64 payload)
{
    while (!s_pr->gate.load())
        std::this_thread::sleep_for(1ms);
    s_pr->shown++;
    return payload + 100 + u64(slot);
}
void pt_dispose(void*, u64 r) { s_pr->disposed.push_back(r); }

class PresentThreadTest : public ::testing::Test {
  protected:
    void SetUp() override { s_pr = &pr; }
    void TearDown() override { pt_stop(); }
    int start(int slots)
    {
        PtConfig cfg{slots, pt_ctx, pt_present, pt_dispose, nullptr};
        return pt_start(&cfg);
    }
    Presents pr;
};

TEST_F(PresentThreadTest, WithTwoSlotsTheSecondSubmitWaitsForTheFirstPresent)
{
    ASSERT_EQ(start(2), 1);
    pr.gate = 0;
    // The nonzero start values show that the call really writes the zeros.
    u64 res = 7, wait = 7;
    // The return value is the slot to use next; slot 1 has not been presented yet, so no result
    // comes with it.
    EXPECT_EQ(pt_submit(1, &res, &wait), 1);
    EXPECT_EQ(res, 0u);
    EXPECT_EQ(wait, 0u);
    // -2 cannot be mistaken for the -1 of a refused submit.
    std::atomic<int> back{-2};
    std::thread producer([&] { back = pt_submit(2, &res, &wait); });
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(back.load(), -2) << "every slot is queued or being presented";
    pr.gate = 1;
    producer.join();
    EXPECT_EQ(back.load(), 0);
    EXPECT_EQ(res, 101u) << "slot 0's present result comes back with it";
    EXPECT_GT(wait, 0u);
    PtStats st{};
    pt_get_stats(&st);
    EXPECT_EQ(st.producer_waits, 1u);
    EXPECT_EQ(st.submits, 2u);
    EXPECT_EQ(st.slots, 2);
}

TEST_F(PresentThreadTest, StopPresentsWhatIsQueuedThenDisposesEveryResult)
{
    ASSERT_EQ(start(3), 1);
    pr.gate = 0;
    EXPECT_EQ(pt_submit(10, nullptr, nullptr), 1);
    EXPECT_EQ(pt_submit(20, nullptr, nullptr), 2);
    // The stop waits for the present held at the gate, so it runs on another thread while this one
    // opens the gate.
    std::thread stopper([] { pt_stop(); });
    std::this_thread::sleep_for(20ms);
    pr.gate = 1;
    stopper.join();
    EXPECT_EQ(pr.shown.load(), 2);
    // Sorting keeps the order of disposal out of the check: 10 in slot 0 gives 110, 20 in slot 1
    // gives 121.
    std::sort(pr.disposed.begin(), pr.disposed.end());
    EXPECT_EQ(pr.disposed, (std::vector<u64>{110, 121}));
    EXPECT_EQ(pt_current(), -1);
    PtStats st{};
    pt_get_stats(&st);
    EXPECT_EQ(st.presents, 2u);
    EXPECT_GE(st.queued_high, 1);
}

TEST_F(PresentThreadTest, RefusalsAndTheStoppedQueue)
{
    for (int slots : {0, 1, 5})
        EXPECT_EQ(start(slots), 0) << slots;
    pr.ctx_ok = 0;
    EXPECT_EQ(start(2), 0) << "the thread could not bind its context";
    EXPECT_EQ(pt_running(), 0);
    u64 res = 9, wait = 9;
    // A refused submit still clears both outputs.
    EXPECT_EQ(pt_submit(1, &res, &wait), -1);
    EXPECT_EQ(res, 0u);
    EXPECT_EQ(wait, 0u);
    EXPECT_EQ(pt_current(), -1);
    pr.ctx_ok = 1;
    ASSERT_EQ(start(4), 1);
    EXPECT_EQ(pt_current(), 0);
    EXPECT_EQ(start(4), 0) << "already running";
}

} // namespace
