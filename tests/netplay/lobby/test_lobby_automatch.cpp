// Automatch against the server's messages and a loopback probe responder: rulesets, queueing
// with its refusals and local failures, offers, accepts, re-queues, cancellations, the claimed
// error codes, and the latency probe's answer, filters and time-out on a driven clock.
#include "netplay/lib/sknt_os.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"
#include "tests/netplay/lobby/lobby_room_fixture.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Drives automatch from two sides: psx_lobby_automatch_* calls leave ops in g_lc.pending, and
// lobby_msg hands in server messages whose effect is read back through the getters or straight
// from g_am. Both bases are built before the constructor body, so its resets act on a client that
// is already set up.
struct Automatch : ::testing::Test, LobbyRoomClient {
    Automatch()
    {
        automatch_welcome_reset();
        g_am.error[0] = 0;
        g_am.probe_host[0] = 0;
        g_am.probe_port = 0;
        psx_lobby_set_disc_fp(std::string(64, 'a').c_str());
    }
    ~Automatch() { automatch_welcome_reset(); }
    // The newest op as raw text, or an empty string when nothing is queued. Comparing text instead
    // of parsed JSON also pins the order of the members.
    std::string last_op() const { return g_lc.pending_count ? g_lc.pending[g_lc.pending_count - 1] : ""; }
};

// Builds the reply with one empty id followed by r0 to r(n-1), where r1 alone carries max_slots.
// extra goes in as raw text ahead of the rulesets member, so it has to start with its own comma.
std::string rulesets(int n, const char* extra = "")
{
    std::string s = R"({"op":"automatch_rulesets_ok")" + std::string(extra) + R"(,"rulesets":[{"id":"","label":"none"})";
    for (int i = 0; i < n; i++)
        s += R"(,{"id":"r)" + std::to_string(i) + R"(","label":"L)" + std::to_string(i) + "\"" +
             (i == 1 ? R"(,"max_slots":4)" : "") + "}";
    return s + "]}";
}

