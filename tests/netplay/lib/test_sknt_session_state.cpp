// State transfer and probes: blobs of 1 byte, 1 MiB and 8 MiB from a host to one guest over a
// LAN socket and to three guests over a LAN hub arrive equal; over ICE a silent receiver
// shrinks the window to its floor; against a hand-driven host, the repeated BEGIN, a wrong
// checksum, and the BEGINs a guest must ignore; probes answered by every guest or not; a
// silent receiver dropped so the rest completes.
#include "netplay/lib/sknt_session_state.h"

#include "session_harness.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sknt_test;

namespace {

// A side's index in the vector is also its slot, which is why the tests use sides[1] for slot 1.
// The sides are owned here, and the sessions go with the Match.
struct Match {
    std::vector<std::unique_ptr<Side>> sides; // [0] is the host
    // Returns borrowed pointers in slot order, built anew on each call and good only while the
    // Match lives.
    std::vector<SkntSession*> all() const
    {
        std::vector<SkntSession*> v;
        for (auto& s : sides)
            v.push_back(s->s);
        return v;
    }
    // players sessions: a direct pair for 2 without a hub, else a LAN hub and its guests.
    Match(int players, bool hub, bool test_clock = false)
    {
        for (int i = 0; i < players; i++) {
            sides.push_back(std::make_unique<Side>());
            sides.back()->create(sides.back()->config(uint8_t(players), uint8_t(i)), test_clock);
        }
        if (hub) {
            // The hub must be open before the guests join, because they are pointed at the port it
            // got.
            sides[0]->hub();
            for (int i = 1; i < players; i++)
                sides[i]->lan(sides[0]->port);
        } else {
            // The guest opens first, with no host port to name yet, so that its own port exists
            // when the host is pointed at it.
            sides[1]->lan(0);
            sides[0]->lan(sides[1]->port);
        }
        // All the sides are pumped together, as each needs the others' answers to start. An ASSERT
        // cannot stand in a constructor, so a failed start is recorded but the test body still
        // runs.
        EXPECT_TRUE(pump_until(all(), [&] {
            for (auto& s : sides)
                if (!sknt_session_is_running(s->s))
                    return false;
            return true;
        }));
    }
};

// The same size and seed give the same bytes, so a test can rebuild what it sent. The sum wraps at
// 32 bits, which is wanted. The top byte is used because the low bits of such a generator repeat
// soon, the lowest byte after 256 steps.
std::vector<uint8_t> blob(uint32_t size, uint32_t seed)
{
    std::vector<uint8_t> b(size);
    for (uint32_t i = 0; i < size; i++) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = uint8_t(seed >> 24);
    }
    return b;
}

// One bit stands for one chunk received, so the sum is the number of chunks that have arrived.
int popcount_bits(const SkntStateReceiver& r)
{
    int n = 0;
    for (uint8_t b : r.chunk_bits)
        n += __builtin_popcount(b);
    return n;
}

// Runs one transfer through its whole life: begin on the host, pump until complete, then take,
// compare and finish on each guest, and last on the host. It needs an idle match and leaves one
// behind, which is how the callers can loop over sizes. An ASSERT that fails in here ends only
// this helper, not the calling test.
void transfer_and_check(Match& m, uint32_t size)
{
    SCOPED_TRACE(size);
    // The size is also the seed, so a blob left over from the previous size would not compare
    // equal.
    std::vector<uint8_t> data = blob(size, size);
    SkntSession* host = m.sides[0]->s;
    ASSERT_EQ(sknt_session_state_begin(host, 2, 0x5A, data.data(), size), 0);
    EXPECT_EQ(sknt_session_state_busy(host), 1);
    // The host's flag is set once no receiver is pending, so after this wait every guest must have
    // the blob ready. The raised limit leaves room for the 8 MiB case.
    ASSERT_TRUE(pump_until(
        m.all(), [&] { return host->sender.complete != 0; }, 200000));
    for (size_t i = 1; i < m.sides.size(); i++) {
        SkntSession* g = m.sides[i]->s;
        // Receivers are indexed by the slot of the sender, and the host is slot 0.
        const SkntStateReceiver& r = g->receivers[0];
        if (size == SKNT_STATE_MAX_BYTES) {
            // 8388608 bytes in 7490 chunks fit a chunk of 1120 bytes: 7489 full ones make 8387680,
            // and the last carries the remaining 928.
            EXPECT_EQ(popcount_bits(r), 7490);
        }
        uint8_t kind = 0, flags = 0;
        const uint8_t* buf = nullptr;
        uint32_t got = 0;
        int from = -1;
        // The pointer leads to the session's own buffer, so the comparison is made before finish
        // gives the transfer up.
        ASSERT_EQ(sknt_session_state_take_ready_from(g, &kind, &flags, &buf, &got, &from), 1);
        EXPECT_EQ(kind, 2);
        EXPECT_EQ(flags, 0x5A);
        EXPECT_EQ(from, 0);
        ASSERT_EQ(got, size);
        EXPECT_EQ(memcmp(buf, data.data(), size), 0);
        sknt_session_state_finish(g, 0);
        EXPECT_EQ(sknt_session_state_busy(g), 0);
        // This is 1 after each of the three sizes, so it belongs to the current transfer and is
        // not a sum over the match.
        EXPECT_EQ(g->inbound[0].applied, 1u);
    }
    int from = -1;
    // The sender has its own blob to take as well, reported as coming from slot 0. Its finish is
    // the last step, and the sender is idle only after it.
    ASSERT_EQ(sknt_session_state_take_ready_from(host, nullptr, nullptr, nullptr, nullptr, &from), 1);
    EXPECT_EQ(from, 0);
    sknt_session_state_finish(host, 0);
    EXPECT_EQ(host->sender.active, 0);
}

