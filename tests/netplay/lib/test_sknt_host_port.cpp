// The port-opening job and the host relay on loopback under the test clock: the game port
// search (7777 and 7778 held give 7779, all 32 held give -2), the environment's endpoint
// short-cut, self-probe answers (also after the job has finished; 252 bytes and more left
// unanswered), the STUN stage's requests at 0, 500 and 1,000 ms with the give-up at 1,500 ms
// and an answer taken only from the server; the relay's one advertisement per endpoint with
// its JSON read back by Python, the port-busy retry every 5 s, and a guest's probes of a
// Python responder and of a silent target with their reports and repeat times. The router
// stages run against miniupnpd and routers of ours in host_router_netns.py.
#include "netplay/lib/sknt_host_relay.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_stun.h"
#include "tests/support/child_process.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <sched.h>

namespace {

// The test clock in milliseconds, read by the clock callback that SetUp installs. It sits at
// namespace scope because that callback captures nothing. It moves only when a test assigns it, so
// deadlines can be checked to the millisecond while sockets still use real time.
uint64_t s_now = 0;

// Shared ground for the port job and relay tests: each starts at clock 100,000 with neither
// environment override set, so no stage is skipped unless the test itself asks for it.
class HostPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The start is far from zero, so a deadline such as 105,000 cannot be confused with a
        // field that was never set.
        s_now = 100000;
        static const SkntOsClock clock{[](void*) { return s_now; }, nullptr, nullptr, nullptr};
        // The clock object is static because a pointer to it is handed over here and it has to
        // outlive this function.
        sknt_os_clock_set(&clock);
        unsetenv("SKNT_HOST_RELAY_ENDPOINT");
        unsetenv("SKNT_HOST_RELAY_NO_ROUTER");
    }
    void TearDown() override
    {
        // Both the clock and the environment belong to the whole process, so they are put back
        // here; a leftover endpoint would make a later job finish at once.
        sknt_os_clock_set(nullptr);
        unsetenv("SKNT_HOST_RELAY_ENDPOINT");
    }
};

// Swaps the two bytes whatever the machine's order, which equals network order on a little-endian
// host: 7777 is 0x1E61 and becomes 0x611E.
uint16_t be(uint16_t v)
{
    return uint16_t((v >> 8) | (v << 8));
}

// A plain socket of the test's on 127.0.0.1 (port 0: any).
struct Raw {
    SkntSocket s = sknt_os_socket_create_dgram();
    uint16_t port = 0;
    // With a port given, exactly that one is tried and ok tells whether it was free. Without one,
    // the first free port of 47700 to 47799 is taken. The jobs in these tests use 47801 to 47805,
    // outside that range, so a helper socket cannot take a port that a job needs.
    explicit Raw(uint16_t want = 0, const char* host = "127.0.0.1")
    {
        SkntSockaddrIn a;
        sknt_os_resolve_sockaddr(host, want, &a);
        if (want) {
            ok = sknt_os_bind(s, &a) == 0;
            port = want;
        } else {
            for (port = 47700; port < 47800; port++) {
                a.port_be = be(port);
                if ((ok = sknt_os_bind(s, &a) == 0))
                    break;
            }
        }
        // The receive loop in drain ends on a negative result, so an empty queue must return at
        // once instead of blocking.
        sknt_os_set_nonblocking(s);
    }
    ~Raw() { sknt_os_socket_destroy(&s); }
    // The result of the send is not looked at; a datagram that did not go out shows up later as a
    // missing answer.
    void send(const void* data, size_t n, uint16_t to_port)
    {
        SkntSockaddrIn to;
        sknt_os_resolve_sockaddr("127.0.0.1", to_port, &to);
        sknt_os_sendto(s, data, int(n), &to);
    }
    void send(const std::string& t, uint16_t to_port) { send(t.data(), t.size(), to_port); }
    // What is waiting now (after a short wait for the first), and from where.
    std::vector<std::string> drain(int wait_ms = 100, SkntSockaddrIn* from = nullptr)
    {
        std::vector<std::string> got;
        // Only the first datagram is waited for, in real time. After that the queue is emptied
        // without waiting, so one that arrives later is left for the next call.
        if (sknt_os_poll_recv(s, wait_ms) <= 0)
            return got;
        for (;;) {
            char buf[2048];
            // Each datagram overwrites the sender, so from ends up holding the last one's address.
            // A datagram of zero bytes is kept as an empty string, since only a negative count
            // ends the loop.
            const int n = sknt_os_recvfrom(s, buf, sizeof buf, from, nullptr);
            if (n < 0)
                return got;
            got.emplace_back(buf, size_t(n));
        }
    }
    bool ok = false;
};