TEST_F(Automatch, RulesetsOncePerConnectionAndQueueing)
{
    EXPECT_EQ(psx_lobby_automatch_request_rulesets(), 0);
    EXPECT_EQ(psx_lobby_automatch_request_rulesets(), 0);
    ASSERT_EQ(g_lc.pending_count, 1) << "asked once per connection";
    EXPECT_EQ(last_op(), R"({"op":"automatch_rulesets","game_name":"G"})");
    EXPECT_EQ(psx_lobby_automatch_queue("", 0, nullptr), -1) << "no id and no rulesets";
    EXPECT_EQ(psx_lobby_automatch_available(), 0);

    // The table holds eight: r0 to r7 stay and r8 is dropped. The empty id takes up no place,
    // which is why index 1 below is r1.
    lobby_msg(rulesets(9));
    EXPECT_EQ(psx_lobby_automatch_ruleset_count(), 8) << "nine kept as eight, the empty id skipped";
    PsxLobbyAutomatchRuleset r;
    ASSERT_EQ(psx_lobby_automatch_ruleset_get(1, &r), 1);
    EXPECT_STREQ(r.id, "r1");
    EXPECT_EQ(r.max_slots, 4);
    ASSERT_EQ(psx_lobby_automatch_ruleset_get(0, &r), 1);
    EXPECT_EQ(r.max_slots, 2);
    EXPECT_EQ(psx_lobby_automatch_ruleset_get(8, &r), 0);
    EXPECT_EQ(psx_lobby_automatch_available(), 1);

    // Without a fingerprint: the local failure, and a second attempt is allowed.
    g_lc.pending_count = 0;
    psx_lobby_set_disc_fp("");
    EXPECT_EQ(psx_lobby_automatch_queue(nullptr, 0, nullptr), -1);
    EXPECT_EQ(psx_lobby_automatch_state(), 4);
    EXPECT_STREQ(psx_lobby_automatch_error(), "this build cannot fingerprint its disc, so it cannot queue");
    EXPECT_EQ(g_lc.pending_count, 0);
    psx_lobby_set_disc_fp(std::string(64, 'b').c_str());
    // A null id picks the first kept ruleset, r0, with its max_slots of 2. The exemption list
    // splits at semicolons and newlines and drops empty items, so the double newline and the
    // trailing semicolon still leave three names.
    ASSERT_EQ(psx_lobby_automatch_queue(nullptr, 1, "m.one;m.two\n\nm.three;"), 0);
    EXPECT_EQ(last_op(), R"({"op":"automatch_queue","titles":[{"game_name":"G","game_version":"1.0","disc_fp":")" +
                             std::string(64, 'b') +
                             R"(","ruleset_id":"r0","max_slots":2}],"mods_enabled":true,"mod_exempt":["m.one","m.two","m.three"]})");
    EXPECT_STREQ(psx_lobby_automatch_error(), "");
    EXPECT_EQ(psx_lobby_automatch_queue("r1", 0, nullptr), -1) << "a queue op is pending";

    // A reconnect's welcome asks again and forgets the rulesets.
    lobby_msg(R"({"op":"welcome","player_id":"me"})");
    EXPECT_EQ(psx_lobby_automatch_ruleset_count(), 0);
    g_lc.pending_count = 0;
    psx_lobby_set_game_identity(std::string(63, 'g').c_str(), "1.0");
    EXPECT_EQ(psx_lobby_automatch_request_rulesets(), 0);
    EXPECT_EQ(last_op(), R"({"op":"automatch_rulesets","game_name":")" + std::string(63, 'g') + "\"}");

    // Quotes in the name leave escaped, the whole name within the value budget.
    lobby_msg(rulesets(1));
    g_lc.pending_count = 0;
    // Each of the 63 quotes becomes two characters, 126 in all, so room counted in unescaped
    // characters would cut the name. The search runs into game_version to show that the end
    // survived.
    psx_lobby_set_game_identity(std::string(63, '"').c_str(), "1.0");
    ASSERT_EQ(psx_lobby_automatch_queue(nullptr, 0, nullptr), 0);
    std::string esc;
    for (int i = 0; i < 63; i++)
        esc += "\\\"";
    EXPECT_NE(last_op().find("\"game_name\":\"" + esc + "\",\"game_version\""), std::string::npos) << last_op();
}

TEST_F(Automatch, ExemptionListsAndTheirLimit)
{
    // A null array stands for the long expected text put together inside the loop. The third list
    // shows the limit on one item: 159 characters are kept, 160 are left out without failing the
    // queue, and the quote in the last item leaves escaped.
    struct Case {
        std::string list;
        int rc;
        const char* array;
    } cases[] = {
        {"", 0, "[]"},
        {";;\n", 0, "[]"},
        {std::string(159, 'x') + ";" + std::string(160, 'y') + ";q\"", 0, nullptr},
        {std::string(5, 'z'), 0, R"(["zzzzz"])"},
    };
    for (const Case& k : cases) {
        automatch_reset();
        g_lc.pending_count = 0;
        ASSERT_EQ(psx_lobby_automatch_queue("r", 0, k.list.c_str()), k.rc) << k.list;
        const std::string op = last_op();
        const std::string want = k.array ? k.array : "[\"" + std::string(159, 'x') + "\",\"q\\\"\"]";
        EXPECT_NE(op.find("\"mod_exempt\":" + want + "}"), std::string::npos) << op;
    }
    // Five items of 150 characters fit 766 characters as an array, six do not.
    for (int n : {5, 6}) {
        automatch_reset();
        g_lc.pending_count = 0;
        // Each item costs 152 characters with its quotes. Five give 760, plus four commas and two
        // brackets, 766; six come to 919. Unlike one overlong item, a list too long as a whole
        // fails the queue and no op leaves.
        std::string list;
        for (int i = 0; i < n; i++)
            list += std::string(150, char('a' + i)) + ";";
        EXPECT_EQ(psx_lobby_automatch_queue("r", 0, list.c_str()), n == 5 ? 0 : -1) << n;
        EXPECT_EQ(g_lc.pending_count, n == 5 ? 1 : 0) << n;
        if (n == 6) {
            EXPECT_EQ(psx_lobby_automatch_state(), 4);
            EXPECT_STREQ(psx_lobby_automatch_error(), "too many mod exemptions to declare");
        }
    }
}

