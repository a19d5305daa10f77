// The link simulator under a test clock: its decisions against netsim_model.py (a xorshift32
// model written from the simulator's definition), the environment's limits with their lines,
// the hold queue's overflow and the order in which held datagrams leave.
#include "netplay/lib/sknt_netsim.h"

#include "tests/support/process_run.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Drives the link simulator by hand: each test sets the SKNT_SIM_ variables, creates a simulator
// and moves s_now instead of waiting. The fixture installs a clock that returns s_now, so due
// times and the heartbeat follow it to the millisecond. Datagrams go in through hold() and come
// out through due(), which carry a small id to show which one left. Some tests also read the
// simulator's slots and counters directly. A second simulator in one test needs the first
// destroyed beforehand, because create() overwrites the pointer.
uint64_t s_now = 0;

class NetSim : public ::testing::Test {
protected:
    // Clears the variables before each test, so that settings from the shell or an earlier test
    // can't reach create(). No simulator exists yet; sim stays null until a test calls create().
    void SetUp() override
    {
        for (const char* k : k_vars)
            unsetenv(k);
        s_now = 100000;
        // Static because the clock is used through the pointer after SetUp has returned. The
        // lambda captures nothing, as a plain function pointer requires, which is why s_now lives
        // outside the fixture.
        static const SkntOsClock clock{[](void*) { return s_now; }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&clock);
    }
    void TearDown() override
    {
        sknt_netsim_destroy(sim);
        sknt_os_clock_set(nullptr);
        for (const char* k : k_vars)
            unsetenv(k);
    }
    // Creates the simulator from these settings (null: unset); its stderr in *lines.
    void create(const char* latency, const char* jitter, const char* loss, const char* seed, std::string* lines)
    {
        // Same order as k_vars: the loop pairs the two arrays by index, so a new setting must take
        // the same place in both.
        const char* values[] = {latency, jitter, loss, seed};
        for (int i = 0; i < 4; i++)
            if (values[i])
                setenv(k_vars[i], values[i], 1);
            else
                unsetenv(k_vars[i]);
        testing::internal::CaptureStderr();
        sim = sknt_netsim_create();
        *lines = testing::internal::GetCapturedStderr();
    }
    // Returns 1 when the simulator has taken the datagram, whether it holds it or drops it as
    // simulated loss, and 0 when the caller has to deliver it. Tests that need to tell a hold from
    // a drop look at sim->dropped.
    int hold(uint32_t id, const SkntSockaddrIn* from = nullptr)
    {
        uint8_t d[8] = {};
        std::memcpy(d, &id, 4);
        return sknt_netsim_hold(sim, d, sizeof d, from);
    }
    // The id of the next due datagram, or -1.
    int64_t due()
    {
        // Sized for the largest datagram the simulator holds, so a 0 here means that nothing is
        // due and not that the buffer was too small.
        uint8_t buf[SKNT_NETSIM_MAX_DATAGRAM];
        const int n = sknt_netsim_due(sim, buf, sizeof buf, nullptr);
        if (n == 0)
            return -1;
        EXPECT_EQ(n, 8);
        uint32_t id;
        std::memcpy(&id, buf, 4);
        return id;
    }

    static constexpr const char* k_vars[4] = {"SKNT_SIM_LATENCY_MS", "SKNT_SIM_JITTER_MS", "SKNT_SIM_LOSS_PCT",
                                             "SKNT_SIM_SEED"};
    SkntNetSim* sim = nullptr;
};