// Pumps the job until a datagram has had time to cross loopback.
void pump_a_while(SkntHostPort* job)
{
    // The poll returns early when something is waiting, so the 20 rounds take at most about 100 ms
    // of real time; the test clock stands still and no stage can time out here. The pump after the
    // loop handles what came in during the last poll.
    for (int i = 0; i < 20; i++) {
        sknt_host_port_pump(job);
        sknt_os_poll_recv(job->game_socket, 5);
    }
    sknt_host_port_pump(job);
}

// The search over 7777..7808 in a network namespace of its own where one can be had, so that
// nothing else on the machine holds (or loses) those ports while it runs.
bool port_search_holds()
{
    // This moves the calling process itself into the new namespace, which is why the function is
    // run in a child. Creating one needs privileges, so a failure is only reported and the search
    // goes on with the machine's own ports.
    if (unshare(CLONE_NEWNET) != 0)
        std::fprintf(stderr, "port search: no private network namespace, using the machine's\n");
    // With the endpoint given, the job has no router or STUN server to ask, and the outcome
    // depends on the port search alone.
    setenv("SKNT_HOST_RELAY_ENDPOINT", "198.51.100.2:7779", 1);
    bool ok = true;
    // Collects failures without stopping, so that one run prints all that went wrong; once ok is
    // false it stays false. The child's verdict is this one bool, with the details on stderr.
    auto expect = [&ok](bool cond, const char* what) {
        if (!cond)
            std::fprintf(stderr, "port search: %s\n", what);
        ok = ok && cond;
    };
    {
        // These two live in a block of their own: their ports, and 7779 through the release of the
        // job, must be free again before the loop below binds the whole range.
        Raw a(7777, "0.0.0.0"), b(7778, "0.0.0.0");
        expect(a.ok && b.ok, "7777 and 7778 are taken already");
        SkntHostPort* job = nullptr;
        expect(sknt_host_port_open(&job, 0, nullptr, 0) == 0, "the open failed");
        SkntHostPortStatus st;
        sknt_host_port_status(job, &st);
        expect(st.port == 7779, "7779 was not taken");
        sknt_host_port_release(&job);
        expect(job == nullptr, "the released job pointer stayed");
    }
    // Each Raw closes its socket when destroyed, so a copy made while the vector grows would close
    // it twice. Holding pointers leaves every socket in place until the function returns.
    std::vector<std::unique_ptr<Raw>> held;
    for (uint16_t p = SKNT_HOST_PORT_FIRST; p <= SKNT_HOST_PORT_LAST; p++) {
        held.push_back(std::make_unique<Raw>(p, "0.0.0.0"));
        expect(held.back()->ok, "a port of the range is taken already");
    }
    // A non-null junk value, so that the check below proves that the failing call itself wrote
    // null.
    SkntHostPort* job = reinterpret_cast<SkntHostPort*>(0x1);
    expect(sknt_host_port_open(&job, 0, nullptr, 0) == -2, "all ports held did not give -2");
    expect(job == nullptr, "the out pointer was not cleared");
    return ok;
}