// The tests step this by hand and do not put it back, so they may rely on differences alone. It
// starts above zero because a probe_sent_at of 0 is read below as no probe in flight.
uint64_t g_fake_ms = 1000000;
uint64_t fake_mono(void*) { return g_fake_ms; }

TEST_F(Automatch, OffersAnswersRequeuesAndCancellations)
{
    const SkntOsClock clock{fake_mono, nullptr, nullptr, nullptr};
    // The driven clock is installed globally and taken out with a null at the end, so that later
    // tests do not run on it.
    sknt_os_clock_set(&clock);
    g_am.rtt_ms = 40; // known: no probe
    ASSERT_EQ(psx_lobby_automatch_queue("r", 0, nullptr), 0);
    EXPECT_NE(last_op().find(R"(,"mod_exempt":[],"rtt_ms":40})"), std::string::npos) << last_op();
    g_lc.pending_count = 0;
    std::strcpy(g_am.error, "an earlier failure");
    lobby_msg(R"({"op":"automatch_queued","ticket_id":"t1","titles":[{"pool":3}]})");
    EXPECT_EQ(psx_lobby_automatch_state(), 1);
    EXPECT_STREQ(psx_lobby_automatch_error(), "");
    EXPECT_EQ(psx_lobby_automatch_pool(), 3);
    EXPECT_EQ(g_lc.pending_count, 0) << "the latency went with the queue op";
    lobby_msg(R"({"op":"automatch_status","queued_secs":12,"titles":[{"pool":5}]})");
    EXPECT_EQ(psx_lobby_automatch_queued_secs(), 12);
    EXPECT_EQ(psx_lobby_automatch_pool(), 5);

    lobby_msg(R"({"op":"automatch_found","match_id":"m1","opponent":{"handle":"Rival","country":"SE"},"ruleset_id":"r"})");
    EXPECT_EQ(psx_lobby_automatch_state(), 2);
    lobby_msg(R"({"op":"automatch_status","queued_secs":99,"titles":[{"pool":9}]})");
    EXPECT_EQ(psx_lobby_automatch_queued_secs(), 12) << "status ignored while found";
    PsxLobbyAutomatchFound f;
    ASSERT_EQ(psx_lobby_automatch_found_get(&f), 1);
    EXPECT_EQ(f.accept_secs, 15);
    EXPECT_EQ(f.est_rtt_ms, -1);
    EXPECT_STREQ(f.opponent_handle, "Rival");
    // 13,999 of the default 15,000 ms pass and 1,001 remain, which rounds up to 2 seconds. The
    // next step goes 999 ms beyond the deadline, where the count stops at 0 instead of turning
    // negative.
    g_fake_ms += 15000 - 1001;
    ASSERT_EQ(psx_lobby_automatch_found_get(&f), 1);
    EXPECT_EQ(f.accept_secs, 2) << "1,001 ms left";
    g_fake_ms += 2000;
    psx_lobby_automatch_found_get(&f);
    EXPECT_EQ(f.accept_secs, 0);

    // Decline: idle at once and a new queue allowed.
    EXPECT_EQ(psx_lobby_automatch_accept(0), 0);
    EXPECT_EQ(last_op(), R"({"op":"automatch_accept","match_id":"m1","accept":false})");
    EXPECT_EQ(psx_lobby_automatch_state(), 0);
    EXPECT_EQ(psx_lobby_automatch_found_get(&f), 0);
    EXPECT_EQ(psx_lobby_automatch_pool(), 0);
    EXPECT_EQ(psx_lobby_automatch_queue("r", 0, nullptr), 0);

    // Accept, then the room: it came from automatch.
    lobby_msg(R"({"op":"automatch_queued","titles":[]})");
    EXPECT_EQ(psx_lobby_automatch_pool(), 0) << "titles without an object";
    EXPECT_EQ(psx_lobby_automatch_accept(1), -1) << "nothing offered";
    lobby_msg(R"({"op":"automatch_found","match_id":"m2","accept_secs":20})");
    // Accepting moves to state 3 locally; the server's automatch_accept_ok then changes nothing,
    // and the joined room is what ends the wait.
    EXPECT_EQ(psx_lobby_automatch_accept(1), 0);
    EXPECT_EQ(psx_lobby_automatch_state(), 3);
    lobby_msg(R"({"op":"automatch_accept_ok"})");
    EXPECT_EQ(psx_lobby_automatch_state(), 3);
    lobby_msg(R"({"op":"joined","lobby_id":"L1","host_player_id":"h","slots":[)" + lobby_member("h", 0) + "," +
              lobby_member("me", 1) + "]}");
    EXPECT_EQ(psx_lobby_automatch_room(), 1);
    EXPECT_EQ(psx_lobby_automatch_state(), 0);
    lobby_msg(R"({"op":"left"})");
    EXPECT_EQ(psx_lobby_automatch_room(), 0);
    // The state at the moment of joining marks a room as automatch's, not anything in the message:
    // this one has the same keys as the earlier one.
    lobby_msg(R"({"op":"joined","lobby_id":"L2","host_player_id":"h","slots":[)" + lobby_member("h", 0) + "]}");
    EXPECT_EQ(psx_lobby_automatch_room(), 0) << "a room joined while idle";
    lobby_msg(R"({"op":"left"})");

    // Re-queues and cancellations, each from an offer.
    struct Case {
        const char* json;
        int state;
        const char* error;
    } cases[] = {
        {R"({"op":"automatch_requeue","titles":[{"pool":7}]})", 1, ""},
        {R"({"op":"automatch_requeue","queued":false})", 4, "The server is out of rooms -- try again shortly"},
        {R"({"op":"automatch_cancelled","reason":"timeout"})", 4, "The offer lapsed before you answered"},
        {R"({"op":"automatch_cancelled","reason":"timeout","cooldown_secs":45})", 4, "45 Second Cooldown For Declining"},
        {R"({"op":"automatch_cancelled","reason":"declined"})", 0, ""},
        {R"({"op":"automatch_cancelled","reason":"declined","cooldown_secs":30})", 4, "30 Second Cooldown For Declining"},
        {R"({"op":"automatch_accept_ok","accept":false})", 0, ""},
    };
    // Each row starts from a fresh offer, and the offer is gone afterwards. A requeue without a
    // queued member counts as still queued. For cancellations the cooldown decides: 45 seconds
    // replace the lapsed text, and declined, otherwise a silent return to idle, becomes a failure
    // once cooldown_secs is 30.
    for (const Case& k : cases) {
        automatch_reset();
        g_am.error[0] = 0;
        lobby_msg(R"({"op":"automatch_found","match_id":"m3"})");
        lobby_msg(k.json);
        EXPECT_EQ(psx_lobby_automatch_state(), k.state) << k.json;
        EXPECT_STREQ(psx_lobby_automatch_error(), k.error) << k.json;
        EXPECT_EQ(psx_lobby_automatch_found_get(&f), 0) << k.json;
    }
    EXPECT_EQ(g_am.pool, 0);
    sknt_os_clock_set(nullptr);
}

