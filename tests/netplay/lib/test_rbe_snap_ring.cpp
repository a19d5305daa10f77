// The snapshot ring's edge cases: depths, which slot a store takes (the smallest unsigned tick
// evicted, never just the cursor's slot; a freed slot before any eviction), replacement in
// place, dropping, the newest tick of a range, the ends of an empty ring, refused stores, the save and load calls, null
// rings and the clock on the library's seam. Leaks and double frees are the sanitizers' to see.
#include "netplay/lib/rbe_snap_ring.h"

#include "netplay/lib/sknt_os.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Ties the ring's lifetime to a unique_ptr, so a test that returns early from a failed ASSERT
// still destroys its ring and the buffers stored in it.
struct RingDeleter {
    void operator()(RbeSnapRing* r) const { rbe_snap_ring_destroy(r); }
};
using RingPtr = std::unique_ptr<RbeSnapRing, RingDeleter>;

// Comes from malloc because a store that succeeds hands the buffer to the ring, which frees it
// later. The mark fills the first four of the eight bytes; the other four stay unset and must not
// be compared.
void* buffer(uint32_t mark)
{
    void* b = std::malloc(8);
    std::memcpy(b, &mark, 4);
    return b;
}

uint32_t mark_of(const void* b)
{
    uint32_t m;
    std::memcpy(&m, b, 4);
    return m;
}

// Marks the buffer with its own tick. A failed ASSERT here returns from this helper alone, and the
// calling test carries on.
void store(RbeSnapRing* r, uint32_t tick) { ASSERT_EQ(rbe_snap_ring_store(r, tick, buffer(tick), 8), 1); }

TEST(SnapRing, DepthsAreClamped)
{
    // Zero asks for the default depth of 40, and anything above 512 is cut to 512, so 600 gives
    // 512.
    const struct {
        uint32_t asked, depth;
    } cases[] = {{0, 40}, {1, 1}, {512, 512}, {600, 512}};
    for (const auto& c : cases) {
        RingPtr r(rbe_snap_ring_create(c.asked));
        ASSERT_TRUE(r);
        EXPECT_EQ(rbe_snap_ring_depth(r.get()), c.depth);
        EXPECT_EQ(rbe_snap_ring_count(r.get()), 0u);
    }
}

TEST(SnapRing, AFullRingGivesUpItsSmallestTickNotTheCursorsSlot)
{
    // Storing in falling order puts 12, 11 and 10 in slots 0, 1 and 2, and the third store wraps
    // the cursor to 0. The cursor then points at the largest tick and the smallest sits in slot 2,
    // so evicting by cursor and evicting by tick give different results.
    RingPtr r(rbe_snap_ring_create(3));
    for (uint32_t t : {12u, 11u, 10u})
        store(r.get(), t);
    ASSERT_EQ(r->cursor, 0u);
    store(r.get(), 13);
    EXPECT_FALSE(rbe_snap_ring_has(r.get(), 10));
    EXPECT_EQ(r->slots[0].tick, 12u) << "the cursor's slot is kept";
    EXPECT_EQ(r->slots[2].tick, 13u);
    // Slot 2 was refilled, and (2 + 1) % 3 is 0.
    EXPECT_EQ(r->cursor, 0u) << "after the evicted slot";
    EXPECT_EQ(rbe_snap_ring_count(r.get()), 3u);

    // The same tick again replaces its buffer in place.
    void* again = buffer(1111);
    ASSERT_EQ(rbe_snap_ring_store(r.get(), 11, again, 8), 1);
    size_t size = 0;
    EXPECT_EQ(rbe_snap_ring_peek(r.get(), 11, &size), again) << "handed out without a copy";
    EXPECT_EQ(size, 8u);
    // Replacing a held tick moves neither its slot nor the cursor, and it evicts nothing.
    EXPECT_EQ(r->slots[1].tick, 11u);
    EXPECT_EQ(r->cursor, 0u);

    // A dropped slot is filled before anything is evicted.
    EXPECT_EQ(rbe_snap_ring_drop_tick(r.get(), 11), 1);
    EXPECT_EQ(rbe_snap_ring_drop_tick(r.get(), 11), 0);
    // Slot 1 is free while the cursor is at 0 and 12 is the smallest tick held. Storing 14 must
    // therefore take slot 1 and leave 12 alone.
    store(r.get(), 14);
    EXPECT_EQ(r->slots[1].tick, 14u);
    EXPECT_TRUE(rbe_snap_ring_has(r.get(), 12));
    EXPECT_TRUE(rbe_snap_ring_has(r.get(), 13));
}

