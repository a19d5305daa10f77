// The host's recovery rewind of a persisting frame-digest fork, on the sim clock alone: the
// peers agree through tick 499 and differ at 500, first seen at sim 520; every begin the
// attempts ask for is refused (the ring holds no snapshot), so nothing else moves the clock or
// clears the fork. An attempt comes once the fork persisted 16 ticks and then every 32 ticks,
// every 256 under the fork cap; none while a cooldown, a realignment or an episode is
// pending; a guest never makes one.
#include "tests/netplay/session/np_rb_wire_fixture.h"

namespace {

class RbForkRecovery : public RbWireMatch {
protected:
    void SetUp() override
    {
        RbWireMatch::SetUp();
        sknt_hc_prime_after(&g_np.hc, 399);
        for (u32 t = 400; t <= 500; t++) {
            sknt_hc_note_local(&g_np.hc, t, t * 0x9E3779B1u);
            sknt_hc_note_peer(&g_np.hc, t, t * 0x9E3779B1u ^ (t == 500 ? 0x5A5A5A5Au : 0));
        }
    }
    void TearDown() override
    {
        g_bl_fork_cap = g_rewind_cooldown_until = 0;
        g_live_realign_pending = 0;
        RbWireMatch::TearDown();
    }
    // The sims from..to at which a recovery rewind of tick 500 began; backoff counts the
    // attempts that named the fork cap.
    std::vector<u32> attempts(u32 from, u32 to, int* backoff)
    {
        std::vector<u32> at;
        for (u32 sim = from; sim <= to; sim++) {
            at_tick(sim);
            // Checked after every emit and drain: twice a tick here.
            const std::string err = lines_of([] {
                np_check_core_diverge();
                np_check_core_diverge();
            });
            const std::string head = "corvane: rb hc-fork recovery begin t=500 (persisted ";
            for (size_t line = err.find(head); line != std::string::npos; line = err.find(head, line + 1)) {
                at.push_back(sim);
                const std::string one = err.substr(line, err.find('\n', line) - line);
                *backoff += one.find("state resync episode; fork_cap backoff)") != std::string::npos;
            }
        }
        return at;
    }
};

struct Spacing {
    const char* name;
    int host;
    u32 fork_cap, cooldown_until;
    bool realign;  // a live realignment is pending throughout
    bool episode; // an episode runs throughout
    u32 last_sim;
    std::vector<u32> want;
};

TEST_F(RbForkRecovery, AttemptsComeAfterSixteenTicksThenEveryThirtyTwoOrEveryTwoHundredFiftySixUnderTheCap)
{
    const Spacing cases[] = {
        {"no fork cap", 1, 0, 0, false, false, 640, {536, 568, 600, 632}},
        {"under the fork cap", 1, 400, 0, false, false, 1050, {536, 792, 1048}},
        {"a guest", 0, 0, 0, false, false, 640, {}},
        // Suppressed, the fork is not even watched: it persists from the cooldown's end.
        {"a cooldown to sim 560", 1, 0, 560, false, false, 640, {576, 608, 640}},
        {"a realignment pending", 1, 0, 0, true, false, 640, {}},
        {"an episode running", 1, 0, 0, false, true, 640, {}}, // last: its snapshot stays in the ring
    };
    for (const Spacing& c : cases) {
        SCOPED_TRACE(c.name);
        np_divergence_reset();
        g_np.is_host = c.host;
        g_bl_fork_cap = c.fork_cap;
        g_rewind_cooldown_until = c.cooldown_until;
        g_live_realign_pending = c.realign;
        if (c.episode)
            begin(9, 480, 490, true);
        int backoff = 0;
        EXPECT_EQ(attempts(520, c.last_sim, &backoff), c.want);
        EXPECT_EQ(backoff, c.fork_cap ? int(c.want.size()) : 0);
        EXPECT_EQ(sknt_rb_is_active(g_rb), c.episode ? 1 : 0) << "every begin was refused";
        g_live_realign_pending = 0;
    }
}

} // namespace
