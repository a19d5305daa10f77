// The host ICE hub's rules under a test clock: held signals replayed in arrival order, a new
// generation rebuilding the host's side, refusals counted, a guest's fail report at 25,001 ms
// and its rebuild with the next generation (255 wraps to 1), the probe echo arithmetic, the
// refreshed "direct" report and taking completed agents. Agents are real (libnice on
// loopback); completion and datagrams come through the layer's callbacks. Links between
// processes are hub_link.py's.
#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_ice_internal.h"
#include "netplay/lib/sknt_os.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The time in milliseconds returned by the clock that SetUp installs. It moves only when a test
// sets it, which makes limits exact to the millisecond.
uint64_t s_now = 0;

// One call of the signal callback, with its strings copied so that they can be checked after the
// call has returned.
struct Sent {
    std::string to;
    int type;
    uint32_t generation;
    std::string text;
};

// Receives what the hub sends through its callbacks. The hub passes the user pointer back, and
// that is how the static functions find this object.
struct Lobby {
    std::vector<Sent> signals;
    std::vector<std::string> ops;
    int op_result = 0;
    static void signal(const char* id, int type, uint32_t gen, const char* text, void* user)
    {
        static_cast<Lobby*>(user)->signals.push_back({id, type, gen, text});
    }
    static int operation(const char* json, void* user)
    {
        auto* l = static_cast<Lobby*>(user);
        // An operation answered with a failure is not recorded, so ops counts the accepted reports
        // and not the attempts.
        if (l->op_result == 0)
            l->ops.push_back(json);
        return l->op_result;
    }
};

class HostIce : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_now = 100000;
        // Static storage outlives the test, so the installed clock stays valid until TearDown
        // takes it away again.
        static const SkntOsClock clock{[](void*) { return s_now; }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&clock);
        hub = sknt_host_ice_create();
        ASSERT_NE(hub, nullptr);
    }
    void TearDown() override
    {
        sknt_host_ice_destroy(&hub);
        EXPECT_EQ(hub, nullptr);
        // Agents made by description() are not part of the hub, so destroying the hub does not
        // release them; the fixture does. The test clock is removed last, when hub and agents are
        // gone.
        for (SkntIceAgent* a : extra)
            sknt_ice_agent_destroy(a);
        sknt_os_clock_set(nullptr);
    }
    // Builds a complete configuration for each call, as the hub is driven by repeated updates
    // carrying the current member list. The members pointer is good only until this function
    // returns.
    void update(bool host, std::vector<SkntHostIceMember> members, int local_seat = 0)
    {
        SkntHostIceConfig c{};
        c.enabled = 1;
        c.is_host = host;
        c.local_seat = local_seat;
        c.members = members.data();
        c.member_count = int(members.size());
        c.stun_host = ""; // no STUN server
        c.bind_address = "127.0.0.1";
        c.signal = Lobby::signal;
        c.operation = Lobby::operation;
        c.user = &lobby;
        sknt_host_ice_update(hub, &c);
    }
    // A real description of a controlling agent, as a guest would send it.
    std::string description()
    {
        struct Keep {
            std::string text;
            static void emit(const SkntIceSignal* s, void* u)
            {
                if (s->type == 1)
                    static_cast<Keep*>(u)->text = s->text;
            }
        };
        // The agent lives on in extra until TearDown, so the object its callback writes to has to
        // outlive this function.
        static Keep keep;
        SkntIceConfig c{};
        c.bind_address = "127.0.0.1";
        c.controlling = 1;
        SkntIceAgent* a = sknt_ice_agent_create(&c, Keep::emit, &keep);
        extra.push_back(a);
        // The text is read straight after this call, so the helper relies on the description being
        // emitted before gathering returns to it.
        sknt_ice_agent_start_gathering(a);
        return keep.text;
    }
    // Returns a pointer into the hub's own slot table. It must be looked up again after an update
    // that drops or remakes the slot.
    SkntHostIcePeer* peer(const char* id)
    {
        for (SkntHostIcePeer& p : hub->peers)
            if (p.in_use && std::string(p.player_id) == id)
                return &p;
        return nullptr;
    }
    SkntHostIce* hub = nullptr;
    Lobby lobby;
    std::vector<SkntIceAgent*> extra;
};

