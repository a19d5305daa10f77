// The ICE agent's own rules over real libnice agents on loopback (no peer needed: signalling,
// the force relay filter, the remote candidate counts, restarts) and its rings fed through the
// layer's callbacks under a test clock; the held-signal table. Links between two processes
// are ice_pair.py's.
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_ice_internal.h"
#include "netplay/lib/sknt_os.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The clock for this file's tests, in milliseconds. The receive ring test moves it for each
// datagram, to check that the time handed back is that of arrival.
uint64_t s_now = 0;

// Keeps a copy of every record an agent emits, in order, so a test can look at them after the
// callback has returned. The agent holds a plain pointer to it, so it must stay in place while the
// agent may still emit.
struct Recorder {
    std::vector<SkntIceSignal> records;
    static void emit(const SkntIceSignal* s, void* user) { static_cast<Recorder*>(user)->records.push_back(*s); }
    int count(uint32_t type) const
    {
        int n = 0;
        // The comparison adds 1 for each match and 0 otherwise.
        for (const SkntIceSignal& s : records)
            n += s.type == type;
        return n;
    }
};

// Makes agents bound to loopback and owns them: a test asks make for each one and does not destroy
// it itself.
class IceAgent : public ::testing::Test {
protected:
    void SetUp() override
    {
        s_now = 1000;
        static const SkntOsClock clock{[](void*) { return s_now; }, nullptr, nullptr, nullptr};
        sknt_os_clock_set(&clock);
    }
    void TearDown() override
    {
        // Runs after the test body, when the recorders local to it are already gone, so destroying
        // an agent must not emit a record. The clock is taken away last, while no agent is left to
        // read it.
        for (SkntIceAgent* a : agents)
            sknt_ice_agent_destroy(a);
        sknt_os_clock_set(nullptr);
    }
    // Returns null when creation fails and then leaves nothing to clean up. Without a recorder the
    // agent has no callback at all, so whatever it emits is dropped.
    SkntIceAgent* make(bool controlling, bool force_relay = false, bool turn = false, Recorder* rec = nullptr)
    {
        SkntIceConfig c{};
        c.bind_address = "127.0.0.1";
        c.controlling = controlling;
        c.force_relay = force_relay;
        if (turn) {
            // Nothing listens there: creation and restarts need no server.
            c.turn_host = "127.0.0.1";
            c.turn_port = 9;
            c.turn_username = "u";
            c.turn_password = "p";
        }
        SkntIceAgent* a = sknt_ice_agent_create(&c, rec ? Recorder::emit : nullptr, rec);
        if (a)
            agents.push_back(a);
        return a;
    }
    // Builds a signal as it would come from the peer. In these tests an agent emits type 1 for its
    // description, 3 for a candidate and 5 for the end of gathering; it is fed 2 for the peer's
    // description, 4 for a candidate and 6 for a role. Text that is too long is cut and still ends
    // in zero.
    static SkntIceSignal record(uint32_t type, const std::string& text, uint8_t flag = 0)
    {
        SkntIceSignal s{};
        s.type = type;
        s.flag = flag;
        s.slot = 255;
        snprintf(s.text, sizeof s.text, "%s", text.c_str());
        return s;
    }
    std::vector<SkntIceAgent*> agents;
};