TEST_F(Automatch, ErrorCodesClaimedOnlyWhileQueueing)
{
    const char* const table[][2] = {
        {"need_account", "Sign in to use automatch"},
        {"automatch_off", "This server has no automatch queues"},
        {"already_queued", "This account is already in a queue"},
        {"already_in_lobby", "Leave the room first"},
        {"unknown_ruleset", "That queue type is gone -- refresh"},
        {"need_disc_fp", "The server needs a disc fingerprint this build did not send"},
        {"version_not_pooled", "This release is not the one this queue pools"},
        {"mods_not_pooled", "Turn off sim-affecting mods to queue"},
        {"mod_not_approved", "A mod exemption is not on this queue's approved list"},
        {"slots_not_pooled", "Automatch is two-player only"},
        {"queue_full", "The queue is full -- try again shortly"},
    };
    // Pending queue op, queued, found, accepted.
    for (int phase = 0; phase < 4; phase++)
        for (const auto& row : table) {
            automatch_reset();
            g_am.error[0] = 0;
            // Phase 0 is the gap between sending the queue op and the server's answer, when
            // queue_pending is set but the state is still idle. Phases 1 to 3 double as the state
            // values for queued, found and accepted, set by hand to skip the messages that lead
            // there.
            if (phase == 0)
                g_am.queue_pending = 1;
            else
                g_am.state = phase;
            lobby_msg(std::string(R"({"op":"error","code":")") + row[0] + "\"}");
            EXPECT_EQ(psx_lobby_automatch_state(), 4) << row[0] << " " << phase;
            EXPECT_EQ(g_am.queue_pending, 0);
            EXPECT_STREQ(psx_lobby_automatch_error(), row[1]) << row[0];
            // Claiming a code does not hide it: the raw code still reaches the join error as well.
            EXPECT_STREQ(g_lc.join.last_error, row[0]);
        }
    // The first entry spells out std::pair so that the list's type can be deduced; the braced ones
    // convert to it. A missing retry_secs and one of 0 give the same text without a number.
    for (const auto& [json, text] : {std::pair{R"({"op":"error","code":"cooldown"})", "Cooldown For Declining"},
                                     {R"({"op":"error","code":"cooldown","retry_secs":0})", "Cooldown For Declining"},
                                     {R"({"op":"error","code":"cooldown","retry_secs":12})",
                                      "12 Second Cooldown For Declining"}}) {
        automatch_reset();
        g_am.state = 1;
        lobby_msg(json);
        EXPECT_EQ(psx_lobby_automatch_state(), 4);
        EXPECT_STREQ(psx_lobby_automatch_error(), text) << json;
    }
    // Idle: "queue_full" and "full" stay the room handling's.
    for (const char* code : {"queue_full", "full"}) {
        automatch_reset();
        g_am.error[0] = 0;
        lobby_msg(std::string(R"({"op":"error","code":")") + code + "\"}");
        EXPECT_EQ(psx_lobby_automatch_state(), 0) << code;
        EXPECT_STREQ(psx_lobby_automatch_error(), "") << code;
    }
    automatch_reset();
    g_am.state = 1;
    lobby_msg(R"({"op":"error","code":"full"})");
    EXPECT_EQ(psx_lobby_automatch_state(), 1) << "not an automatch code";
}