TEST(SkntSessionState, BlobsArriveEqualOverALanSocketAndALanHub)
{
    {
        Match pair(2, false);
        // The sizes cover a single short chunk, many chunks, and the exact upper limit.
        for (uint32_t size : {1u, 1u << 20, SKNT_STATE_MAX_BYTES})
            transfer_and_check(pair, size);
        // The buffer really has the size that is passed, so the refusal comes from the limit and
        // not from a null or short argument.
        std::vector<uint8_t> too_big(SKNT_STATE_MAX_BYTES + 1);
        EXPECT_EQ(sknt_session_state_begin(pair.sides[0]->s, 2, 0, too_big.data(), uint32_t(too_big.size())), -1);
        uint8_t one = 1;
        // Kind decides who may send: a guest may not start kind 0, and the host may not start 5 or
        // 7. The same kind 5 is accepted from the guest just below.
        const struct {
            int side;
            uint8_t kind;
        } refused[] = {{1, 0}, {0, 5}, {0, 7}};
        for (const auto& r : refused)
            EXPECT_EQ(sknt_session_state_begin(pair.sides[r.side]->s, r.kind, 0, &one, 1), -1) << int(r.kind);
        // A guest's upload goes to the host.
        ASSERT_EQ(sknt_session_state_begin(pair.sides[1]->s, 5, 0, &one, 1), 0);
        // The top two bits of the id hold the sender's slot, here 1. An id of the guest therefore
        // cannot equal one of the host, whose ids begin at 1 with those bits clear.
        EXPECT_EQ(pair.sides[1]->s->sender.transfer_id >> 30, 1u);
        ASSERT_TRUE(pump_until(pair.all(), [&] { return pair.sides[1]->s->sender.complete != 0; }));
        EXPECT_EQ(sknt_session_state_take_ready(pair.sides[0]->s, nullptr, nullptr, nullptr, nullptr), 1);
    }
    Match hub(4, true);
    for (uint32_t size : {1u, 1u << 20, SKNT_STATE_MAX_BYTES})
        transfer_and_check(hub, size);
}

// Reports every byte as sent and delivers none, so the sender sees a link that takes everything
// and a peer that never acknowledges.
int swallow(void*, const void*, size_t n)
{
    return int(n);
}
// Leaves the buffer and the size alone and returns 1, so a pump finds nothing to read.
int nothing(void*, void*, size_t, size_t*)
{
    return 1;
}