TEST_F(NetSim, TheSameSeedGivesTheModelsDropsAndDelays)
{
    const struct {
        const char* seed;
        const char* latency;
        const char* jitter;
        const char* loss;
    } cases[] = {
        {"0", "50", "50", "10"},      {"12345", "120", "30", "25"}, {"x", "80", "0", "40"},
        {"4294967295", "0", "0", "90"}, {"7", "2000", "2000", "0"}, {"99", "1", "1", "1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("seed ") + c.seed + " latency " + c.latency + " jitter " + c.jitter + " loss " + c.loss);
        std::string lines;
        sknt_netsim_destroy(sim);
        create(c.latency, c.jitter, c.loss, c.seed, &lines);
        ASSERT_NE(sim, nullptr);
        // Seed "x" has no digits, so strtoul gives 0 and the model runs with seed 0. The case
        // therefore also checks that the simulator reads such a text as 0.
        const unsigned seed = unsigned(std::strtoul(c.seed, nullptr, 10));
        const int count = 200; // fewer than the slots, so every kept datagram is held
        const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/netplay/lib/netsim_model.py",
                                          std::to_string(seed), c.latency, c.jitter, c.loss, std::to_string(count)});
        ASSERT_EQ(r.status, 0) << r.err;
        const nlohmann::json want = nlohmann::json::parse(r.out);
        std::vector<int64_t> got_delays;
        int dropped = 0;
        for (int i = 0; i < count; i++) {
            // hold() returns 1 for a drop as well, so only a change in this counter shows which
            // way the decision went. The model marks a drop with null and a kept datagram with its
            // delay in ms.
            const uint64_t before = sim->dropped;
            ASSERT_EQ(hold(uint32_t(i)), 1);
            if (sim->dropped != before) {
                EXPECT_TRUE(want[i].is_null()) << "datagram " << i << " dropped";
                dropped++;
                continue;
            }
            ASSERT_FALSE(want[i].is_null()) << "datagram " << i << " kept";
            // The newest hold is the one in the highest used slot (slots fill in order).
            int slot = SKNT_NETSIM_SLOTS - 1;
            // Works because nothing is released in this test, so no lower slot is freed and
            // refilled. The search ends because at least this datagram is held.
            while (!sim->slots[slot].used)
                slot--;
            EXPECT_EQ(sim->slots[slot].due_ms - int64_t(s_now), want[i].get<int64_t>()) << "datagram " << i;
        }
        // Each case has a fresh simulator, so the totals start at 0 and must split the 200
        // datagrams between them.
        EXPECT_EQ(sim->dropped, uint64_t(dropped));
        EXPECT_EQ(sim->held, uint64_t(count - dropped));
    }
}

// Walks the settings from ignored to refused. Jitter alone doesn't engage the simulator; latency
// or loss must be above 0. Latency over 2000 is refused outright, while loss is cut to 90 and
// jitter to the latency, so 50 with 80 runs as 50 with 50. Texts count by their leading number:
// "7x" is 7, "abc" is 0 and "-3" is 0.
TEST_F(NetSim, TheEnvironmentsLimits)
{
    const struct {
        const char* latency;
        const char* jitter;
        const char* loss;
        bool engages;
        uint32_t latency_ms, jitter_ms, loss_pct;
        const char* line; // a line that must be written, or null
    } cases[] = {
        {nullptr, "30", nullptr, false, 0, 0, 0, nullptr},
        {"0", "30", "0", false, 0, 0, 0, nullptr},
        {"2000", nullptr, nullptr, true, 2000, 0, 0, "+2000ms recv delay, +/-0ms jitter, 0% loss"},
        {"2001", nullptr, nullptr, false, 0, 0, 0,
         "sknt: SKNT_SIM_LATENCY_MS=2001 exceeds the 2000 ms ceiling — refusing to engage (a hold that long is "
         "indistinguishable from a hung link)\n"},
        {nullptr, nullptr, "95", true, 0, 0, 90,
         "sknt: SKNT_SIM_LOSS_PCT=95 clamped to 90 — above that the handshakes never complete and the run measures "
         "nothing\n"},
        {"50", "80", nullptr, true, 50, 50, 0,
         "sknt: SKNT_SIM_JITTER_MS=80 clamped to the 50 ms latency (a wider spread would need negative delay)\n"},
        {"50", "50", "90", true, 50, 50, 90, nullptr},
        {"abc", nullptr, "7x", true, 0, 0, 7, nullptr},
        {" 40", "-3", nullptr, true, 40, 0, 0, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latency ? c.latency : "-") + "/" + (c.jitter ? c.jitter : "-") + "/"
                     + (c.loss ? c.loss : "-"));
        sknt_netsim_destroy(sim);
        std::string lines;
        create(c.latency, c.jitter, c.loss, nullptr, &lines);
        EXPECT_EQ(sim != nullptr, c.engages);
        if (c.line) {
            EXPECT_NE(lines.find(c.line), std::string::npos) << lines;
        } else {
            // A row without an expected line must also be free of complaints, so values at the
            // edge, such as jitter 50 on latency 50 or loss 90, pass silently.
            EXPECT_EQ(lines.find("clamped"), std::string::npos) << lines;
            EXPECT_EQ(lines.find("refusing"), std::string::npos) << lines;
        }
        if (!sim) {
            EXPECT_EQ(lines.find("ENGAGED"), std::string::npos);
            continue;
        }
        EXPECT_EQ(sim->latency_ms, c.latency_ms);
        EXPECT_EQ(sim->jitter_ms, c.jitter_ms);
        EXPECT_EQ(sim->loss_pct, c.loss_pct);
        // No row sets a seed, so the state must equal the default. It also shows that creation
        // draws no number, and the first draw belongs to the first datagram.
        EXPECT_EQ(sim->rng, SKNT_NETSIM_DEFAULT_SEED);
        // The figures are those after clamping, so the line reports what the run really uses and
        // not what was asked for.
        EXPECT_NE(lines.find("sknt: *** LINK SIMULATOR ENGAGED *** +" + std::to_string(c.latency_ms)
                             + "ms recv delay, +/-" + std::to_string(c.jitter_ms) + "ms jitter, "
                             + std::to_string(c.loss_pct)
                             + "% loss (this side only; peer adds its own). held=0 dropped=0 overflow=0 queue=0/256\n"),
                  std::string::npos)
            << lines;
    }
}