TEST(SnapRing, TicksCompareUnsigned)
{
    RingPtr r(rbe_snap_ring_create(2));
    // As a signed number 0xFFFFFFF0 is -16, and in wrap-around order it comes 21 ticks before 5.
    // Either reading would make it the oldest; the plain unsigned one makes it the newest, so
    // storing 6 evicts 5.
    store(r.get(), 0xFFFFFFF0u);
    store(r.get(), 5);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(r.get()), 5u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(r.get()), 0xFFFFFFF0u);
    store(r.get(), 6);
    EXPECT_FALSE(rbe_snap_ring_has(r.get(), 5));
    EXPECT_TRUE(rbe_snap_ring_has(r.get(), 0xFFFFFFF0u));
    EXPECT_EQ(rbe_snap_ring_drop_after(r.get(), 6), 1) << "0xFFFFFFF0 is after 6";
}

TEST(SnapRing, DropAfterAndClear)
{
    RingPtr r(rbe_snap_ring_create(8));
    for (uint32_t t = 10; t <= 15; t++)
        store(r.get(), t);
    // The bound itself is kept: 13, 14 and 15 go, 12 stays, and the result is the number dropped.
    EXPECT_EQ(rbe_snap_ring_drop_after(r.get(), 12), 3);
    EXPECT_EQ(rbe_snap_ring_count(r.get()), 3u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(r.get()), 12u);
    // Clearing empties the slots but leaves the cursor where it was, so the next store does not
    // necessarily begin at slot 0.
    const uint32_t cursor = r->cursor;
    rbe_snap_ring_clear(r.get());
    EXPECT_EQ(rbe_snap_ring_count(r.get()), 0u);
    EXPECT_EQ(r->cursor, cursor);
    // Zero is also a valid tick, so this answer alone cannot tell an empty ring from one holding
    // tick 0; the count can.
    EXPECT_EQ(rbe_snap_ring_oldest_tick(r.get()), 0u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(r.get()), 0u);
    store(r.get(), 20);
    EXPECT_EQ(rbe_snap_ring_count(r.get()), 1u);
}

// The newest held tick of a range is the first a downward walk over it meets, for every range
// about a sparse ring, ends included; wide ranges and the top of the tick space cost one pass.
TEST(SnapRing, TheNewestWithinARangeIsWhatAWalkDownMeets)
{
    RingPtr r(rbe_snap_ring_create(8));
    for (uint32_t t : {3u, 7u, 8u, 20u, 33u})
        store(r.get(), t);
    // The grid includes reversed ranges (lo above hi), for which the walk never enters its body
    // and the ring must answer 0.
    for (uint32_t lo = 0; lo <= 40; lo++)
        for (uint32_t hi = 0; hi <= 40; hi++) {
            uint32_t walk = 0;
            bool held = false;
            // The test compares before it decrements: for 3..5, t starts at 6 and the body sees 5,
            // 4, 3. This also ends correctly at lo = 0, where a t >= lo test would hold forever.
            // hi + 1 would wrap to 0 for the largest tick, so that end is covered by the table
            // below.
            for (uint32_t t = hi + 1; t-- > lo && !held;)
                if (rbe_snap_ring_has(r.get(), t)) {
                    walk = t;
                    held = true;
                }
            // A value outside the grid, so the check below shows that a range with no held tick
            // leaves the output untouched.
            uint32_t got = 0xABCDu;
            ASSERT_EQ(rbe_snap_ring_newest_within(r.get(), lo, hi, &got), held ? 1 : 0) << lo << ".." << hi;
            EXPECT_EQ(got, held ? walk : 0xABCDu) << lo << ".." << hi;
        }
    store(r.get(), 0xFFFFFFFFu);
    const struct {
        uint32_t lo, hi;
        int found;
        uint32_t tick;
    } cases[] = {{0, 0xFFFFFFFEu, 1, 33}, {34, 0xFFFFFFFEu, 0, 0}, {0, 0xFFFFFFFFu, 1, 0xFFFFFFFFu},
                 {0xFFFFFFFFu, 0xFFFFFFFFu, 1, 0xFFFFFFFFu}, {21, 7, 0, 0}};
    for (const auto& c : cases) {
        uint32_t got = 0;
        EXPECT_EQ(rbe_snap_ring_newest_within(r.get(), c.lo, c.hi, &got), c.found) << c.lo << ".." << c.hi;
        EXPECT_EQ(got, c.tick) << c.lo << ".." << c.hi;
    }
}