TEST_F(HostPort, PortSearchSkipsHeldPortsAndFailsWhenAllAreHeld)
{
    // The child keeps the namespace change and the environment variable away from the other tests.
    // A missing out pointer gives -1, which sets it apart from the -2 for a range with no free
    // port.
    EXPECT_EQ(in_child(port_search_holds, false), 1);
    EXPECT_EQ(sknt_host_port_open(nullptr, 0, nullptr, 0), -1);
    SkntHostPortStatus st;
    // The fill makes every field non-zero, so the zeros read afterwards must have been written by
    // the status call although there is no job.
    std::memset(&st, 0x55, sizeof st);
    sknt_host_port_status(nullptr, &st);
    EXPECT_EQ(st.finished, 0u);
    EXPECT_EQ(st.port, 0);
}

TEST_F(HostPort, EnvironmentEndpointAndSelfProbesAfterTheJobFinished)
{
    setenv("SKNT_HOST_RELAY_ENDPOINT", "198.51.100.2:47801", 1);
    SkntHostPort* job = nullptr;
    // A STUN server and the router flag are both passed, yet the job is finished before the first
    // pump: the environment's endpoint comes before either of them.
    ASSERT_EQ(sknt_host_port_open(&job, 47801, "127.0.0.1:1", 1), 0);
    SkntHostPortStatus st;
    sknt_host_port_status(job, &st);
    EXPECT_EQ(st.finished, 1u);
    EXPECT_STREQ(st.endpoint, "198.51.100.2:47801");
    EXPECT_STREQ(st.method, "env");
    EXPECT_STREQ(st.stage_name, "done");
    EXPECT_STREQ(st.message, "Advertising SKNT_HOST_RELAY_ENDPOINT (test override).");

    Raw guest;
    // The prefix with its space is 17 characters, so 235 sevens make exactly 252 bytes, the first
    // size left unanswered. Cutting one character gives 251 bytes, the longest that is answered,
    // and its reply carries 234 sevens.
    guest.send("BRASK_HOSTPROBE1 12345", 47801);
    const std::string long_probe = "BRASK_HOSTPROBE1 " + std::string(252 - 17, '7');
    guest.send(long_probe, 47801);
    guest.send(long_probe.substr(0, 251), 47801);
    guest.send("BRASK_HOSTPROBE1 ", 47801); // the prefix alone is no probe
    guest.send("BRASK_HOSTPROBE2 1", 47801);
    pump_a_while(job);
    const std::vector<std::string> got = guest.drain();
    // Five datagrams went out and two come back, in the order sent. The missing three are the
    // 252-byte probe, the bare prefix and the one with another digit in its prefix.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0], "BRASK_HOSTPROBE1_ACK 12345");
    EXPECT_EQ(got[1], "BRASK_HOSTPROBE1_ACK " + std::string(251 - 17, '7'));
    sknt_host_port_status(job, &st);
    // The counter holds answers sent, not datagrams received, so the three ignored ones leave no
    // trace in it.
    EXPECT_EQ(st.probe_answers, 2u);
    sknt_host_port_release(&job);
}

TEST_F(HostPort, StunStageSendsThreeRequestsHalfASecondApartAndGivesUp)
{
    Raw server;
    const std::string text = "127.0.0.1:" + std::to_string(server.port);
    SkntHostPort* job = nullptr;
    ASSERT_EQ(sknt_host_port_open(&job, 47802, text.c_str(), 0), 0); // no router: STUN at once
    std::vector<uint64_t> sent_at;
    std::string txid;
    // Steps of 50 ms place each request on an exact multiple. The first drain may wait 200 ms of
    // real time and the later ones 20 ms; those waits do not move the test clock.
    for (uint64_t t = 0; t <= 1600; t += 50) {
        s_now = 100000 + t;
        sknt_host_port_pump(job);
        for (const std::string& d : server.drain(t == 0 ? 200 : 20)) {
            // A bare STUN header: type 0x0001 for a binding request, length zero, the magic cookie
            // 0x2112A442, then 12 bytes of transaction id. The expected string is given its length
            // because it contains zero bytes.
            ASSERT_EQ(d.size(), 20u);
            EXPECT_EQ(d.substr(0, 8), std::string("\x00\x01\x00\x00\x21\x12\xa4\x42", 8));
            txid = d.substr(8);
            sent_at.push_back(t);
        }
        SkntHostPortStatus st;
        sknt_host_port_status(job, &st);
        // Up to 1,450 ms the job has to stay in the stage, including the 450 ms after the third
        // request; at 1,500 ms it ends with an empty endpoint and method, and the loop is left.
        if (t < 1500) {
            EXPECT_STREQ(st.stage_name, "stun") << t;
            EXPECT_EQ(st.finished, 0u) << t;
        } else {
            EXPECT_EQ(st.finished, 1u);
            EXPECT_STREQ(st.endpoint, "");
            EXPECT_STREQ(st.method, "");
            EXPECT_STREQ(st.message,
                         "Could not find a public address for this machine: the lobby server will relay the match.");
            break;
        }
    }
    // Compares the whole list, so a fourth request or one that is 50 ms late fails as surely as a
    // missing one.
    EXPECT_EQ(sent_at, (std::vector<uint64_t>{0, 500, 1000}));
    sknt_host_port_release(&job);
}