TEST_F(IceAgent, ControlledAgentAnswersOnlyAfterTheDescriptionOrARoleRecord)
{
    Recorder offer_rec, answer_rec, role_rec;
    SkntIceAgent* offer = make(true, false, false, &offer_rec);
    SkntIceAgent* answer = make(false, false, false, &answer_rec);
    SkntIceAgent* role = make(false, false, false, &role_rec);
    ASSERT_TRUE(offer && answer && role);

    // The controlling side emits its description inside this call, without a poll, and its host
    // candidate is already in the text.
    ASSERT_EQ(sknt_ice_agent_start_gathering(offer), 0);
    ASSERT_EQ(offer_rec.count(1), 1);
    // A reference into the recorder's vector, so it holds only while the offering agent emits
    // nothing more; that agent is not polled again in this test.
    const SkntIceSignal& desc = offer_rec.records[0];
    EXPECT_EQ(desc.flag, 0);
    EXPECT_EQ(desc.slot, 255);
    EXPECT_NE(std::string(desc.text).find("a=candidate:"), std::string::npos);
    EXPECT_NE(std::string(desc.text).find(" typ host"), std::string::npos);

    ASSERT_EQ(sknt_ice_agent_start_gathering(answer), 0);
    // The poll shows that the request really is held back: the agent has not answered, and
    // gather_pending keeps the start until the peer's description arrives.
    sknt_ice_agent_poll(answer);
    EXPECT_TRUE(answer_rec.records.empty());
    EXPECT_EQ(answer->gather_pending, 1u);
    SkntIceSignal remote = record(2, desc.text);
    sknt_ice_agent_push_signal(answer, &remote);
    // The answer was emitted from inside the push, with no further call to start gathering and no
    // poll.
    ASSERT_EQ(answer_rec.count(1), 1);
    EXPECT_EQ(answer_rec.records[0].type, 1u);

    ASSERT_EQ(sknt_ice_agent_start_gathering(role), 0);
    EXPECT_TRUE(role_rec.records.empty());
    // The flag carries the new role. Becoming the controlling side releases the pending start just
    // as a description would, since that side has no offer to wait for.
    SkntIceSignal become_controlling = record(6, "", 1);
    sknt_ice_agent_push_signal(role, &become_controlling);
    EXPECT_EQ(role_rec.count(1), 1);
    EXPECT_EQ(role->controlling, 1u);
}

TEST_F(IceAgent, RelayFilterKeepsOtherLinesEndedByLineFeed)
{
    // The first case turns CRLF into a line feed and drops the host line. The second keeps both
    // empty lines, finds a candidate behind blanks, takes a lone carriage return as a line end and
    // adds the final line feed that was missing. The third shows that the type is matched by its
    // beginning, so relayx passes. The fourth leaves nothing, which is a result of length 0 and
    // not an error.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"v=0\r\na=ice-ufrag:x\r\na=candidate:1 1 UDP 1 10.0.0.1 5000 typ host\r\n"
         "a=candidate:2 1 UDP 1 203.0.113.9 6000 typ relay raddr 0.0.0.0 rport 0\r\n",
         "v=0\na=ice-ufrag:x\na=candidate:2 1 UDP 1 203.0.113.9 6000 typ relay raddr 0.0.0.0 rport 0\n"},
        {"a=x\n\n\r\n  \ta=candidate:1 1 UDP 1 10.0.0.1 1 typ srflx\rcandidate:3 1 UDP 1 1.2.3.4 9 typ relay",
         "a=x\n\n\ncandidate:3 1 UDP 1 1.2.3.4 9 typ relay\n"},
        {"a=candidate:1 1 UDP 1 1.1.1.1 1 typ relayx\n", "a=candidate:1 1 UDP 1 1.1.1.1 1 typ relayx\n"},
        {"candidate:1 1 UDP 1 1.1.1.1 1 typ prflx\n", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        char out[SKNT_ICE_SDP_BUFFER];
        ASSERT_EQ(ice_sdp_strip_non_relay(c.in, out, sizeof out), int(strlen(c.out))) << c.in;
        EXPECT_STREQ(out, c.out);
    }
    // The filtered text may use 4,094 characters and its zero; one more fails (the caller then
    // sends the text unfiltered).
    for (size_t chars : {size_t(4094), size_t(4095), size_t(5000)}) {
        // One character fewer than wanted, because the CRLF added next shrinks to a single line
        // feed: 4,093 letters give a result of 4,094 characters and fit, while 4,094 letters give
        // 4,095 and return -1.
        std::string text(chars - 1, 'x');
        text += "\r\n";
        char out[SKNT_ICE_SDP_BUFFER];
        EXPECT_EQ(ice_sdp_strip_non_relay(text.c_str(), out, sizeof out), chars <= 4094 ? int(chars) : -1) << chars;
    }
}