TEST(SnapRing, RefusedStoresLeaveTheBufferWithTheCaller)
{
    RingPtr r(rbe_snap_ring_create(2));
    uint8_t mine[8] = {}; // not from the heap: freeing it would be caught
    EXPECT_EQ(rbe_snap_ring_store(r.get(), 3, mine, 0), 0);
    EXPECT_EQ(rbe_snap_ring_store(r.get(), 3, nullptr, 8), 0);
    EXPECT_EQ(rbe_snap_ring_store(nullptr, 3, mine, 8), 0);
    // Starts nonzero to prove that a miss writes 0 to the size as well as returning null.
    size_t size = 77;
    EXPECT_EQ(rbe_snap_ring_peek(r.get(), 3, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(rbe_snap_ring_count(r.get()), 0u);
}

// Plays the caller's side of save and load. The fields set what the next save returns and hands
// over, and load records what the ring passed in. The table keeps a pointer to this object, so the
// object must outlive the table and stay where it is.
struct Io {
    int save_result = 1;
    void* hand_over = nullptr;
    size_t size = 0;
    uint32_t loaded_tick = 0;
    const void* loaded = nullptr;
    RbeSnapIo table()
    {
        RbeSnapIo io {};
        io.user = this;
        io.save = [](void* u, uint32_t, void** data, size_t* size) {
            auto* s = static_cast<Io*>(u);
            *data = s->hand_over;
            *size = s->size;
            return s->save_result;
        };
        io.load = [](void* u, uint32_t tick, const void* data, size_t) {
            auto* s = static_cast<Io*>(u);
            s->loaded_tick = tick;
            s->loaded = data;
            // An arbitrary nonzero result, so that the test can see load pass the callback's own
            // answer back unchanged.
            return 42;
        };
        return io;
    }
};

TEST(SnapRing, SaveAndLoadThroughTheCallersCalls)
{
    RingPtr r(rbe_snap_ring_create(4));
    Io s;
    RbeSnapIo io = s.table();
    uint8_t not_handed[8] = {};
    s.save_result = 0; // failed: whatever it left in the pointer stays the callback's
    s.hand_over = not_handed;
    s.size = 8;
    EXPECT_EQ(rbe_snap_ring_save(r.get(), 1, &io), 0);
    s.save_result = 1;
    s.hand_over = buffer(0);
    s.size = 0; // handed over with nothing in it: freed
    EXPECT_EQ(rbe_snap_ring_save(r.get(), 1, &io), 0);
    s.hand_over = buffer(7);
    s.size = 8;
    EXPECT_EQ(rbe_snap_ring_save(r.get(), 1, &io), 1);
    EXPECT_EQ(rbe_snap_ring_count(r.get()), 1u);
    EXPECT_EQ(rbe_snap_ring_load(r.get(), 1, &io), 42);
    EXPECT_EQ(s.loaded_tick, 1u);
    EXPECT_EQ(mark_of(s.loaded), 7u);
    // Tick 2 was never saved. The callback would have answered 42, so 0 means that it was not
    // reached.
    EXPECT_EQ(rbe_snap_ring_load(r.get(), 2, &io), 0);
    io.load = nullptr;
    EXPECT_EQ(rbe_snap_ring_load(r.get(), 1, &io), 0);
    io.save = nullptr;
    EXPECT_EQ(rbe_snap_ring_save(r.get(), 1, &io), 0);
    EXPECT_EQ(rbe_snap_ring_save(r.get(), 1, nullptr), 0);
}

TEST(SnapRing, NullRings)
{
    size_t size = 5;
    rbe_snap_ring_destroy(nullptr);
    rbe_snap_ring_clear(nullptr);
    EXPECT_EQ(rbe_snap_ring_depth(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_count(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_has(nullptr, 0), 0);
    EXPECT_EQ(rbe_snap_ring_peek(nullptr, 0, &size), nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(rbe_snap_ring_drop_tick(nullptr, 0), 0);
    EXPECT_EQ(rbe_snap_ring_drop_after(nullptr, 0), 0);
    EXPECT_EQ(rbe_snap_ring_oldest_tick(nullptr), 0u);
    EXPECT_EQ(rbe_snap_ring_newest_tick(nullptr), 0u);
    // Even the full tick range finds nothing in a null ring, and the null output pointer is
    // accepted here.
    EXPECT_EQ(rbe_snap_ring_newest_within(nullptr, 0, 0xFFFFFFFFu, nullptr), 0);
    Io s;
    const RbeSnapIo io = s.table();
    EXPECT_EQ(rbe_snap_ring_save(nullptr, 0, &io), 0);
    EXPECT_EQ(rbe_snap_ring_load(nullptr, 0, &io), 0);
}

TEST(SnapRing, TheClockFollowsTheLibrarysSeam)
{
    // Static storage lets the lambda read it without a capture, which it needs to convert to a
    // plain function pointer.
    static uint64_t now = 123456789;
    static const SkntOsClock clock {[](void*) { return now; }, nullptr, nullptr, nullptr};
    sknt_os_clock_set(&clock);
    EXPECT_EQ(rbe_mono_ms(), 123456789);
    now += 16;
    EXPECT_EQ(rbe_mono_ms(), 123456805);
    // Puts the real clock back; otherwise later tests in this process would still read the frozen
    // one.
    sknt_os_clock_set(nullptr);
    EXPECT_GT(rbe_mono_ms(), 0);
}

} // namespace