const char* k_cand = "a=candidate:1 1 UDP 2013266431 127.0.0.1 40000 typ host";

TEST_F(HostIce, HeldSignalsReplayInArrivalOrderWhenTheSlotIsMade)
{
    update(true, {{"", -1}}); // a room with no other player yet
    EXPECT_EQ(hub->role, 1u);
    const std::string desc = description();
    // No slot exists for these players yet, so their signals are held, and holding also returns 0.
    // guest-a sends its description before the candidate and guest-b the other way round, while
    // guest-c names seat 9 but will join at seat 3.
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "guest-a", 1, 131, 1, desc.c_str()), 0);
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "guest-a", 1, 133, 1, k_cand), 0);
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "guest-b", 2, 133, 1, k_cand), 0);
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "guest-b", 2, 131, 1, desc.c_str()), 0);
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "guest-c", 9, 133, 1, k_cand), 0);
    EXPECT_EQ(sknt_host_ice_held_count(hub, "guest-a"), 2);
    EXPECT_TRUE(lobby.signals.empty());

    update(true, {{"guest-a", 1}, {"guest-b", 2}, {"guest-c", 3}});
    SkntHostIcePeer* a = peer("guest-a");
    SkntHostIcePeer* b = peer("guest-b");
    SkntHostIcePeer* c = peer("guest-c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->generation, 1u);
    EXPECT_EQ(a->agent->remote_candidates_seen, 1) << "the candidate after its description is applied";
    EXPECT_EQ(b->generation, 1u);
    EXPECT_EQ(b->agent->remote_candidates_seen, 0) << "a candidate ahead of the description has generation 0 to meet";
    EXPECT_EQ(c->generation, 0u) << "a record held under another seat is skipped";
    // Replaying empties the store for a player. guest-c's record is dropped as well, although it
    // was skipped, and does not wait for another seat.
    EXPECT_EQ(sknt_host_ice_held_count(hub, "guest-a"), 0);
    EXPECT_EQ(sknt_host_ice_held_count(hub, "guest-c"), 0);
    // The host answers each description: its records go out with the guest's generation.
    ASSERT_FALSE(lobby.signals.empty());
    for (const Sent& s : lobby.signals)
        EXPECT_EQ(s.generation, 1u);
    EXPECT_EQ(lobby.signals[0].type, 131);

    // Held entries expire after 30,000 ms; one exactly that old stays.
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "late", 4, 133, 1, k_cand), 0);
    // Each clock step is followed by an update before the count is read. "late" is on no member
    // list, so only its age can remove its entry.
    s_now += 30000;
    update(true, {{"guest-a", 1}, {"guest-b", 2}, {"guest-c", 3}});
    EXPECT_EQ(sknt_host_ice_held_count(hub, "late"), 1);
    s_now += 1;
    update(true, {{"guest-a", 1}, {"guest-b", 2}, {"guest-c", 3}});
    EXPECT_EQ(sknt_host_ice_held_count(hub, "late"), 0);
}

TEST_F(HostIce, NewGenerationRebuildsTheHostSide)
{
    update(true, {{"g", 1}});
    SkntHostIcePeer* p = peer("g");
    // The host side has an agent as soon as the member appears, but stays at generation 0 until
    // the guest's description brings a number.
    ASSERT_TRUE(p && p->agent);
    EXPECT_EQ(p->generation, 0u);
    const std::string desc = description();
    // The return value 0 means the signal was not refused; it does not mean it was applied, as the
    // unchanged generation shows.
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "g", 1, 131, 0, desc.c_str()), 0);
    EXPECT_EQ(p->generation, 0u) << "generation 0 starts nothing";
    ASSERT_EQ(sknt_host_ice_push_signal(hub, "g", 1, 131, 1, desc.c_str()), 0);
    EXPECT_EQ(p->generation, 1u);
    // Kept to compare addresses while generation 1 lasts. A rebuild replaces the agent, so this
    // pointer must not be followed after generation 2 arrives.
    SkntIceAgent* first = p->agent;
    sknt_host_ice_push_signal(hub, "g", 1, 131, 1, desc.c_str());
    EXPECT_EQ(p->agent, first) << "a repeated description of the current generation is ignored";
    sknt_host_ice_push_signal(hub, "g", 1, 133, 1, k_cand);
    EXPECT_EQ(first->remote_candidates_seen, 1);

    ASSERT_EQ(sknt_host_ice_push_signal(hub, "g", 1, 131, 2, desc.c_str()), 0);
    EXPECT_EQ(p->generation, 2u);
    // Address comparison would prove little here, since new memory can land where the old agent
    // was. The candidate counter going from 1 back to 0 is the evidence instead.
    EXPECT_EQ(p->agent->remote_candidates_seen, 0) << "a fresh agent";
    EXPECT_FALSE(p->agent->controlling);
    sknt_host_ice_push_signal(hub, "g", 1, 133, 1, k_cand);
    EXPECT_EQ(p->agent->remote_candidates_seen, 0) << "the old generation is ignored";
    sknt_host_ice_push_signal(hub, "g", 1, 133, 2, k_cand);
    EXPECT_EQ(p->agent->remote_candidates_seen, 1);
    // A seat that differs from the slot's is held, not applied.
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "g", 5, 133, 2, k_cand), 0);
    EXPECT_EQ(p->agent->remote_candidates_seen, 1);
    EXPECT_EQ(sknt_host_ice_held_count(hub, "g"), 1);
}