// Latency 50 with jitter cut to 50: every delay in 0..100, both ends reached.
TEST_F(NetSim, JitterCutToTheLatencyKeepsDelaysInRange)
{
    std::string lines;
    create("50", "80", nullptr, "31337", &lines);
    ASSERT_NE(sim, nullptr);
    // Both start outside the possible range, so the first delay seen replaces them.
    int64_t lo = 1000, hi = -1000;
    // 40 rounds of 250 give 10000 delays over 101 possible values, and the fixed seed makes every
    // run draw the same ones. 250 stays below the 256 slots, so nothing overflows.
    for (int round = 0; round < 40; round++) {
        for (int i = 0; i < 250; i++)
            ASSERT_EQ(hold(uint32_t(i)), 1);
        for (const SkntNetSimSlot& s : sim->slots)
            if (s.used) {
                lo = std::min(lo, s.due_ms - int64_t(s_now));
                hi = std::max(hi, s.due_ms - int64_t(s_now));
            }
        // Moves on by the longest delay allowed, 50 + 50, so the whole round is due. The drain
        // must return all 250, which also leaves the slots empty for the next round.
        s_now += 100;
        int n = 0;
        while (due() >= 0)
            n++;
        ASSERT_EQ(n, 250);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 100);
}

TEST_F(NetSim, TheHoldQueueOverflowsAtTheTwoHundredFiftySeventh)
{
    std::string lines;
    create("100", nullptr, nullptr, nullptr, &lines);
    ASSERT_NE(sim, nullptr);
    for (int i = 0; i < SKNT_NETSIM_SLOTS; i++)
        ASSERT_EQ(hold(uint32_t(i)), 1);
    EXPECT_EQ(sim->queue, 256u);
    testing::internal::CaptureStderr();
    // An overflow is counted apart from held and dropped: held stays at 256 below, and the 0 tells
    // the caller to pass the datagram on itself.
    EXPECT_EQ(hold(256), 0) << "the caller delivers it, undelayed";
    lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(sim->overflow, 1u);
    EXPECT_EQ(sim->held, 256u);
    EXPECT_EQ(lines, "sknt: LINK SIMULATOR OVERFLOW — hold queue full at 256, delivering undelayed (total 1). Timings "
                     "in this run are NOT the configured ones.\n");
    EXPECT_EQ(due(), -1) << "nothing is due before its time";
    s_now += 99;
    EXPECT_EQ(due(), -1);
    // Held at 100000 with a delay of 100, the datagrams are due at exactly 100100: not at 100099,
    // but as soon as the clock equals the due time.
    s_now += 1;
    EXPECT_EQ(due(), 0);
    EXPECT_EQ(hold(257), 1) << "a freed slot takes the next";
    EXPECT_EQ(sim->queue, 256u);
    EXPECT_EQ(sim->queue_peak, 256u);

    // The heartbeat repeats the status line 10 s after creation, with the peak queue.
    testing::internal::CaptureStderr();
    // Only 100 ms after creation, so this call and the one at 9999 ms must stay silent. At 10000
    // ms the first of two calls writes the line and the second doesn't, since the interval starts
    // again.
    sknt_netsim_heartbeat(sim);
    s_now = 100000 + 9999;
    sknt_netsim_heartbeat(sim);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    s_now = 100000 + 10000;
    testing::internal::CaptureStderr();
    sknt_netsim_heartbeat(sim);
    sknt_netsim_heartbeat(sim);
    lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines, "sknt: *** LINK SIMULATOR ENGAGED *** +100ms recv delay, +/-0ms jitter, 0% loss (this side only; "
                     "peer adds its own). held=257 dropped=0 overflow=1 queue=256/256\n");
    testing::internal::CaptureStderr();
    sknt_netsim_destroy(sim);
    // Destroyed here to read its closing line, so the pointer is cleared to keep TearDown from
    // destroying it a second time.
    sim = nullptr;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sknt: link simulator released — held=257 dropped=0 overflow=1 peak queue=256\n");
}