TEST_F(IceAgent, ForceRelayDropsNonRelayCandidatesUncounted)
{
    Recorder rec;
    SkntIceAgent* a = make(true, true, true, &rec);
    ASSERT_TRUE(a);
    EXPECT_TRUE(sknt_ice_agent_is_force_relay(a));
    EXPECT_EQ(a->stun_host[0], 0);
    // The address is a public one, so it is the host type alone that gets this candidate dropped,
    // before either counter moves.
    SkntIceSignal host = record(4, "a=candidate:1 1 UDP 2013266431 203.0.113.5 5000 typ host");
    sknt_ice_agent_push_signal(a, &host);
    EXPECT_EQ(a->remote_candidates_seen, 0);
    SkntIceSignal relay = record(4, "a=candidate:2 1 UDP 16777215 203.0.113.6 5001 typ relay raddr 0.0.0.0 rport 0");
    sknt_ice_agent_push_signal(a, &relay);
    EXPECT_EQ(a->remote_candidates_seen, 1);
    EXPECT_EQ(a->public_remote_candidates_seen, 1);

    // Local candidates: only relay lines reach the ring.
    ice_on_candidate(a, "a=candidate:1 1 UDP 1 127.0.0.1 4000 typ host");
    // A null line from the callback must be passed over without queueing a record.
    ice_on_candidate(a, nullptr);
    ice_on_candidate(a, "a=candidate:5 1 UDP 1 127.0.0.1 4001 typ relay raddr 127.0.0.1 rport 4000");
    // The callbacks only fill the ring; records go out here, and the host line was already left
    // out on the way in.
    sknt_ice_agent_poll(a);
    ASSERT_EQ(rec.count(3), 1);
    EXPECT_NE(std::string(rec.records.back().text).find(" typ relay"), std::string::npos);
}

