// The control queues fed by a hand-driven peer: duplicates folded, a full RB_SYNC queue
// dropping and counting with one line, episode eviction, updates in place, the newest 256
// frame commits, the rollback peer filter, MODSET into a short buffer, MODSET_ACK in slot
// order, another rollback epoch dropped, and what a hard resync empties.
#include "netplay/lib/sknt_session_queues.h"

#include "session_harness.h"

#include <gtest/gtest.h>

using namespace sknt_test;

namespace {

using Dgram = std::vector<uint8_t>;

// The six trailing values are fixed, so two of these messages differ only by slot, epoch and
// mismatch. Equal arguments therefore make a true duplicate, and a new mismatch alone makes a new
// entry.
Dgram rb_sync(uint8_t slot, uint32_t epoch, uint32_t mismatch)
{
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_rb_sync(b, n, SKNT_PROTO_TAG, k_word, slot, epoch, mismatch, 2, 3, 1, 4, 5);
    });
}
// Epoch and load name an entry, while ready is the part that a repeat may change: the same epoch
// and load with ready 0 and then 1 must leave one entry. The fixed 0xC0DE is read back after the
// eviction check.
Dgram rb_baseline(uint8_t slot, uint32_t epoch, uint32_t load, uint32_t ready)
{
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_rb_baseline(b, n, SKNT_PROTO_TAG, k_word, slot, epoch, load, 0xC0DE, ready, 7, 8);
    });
}
Dgram rb_post(uint8_t slot, uint32_t epoch)
{
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_rb_post(b, n, SKNT_PROTO_TAG, k_word, slot, epoch, 10, 11, 12, 1);
    });
}
Dgram rb_resolved(uint8_t slot, uint32_t tick)
{
    return encode(
        [&](uint8_t* b, size_t n) { return sknt_proto_encode_rb_resolved(b, n, SKNT_PROTO_TAG, k_word, slot, tick); });
}
// The digest is three times the tick, so a taken entry shows that both values came from the same
// datagram: tick 44 must come with 132.
Dgram frame_commit(uint32_t tick)
{
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_rb_frame_commit(b, n, SKNT_PROTO_TAG, k_word, 1, tick, tick * 3);
    });
}
// The rows carry no tick of their own here. The message gives 100 as the first tick and 2 as the
// count, and the receiver must number the rows 100 and 101. Negative sticks and 0xFFFE show up a
// lost sign or a narrowed field.
Dgram seal_rows(uint8_t slot, uint32_t epoch)
{
    SkntInputFrame rows[2] = {};
    rows[0].buttons = 0xFFFE;
    rows[0].lx = -5;
    rows[1].buttons = 0x1234;
    rows[1].lx = 7;
    rows[1].ly = -9;
    rows[1].pad_type = 0x41;
    rows[1].predicted = 1;
    rows[1].present = 1;
    rows[1].rx = 0x80;
    rows[1].ry = 0x90;
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_rb_seal_rows(b, n, SKNT_PROTO_TAG, k_word, slot, epoch, 20, 30, 1, 100, rows, 2);
    });
}
Dgram modset_ack(uint8_t slot, uint8_t status, const char* text)
{
    return encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_modset_ack(b, n, SKNT_PROTO_TAG, k_word, slot, status, text);
    });
}

// The whole list is sent before the first pump, so one call is one burst. The number of rounds is
// fixed and nothing here checks that all datagrams arrived; the counts in the tests do that.
void deliver_all(HostVsRaw& h, const std::vector<Dgram>& all)
{
    for (const Dgram& d : all)
        h.peer.send(d, h.host.port);
    for (int i = 0; i < 10; i++) {
        sknt_session_wait_recv(h.host.s, 5);
        sknt_session_pump(h.host.s);
    }
}

// Counts by emptying: the queue is gone afterwards, so a test that wants the values must take them
// first. The take function has to return 0 on an empty queue or the loop would not end.
int drain_count(SkntSession* s, int (*take)(SkntSession*))
{
    int n = 0;
    while (take(s))
        n++;
    return n;
}