std::string stun_answer(const std::string& txid, uint32_t addr, uint16_t port)
{
    addr ^= SKNT_STUN_MAGIC_COOKIE;
    port ^= 0x2112;
    std::string a = std::string("\x01\x01\x00\x0c\x21\x12\xa4\x42", 8) + txid;
    a += std::string("\x00\x20\x00\x08\x00\x01", 6);
    a += char(port >> 8);
    a += char(port);
    // Writes the address from the highest byte down, which is network order on any machine.
    for (int s = 24; s >= 0; s -= 8)
        a += char(addr >> s);
    return a;
}

TEST_F(HostPort, StunAnswerTakenOnlyFromTheServer)
{
    Raw server, stranger;
    const std::string text = "127.0.0.1:" + std::to_string(server.port);
    SkntHostPort* job = nullptr;
    ASSERT_EQ(sknt_host_port_open(&job, 47803, text.c_str(), 0), 0);
    sknt_host_port_pump(job);
    const std::vector<std::string> req = server.drain(500);
    ASSERT_EQ(req.size(), 1u);
    const std::string txid = req[0].substr(8);
    // This answer carries the right transaction id and is well formed, so the sender's address is
    // the one thing that can rule it out. It names another address and port, which would show in
    // the endpoint if it were taken.
    stranger.send(stun_answer(txid, 0x01020304, 1111), 47803);
    pump_a_while(job);
    SkntHostPortStatus st;
    sknt_host_port_status(job, &st);
    EXPECT_EQ(st.finished, 0u) << "an answer from a stranger was taken";
    server.send(stun_answer(txid, 0xCB007101, 40777), 47803);
    pump_a_while(job);
    sknt_host_port_status(job, &st);
    ASSERT_EQ(st.finished, 1u);
    // The endpoint has the port from the answer, 40777, while the message names the local port
    // 47803, the one a player would have to forward.
    EXPECT_STREQ(st.endpoint, "203.0.113.1:40777");
    EXPECT_STREQ(st.method, "stun");
    EXPECT_STREQ(st.message, "No UPnP or NAT-PMP router answered. Players reach you only if UDP port 47803 is "
                             "forwarded to this machine; otherwise the lobby server relays the match.");
    sknt_host_port_release(&job);
}

// --- the relay ------------------------------------------------------------------------------

struct Ops {
    std::vector<std::string> sent;
    int refuse = 0; // refuse this many sends
};

// Stands in for the lobby connection. A refused send is not recorded and returns -1, so a test can
// tell a retry from a repeat. The text is copied, so the list does not depend on the caller's
// buffer.
int record_op(const char* json, void* user)
{
    Ops* ops = static_cast<Ops*>(user);
    if (ops->refuse > 0) {
        ops->refuse--;
        return -1;
    }
    ops->sent.push_back(json);
    return 0;
}