// Equal due times leave in slot order; a datagram held later in a lower slot never overtakes
// one due earlier.
TEST_F(NetSim, DatagramsLeaveByDueTimeThenSlot)
{
    std::string lines;
    create("50", nullptr, nullptr, nullptr, &lines);
    ASSERT_NE(sim, nullptr);
    for (uint32_t id : {10u, 11u, 12u})
        ASSERT_EQ(hold(id), 1); // slots 0, 1, 2, all due at +50
    s_now += 50;
    EXPECT_EQ(due(), 10);
    ASSERT_EQ(hold(13), 1); // slot 0 again, due at +100
    s_now += 10;
    ASSERT_EQ(hold(14), 1); // slot 3, due at +110
    // Now all four are overdue at once, so only the ordering decides. Taking slots in order would
    // give 13 from slot 0 first, but it is due at 100100 and 11 and 12 at 100050.
    s_now += 1000;
    EXPECT_EQ(due(), 11);
    EXPECT_EQ(due(), 12);
    EXPECT_EQ(due(), 13);
    EXPECT_EQ(due(), 14);
    EXPECT_EQ(due(), -1);
    EXPECT_EQ(sim->queue, 0u);
}

TEST_F(NetSim, SendersLengthsAndTheCallersBuffer)
{
    std::string lines;
    create("5", nullptr, nullptr, nullptr, &lines);
    ASSERT_NE(sim, nullptr);
    SkntSockaddrIn from{};
    ASSERT_EQ(sknt_os_resolve_sockaddr("10.1.2.3", 4000, &from), 0);
    uint8_t big[SKNT_NETSIM_MAX_DATAGRAM + 1];
    std::memset(big, 0xAB, sizeof big);
    // An empty, oversized or null datagram and a null simulator are all declined with 0, which
    // leaves delivery to the caller. The limit itself is inclusive, as the hold of exactly
    // SKNT_NETSIM_MAX_DATAGRAM bytes shows.
    EXPECT_EQ(sknt_netsim_hold(sim, big, 0, &from), 0);
    EXPECT_EQ(sknt_netsim_hold(sim, big, SKNT_NETSIM_MAX_DATAGRAM + 1, &from), 0);
    EXPECT_EQ(sknt_netsim_hold(sim, nullptr, 4, &from), 0);
    EXPECT_EQ(sknt_netsim_hold(nullptr, big, 4, &from), 0);
    EXPECT_EQ(sknt_netsim_hold(sim, big, SKNT_NETSIM_MAX_DATAGRAM, &from), 1);
    EXPECT_EQ(sknt_netsim_hold(sim, "xy", 2, nullptr), 1);
    s_now += 5;
    uint8_t out[SKNT_NETSIM_MAX_DATAGRAM];
    SkntSockaddrIn got;
    // Filled with a pattern so that the zeros expected for a missing sender must have been written
    // by the call.
    std::memset(&got, 0x55, sizeof got);
    testing::internal::CaptureStderr();
    // Returns the same 0 as an empty queue although "xy" is still due, so a loop that stops at 0
    // would leave it for its next round. The next call here fetches it.
    EXPECT_EQ(sknt_netsim_due(sim, out, 100, &got), 0) << "a datagram larger than the buffer";
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "sknt: link simulator dropping a 1200-byte datagram into a 100-byte buffer — this is a caller bug, not "
              "simulated loss\n");
    EXPECT_EQ(sim->queue, 1u) << "and is gone";
    EXPECT_EQ(sknt_netsim_due(sim, out, sizeof out, &got), 2);
    EXPECT_EQ(std::memcmp(out, "xy", 2), 0);
    const SkntSockaddrIn zero{};
    EXPECT_EQ(std::memcmp(&got, &zero, sizeof got), 0) << "no sender: zeros";
    ASSERT_EQ(sknt_netsim_hold(sim, big, 7, &from), 1);
    s_now += 5;
    EXPECT_EQ(sknt_netsim_due(sim, out, sizeof out, &got), 7);
    EXPECT_EQ(std::memcmp(&got, &from, sizeof got), 0);
    EXPECT_EQ(sknt_netsim_due(nullptr, out, sizeof out, &got), 0);
}

} // namespace