// A loopback responder the probe is aimed at.
struct Responder {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;
    Responder()
    {
        // The port is left 0, which lets the system pick a free one; getsockname then writes the
        // chosen port back into a. If either call fails, port stays 0 and the test's assertion
        // catches it.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~Responder() { close(s); }
    // Waits up to 2,000 ms of real time, whatever the driven clock says, and returns an empty
    // string if nothing comes. from receives the sender's address, which send needs to answer the
    // probe's own socket.
    std::string read(sockaddr_in* from)
    {
        pollfd p{s, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1)
            return "";
        char d[64];
        socklen_t len = sizeof *from;
        const ssize_t n = recvfrom(s, d, sizeof d, 0, reinterpret_cast<sockaddr*>(from), &len);
        return n > 0 ? std::string(d, size_t(n)) : "";
    }
    void send(const std::string& d, const sockaddr_in& to)
    {
        sendto(s, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        // Gives the datagram 20 ms of real time to arrive, so that the next automatch_pump finds
        // it waiting; the driven clock does not move.
        usleep(20000);
    }
};

TEST_F(Automatch, LatencyProbeAnswersFiltersAndTimeOut)
{
    const SkntOsClock clock{fake_mono, nullptr, nullptr, nullptr};
    sknt_os_clock_set(&clock);
    Responder echo;
    ASSERT_GT(echo.port, 0);
    // The temporary string behind c_str lives until the whole expression ends, so the pointer
    // stays valid while rulesets copies the probe member into the reply.
    lobby_msg(rulesets(1, (R"(,"probe":{"endpoint":"127.0.0.1:)" + std::to_string(echo.port) + R"(","magic":1196312912})")
                              .c_str()));
    ASSERT_NE(g_am.probe_sent_at, 0u) << "rulesets with the round trip unknown send a probe";
    sockaddr_in from{};
    std::string probe = echo.read(&from);
    ASSERT_EQ(probe.size(), 14u);
    EXPECT_EQ(probe.substr(0, 4), std::string("PING", 4)) << "magic little-endian";
    EXPECT_EQ(uint8_t(probe[4]) | uint8_t(probe[5]) << 8, 200);
    EXPECT_EQ(probe.substr(10), std::string(4, '\0'));

    // Queued while the probe is in flight: no latency in the op; short and foreign answers
    // ignored; the match read 2,500 ms late counts as 2,000 and goes as automatch_rtt once.
    ASSERT_EQ(psx_lobby_automatch_queue("r0", 0, nullptr), 0);
    EXPECT_EQ(last_op().find("rtt_ms"), std::string::npos) << last_op();
    lobby_msg(R"({"op":"automatch_queued","ticket_id":"t"})");
    g_lc.pending_count = 0;
    std::string other = probe;
    // One bit differs, in byte 6, with the magic and the size intact, so ignoring this answer
    // shows that more than the magic is compared.
    other[6] ^= 1;
    // Nine bytes are one short: the answer accepted later is exactly the first ten bytes of the
    // probe.
    echo.send(probe.substr(0, 9), from);
    echo.send(other, from);
    g_fake_ms += 2500;
    automatch_pump();
    EXPECT_EQ(g_am.rtt_ms, -1) << "no matching answer yet";
    EXPECT_NE(g_am.probe_sent_at, 0u) << "datagrams were waiting: no time-out";
    // Ten bytes are enough for a match; the four zero bytes at the end need not come back. The
    // clock has not moved since the last pump, so the trip measures 2,500 ms and is stored as
    // 2,000.
    echo.send(probe.substr(0, 10), from);
    automatch_pump();
    EXPECT_EQ(g_am.rtt_ms, 2000);
    EXPECT_EQ(g_am.probe_sent_at, 0u);
    ASSERT_EQ(g_lc.pending_count, 1);
    EXPECT_EQ(last_op(), R"({"op":"automatch_rtt","rtt_ms":2000})");
    lobby_msg(R"({"op":"automatch_requeue"})");
    EXPECT_EQ(g_lc.pending_count, 1) << "reported once";

    // No answer: the time-out after 2,000 ms, the round trip stays unknown.
    g_am.rtt_ms = -1;
    g_fake_ms += 10;
    automatch_probe_send();
    ASSERT_EQ(echo.read(&from).size(), 14u);
    g_fake_ms += 2000;
    automatch_pump();
    EXPECT_NE(g_am.probe_sent_at, 0u) << "2,000 ms is not yet past";
    g_fake_ms += 1;
    automatch_pump();
    EXPECT_EQ(g_am.probe_sent_at, 0u);
    // A time-out also gives up the socket, marked by -1, and leaves the round trip unknown instead
    // of storing the limit as a measurement.
    EXPECT_EQ(g_am.probe_sock, -1);
    EXPECT_EQ(g_am.rtt_ms, -1);
    sknt_os_clock_set(nullptr);
}

} // namespace