TEST_F(HostIce, RefusedSignalsAreCounted)
{
    EXPECT_EQ(sknt_host_ice_push_signal(nullptr, "h", 0, 131, 1, "x"), -1);
    // The hub has had no update yet, so it refuses the signal and counts it. The call before it
    // had no hub to count in.
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "h", 0, 131, 1, "x"), -1) << "inactive";
    EXPECT_EQ(hub->rejected_signals, 1u);
    update(false, {{"host-id", 0}}, 2);
    EXPECT_EQ(hub->role, 2u);
    // The rows cover a missing id, a negative seat, types outside 131 to 136, generations that do
    // not fit 0 to 255, and an id that is not a member. 132, 134 and 136 are refused too although
    // sknt_host_ice_sig_is_ours accepts them, so being in range is not enough.
    struct Case {
        const char* id;
        int seat, type, flag;
    } refused[] = {
        {"", 0, 131, 1},        {nullptr, 0, 131, 1},   {"host-id", -1, 131, 1}, {"host-id", 0, 130, 1},
        {"host-id", 0, 137, 1}, {"host-id", 0, 131, 256}, {"host-id", 0, 132, 1}, {"host-id", 0, 134, 1},
        {"host-id", 0, 136, 1}, {"someone", 0, 131, 1},  {"host-id", 0, 131, -1},
    };
    for (const Case& c : refused)
        EXPECT_EQ(sknt_host_ice_push_signal(hub, c.id, c.seat, c.type, c.flag, "x"), -1) << c.type;
    SkntHostIceStatus st;
    sknt_host_ice_status(hub, &st);
    // The 1 is the refusal made while the hub was inactive. With the eleven rows the count is 12.
    EXPECT_EQ(st.rejected_signals, 1u + sizeof refused / sizeof refused[0]);
    EXPECT_EQ(sknt_host_ice_push_signal(hub, "host-id", 0, 135, 1, ""), 0);
    for (int t = 130; t <= 137; t++)
        EXPECT_EQ(sknt_host_ice_sig_is_ours(t), t >= 131 && t <= 136);
    // A text of any length is held cut to 2,047 characters.
    const std::string longer(5000, 'c');
    // The hub now acts as host, where a signal from an unknown player is held; as a guest it
    // refused "someone" above.
    update(true, {{"", -1}});
    ASSERT_EQ(sknt_host_ice_push_signal(hub, "later", 3, 133, 1, longer.c_str()), 0);
    const SkntSigHeld* h = sknt_sig_hold_get(&hub->held, "later", 0);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(strlen(h->signal.text), size_t(SKNT_ICE_TEXT_MAX));
    EXPECT_EQ(h->signal.type, 4u);
    EXPECT_EQ(h->signal.slot, 255);
    EXPECT_EQ(h->seat, 3);
}