TEST_F(IceAgent, RemoteOnlyPrivateCountsPublicIpv4Only)
{
    SkntIceAgent* a = make(false);
    SkntIceAgent* v6 = make(false);
    ASSERT_TRUE(a && v6);
    // With no candidate seen the answer is 0: "only private" needs at least one candidate, so an
    // agent still waiting for its peer does not count.
    EXPECT_EQ(sknt_ice_agent_remote_only_private(a), 0);
    // One line has the a= prefix and the other does not; both forms have to be counted.
    for (const char* line : {"a=candidate:1 1 UDP 2013266431 192.168.1.20 5000 typ host",
                             "candidate:2 1 UDP 2013266431 10.0.0.5 5002 typ host"}) {
        SkntIceSignal s = record(4, line);
        sknt_ice_agent_push_signal(a, &s);
    }
    EXPECT_EQ(a->remote_candidates_seen, 2);
    EXPECT_EQ(sknt_ice_agent_remote_only_private(a), 1);
    SkntIceSignal pub = record(4, "a=candidate:3 1 UDP 1694498815 198.51.100.7 6000 typ srflx raddr 10.0.0.5 rport 5002");
    sknt_ice_agent_push_signal(a, &pub);
    // A single public address is enough to turn the answer back to 0, whatever private ones came
    // before it.
    EXPECT_EQ(sknt_ice_agent_remote_only_private(a), 0);

    SkntIceSignal six = record(4, "a=candidate:1 1 UDP 2013266431 2001:db8::5 5000 typ host");
    // The IPv6 candidate counts as seen but not as public, so an agent that knows nothing else
    // still reports only private ones.
    sknt_ice_agent_push_signal(v6, &six);
    EXPECT_EQ(v6->remote_candidates_seen, 1);
    EXPECT_EQ(sknt_ice_agent_remote_only_private(v6), 1);

    struct Case {
        const char* line;
        // The expected class: 2 for a public IPv4 address, 1 for a private, loopback or link-local
        // one, 0 when the address field is absent or is not four numbers up to 255. The cases
        // stand on both sides of each border, such as 172.15 and 172.16, or 172.31 and 172.32.
        int cls;
    } cases[] = {
        {"a=candidate:1 1 UDP 1 172.15.255.1 1 typ host", 2}, {"a=candidate:1 1 UDP 1 172.16.0.1 1 typ host", 1},
        {"a=candidate:1 1 UDP 1 172.31.9.9 1 typ host", 1},   {"a=candidate:1 1 UDP 1 172.32.0.1 1 typ host", 2},
        {"a=candidate:1 1 UDP 1 169.254.3.3 1 typ host", 1},  {"a=candidate:1 1 UDP 1 169.255.3.3 1 typ host", 2},
        {"a=candidate:1 1 UDP 1 127.0.0.1 1 typ host", 1},    {"a=candidate:1 1 UDP 1 192.169.0.1 1 typ host", 2},
        {"a=candidate:1 1 UDP 1 256.1.1.1 1 typ host", 0},    {"a=candidate:1 1 UDP 1 1.2.3 1 typ host", 0},
        {"a=candidate:1 1 UDP 1 1.2.3.4.5 1 typ host", 0},    {"a=candidate:1 1 UDP 1", 0},
        {"a=candidate:1\t1\tUDP\t1\t8.8.4.4 1 typ host", 2},  {"a=candidate:1 1 UDP 1 host.example 1 typ host", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ice_candidate_address_class(c.line), c.cls) << c.line;
}

TEST_F(IceAgent, ReceiveRingDropsOldestCountedAndBadSizesUncounted)
{
    SkntIceAgent* a = make(true);
    ASSERT_TRUE(a);
    // One byte over the largest datagram the ring accepts, 2,048. Like the empty one it is ignored
    // without being counted as a drop.
    std::vector<char> big(2049, 'z');
    ice_on_recv(a, big.data(), 0);
    ice_on_recv(a, big.data(), 2049);
    EXPECT_EQ(a->recv_count, 0u);
    EXPECT_EQ(sknt_ice_agent_recv_drops(a), 0u);
    // The ring holds 256 datagrams, so the 257th pushes out datagram 0. Each one is filled with
    // its own index to tell which is read, and datagram 1 has the full 2,048 bytes so that it
    // stands out as the new oldest.
    for (int i = 0; i < 257; i++) {
        s_now = 5000 + uint64_t(i);
        std::vector<char> d(2048, char(i));
        ice_on_recv(a, d.data(), i == 1 ? 2048 : 300);
    }
    EXPECT_EQ(sknt_ice_agent_recv_drops(a), 1u);
    char buf[2048];
    size_t n = 0;
    uint64_t at = 0;
    ASSERT_EQ(sknt_ice_agent_recv_at(a, buf, sizeof buf, &n, &at), 0);
    EXPECT_EQ(n, 2048u) << "datagram 0 is the one dropped";
    // The clock reads 5,256 by now; 5,001 is when datagram 1 arrived, so the time was stored with
    // it and not taken on reading.
    EXPECT_EQ(at, 5001u);
    ASSERT_EQ(sknt_ice_agent_recv(a, buf, 100, &n), 0);
    EXPECT_EQ(n, 100u);
    EXPECT_EQ(buf[0], char(2));
    ASSERT_EQ(sknt_ice_agent_recv_at(a, buf, sizeof buf, &n, nullptr), 0);
    EXPECT_EQ(n, 300u) << "the cut part of datagram 2 is gone with it";
    EXPECT_EQ(buf[0], char(3));
    // These refused calls must not consume anything. Of the 257 datagrams one was dropped and
    // three were read, which leaves the 253 counted below.
    EXPECT_EQ(sknt_ice_agent_recv(a, buf, 0, &n), -1);
    EXPECT_EQ(sknt_ice_agent_recv(a, nullptr, 10, &n), -1);
    EXPECT_EQ(sknt_ice_agent_recv(a, buf, 10, nullptr), -1);
    int left = 0;
    while (sknt_ice_agent_recv(a, buf, sizeof buf, &n) == 0)
        left++;
    EXPECT_EQ(left, 253);
    EXPECT_EQ(sknt_ice_agent_recv(a, buf, sizeof buf, &n), -1);
}

TEST_F(IceAgent, CandidateRingKeepsTheLast32AndGatheringDoneComesLast)
{
    Recorder rec;
    SkntIceAgent* a = make(true, false, false, &rec);
    ASSERT_TRUE(a);
    // One more than the ring's 32 places, so candidate 0 is lost and the records begin with
    // candidate 1.
    for (int i = 0; i < 33; i++)
        ice_on_candidate(a, ("a=candidate:" + std::to_string(i) + " 1 UDP 1 127.0.0.1 1 typ host").c_str());
    // An empty line takes no place in the ring; otherwise candidate 1 would have been pushed out
    // too.
    ice_on_candidate(a, "");
    ice_on_gathering_done(a);
    sknt_ice_agent_poll(a);
    // 32 candidates and then the end-of-gathering record, which has empty text. The second poll
    // below adds nothing, so that record is sent only once.
    ASSERT_EQ(rec.records.size(), 33u);
    EXPECT_EQ(std::string(rec.records[0].text), "a=candidate:1 1 UDP 1 127.0.0.1 1 typ host");
    EXPECT_EQ(std::string(rec.records[31].text), "a=candidate:32 1 UDP 1 127.0.0.1 1 typ host");
    EXPECT_EQ(rec.records[32].type, 5u);
    EXPECT_EQ(rec.records[32].text[0], 0);
    sknt_ice_agent_poll(a);
    EXPECT_EQ(rec.records.size(), 33u);

    std::string longer = "a=candidate:9 1 UDP 1 127.0.0.1 1 typ host " + std::string(300, 'q');
    ice_on_candidate(a, longer.c_str());
    // The poll still empties the ring when there is no callback, so a callback set later does not
    // receive old candidates.
    sknt_ice_agent_set_emit(a, nullptr, nullptr);
    sknt_ice_agent_poll(a);
    EXPECT_EQ(rec.records.size(), 33u) << "no callback: emitted records are dropped";
    EXPECT_EQ(a->cand_count, 0u);
    sknt_ice_agent_set_emit(a, Recorder::emit, &rec);
    ice_on_candidate(a, longer.c_str());
    sknt_ice_agent_poll(a);
    ASSERT_EQ(rec.records.size(), 34u);
    // The line was far longer than a ring entry and is cut to the limit, not refused.
    EXPECT_EQ(strlen(rec.records.back().text), size_t(SKNT_ICE_CAND_MAX));
}

TEST_F(IceAgent, StatesNamesAndSendRefusals)
{
    SkntIceAgent* a = make(true);
    ASSERT_TRUE(a);
    const char* names[] = {"idle", "gathering", "connecting", "connected", "completed", "failed", "unknown"};
    // Value 6 is the first past the known states and -1 lies below them; both must give a name and
    // not read outside the table.
    for (int s = 0; s <= 6; s++)
        EXPECT_STREQ(sknt_ice_state_name(s), names[s]);
    EXPECT_STREQ(sknt_ice_state_name(-1), "unknown");
    const char byte = 1;
    // The states in which nothing may be sent. The 9 comes right after 5 and reads back as 0, so
    // an unknown value resets the state to idle and does not leave the old one standing.
    for (int s : {0, 1, 2, 5, 9}) {
        ice_on_state_changed(a, s);
        EXPECT_EQ(sknt_ice_agent_state(a), s == 9 ? 0 : s);
        EXPECT_EQ(sknt_ice_agent_send(a, &byte, 1), -1) << s;
    }
    // State 4 is not among those refused above, so the empty and the null payload are now tested
    // for their own sake.
    ice_on_state_changed(a, 4);
    EXPECT_EQ(sknt_ice_agent_send(a, &byte, 0), -1);
    EXPECT_EQ(sknt_ice_agent_send(a, nullptr, 1), -1);
    // The buffers start with text so that leftovers would show: with no selected pair the path
    // must be overwritten and both addresses emptied.
    char path[16] = "x", local[64] = "x", remote[64] = "x";
    sknt_ice_agent_selected_info(a, path, sizeof path, local, sizeof local, remote, sizeof remote);
    EXPECT_STREQ(path, "unknown");
    EXPECT_STREQ(local, "");
    EXPECT_STREQ(remote, "");
    // Relay wins wherever it stands in the line, even after an earlier srflx. The hostile case
    // below shows again that only the beginning of the type is compared.
    EXPECT_STREQ(ice_candidate_type("a=candidate:1 1 UDP 1 1.1.1.1 1 typ srflx raddr x typ relay"), "relay");
    EXPECT_STREQ(ice_candidate_type("a=candidate:1 1 UDP 1 1.1.1.1 1 typ prflx"), "prflx");
    EXPECT_STREQ(ice_candidate_type("a=candidate:1 1 UDP 1 1.1.1.1 1 typ hostile"), "host");
    EXPECT_STREQ(ice_candidate_type(""), "unknown");

    // A null agent does nothing.
    EXPECT_EQ(sknt_ice_agent_state(nullptr), 0);
    EXPECT_EQ(sknt_ice_agent_send(nullptr, &byte, 1), -1);
    EXPECT_EQ(sknt_ice_agent_start_gathering(nullptr), -1);
    EXPECT_EQ(sknt_ice_agent_restart_force_relay(nullptr), -1);
    sknt_ice_agent_poll(nullptr);
    sknt_ice_agent_push_signal(nullptr, nullptr);
    sknt_ice_agent_destroy(nullptr);
    EXPECT_EQ(sknt_ice_agent_create(nullptr, nullptr, nullptr), nullptr);
    SkntIceConfig bad{};
    // An address that cannot be parsed makes creation fail with null, so there is no agent to
    // destroy afterwards.
    bad.bind_address = "not-an-address";
    EXPECT_EQ(sknt_ice_agent_create(&bad, nullptr, nullptr), nullptr);
}

TEST_F(IceAgent, RestartRefusalsAndThePeersRestart)
{
    SkntIceAgent* plain = make(true);
    ASSERT_TRUE(plain);
    // The inner agent's address is kept to show that a refused restart has not replaced it, since
    // replacing it would cut a link that still works.
    PlatIceAgent* before = plain->juice;
    EXPECT_EQ(sknt_ice_agent_restart_force_relay(plain), -1);
    EXPECT_EQ(plain->juice, before);
    EXPECT_FALSE(sknt_ice_agent_is_force_relay(plain));
    EXPECT_FALSE(sknt_ice_agent_relay_fallback_done(plain));

    Recorder rec;
    SkntIceAgent* turn = make(true, false, true, &rec);
    ASSERT_TRUE(turn);
    EXPECT_TRUE(sknt_ice_agent_has_turn(turn));
    ASSERT_EQ(sknt_ice_agent_start_gathering(turn), 0);
    // The freeze and the received datagram come before the restart, which has to leave the agent
    // unfrozen and its receive ring empty, so that nothing from the old attempt is read in the new
    // one.
    sknt_ice_agent_freeze(turn);
    ice_on_recv(turn, "abc", 3);
    EXPECT_EQ(sknt_ice_agent_restart_force_relay(turn), 0);
    EXPECT_TRUE(sknt_ice_agent_is_force_relay(turn));
    EXPECT_TRUE(sknt_ice_agent_relay_fallback_done(turn));
    EXPECT_FALSE(sknt_ice_agent_is_frozen(turn));
    EXPECT_EQ(turn->recv_count, 0u);
    EXPECT_EQ(rec.count(1), 2) << "a controlling agent offers again at once";
    PlatIceAgent* restarted = turn->juice;
    // The fallback to relay can be used once. A second request is refused and keeps the agent made
    // by the first.
    EXPECT_EQ(sknt_ice_agent_restart_force_relay(turn), -1);
    EXPECT_EQ(turn->juice, restarted);

    // The peer's restart: a second description switches a TURN agent to force relay.
    Recorder offer_rec, answer_rec;
    SkntIceAgent* offer = make(true, false, false, &offer_rec);
    SkntIceAgent* answer = make(false, false, true, &answer_rec);
    ASSERT_TRUE(offer && answer);
    ASSERT_EQ(sknt_ice_agent_start_gathering(offer), 0);
    SkntIceSignal d = record(2, offer_rec.records[0].text);
    sknt_ice_agent_push_signal(answer, &d);
    EXPECT_EQ(answer->remote_description_set, 1u);
    EXPECT_FALSE(sknt_ice_agent_is_force_relay(answer));
    // The very same text is pushed again, so it is the second arrival, not a change in the
    // credentials, that is taken as the peer's restart.
    sknt_ice_agent_push_signal(answer, &d);
    EXPECT_TRUE(sknt_ice_agent_is_force_relay(answer));
    EXPECT_TRUE(sknt_ice_agent_relay_fallback_done(answer));
    // Following the peer's restart used up this side's own fallback as well. Two descriptions went
    // out, one for each attempt.
    EXPECT_EQ(sknt_ice_agent_restart_force_relay(answer), -1);
    EXPECT_EQ(answer_rec.count(1), 2);

    // Without a TURN server a peer's restart resets the agent but cannot switch it to relay.
    Recorder plain_rec;
    SkntIceAgent* no_turn = make(false, false, false, &plain_rec);
    ASSERT_TRUE(no_turn);
    sknt_ice_agent_push_signal(no_turn, &d);
    sknt_ice_agent_push_signal(no_turn, &d);
    EXPECT_FALSE(sknt_ice_agent_is_force_relay(no_turn));
    EXPECT_FALSE(sknt_ice_agent_relay_fallback_done(no_turn));
    EXPECT_EQ(plain_rec.count(1), 2) << "it still answers the new attempt";

    // Frozen: descriptions and candidates are ignored.
    sknt_ice_agent_freeze(offer);
    SkntIceSignal cand = record(4, "a=candidate:1 1 UDP 1 8.8.8.8 1 typ host");
    sknt_ice_agent_push_signal(offer, &cand);
    EXPECT_EQ(offer->remote_candidates_seen, 0);
    SkntIceSignal back = record(2, answer_rec.records[0].text);
    sknt_ice_agent_push_signal(offer, &back);
    EXPECT_EQ(offer->remote_description_set, 0u);
}

TEST_F(IceAgent, TextsOf2047CharactersAndMoreAreCutNotOverrun)
{
    Recorder rec;
    SkntIceAgent* a = make(false, false, false, &rec);
    ASSERT_TRUE(a);
    for (size_t len : {size_t(2047), size_t(2048), size_t(5000)}) {
        // A record's text is at most 2,047 characters; a longer one reaches the agent cut.
        std::string junk = "a=candidate:1 1 UDP 1 8.8.8.8 1 typ host " + std::string(len, 'j');
        // The address stands at the front, so cutting the tail leaves a candidate that still
        // parses; that is why all three rounds are counted, and as public ones.
        SkntIceSignal cand = record(4, junk.substr(0, SKNT_ICE_TEXT_MAX));
        cand.text[SKNT_ICE_TEXT_MAX] = 0;
        sknt_ice_agent_push_signal(a, &cand);
        SkntIceSignal desc = record(2, std::string(len, 'd'));
        // This overwrites the terminating zero in the last place of the text, so the reader must
        // stop by length and not search for the end.
        desc.text[SKNT_ICE_TEXT_MAX] = 'x'; // no terminator inside the record: read to 2,047 only
        sknt_ice_agent_push_signal(a, &desc);
        EXPECT_EQ(a->remote_description_set, 0u) << "no credentials: refused";
    }
    EXPECT_EQ(a->remote_candidates_seen, 3);
    EXPECT_EQ(a->public_remote_candidates_seen, 3);
    EXPECT_TRUE(rec.records.empty()) << "a refused description starts no answer";
}

// Like the record helper above, but flag and slot stay zero, as the table tests look only at text,
// seat and counts.
SkntIceSignal held(uint32_t type, const char* text)
{
    SkntIceSignal s{};
    s.type = type;
    snprintf(s.text, sizeof s.text, "%s", text);
    return s;
}

TEST(SigHold, LimitsOrderAndExpiry)
{
    // A zeroed table is a valid empty one; no setup call is needed.
    SkntSigHold h{};
    SkntIceSignal s = held(4, "cand");
    EXPECT_EQ(sknt_sig_hold_push(&h, "", 1, &s, 0), -1);
    EXPECT_EQ(sknt_sig_hold_push(&h, nullptr, 1, &s, 0), -1);
    EXPECT_EQ(sknt_sig_hold_push(&h, "p", 1, nullptr, 0), -1);
    EXPECT_EQ(sknt_sig_hold_push(nullptr, "p", 1, &s, 0), -1);
    // Calls with an empty or missing argument are refused without counting; drops counts only
    // signals lost to a full list or a full table.
    EXPECT_EQ(h.drops, 0u);
    // One key holds 24 signals. Text and seat both carry the index, so the reads below can check
    // the order of arrival.
    for (int i = 0; i < 24; i++) {
        SkntIceSignal r = held(4, std::to_string(i).c_str());
        ASSERT_EQ(sknt_sig_hold_push(&h, "guest-a", i, &r, 100), 0);
    }
    EXPECT_EQ(sknt_sig_hold_push(&h, "guest-a", 0, &s, 100), -1);
    EXPECT_EQ(h.drops, 1u);
    EXPECT_EQ(sknt_sig_hold_count(&h, "guest-a"), 24);
    EXPECT_STREQ(sknt_sig_hold_get(&h, "guest-a", 0)->signal.text, "0");
    EXPECT_EQ(sknt_sig_hold_get(&h, "guest-a", 23)->seat, 23);
    EXPECT_EQ(sknt_sig_hold_get(&h, "guest-a", 24), nullptr);
    EXPECT_EQ(sknt_sig_hold_get(&h, "guest-a", -1), nullptr);
    // Seven more keys fill the table's eight places together with guest-a, so a ninth key is
    // refused and counted as the second drop.
    for (int k = 1; k < 8; k++)
        ASSERT_EQ(sknt_sig_hold_push(&h, ("g" + std::to_string(k)).c_str(), 0, &s, 200 + uint64_t(k)), 0);
    EXPECT_EQ(sknt_sig_hold_push(&h, "ninth", 0, &s, 300), -1);
    EXPECT_EQ(h.drops, 2u);
    EXPECT_EQ(sknt_sig_hold_count(&h, "ninth"), 0);

    // A key longer than 63 characters is kept by its first 63 and found by them again.
    sknt_sig_hold_drop(&h, "g7");
    // Dropping g7 has freed a place for this key. Both pushes use all 80 characters and must land
    // in the same entry, so the lookup has to cut the key just as the insertion does.
    std::string longer(80, 'k');
    ASSERT_EQ(sknt_sig_hold_push(&h, longer.c_str(), 0, &s, 30000), 0);
    ASSERT_EQ(sknt_sig_hold_push(&h, longer.c_str(), 0, &s, 30000), 0);
    EXPECT_EQ(sknt_sig_hold_count(&h, longer.c_str()), 2);

    // guest-a was made at 100: 30,000 ms old it stays, 30,001 it goes.
    sknt_sig_hold_expire(&h, 30100, 30000);
    EXPECT_EQ(sknt_sig_hold_count(&h, "guest-a"), 24);
    sknt_sig_hold_expire(&h, 30101, 30000);
    EXPECT_EQ(sknt_sig_hold_count(&h, "guest-a"), 0);
    // g1 was made at 201 and is 29,900 ms old here, so age is judged for each key separately.
    EXPECT_EQ(sknt_sig_hold_count(&h, "g1"), 1);
    // The clock reads 5, before g1 was made at 201. A plain unsigned difference would wrap to a
    // huge age and throw the entry away.
    sknt_sig_hold_expire(&h, 5, 30000);
    EXPECT_EQ(sknt_sig_hold_count(&h, "g1"), 1) << "a clock before the creation time ages nothing";
    sknt_sig_hold_clear(&h);
    EXPECT_EQ(sknt_sig_hold_count(&h, "g1"), 0);
    EXPECT_EQ(sknt_sig_hold_count(&h, longer.c_str()), 0);
    // Clearing empties the entries but keeps the count of lost signals.
    EXPECT_EQ(h.drops, 2u);
    // Null pointers show that each entry gave up its list, including those already emptied by a
    // drop or by expiry.
    for (const SkntSigHoldEntry& e : h.entries)
        EXPECT_EQ(e.items, nullptr);
}

} // namespace