TEST(SkntSessionState, OverIceASilentReceiverShrinksTheWindowToItsFloor)
{
    TestClock clock;
    Side host;
    host.create(host.config(2, 0), true);
    SkntSession* s = host.s;
    // Only a non-null address is needed. The two callbacks ignore their first argument, so nothing
    // reads this as a real agent.
    static int agent;
    // The transport is filled in by hand, with no handshake. The running state is set last, when
    // the callbacks are already in place.
    s->transport.kind = SKNT_TRANSPORT_ICE;
    s->transport.ice_send = swallow;
    s->transport.ice_recv = nothing;
    s->transport.single_agent = &agent;
    s->state = 3;
    std::vector<uint8_t> data = blob(1 << 20, 3);
    testing::internal::CaptureStderr();
    ASSERT_EQ(sknt_session_state_begin(s, 0, 0, data.data(), uint32_t(data.size())), 0);
    EXPECT_EQ(s->sender.window, 32768u);
    EXPECT_EQ(s->sender.chunk_budget, 16u);
    EXPECT_EQ(s->sender.timeout_ms, 80u);
    struct Step {
        uint32_t window, budget, timeout;
    };
    std::vector<Step> seen;
    // Each round moves the clock by exactly the timeout in force, so each pump sees one expiry.
    // The step must be read before the pump, because the pump changes it.
    for (int i = 0; i < 8; i++) {
        TestClock::now() += s->sender.timeout_ms;
        sknt_session_pump(s);
        seen.push_back({s->sender.window, s->sender.chunk_budget, s->sender.timeout_ms});
    }
    std::string log = testing::internal::GetCapturedStderr();
    // Window and chunk budget halve together, 32768 and 16 to 16384 and 8, then stop at 8192 and
    // 4. The timeout grows by 20 ms each time, from 80 up to 180, and goes on growing after the
    // window has reached its floor.
    const Step want[] = {{16384, 8, 100}, {8192, 4, 120}, {8192, 4, 140}, {8192, 4, 160},
                         {8192, 4, 180},  {8192, 4, 180}, {8192, 4, 180}, {8192, 4, 180}};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(seen[i].window, want[i].window) << i;
        EXPECT_EQ(seen[i].budget, want[i].budget) << i;
        EXPECT_EQ(seen[i].timeout, want[i].timeout) << i;
    }
    // The line still shows the starting values, so it was printed before the first halving.
    EXPECT_NE(log.find("sknt_state: xfer_id=1 op=0 0/1048576 acked (0 KiB/s) cwnd=32768 chunks=16 to=80ms (ice)"),
              std::string::npos)
        << log;
}

// A guest running against a hand-driven host.
struct GuestVsRaw {
    // Declared first, the clock is made before the guest that runs on it and is destroyed after
    // it.
    TestClock clock;
    RawPeer host;
    Side guest;
    GuestVsRaw()
    {
        // The guest is slot 1 of three, which leaves slot 0 for the host played by hand and slot 2
        // for another guest whose messages can be imitated.
        guest.create(guest.config(3, 1), true);
        guest.lan(host.port);
        // One START from slot 0 is enough to set the guest running; no other player has to appear.
        send(encode([](uint8_t* b, size_t n) { return sknt_proto_encode_start(b, n, SKNT_PROTO_TAG, k_word, 0); }));
        EXPECT_TRUE(sknt_session_is_running(guest.s));
        // Whatever the guest sent while joining is thrown away, so the later checks see only its
        // answers.
        host.drain(2);
    }
    void send(const std::vector<uint8_t>& d)
    {
        // One datagram, one pump: the guest has dealt with it before the next is sent, so the
        // answers can be checked step by step.
        host.send(d, guest.port);
        sknt_session_wait_recv(guest.s, 20);
        sknt_session_pump(guest.s);
    }
    // The slot is only what the message claims. The datagram itself leaves from the host's socket
    // in every case, and the flags stay 0.
    std::vector<uint8_t> begin(uint8_t slot, uint8_t kind, uint32_t id, uint32_t size, uint32_t checksum)
    {
        return encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_state_begin(b, n, SKNT_PROTO_TAG, k_word, slot, kind, 0, id, size, checksum);
        });
    }
    // The index is fixed at 0, so the data must be a blob that fits in one chunk.
    std::vector<uint8_t> chunk(uint32_t id, const std::vector<uint8_t>& data)
    {
        return encode([&](uint8_t* b, size_t n) {
            return sknt_proto_encode_state_chunk(b, n, SKNT_PROTO_TAG, k_word, 0, id, 0, data.data(), int(data.size()));
        });
    }
    // Gives the byte counts of the acknowledgements since the last call, in order, and uses them
    // up. An empty list means that the guest stayed silent.
    std::vector<uint32_t> acks()
    {
        std::vector<uint32_t> v;
        for (const SkntMsg& m : host.take(SKNT_MSG_STATE_ACK))
            v.push_back(m.ack_received);
        return v;
    }
};