// This wrapper and the three below pass null for all outputs and so share one signature, which
// lets the table and drain_count hold them as plain function pointers.
int take_sync(SkntSession* s)
{
    return sknt_session_take_rb_sync(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
int take_baseline(SkntSession* s)
{
    return sknt_session_take_rb_baseline(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}
int take_post(SkntSession* s)
{
    return sknt_session_take_rb_post(s, nullptr, nullptr, nullptr, nullptr, nullptr);
}
int take_commit(SkntSession* s)
{
    return sknt_session_take_rb_frame_commit(s, nullptr, nullptr);
}

// One session serves all the steps, and the drop counter runs on through them. Each step must
// leave its queue empty, or the full-queue counts of the later steps would be off.
TEST(SkntSessionQueues, ArrivalRulesPerType)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    const struct {
        const char* what;
        std::vector<Dgram> send;
        int (*take)(SkntSession*);
        int queued;
        // A running total for the session, not a count per row. It stays 0 here because folding a
        // repeat, updating in place and ignoring our own slot are not counted as drops.
        uint32_t drops_after;
    } rows[] = {
        {"the same RB_SYNC three times", {rb_sync(1, 9, 1), rb_sync(1, 9, 1), rb_sync(1, 9, 1)}, take_sync, 1, 0},
        {"our own slot", {rb_sync(0, 9, 1), rb_post(0, 1)}, take_sync, 0, 0},
        {"an RB_BASELINE repeated updates in place", {rb_baseline(1, 4, 1, 0), rb_baseline(1, 4, 1, 1)}, take_baseline,
         1, 0},
        {"two RB_POST of other tips", {rb_post(1, 1), rb_post(1, 2)}, take_post, 2, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        deliver_all(h, row.send);
        // Only the row's own type is drained. The RB_POST sent from slot 0 in the second row
        // would, if it had been queued, turn the last row's 2 into 3.
        EXPECT_EQ(drain_count(s, row.take), row.queued);
        EXPECT_EQ(sknt_session_rb_ctrl_dropped(s), row.drops_after);
    }

    // The tagged epoch: the same RB_SYNC with a suffix of epoch 1 is dropped at epoch 0.
    Dgram tagged = rb_sync(1, 9, 3);
    // The suffix takes two bytes, so the buffer grows first. The call gets the length without them
    // and the full capacity, and returns the new total length.
    tagged.resize(tagged.size() + 2);
    ASSERT_EQ(sknt_proto_tag_rb_epoch(tagged.data(), tagged.size() - 2, tagged.size(), 1), int(tagged.size()));
    deliver_all(h, {tagged});
    // This drop is not counted either: after the overflow below the total is 1, not 2.
    EXPECT_EQ(drain_count(s, take_sync), 0);

    // 33 different RB_SYNC: 32 queued, one dropped with one line.
    std::vector<Dgram> many;
    // Mismatch runs from 100 to 132, because equal messages would fold into one entry and never
    // fill the queue.
    for (uint32_t i = 0; i < 33; i++)
        many.push_back(rb_sync(1, 9, 100 + i));
    testing::internal::CaptureStderr();
    deliver_all(h, many);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "skiff_net: RB_SYNC dropped -- episode-control queue full (32 entries, 1 dropped this session); the "
              "host is not draining rb_* messages between pumps\n");
    EXPECT_EQ(sknt_session_rb_ctrl_dropped(s), 1u);
    uint32_t mismatch = 0;
    // Entries come out oldest first. Seeing 100 here with 31 behind it means that the 33rd arrival
    // was turned away and nothing already queued was lost.
    ASSERT_EQ(sknt_session_take_rb_sync(s, nullptr, &mismatch, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(mismatch, 100u);
    EXPECT_EQ(sknt_session_rb_last_take_from(s), 1);
    EXPECT_EQ(drain_count(s, take_sync), 31);

    // 32 baselines of episode 4: one of episode 5 evicts the oldest, another of 4 is dropped.
    std::vector<Dgram> base;
    // Loads 10 to 41 differ, so none of them updates an earlier entry and the queue is exactly
    // full.
    for (uint32_t i = 0; i < 32; i++)
        base.push_back(rb_baseline(1, 4, 10 + i, 0));
    deliver_all(h, base);
    testing::internal::CaptureStderr();
    deliver_all(h, {rb_baseline(1, 5, 99, 0), rb_baseline(1, 4, 98, 0)});
    testing::internal::GetCapturedStderr();
    // Two datagrams met a full queue, yet the total rises only from 1 to 2.
    EXPECT_EQ(sknt_session_rb_ctrl_dropped(s), 2u);
    uint32_t epoch = 0, load = 0, core = 0, ready = 9;
    ASSERT_EQ(sknt_session_take_rb_baseline(s, &epoch, &load, &core, &ready, nullptr, nullptr), 1);
    EXPECT_EQ(load, 11u) << "the oldest (load 10) was evicted";
    EXPECT_EQ(core, 0xC0DEu);
    // After the eviction the queue holds loads 11 to 41 and the one of episode 5, 32 in all. One
    // was taken above, so 31 remain; a queued load 98 would make it 32.
    int left = drain_count(s, take_baseline);
    EXPECT_EQ(left, 31);

    // Resolved ticks keep the later one per sender; frame commits keep the newest 256.
    deliver_all(h, {rb_resolved(1, 50), rb_resolved(1, 40)});
    uint32_t tick = 0;
    // The 40 that arrives after the 50 neither replaces it nor waits behind it, so the second take
    // finds nothing.
    ASSERT_EQ(sknt_session_take_rb_resolved(s, &tick), 1);
    EXPECT_EQ(tick, 50u);
    EXPECT_EQ(sknt_session_take_rb_resolved(s, &tick), 0);
    std::vector<Dgram> commits;
    for (uint32_t i = 0; i < 300; i++)
        commits.push_back(frame_commit(i));
    // Two halves with pumps between them keep the socket from having to hold 300 datagrams at
    // once.
    deliver_all(h, std::vector<Dgram>(commits.begin(), commits.begin() + 150));
    deliver_all(h, std::vector<Dgram>(commits.begin() + 150, commits.end()));
    uint32_t digest = 0;
    // Here a full queue gives up its oldest entry, unlike RB_SYNC: 300 sent less 256 kept means
    // that ticks 0 to 43 are gone and 44 is first.
    ASSERT_EQ(sknt_session_take_rb_frame_commit(s, &tick, &digest), 1);
    EXPECT_EQ(tick, 44u);
    EXPECT_EQ(digest, 132u);
    EXPECT_EQ(drain_count(s, take_commit), 255);
}

TEST(SkntSessionQueues, PeerFilterSealRowsAndModSets)
{
    HostVsRaw h;
    SkntSession* s = h.host.s;
    sknt_session_set_rb_peer_slot(s, 1);
    // With the filter on slot 1, the RB_POST of slot 2 is ignored but its seal rows still pass. Of
    // the three seal rows two are queued, since a duplicate must match in sender as well as
    // content.
    deliver_all(h, {rb_post(2, 1), seal_rows(2, 3), rb_post(1, 1), seal_rows(2, 3), seal_rows(1, 3)});
    uint32_t epoch = 0;
    ASSERT_EQ(sknt_session_take_rb_post(s, &epoch, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(sknt_session_rb_last_take_from(s), 1) << "slot 2's RB_POST was ignored";
    EXPECT_EQ(take_post(s), 0);
    // The take call is given no capacity, so the array must have room for all the rows a message
    // brings.
    SkntInputFrame rows[24] = {};
    uint16_t count = 0;
    uint32_t first = 0;
    ASSERT_EQ(sknt_session_take_rb_seal_rows(s, &epoch, nullptr, nullptr, nullptr, &first, rows, &count), 1);
    EXPECT_EQ(epoch, 3u);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(rows[0].tick, 100u);
    EXPECT_EQ(rows[0].buttons, 0xFFFE);
    EXPECT_EQ(rows[0].lx, -5);
    EXPECT_EQ(sknt_session_rb_last_take_from(s), 2);
    const SkntInputFrame& r1 = rows[1];
    EXPECT_EQ(r1.tick, 101u);
    EXPECT_EQ(std::vector<int>({r1.buttons, r1.lx, r1.ly, r1.pad_type, r1.predicted, r1.present, r1.rx, r1.ry}),
              std::vector<int>({0x1234, 7, -9, 0x41, 1, 1, 0x80, 0x90}));
    // The repeat from slot 2 was a duplicate; the same rows from slot 1 are not.
    ASSERT_EQ(sknt_session_take_rb_seal_rows(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
    EXPECT_EQ(sknt_session_rb_last_take_from(s), 1);
    EXPECT_EQ(sknt_session_take_rb_seal_rows(s, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);

    std::string text(100, 'm');
    deliver_all(h, {encode([&](uint8_t* b, size_t n) {
        return sknt_proto_encode_modset(b, n, SKNT_PROTO_TAG, k_word, 1, text.c_str());
    })});
    char small[50];
    // A text of 100 characters does not fit 50 bytes, and the result is 0 rather than a shortened
    // text. The caller must bring a large enough buffer to the first call.
    EXPECT_EQ(sknt_session_take_modset(s, small, sizeof small), 0);
    EXPECT_EQ(sknt_session_take_modset(s, small, sizeof small), 0) << "consumed unread";
    deliver_all(h, {modset_ack(3, 7, "three"), modset_ack(1, 5, "one, a longer text"), modset_ack(9, 1, "x")});
    uint8_t status = 0;
    char buf[8];
    ASSERT_EQ(sknt_session_take_modset_ack(s, &status, buf, sizeof buf), 1);
    EXPECT_EQ(status, 5);
    // Unlike MODSET, an acknowledgement is cut to fit: seven characters and the terminator fill
    // the eight bytes. Slot 1 comes out before slot 3 although it arrived later.
    EXPECT_STREQ(buf, "one, a ");
    EXPECT_EQ(sknt_session_rb_last_take_from(s), 1);
    ASSERT_EQ(sknt_session_take_modset_ack(s, &status, buf, sizeof buf), 1);
    EXPECT_EQ(status, 7);
    EXPECT_STREQ(buf, "three");
    EXPECT_EQ(sknt_session_take_modset_ack(s, &status, buf, sizeof buf), 0) << "slot 9 was ignored";

    // A hard resync empties the rollback queues; MODSET and the SIO notices survive it.
    deliver_all(h, {rb_sync(1, 1, 1), rb_resolved(1, 5), encode([&](uint8_t* b, size_t n) {
                        return sknt_proto_encode_modset(b, n, SKNT_PROTO_TAG, k_word, 1, "kept");
                    }),
                    encode([&](uint8_t* b, size_t n) {
                        return sknt_proto_encode_sio_multi_xfer(b, n, SKNT_PROTO_TAG, k_word, 1, 1, 2, 3, 4);
                    })});
    // The messages were pumped in before this call, so what is missing afterwards was emptied by
    // it. It also resets the last sender to -1 and moves the rollback epoch from 0 to 1, which the
    // send below shows.
    sknt_session_hard_resync(s);
    EXPECT_EQ(take_sync(s), 0);
    EXPECT_EQ(sknt_session_take_rb_resolved(s, nullptr), 0);
    EXPECT_EQ(sknt_session_rb_last_take_from(s), -1);
    char kept[8];
    EXPECT_EQ(sknt_session_take_modset(s, kept, sizeof kept), 1);
    EXPECT_STREQ(kept, "kept");
    uint8_t a = 0;
    uint32_t b = 0;
    uint16_t c = 0, d = 0;
    EXPECT_EQ(sknt_session_poll_sio_multi_xfer(s, &a, &b, &c, &d), 1);
    // The four fields were sent as 1, 2, 3 and 4.
    EXPECT_EQ(a + b + c + d, 10u);

    // Senders need a running session; what they send carries the rollback epoch.
    h.peer.drain(1);
    EXPECT_EQ(sknt_session_send_rb_resolved(s, 77), 0);
    auto got = h.peer.take(SKNT_MSG_RB_RESOLVED);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].resolved_tick, 77u);
    EXPECT_EQ(got[0].rb_epoch, 1);
    // A count of 1 with null rows is refused.
    EXPECT_EQ(sknt_session_send_rb_seal_rows(s, 1, 2, 3, 0, 0, nullptr, 1), -1);
    EXPECT_EQ(sknt_session_send_sio_multi_xfer(s, 1, 2, 3, 4), 0);
    // One call puts two datagrams on the wire.
    EXPECT_EQ(h.peer.take(SKNT_MSG_SIO_MULTI_XFER).size(), 2u);
    // The state is set by hand to one that is not running, and the senders then return -1.
    s->state = 1;
    EXPECT_EQ(sknt_session_send_rb_sync(s, 1, 2, 3, 4, 5, 6, 7), -1);
    EXPECT_EQ(sknt_session_send_modset(s, "x"), -1);
}

} // namespace