TEST_F(HostIce, GuestFailsAfter25sAndRebuildsWithTheNextGeneration)
{
    const uint64_t t0 = s_now;
    // A guest does not wait to be called: this first update makes a controlling agent, takes
    // generation 1 and sends the description. The host side stays at 0 until that arrives.
    update(false, {{"host-id", 0}}, 1);
    SkntHostIcePeer* p = peer("host-id");
    ASSERT_TRUE(p && p->agent);
    EXPECT_TRUE(p->agent->controlling);
    EXPECT_EQ(p->generation, 1u);
    ASSERT_FALSE(lobby.signals.empty());
    EXPECT_EQ(lobby.signals[0].type, 131);
    EXPECT_EQ(lobby.signals[0].to, "host-id");
    EXPECT_EQ(lobby.signals[0].generation, 1u);

    // The limit is strict: an age of exactly 25,000 ms is still within it, and the report is tried
    // one millisecond later.
    s_now = t0 + 25000;
    update(false, {{"host-id", 0}}, 1);
    EXPECT_TRUE(lobby.ops.empty());
    s_now = t0 + 25001;
    lobby.op_result = -1;
    update(false, {{"host-id", 0}}, 1);
    EXPECT_TRUE(lobby.ops.empty());
    EXPECT_EQ(p->rebuild_at, t0 + 25001 + 20000) << "the rebuild is scheduled even when the report fails";
    // The lobby would accept a report from here on, so the empty list at 30,000 ms shows that the
    // failed one is not retried.
    lobby.op_result = 0;
    s_now = t0 + 30000;
    update(false, {{"host-id", 0}}, 1);
    EXPECT_TRUE(lobby.ops.empty()) << "one fail report per scheduled rebuild";

    lobby.signals.clear();
    // 25,001 + 20,000 = 45,001, so the rebuild happens in the update that reaches the scheduled
    // time exactly.
    s_now = t0 + 45001;
    update(false, {{"host-id", 0}}, 1);
    EXPECT_EQ(p->created_at, s_now) << "rebuilt";
    EXPECT_EQ(p->generation, 2u);
    EXPECT_EQ(p->rebuild_at, 0u);
    ASSERT_FALSE(lobby.signals.empty());
    EXPECT_EQ(lobby.signals[0].type, 131);
    EXPECT_EQ(lobby.signals[0].generation, 2u) << "the new attempt's description carries its generation";

    // Failed (state 5) reports at once and this time the report goes out.
    ice_on_state_changed(p->agent, 5);
    update(false, {{"host-id", 0}}, 1);
    ASSERT_EQ(lobby.ops.size(), 1u);
    EXPECT_EQ(lobby.ops[0], "{\"op\":\"path_report\",\"path\":\"fail\"}");
    EXPECT_STREQ(hub->last_path, "fail");
    // The next number after 255 is 1 and not 0, because a description with generation 0 starts
    // nothing on the host side.
    p->generation = 255;
    s_now += 20000;
    update(false, {{"host-id", 0}}, 1);
    EXPECT_EQ(p->generation, 1u);

    // A new local seat drops the slot; the next update builds it again with generation 1.
    update(false, {{"host-id", 0}}, 3);
    // That single update already leaves a slot with local seat 3, but the pointer from before may
    // be stale, so the slot is looked up again.
    p = peer("host-id");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->local_seat, 3);
}