TEST(SkntSessionState, AGuestAnswersRepeatsFromMemoryAndFailsAWrongChecksum)
{
    GuestVsRaw g;
    std::vector<uint8_t> data = blob(10, 1);
    uint32_t sum = sknt_checksum(data.data(), data.size());
    // BEGINs a guest ignores: no acknowledgement, nothing started.
    const struct {
        const char* what;
        uint8_t slot, kind;
        uint32_t id, size;
    } ignored[] = {
        {"size 0", 0, 1, 3, 0},          {"size 8 MiB + 1", 0, 1, 3, SKNT_STATE_MAX_BYTES + 1},
        {"id 0", 0, 1, 0, 10},           {"kind 5 to a guest", 0, 5, 3, 10},
        {"kind 1 from slot 2", 2, 1, 3, 10}, {"from our own slot", 1, 1, 3, 10},
    };
    // Each row has one thing wrong and carries the right checksum otherwise. No transfer has been
    // remembered yet, so id 3 is not refused for being old.
    for (const auto& b : ignored) {
        SCOPED_TRACE(b.what);
        g.send(g.begin(b.slot, b.kind, b.id, b.size, sum));
        EXPECT_TRUE(g.acks().empty());
        EXPECT_EQ(sknt_session_state_inbound_mask(g.guest.s), 0u);
        EXPECT_EQ(sknt_session_state_busy(g.guest.s), 0);
    }
    g.send(g.begin(0, 1, 7, 10, sum));
    // The BEGIN alone is answered with 0 bytes received, and the mask then has bit 0 set for slot
    // 0.
    EXPECT_EQ(g.acks(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(sknt_session_state_inbound_mask(g.guest.s), 1u);
    // An inbound transfer holds the ticks back, and the stall reason says so.
    EXPECT_EQ(sknt_session_try_admit(g.guest.s, 0), 0);
    EXPECT_STREQ(sknt_admit_stall_name(g.guest.s->stall_reason), "state_xfer");
    // A chunk shorter than its place (the bitmap counts whole chunks) is not taken.
    g.send(g.chunk(7, std::vector<uint8_t>(data.begin(), data.begin() + 6)));
    // The six bytes are neither acknowledged nor counted, and the transfer stays open for the full
    // chunk that follows.
    EXPECT_TRUE(g.acks().empty());
    EXPECT_EQ(sknt_session_state_inbound_mask(g.guest.s), 1u);
    g.send(g.chunk(7, data));
    EXPECT_EQ(g.acks(), (std::vector<uint32_t>{10}));
    ASSERT_EQ(sknt_session_state_take_ready(g.guest.s, nullptr, nullptr, nullptr, nullptr), 1);
    sknt_session_state_finish(g.guest.s, 0);
    // A host that missed the last acknowledgement would repeat its BEGIN. It is told 10 bytes
    // again, and no new transfer starts: the mask stays 0.
    g.send(g.begin(0, 1, 7, 10, sum));
    EXPECT_EQ(g.acks(), (std::vector<uint32_t>{10})) << "a finished transfer is acknowledged whole";
    EXPECT_EQ(sknt_session_state_inbound_mask(g.guest.s), 0u);
    g.send(g.begin(0, 1, 6, 10, sum)); // behind the remembered id
    EXPECT_TRUE(g.acks().empty());

    // A wrong checksum: no full acknowledgement, the buffer freed, the failure reported.
    testing::internal::CaptureStderr();
    // Id 8 is ahead of the remembered 7, so this counts as a new transfer. Only the announced
    // checksum is wrong; the data is good.
    g.send(g.begin(0, 1, 8, 10, sum ^ 0x1111u));
    g.send(g.chunk(8, data));
    std::string err = testing::internal::GetCapturedStderr();
    // The single 0 answers the BEGIN. No 10 follows the chunk, so the sender cannot take the
    // transfer for done.
    EXPECT_EQ(g.acks(), (std::vector<uint32_t>{0}));
    EXPECT_EQ(sknt_session_state_inbound_mask(g.guest.s), 0u);
    EXPECT_EQ(sknt_session_state_busy(g.guest.s), 0);
    SkntSessionStats st;
    sknt_session_get_stats(g.guest.s, &st);
    EXPECT_EQ(st.transfer_failed, 1);
    EXPECT_EQ(st.failed_transfer_id, 8u);
    EXPECT_EQ(st.failed_expected_checksum, sum ^ 0x1111u);
    EXPECT_EQ(st.failed_actual_checksum, sum);
    char line[160];
    snprintf(line, sizeof line,
             "sknt_state: xfer_id=8 from slot 0 failed: checksum 0x%08X expected, 0x%08X received\n", sum ^ 0x1111u,
             sum);
    EXPECT_EQ(err, line);
    // Compare id 7 above, whose repeat was answered in full: a failed id is remembered too, but
    // gets silence.
    g.send(g.begin(0, 1, 8, 10, sum ^ 0x1111u));
    g.send(g.chunk(8, data));
    EXPECT_TRUE(g.acks().empty()) << "repeats of the failed transfer get nothing";
}

TEST(SkntSessionState, ProbesEndWithDoneWhenEveryGuestHasTheBlob)
{
    Match m(3, true);
    SkntSession* host = m.sides[0]->s;
    // Slot 1 always has the blob, so slot 2 alone decides the combined answer, first yes and then
    // no. The second round starts on the same match and so needs the first to have ended cleanly.
    for (int answer_of_slot2 : {1, 0}) {
        SCOPED_TRACE(answer_of_slot2);
        ASSERT_EQ(sknt_session_state_probe(host, 2, 1, 4096, 0xC0FFEEu), 0);
        EXPECT_EQ(sknt_session_state_probe(host, 2, 1, 4096, 0xC0FFEEu), -1) << "one probe at a time";
        for (int slot = 1; slot <= 2; slot++) {
            SkntSession* g = m.sides[slot]->s;
            // Asking whether a probe is pending does not use it up: the same call is repeated
            // below to read size and checksum.
            ASSERT_TRUE(pump_until(m.all(), [&] { return sknt_session_state_probe_pending(g, nullptr, nullptr, nullptr, nullptr); }));
            uint32_t size = 0, sum = 0;
            sknt_session_state_probe_pending(g, nullptr, nullptr, &size, &sum);
            EXPECT_EQ(size, 4096u);
            EXPECT_EQ(sum, 0xC0FFEEu);
            EXPECT_EQ(sknt_session_state_probe_reply(g, slot == 1 ? 1 : answer_of_slot2), 0);
        }
        int all = -1;
        ASSERT_TRUE(pump_until(m.all(), [&] { return sknt_session_state_probe_take_reply(host, &all); }));
        EXPECT_EQ(all, answer_of_slot2);
        int has = -1;
        // The answer of a single slot can still be read after the combined one was taken.
        EXPECT_EQ(sknt_session_state_probe_take_reply_from(host, 2, &has), 1);
        EXPECT_EQ(has, answer_of_slot2);
        sknt_session_state_probe_finish(host);
        if (answer_of_slot2) {
            // With every answer yes, the guests leave the probe only when they hear of the host's
            // finish, so they have to be pumped.
            ASSERT_TRUE(pump_until(m.all(), [&] {
                return !m.sides[1]->s->probe.active && !m.sides[2]->s->probe.active;
            }));
        } else {
            EXPECT_EQ(m.sides[2]->s->state_busy, 1) << "a guest without the blob waits for the host's BEGIN";
            uint8_t one = 1;
            // The BEGIN releases the waiting guest. One byte is enough, since the blob need not
            // have the size that was probed.
            ASSERT_EQ(sknt_session_state_begin(host, 2, 0, &one, 1), 0);
            ASSERT_TRUE(pump_until(m.all(), [&] { return host->sender.complete != 0; }));
            EXPECT_FALSE(m.sides[2]->s->probe.active);
            sknt_session_state_finish_from(host, -1, 0);
            for (int slot = 1; slot <= 2; slot++)
                sknt_session_state_finish_from(m.sides[slot]->s, 0, 0);
        }
        EXPECT_EQ(sknt_session_state_busy(host), 0);
    }
}

// Both sides admit tick t (pumping until they do), then advance.
bool admit_both(Match& m, uint32_t t)
{
    // Each side's admission is latched, so a side that was let in is not asked again while the
    // other catches up. Neither advances until the pumping has ended.
    bool done[2] = {};
    const bool ok = pump_until(m.all(), [&] {
        for (int i = 0; i < 2; i++)
            done[i] = done[i] || sknt_session_try_admit(m.sides[i]->s, t);
        return done[0] && done[1];
    });
    for (auto& side : m.sides)
        sknt_session_advance(side->s);
    return ok;
}

TEST(SkntSessionState, ASizeZeroProbeLetsTheTicksRunAProbeOfABlobHoldsThem)
{
    Match m(2, false);
    SkntSession* host = m.sides[0]->s;
    SkntSession* guest = m.sides[1]->s;
    // A save armed for tick 6: both sides run up to it while the guest's answer waits.
    ASSERT_EQ(sknt_session_state_probe(host, 0, 3, 0, 6), 0);
    // With size 0, the last argument of the probe carries the tick 6 in the place where a blob's
    // probe has its checksum.
    ASSERT_TRUE(pump_until(m.all(), [&] { return sknt_session_state_probe_pending(guest, nullptr, nullptr, nullptr, nullptr); }));
    // Ticks 0 to 5 are all admitted although the guest has not answered yet.
    for (uint32_t t = 0; t < 6; t++)
        ASSERT_TRUE(admit_both(m, t)) << "tick " << t;
    EXPECT_EQ(sknt_session_state_probe_reply(guest, 1), 0);
    int all = -1;
    ASSERT_TRUE(pump_until(m.all(), [&] { return sknt_session_state_probe_take_reply(host, &all); }));
    EXPECT_EQ(all, 1);
    // Only one probe may be open at a time, so this one must be finished before the next can
    // start.
    sknt_session_state_probe_finish(host);
    // The slot file's probe holds both until the guest answers.
    ASSERT_EQ(sknt_session_state_probe(host, 0, 3, 4096, 0xC0FFEEu), 0);
    ASSERT_TRUE(pump_until(m.all(), [&] { return sknt_session_state_probe_pending(guest, nullptr, nullptr, nullptr, nullptr); }));
    // Tick 6 is the next one due for both, so the refusal comes from the open probe and not from a
    // wrong tick number.
    for (SkntSession* s : m.all()) {
        EXPECT_EQ(sknt_session_try_admit(s, 6), 0);
        EXPECT_STREQ(sknt_admit_stall_name(s->stall_reason), "state_xfer");
    }
}

TEST(SkntSessionState, DroppingASilentReceiverCompletesTheRest)
{
    Side host, guest;
    RawPeer silent;
    host.create(host.config(3, 0), false);
    guest.create(guest.config(3, 1), false);
    host.hub();
    guest.lan(host.port);
    // The third player exists only as these two datagrams. HELLO and READY let the match start
    // with slot 2 in it, and after that it never answers.
    for (auto& d : {encode([](uint8_t* b, size_t n) { return sknt_proto_encode_hello(b, n, SKNT_PROTO_TAG, k_word, 2, 3, 2); }),
                    encode([](uint8_t* b, size_t n) { return sknt_proto_encode_ready(b, n, SKNT_PROTO_TAG, k_word, 2); })})
        silent.send(d, host.port);
    ASSERT_TRUE(pump_until({host.s, guest.s},
                           [&] { return sknt_session_is_running(host.s) && sknt_session_is_running(guest.s); }));
    std::vector<uint8_t> data = blob(100000, 5);
    ASSERT_EQ(sknt_session_state_begin(host.s, 3, 0, data.data(), uint32_t(data.size())), 0);
    ASSERT_TRUE(pump_until({host.s, guest.s}, [&] { return guest.s->receivers[0].complete != 0; }));
    // The guest has the whole blob, but its last acknowledgement may still be on the way. These
    // pumps let the host read it, or slot 1 could appear as pending too.
    for (int i = 0; i < 20; i++)
        sknt_session_pump(host.s);
    EXPECT_EQ(sknt_session_state_pending_receivers(host.s), 1u << 2);
    uint32_t acked = 0, size = 0;
    EXPECT_EQ(sknt_session_state_progress(host.s, 1, &acked, &size), 1);
    EXPECT_EQ(acked, size);
    // Slot 2 was the only one still pending, so dropping it completes the transfer at once,
    // without another pump. A second drop finds no such receiver and returns 0.
    EXPECT_EQ(sknt_session_state_drop_peer(host.s, 2), 1);
    EXPECT_EQ(host.s->sender.complete, 1);
    EXPECT_EQ(sknt_session_state_drop_peer(host.s, 2), 0);
    SkntSessionStats st;
    sknt_session_get_stats(host.s, &st);
    // The dropped slot leaves the receiver mask as well, so both masks are 2 and agree again.
    EXPECT_EQ(st.sender_receiver_mask, 1u << 1);
    EXPECT_EQ(st.sender_done_mask, 1u << 1);
}

} // namespace