// One field of a lobby operation as Python's json module reads it.
std::string py_field(const std::string& json, const char* key)
{
    // The op is printed in front of the field, so one comparison checks both. A malformed text or
    // an absent key makes Python exit with an error, which fails the status check below.
    const ProcessRun r = run_process({"python3", "-c", "import json,sys; d=json.loads(sys.argv[1]); "
                                                       "sys.stdout.write(d['op'] + '|' + d[sys.argv[2]])",
                                      json, key});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST_F(HostPort, RelayAdvertisesEachEndpointOnceAndEscapesIt)
{
    Ops ops;
    SkntHostRelay* relay = sknt_host_relay_create();
    // The second value separates the sides: with 1 the relay hosts and reports role 1, with 0, as
    // in the guest tests, it reports role 2.
    SkntHostRelayConfig c{1, 1, 47804, nullptr, nullptr, record_op, &ops};
    setenv("SKNT_HOST_RELAY_ENDPOINT", "198.51.100.9:47804", 1);
    ops.refuse = 1; // a send that fails is tried again on the next update
    sknt_host_relay_update(relay, &c);
    EXPECT_TRUE(ops.sent.empty());
    for (int i = 0; i < 3; i++)
        sknt_host_relay_update(relay, &c);
    ASSERT_EQ(ops.sent.size(), 1u);
    EXPECT_EQ(py_field(ops.sent[0], "host_endpoint"), "set_host_endpoint|198.51.100.9:47804");
    SkntHostRelayStatus st;
    sknt_host_relay_status(relay, &st);
    EXPECT_EQ(st.role, 1);
    EXPECT_STREQ(st.advertised_endpoint, "198.51.100.9:47804");
    EXPECT_STREQ(st.port_status.method, "env");

    // A new job with another endpoint (one an answer could have shaped) is advertised again.
    sknt_host_relay_release_port(relay);
    // Written out without escaping, the quote in this value would end the string and begin a
    // second op field, and the last backslash would swallow the closing quote. Reading the same
    // text back, with op unchanged, shows that both characters were escaped.
    setenv("SKNT_HOST_RELAY_ENDPOINT", "1.2.3.4\",\"op\":\"kick\\", 1);
    sknt_host_relay_update(relay, &c);
    sknt_host_relay_update(relay, &c);
    ASSERT_EQ(ops.sent.size(), 2u);
    EXPECT_EQ(py_field(ops.sent[1], "host_endpoint"), "set_host_endpoint|1.2.3.4\",\"op\":\"kick\\");

    // Disabled: the job goes, nothing more is sent; leaving clears everything.
    c.enabled = 0;
    sknt_host_relay_update(relay, &c);
    sknt_host_relay_status(relay, &st);
    EXPECT_EQ(st.role, 0);
    EXPECT_EQ(relay->job, nullptr);
    sknt_host_relay_leave(relay);
    sknt_host_relay_status(relay, &st);
    EXPECT_STREQ(st.advertised_endpoint, "");
    sknt_host_relay_destroy(&relay);
    EXPECT_EQ(relay, nullptr);
    sknt_host_relay_status(nullptr, &st);
    EXPECT_EQ(st.role, 0);
}

TEST_F(HostPort, RelayRetriesABusyPortEveryFiveSeconds)
{
    setenv("SKNT_HOST_RELAY_ENDPOINT", "198.51.100.9:47805", 1);
    Ops ops;
    SkntHostRelay* relay = sknt_host_relay_create();
    SkntHostRelayConfig c{1, 1, 47805, nullptr, nullptr, record_op, &ops};
    SkntHostRelayStatus st;
    {
        // The holder's block ends before the last retry, and its destructor is what frees the port
        // for it.
        Raw holder(47805, "0.0.0.0");
        ASSERT_TRUE(holder.ok);
        sknt_host_relay_update(relay, &c);
        sknt_host_relay_status(relay, &st);
        EXPECT_STREQ(st.port_status.message, "UDP port 47805 is in use; retrying.");
        EXPECT_EQ(st.port_status.finished, 0u);
        s_now += 4999;
        sknt_host_relay_update(relay, &c);
        // The first attempt failed at 100,000, so the next is due at 105,000. An update at 104,999
        // must leave that time alone; the one at 105,000 tries, fails again and moves it to
        // 110,000.
        EXPECT_EQ(relay->reopen_at, 100000u + 5000u) << "retried before 5 s";
        s_now += 1;
        sknt_host_relay_update(relay, &c);
        EXPECT_EQ(relay->reopen_at, 100000u + 10000u) << "not retried at 5 s";
        EXPECT_EQ(relay->job, nullptr);
    }
    // The clock now reads 110,000, exactly the due time, and the port is free: this one update
    // opens the job and also sends the advertisement.
    s_now += 5000;
    sknt_host_relay_update(relay, &c);
    sknt_host_relay_status(relay, &st);
    ASSERT_NE(relay->job, nullptr);
    EXPECT_STREQ(st.port_status.method, "env");
    EXPECT_EQ(ops.sent.size(), 1u);
    sknt_host_relay_destroy(&relay);
}

// A self-probe responder in Python on loopback: answers the first probe with the ACK form and
// ends (or ends after 5 s without one).
struct PyResponder {
    FILE* pipe = nullptr;
    uint16_t port = 0;
    PyResponder()
    {
        // Python lets the system pick a port and prints it after binding, so once the number is
        // read the socket can already receive. The flush is needed because output to a pipe is
        // otherwise held back. On any failure port stays 0, which the test checks first.
        pipe = popen("python3 -c '\n"
                     "import socket,sys,time\n"
                     "s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind((\"127.0.0.1\",0))\n"
                     "print(s.getsockname()[1], flush=True); s.settimeout(5)\n"
                     "while True:\n"
                     "    try: d,a=s.recvfrom(512)\n"
                     "    except socket.timeout: break\n"
                     "    if d.startswith(b\"BRASK_HOSTPROBE1 \"): s.sendto(b\"BRASK_HOSTPROBE1_ACK \"+d[17:],a); break\n"
                     "'",
                     "r");
        unsigned p = 0;
        if (pipe && std::fscanf(pipe, "%u", &p) == 1)
            port = uint16_t(p);
    }
    ~PyResponder()
    {
        // This waits for Python to end, which can take the rest of its 5 s if no probe reached it.
        if (pipe)
            pclose(pipe);
    }
};

// Updates until the guest's probe has finished (real time passes for loopback; the test clock
// stands still), at most about two seconds.
void update_until_idle(SkntHostRelay* relay, const SkntHostRelayConfig* c)
{
    // 400 rounds of at most 5 ms make the two seconds. The probe is checked again after the update
    // because finishing clears the pointer, and its socket may then no longer be polled.
    for (int i = 0; i < 400 && relay->probe; i++) {
        sknt_host_relay_update(relay, c);
        if (relay->probe)
            sknt_os_poll_recv(relay->probe->socket, 5);
    }
}

TEST_F(HostPort, GuestReportsDirectAndProbesAgainAfterFortyFiveSeconds)
{
    PyResponder py;
    ASSERT_NE(py.port, 0);
    const std::string target = "127.0.0.1:" + std::to_string(py.port);
    Ops ops;
    SkntHostRelay* relay = sknt_host_relay_create();
    SkntHostRelayConfig c{1, 0, 0, target.c_str(), nullptr, record_op, &ops};
    sknt_host_relay_update(relay, &c);
    SkntHostRelayStatus st;
    sknt_host_relay_status(relay, &st);
    EXPECT_EQ(st.role, 2);
    EXPECT_EQ(st.probing, 1u);
    EXPECT_STREQ(st.target_endpoint, target.c_str());
    update_until_idle(relay, &c);
    sknt_host_relay_status(relay, &st);
    EXPECT_EQ(st.probing, 0u);
    EXPECT_STREQ(st.path, "direct");
    EXPECT_EQ(st.path_reports, 1u);
    ASSERT_EQ(ops.sent.size(), 1u);
    EXPECT_EQ(py_field(ops.sent[0], "path"), "path_report|direct");
    // The probe finished with the clock still at 100,000, so the next one is due at 145,000; the
    // update at 144,999 must not open it.
    s_now += 44999;
    sknt_host_relay_update(relay, &c);
    EXPECT_EQ(relay->probe, nullptr) << "probed again before 45 s";
    s_now += 1;
    sknt_host_relay_update(relay, &c);
    EXPECT_NE(relay->probe, nullptr);
    sknt_host_relay_destroy(&relay);
}

TEST_F(HostPort, GuestProbeOfASilentTargetFailsAt2400MsAndRepeatsAfterTwentySeconds)
{
    // Both sockets are bound from the start, so the second target is certain to have a port
    // different from the first.
    Raw silent, other;
    const std::string target = "127.0.0.1:" + std::to_string(silent.port);
    Ops ops;
    SkntHostRelay* relay = sknt_host_relay_create();
    SkntHostRelayConfig c{1, 0, 0, target.c_str(), nullptr, record_op, &ops};
    sknt_host_relay_update(relay, &c); // opens the probe
    std::vector<uint64_t> probes_at;
    uint64_t fail_at = 0;
    // Six probes go out 400 ms apart, the last at 2,000 ms, and the failure comes one interval
    // later. The loop may run to 2,600 ms, so a late failure is seen as a wrong time and not
    // missed.
    for (uint64_t t = 0; t <= 2600 && !fail_at; t += 100) {
        s_now = 100000 + t;
        sknt_host_relay_update(relay, &c);
        for (const std::string& d : silent.drain(20)) {
            EXPECT_EQ(d.rfind("BRASK_HOSTPROBE1 ", 0), 0u) << d;
            probes_at.push_back(t);
        }
        if (!relay->probe)
            fail_at = t;
    }
    EXPECT_EQ(probes_at, (std::vector<uint64_t>{0, 400, 800, 1200, 1600, 2000}));
    EXPECT_EQ(fail_at, 2400u);
    SkntHostRelayStatus st;
    sknt_host_relay_status(relay, &st);
    EXPECT_STREQ(st.path, "fail");
    ASSERT_EQ(ops.sent.size(), 1u);
    EXPECT_EQ(py_field(ops.sent[0], "path"), "path_report|fail");
    // The failure came at 102,400, so the repeat is due at 122,400, and this update falls one
    // millisecond short of it.
    s_now += 19999;
    sknt_host_relay_update(relay, &c);
    EXPECT_EQ(relay->probe, nullptr);
    s_now += 1;
    sknt_host_relay_update(relay, &c);
    ASSERT_NE(relay->probe, nullptr);

    // A new target stops the running probe and probes the new one at once.
    const std::string next = "127.0.0.1:" + std::to_string(other.port);
    c.target = next.c_str();
    sknt_host_relay_update(relay, &c);
    // Throws away what the old target received before the change, so that the later check sees
    // only probes sent after it.
    silent.drain(50);
    // Three steps make 1,200 ms, half the time a silent target gets, so the new probe is still
    // running and the path is empty again instead of keeping the old target's failure.
    for (int i = 0; i < 3; i++) {
        s_now += 400;
        sknt_host_relay_update(relay, &c);
    }
    EXPECT_TRUE(silent.drain(50).empty()) << "the old target is still probed";
    EXPECT_FALSE(other.drain(50).empty());
    sknt_host_relay_status(relay, &st);
    EXPECT_STREQ(st.target_endpoint, next.c_str());
    EXPECT_STREQ(st.path, "");
    EXPECT_EQ(st.probing, 1u);
    // An unusable target waits 20 s before it is tried again.
    c.target = "no-such-host.invalid:7777";
    // The .invalid domain is reserved and does not resolve, so no probe can be opened. The wait
    // counts from this update, so the name is not looked up again on each of the next ones.
    sknt_host_relay_update(relay, &c);
    EXPECT_EQ(relay->probe, nullptr);
    EXPECT_EQ(relay->next_probe_at, s_now + 20000);
    sknt_host_relay_destroy(&relay);
}

} // namespace