TEST_F(HostIce, ProbeEchoArithmeticAndDirectReportRefresh)
{
    update(true, {{"g", 1}});
    SkntHostIcePeer* p = peer("g");
    ASSERT_TRUE(p);
    ice_on_state_changed(p->agent, 4);
    // The clock is set back so that the echo sums stay small: 1030 now, less the echoed 1000 and
    // the trailing 4, gives a round trip of 26 ms.
    s_now = 1030;
    ice_on_recv(p->agent, "SKNTHP1Q1000 4", 14);
    ice_on_recv(p->agent, "SKNTHP1Q999999 0", 16); // from the future: no sample
    ice_on_recv(p->agent, "SKNTHP1Qjunk 0", 14);
    update(true, {{"g", 1}});
    EXPECT_TRUE(sknt_ice_agent_is_frozen(p->agent));
    EXPECT_EQ(p->rtt_ms, 26);
    EXPECT_EQ(sknt_host_ice_peer_rtt_ms(hub, 1), 26);
    EXPECT_EQ(p->next_probe_at, 1030u + 1000);
    // A second sample of 26 moves a stored 30 only to 29, so later samples are smoothed in, while
    // the first one was taken whole.
    p->rtt_ms = 30;
    ice_on_recv(p->agent, "SKNTHP1Q1000 4", 14);
    update(true, {{"g", 1}});
    EXPECT_EQ(p->rtt_ms, 29);
    // 61,000 - 1,000 - 0 is exactly 60,000 ms, the smallest value shown to be thrown away; the 29
    // stays.
    s_now = 1000 + 60000;
    ice_on_recv(p->agent, "SKNTHP1Q1000 0", 14);
    update(true, {{"g", 1}});
    EXPECT_EQ(p->rtt_ms, 29) << "a sample of 60,000 ms is ignored";
    EXPECT_EQ(sknt_host_ice_peer_rtt_ms(hub, 7), -1);
    EXPECT_TRUE(sknt_host_ice_peer_completed(hub, "g"));

    SkntHostIceStatus st;
    sknt_host_ice_status(hub, &st);
    EXPECT_EQ(st.role, 1);
    EXPECT_EQ(st.peer_count, 1);
    EXPECT_EQ(st.connected_count, 1);
    EXPECT_EQ(st.peers[0].ice_state, 4);
    // The completed state was injected through the callback and no real pair was chosen, so there
    // is no path type to name.
    EXPECT_STREQ(st.peers[0].path, "unknown");
    EXPECT_TRUE(lobby.ops.empty()) << "only guests report paths";
}

TEST_F(HostIce, GuestReportsDirectAndAgain45sLater)
{
    update(false, {{"host-id", 0}}, 1);
    SkntHostIcePeer* p = peer("host-id");
    ASSERT_TRUE(p);
    ice_on_state_changed(p->agent, 4);
    const uint64_t t = s_now;
    update(false, {{"host-id", 0}}, 1);
    ASSERT_EQ(lobby.ops.size(), 1u);
    EXPECT_EQ(lobby.ops[0], "{\"op\":\"path_report\",\"path\":\"direct\"}") << "no pair type named: no ice member";
    // The refresh is inclusive: nothing at 44,999 ms, and a second report at exactly 45,000 ms
    // after the first.
    s_now = t + 44999;
    update(false, {{"host-id", 0}}, 1);
    EXPECT_EQ(lobby.ops.size(), 1u);
    s_now = t + 45000;
    update(false, {{"host-id", 0}}, 1);
    EXPECT_EQ(lobby.ops.size(), 2u);
    SkntHostIceStatus st;
    sknt_host_ice_status(hub, &st);
    EXPECT_EQ(st.path_reports, 2u);
    EXPECT_STREQ(st.last_path, "direct");

    // Taking it: only a completed agent, detached and frozen; the slot goes.
    EXPECT_EQ(sknt_host_ice_take_completed(hub, "nobody"), nullptr);
    // Taking passes the agent to the caller, who has to destroy it, as the hub no longer has a
    // slot for it. Its emit callback is cleared, so it sends no more signals through the hub.
    SkntIceAgent* taken = sknt_host_ice_take_completed(hub, "host-id");
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->emit, nullptr);
    EXPECT_TRUE(sknt_ice_agent_is_frozen(taken));
    EXPECT_EQ(peer("host-id"), nullptr);
    sknt_host_ice_destroy_agent(taken);

    // The host is still on the member list, so this update makes a new slot with a new agent. That
    // agent has not completed, so it cannot be taken and its slot remains.
    update(false, {{"host-id", 0}}, 1);
    EXPECT_EQ(sknt_host_ice_take_completed(hub, "host-id"), nullptr) << "connecting again: not taken";
    EXPECT_NE(peer("host-id"), nullptr);

    // A zeroed configuration has enabled at 0: the update ends the role and drops the slots, while
    // the hub itself stays until TearDown.
    SkntHostIceConfig off{};
    sknt_host_ice_update(hub, &off);
    EXPECT_EQ(hub->role, 0u);
    EXPECT_EQ(peer("host-id"), nullptr);
    // The status still holds the guest role from the earlier call, so reading 0 shows that a null
    // hub resets the output and does not leave it untouched.
    sknt_host_ice_status(nullptr, &st);
    EXPECT_EQ(st.role, 0);
    EXPECT_EQ(sknt_host_ice_available(), 1);
}

} // namespace
