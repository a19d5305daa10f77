// The netplay library's hot paths: encoding and decoding an 18-byte HELLO, a full INPUT (21
// entries of 32 bytes, 820 bytes: the largest INPUT of two players) and a full STATE_CHUNK
// (1,120 bytes of data, 1,150 bytes: the largest datagram the session sends), and the link
// simulator's hold and delivery with its queue at several depths (a test clock moves time on);
// ICE: two agents in this process gathering to completed on loopback over a host pair and
// (with CORVANE_BENCH_TURN=host:port:user:password naming a TURN server, coturn for one) over a
// relay pair, datagrams one way through the layer and the agent's ring, and the ring's own
// cost per datagram with its lock. Sessions on loopback: a pump with nothing to read and one
// draining 64 INPUT datagrams from a hand-driven peer; lockstep ticks per second between two
// sessions pumped in turn; an 8 MiB blob from the host to its guest over a LAN socket and (with
// CORVANE_BENCH_TURN) over a relay pair of ICE agents; and how many INPUT_CONFIRM datagrams a
// tick waiting for its confirmation sends. The rollback primitives: a snapshot ring store that
// evicts at depth 512 (the caller's malloc of the 64-byte buffer and the ring's free of the
// evicted one included) and a peek of its last slot, one digest-window note with its forward
// scan, one stick-replace decision on its longest path, and sealing 24 ticks for 8 seats.
// The host's reachability: a port-opening pump with nothing waiting, one answering a self-probe,
// one in the STUN stage, and a STUN query against CORVANE_BENCH_STUN=host:port (coturn for one);
// the stage timeline through a router is host_router_netns.py's.
// The rollback input scheduler: one tick's admission check, one missing remote input and the
// post-admission together on a scripted 16 ms clock (its once-a-second lines included), with
// the C++ allocations counted (the "allocs" counter: none expected).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "netplay/lib/rbe_snap_ring.h"
#include "netplay/lib/sknt_hash_confirm.h"
#include "netplay/lib/sknt_host_port.h"
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_ice_internal.h"
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_netsim.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_proto.h"
#include "netplay/lib/sknt_rollback.h"
#include "netplay/lib/sknt_sched.h"
#include "netplay/lib/sknt_session.h"
#include "netplay/lib/sknt_session_state.h"
#include "netplay/lib/sknt_stun.h"

#include <chrono>
#include <mutex>
#include <cstring>
#include <string>

// Every C++ allocation of the program, for the scheduler's no-allocation check.
static uint64_t g_bench_news = 0;
void* operator new(std::size_t n)
{
    g_bench_news++;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr uint32_t k_session = 0xC0FFEE01u;

void BM_EncodeHello(benchmark::State& state)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    uint8_t delay = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sknt_proto_encode_hello(buf, sizeof buf, SKNT_PROTO_TAG, k_session, 1, 2, delay++));
        benchmark::ClobberMemory();
    }
}

void BM_DecodeHello(benchmark::State& state)
{
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    const int n = sknt_proto_encode_hello(buf, sizeof buf, SKNT_PROTO_TAG, k_session, 1, 2, 3);
    static SkntMsg msg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sknt_proto_decode(buf, size_t(n), SKNT_PROTO_TAG, &msg));
        benchmark::ClobberMemory();
    }
}

std::vector<SkntInput> full_inputs()
{
    std::vector<SkntInput> in(SKNT_PROTO_MAX_INPUTS);
    for (size_t i = 0; i < in.size(); i++) {
        in[i].tick = uint32_t(1000 + i);
        in[i].length = SKNT_PROTO_MAX_PAYLOAD;
        for (int k = 0; k < SKNT_PROTO_MAX_PAYLOAD; k++)
            in[i].payload[k] = uint8_t(i * 31 + k);
        in[i].valid = 1;
    }
    return in;
}

void BM_EncodeInput21x32(benchmark::State& state)
{
    const std::vector<SkntInput> in = full_inputs();
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    for (auto _ : state) {
        benchmark::DoNotOptimize(sknt_proto_encode_input(buf, sizeof buf, SKNT_PROTO_TAG, k_session, 0, 7, 1020,
                                                         in.data(), int(in.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 820);
}

void BM_DecodeInput21x32(benchmark::State& state)
{
    const std::vector<SkntInput> in = full_inputs();
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    const int n =
        sknt_proto_encode_input(buf, sizeof buf, SKNT_PROTO_TAG, k_session, 0, 7, 1020, in.data(), int(in.size()));
    static SkntMsg msg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sknt_proto_decode(buf, size_t(n), SKNT_PROTO_TAG, &msg));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

void BM_EncodeStateChunk1120(benchmark::State& state)
{
    std::vector<uint8_t> data(SKNT_PROTO_MAX_CHUNK);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = uint8_t(i * 7);
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    uint32_t offset = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sknt_proto_encode_state_chunk(buf, sizeof buf, SKNT_PROTO_TAG, k_session, 1, 9,
                                                               offset += SKNT_PROTO_MAX_CHUNK, data.data(),
                                                               int(data.size())));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 1150);
}

void BM_DecodeStateChunk1120(benchmark::State& state)
{
    std::vector<uint8_t> data(SKNT_PROTO_MAX_CHUNK, 0x5A);
    uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
    const int n = sknt_proto_encode_state_chunk(buf, sizeof buf, SKNT_PROTO_TAG, k_session, 1, 9, 0, data.data(),
                                                int(data.size()));
    static SkntMsg msg;
    for (auto _ : state) {
        benchmark::DoNotOptimize(sknt_proto_decode(buf, size_t(n), SKNT_PROTO_TAG, &msg));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * n);
}

uint64_t s_now = 1;

// One hold and one delivery per iteration of a 1,150-byte datagram, with range(0) others
// waiting in the queue (due far later, so every delivery scans past them).
void BM_NetSimHoldAndDeliver(benchmark::State& state)
{
    static const SkntOsClock clock{[](void*) { return s_now; }, nullptr, nullptr, nullptr};
    sknt_os_clock_set(&clock);
    setenv("SKNT_SIM_LATENCY_MS", "1", 1);
    SkntNetSim* sim = sknt_netsim_create();
    unsetenv("SKNT_SIM_LATENCY_MS");
    uint8_t datagram[1150] = {1, 2, 3};
    uint8_t out[SKNT_NETSIM_MAX_DATAGRAM];
    const SkntSockaddrIn from{};
    for (int64_t i = 0; i < state.range(0); i++)
        sknt_netsim_hold(sim, datagram, sizeof datagram, &from);
    for (SkntNetSimSlot& s : sim->slots)
        if (s.used)
            s.due_ms = int64_t(1) << 60;
    for (auto _ : state) {
        sknt_netsim_hold(sim, datagram, sizeof datagram, &from);
        s_now += 1;
        benchmark::DoNotOptimize(sknt_netsim_due(sim, out, sizeof out, nullptr));
    }
    sknt_netsim_destroy(sim);
    sknt_os_clock_set(nullptr);
}

} // namespace

BENCHMARK(BM_EncodeHello);
BENCHMARK(BM_DecodeHello);
BENCHMARK(BM_EncodeInput21x32);
BENCHMARK(BM_DecodeInput21x32);
BENCHMARK(BM_EncodeStateChunk1120);
BENCHMARK(BM_DecodeStateChunk1120);
BENCHMARK(BM_NetSimHoldAndDeliver)->Arg(0)->Arg(128)->Arg(255);

namespace {

// Two agents whose records go straight to each other (1 as 2, 3 as 4).
struct IcePair {
    SkntIceAgent* a = nullptr;
    SkntIceAgent* b = nullptr;
    static void to_b(const SkntIceSignal* s, void* user) { forward(s, static_cast<IcePair*>(user)->b); }
    static void to_a(const SkntIceSignal* s, void* user) { forward(s, static_cast<IcePair*>(user)->a); }
    static void forward(const SkntIceSignal* s, SkntIceAgent* to)
    {
        SkntIceSignal r = *s;
        r.type = s->type == 1 ? 2 : s->type == 3 ? 4 : s->type;
        sknt_ice_agent_push_signal(to, &r);
    }
    // Creates both and runs them to completed: false on failure or after 10 s.
    bool connect(bool relay, const std::string& turn)
    {
        SkntIceConfig c{};
        c.bind_address = "127.0.0.1";
        std::string host, user, pass;
        if (relay) {
            size_t p1 = turn.find(':'), p2 = turn.find(':', p1 + 1), p3 = turn.find(':', p2 + 1);
            host = turn.substr(0, p1);
            c.turn_host = host.c_str();
            c.turn_port = std::atoi(turn.substr(p1 + 1, p2 - p1 - 1).c_str());
            user = turn.substr(p2 + 1, p3 - p2 - 1);
            pass = turn.substr(p3 + 1);
            c.turn_username = user.c_str();
            c.turn_password = pass.c_str();
            c.force_relay = 1;
        }
        SkntIceConfig cb = c;
        c.controlling = 1;
        a = sknt_ice_agent_create(&c, to_b, this);
        b = sknt_ice_agent_create(&cb, to_a, this);
        if (!a || !b || sknt_ice_agent_start_gathering(b) != 0 || sknt_ice_agent_start_gathering(a) != 0)
            return false;
        const uint64_t end = sknt_os_monotonic_ms() + 10000;
        while (sknt_os_monotonic_ms() < end) {
            sknt_ice_agent_poll(a);
            sknt_ice_agent_poll(b);
            if (sknt_ice_agent_state(a) == 4 && sknt_ice_agent_state(b) == 4)
                return true;
            sknt_os_sleep_micros(100);
        }
        return false;
    }
    ~IcePair()
    {
        sknt_ice_agent_destroy(a);
        sknt_ice_agent_destroy(b);
    }
};

void gather(benchmark::State& state, bool relay)
{
    const char* turn = std::getenv("CORVANE_BENCH_TURN");
    if (relay && (!turn || !*turn)) {
        state.SkipWithError("set CORVANE_BENCH_TURN=host:port:user:password");
        return;
    }
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        IcePair pair;
        if (!pair.connect(relay, relay ? turn : "")) {
            state.SkipWithError("the pair did not complete");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}

void BM_IceGatherToCompletedHostPair(benchmark::State& state)
{
    gather(state, false);
}

void BM_IceGatherToCompletedRelayPair(benchmark::State& state)
{
    gather(state, true);
}

// Datagrams one way, windows of 32 so that none is lost: sent through the layer, taken from
// the receiver's ring.
void BM_IceDatagramsOneWay(benchmark::State& state)
{
    IcePair pair;
    if (!pair.connect(false, "")) {
        state.SkipWithError("the pair did not complete");
        return;
    }
    const size_t size = size_t(state.range(0));
    std::vector<uint8_t> data(size, 0x5A), got(2048);
    int64_t delivered = 0;
    for (auto _ : state) {
        int sent = 0;
        for (; sent < 32; sent++)
            if (sknt_ice_agent_send(pair.a, data.data(), size) != int(size))
                break;
        int taken = 0;
        const uint64_t end = sknt_os_monotonic_ms() + 1000;
        size_t n;
        while (taken < sent && sknt_os_monotonic_ms() < end) {
            if (sknt_ice_agent_recv(pair.b, got.data(), got.size(), &n) == 0)
                taken++;
        }
        delivered += taken;
    }
    state.SetItemsProcessed(delivered);
    state.counters["drops"] = double(sknt_ice_agent_recv_drops(pair.b));
}

// One datagram into the ring (the layer's callback) and out again (the owner's read): two
// lock round trips and two copies.
void BM_IceRingPushPop(benchmark::State& state)
{
    SkntIceConfig c{};
    c.bind_address = "127.0.0.1";
    SkntIceAgent* a = sknt_ice_agent_create(&c, nullptr, nullptr);
    const size_t size = size_t(state.range(0));
    std::vector<char> data(size, 'x'), got(2048);
    size_t n;
    for (auto _ : state) {
        ice_on_recv(a, data.data(), size);
        sknt_ice_agent_recv(a, got.data(), got.size(), &n);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    sknt_ice_agent_destroy(a);
}

// The uncontended lock round trip alone, twice per datagram above.
void BM_IceLockRoundTrip(benchmark::State& state)
{
    std::mutex lock;
    for (auto _ : state) {
        lock.lock();
        benchmark::ClobberMemory();
        lock.unlock();
    }
}

} // namespace

BENCHMARK(BM_IceGatherToCompletedHostPair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IceGatherToCompletedRelayPair)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IceDatagramsOneWay)->Arg(64)->Arg(1200)->UseRealTime();
BENCHMARK(BM_IceRingPushPop)->Arg(16)->Arg(1200);
BENCHMARK(BM_IceLockRoundTrip);

namespace {

constexpr uint32_t k_word = 0xBE7C4001u; // the sessions' match word

uint16_t free_port()
{
    static int next = 21000 + int(sknt_os_monotonic_ms() % 20000u);
    for (int i = 0; i < 2000; i++) {
        int p = next++;
        if (sknt_udp_port_available(p))
            return uint16_t(p);
    }
    return 0;
}

std::string loop(uint16_t port)
{
    return "127.0.0.1:" + std::to_string(port);
}

struct Side {
    SkntSession* s = nullptr;
    uint32_t seed = 1;
    uint64_t published = 0;
    Side* other = nullptr; // ICE: where emitted signals go

    static void sample(uint32_t, SkntInput* out, void* user)
    {
        auto* x = static_cast<Side*>(user);
        x->seed = x->seed * 1103515245u + 12345u;
        out->length = 4;
        for (int i = 0; i < 4; i++)
            out->payload[i] = uint8_t(x->seed >> (8 * i));
    }
    static void publish(uint32_t, const SkntInput*, int, void* user) { static_cast<Side*>(user)->published++; }
    static void emit(const SkntIceSignal* sig, void* user)
    {
        auto* x = static_cast<Side*>(user);
        SkntIceSignal r = *sig;
        r.type = sig->type == 1 ? 2 : sig->type == 3 ? 4 : sig->type;
        if (x->other && x->other->s)
            sknt_session_push_signal(x->other->s, &r);
    }
    bool create(uint8_t slot)
    {
        SkntSessionConfig c{};
        c.player_count = 2;
        c.local_slot = slot;
        c.input_delay = 2;
        c.resend_depth = 3;
        c.session_word = k_word;
        c.tag = SKNT_PROTO_TAG;
        SkntSessionCallbacks cb{};
        cb.sample_local = sample;
        cb.publish = publish;
        cb.emit_signal = emit;
        cb.user = this;
        seed = 7 + slot;
        s = sknt_session_create(&c, &cb);
        return s != nullptr;
    }
    ~Side() { sknt_session_destroy(s); }
};

bool run_until_running(Side& a, Side& b, uint64_t ms)
{
    const uint64_t end = sknt_os_monotonic_ms() + ms;
    while (sknt_os_monotonic_ms() < end) {
        sknt_session_pump(a.s);
        sknt_session_pump(b.s);
        if (sknt_session_is_running(a.s) && sknt_session_is_running(b.s))
            return true;
        sknt_os_sleep_micros(200);
    }
    return false;
}

// A host and its guest linked over loopback sockets and running.
bool lan_pair(Side& host, Side& guest)
{
    if (!host.create(0) || !guest.create(1))
        return false;
    uint16_t pg = free_port();
    if (sknt_session_start_lan(guest.s, loop(pg).c_str(), nullptr) != 0)
        return false;
    uint16_t ph = free_port();
    if (sknt_session_start_lan(host.s, loop(ph).c_str(), loop(pg).c_str()) != 0)
        return false;
    return run_until_running(host, guest, 5000);
}

// Two ICE sessions in this process over a relay pair through the TURN server of the variable.
bool relay_pair(Side& host, Side& guest, const std::string& turn)
{
    size_t p1 = turn.find(':'), p2 = turn.find(':', p1 + 1), p3 = turn.find(':', p2 + 1);
    if (p3 == std::string::npos)
        return false;
    std::string th = turn.substr(0, p1), user = turn.substr(p2 + 1, p3 - p2 - 1), pass = turn.substr(p3 + 1);
    SkntIceConfig c{};
    c.bind_address = "127.0.0.1";
    c.turn_host = th.c_str();
    c.turn_port = std::atoi(turn.substr(p1 + 1, p2 - p1 - 1).c_str());
    c.turn_username = user.c_str();
    c.turn_password = pass.c_str();
    c.force_relay = 1;
    if (!host.create(0) || !guest.create(1))
        return false;
    host.other = &guest;
    guest.other = &host;
    SkntIceConfig cg = c;
    c.controlling = 1;
    if (sknt_session_start_ice(guest.s, &cg) != 0 || sknt_session_start_ice(host.s, &c) != 0)
        return false;
    return run_until_running(host, guest, 15000);
}

// A host session whose guest is a bare socket that linked by hand.
struct HandPeer {
    Side host;
    SkntSocket sock = SKNT_SOCKET_INVALID;
    SkntSockaddrIn host_addr{};
    bool ok = false;
    HandPeer()
    {
        uint16_t pp = free_port();
        SkntSockaddrIn me{};
        sock = sknt_os_socket_create_dgram();
        if (sknt_os_resolve_sockaddr("127.0.0.1", pp, &me) != 0 || sknt_os_bind(sock, &me) != 0 ||
            sknt_os_set_nonblocking(sock) != 0 || !host.create(0))
            return;
        uint16_t ph = free_port();
        sknt_os_resolve_sockaddr("127.0.0.1", ph, &host_addr);
        if (sknt_session_start_lan(host.s, loop(ph).c_str(), loop(pp).c_str()) != 0)
            return;
        uint8_t buf[SKNT_PROTO_MAX_DATAGRAM];
        send(buf, sknt_proto_encode_hello(buf, sizeof buf, SKNT_PROTO_TAG, k_word, 1, 2, 2));
        send(buf, sknt_proto_encode_ready(buf, sizeof buf, SKNT_PROTO_TAG, k_word, 1));
        for (int i = 0; i < 200 && !sknt_session_is_running(host.s); i++)
            sknt_session_pump(host.s);
        ok = sknt_session_is_running(host.s) != 0;
    }
    ~HandPeer() { sknt_os_socket_destroy(&sock); }
    void send(const uint8_t* p, int n) { sknt_os_sendto(sock, p, n, &host_addr); }
    // What the host sent since the last call: the count of one type.
    int drain(uint16_t type)
    {
        uint8_t buf[2048];
        static SkntMsg m;
        int count = 0;
        for (;;) {
            int n = sknt_os_recvfrom(sock, buf, sizeof buf, nullptr, nullptr);
            if (n <= 0)
                return count;
            if (sknt_proto_decode(buf, size_t(n), SKNT_PROTO_TAG, &m) == 0 && m.type == type)
                count++;
        }
    }
    // The guest's inputs for ticks 0..20 delivered and taken; the bundle that carried them.
    std::vector<uint8_t> hold_guest_inputs()
    {
        std::vector<uint8_t> d = input(0, 21);
        send(d.data(), int(d.size()));
        sknt_session_pump(host.s);
        return d;
    }
    std::vector<uint8_t> input(uint32_t first, int count)
    {
        std::vector<SkntInput> in(static_cast<size_t>(count));
        for (int i = 0; i < count; i++) {
            in[size_t(i)] = SkntInput{};
            in[size_t(i)].tick = first + uint32_t(i);
            in[size_t(i)].length = 4;
            in[size_t(i)].valid = 1;
        }
        std::vector<uint8_t> b(SKNT_PROTO_MAX_DATAGRAM);
        b.resize(size_t(sknt_proto_encode_input(b.data(), b.size(), SKNT_PROTO_TAG, k_word, 1, 0, first + count - 1,
                                                in.data(), count)));
        return b;
    }
};

void BM_SessionPumpIdle(benchmark::State& state)
{
    HandPeer p;
    if (!p.ok) {
        state.SkipWithError("the session did not run");
        return;
    }
    for (auto _ : state) {
        sknt_session_pump(p.host.s);
        if ((state.iterations() & 1023) == 0) {
            state.PauseTiming();
            p.drain(0);
            state.ResumeTiming();
        }
    }
}

void BM_SessionPumpDrain64(benchmark::State& state)
{
    HandPeer p;
    if (!p.ok) {
        state.SkipWithError("the session did not run");
        return;
    }
    // Bundles of ticks the host holds already: each is decoded, checked and its entries skipped.
    std::vector<uint8_t> d = p.hold_guest_inputs();
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 64; i++)
            p.send(d.data(), int(d.size()));
        p.drain(0);
        state.ResumeTiming();
        sknt_session_pump(p.host.s);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}

void BM_SessionLockstepTicks(benchmark::State& state)
{
    Side a, b;
    if (!lan_pair(a, b)) {
        state.SkipWithError("the pair did not run");
        return;
    }
    uint64_t ticks = 0;
    for (auto _ : state) {
        uint64_t want = a.published + 1;
        while (a.published < want || b.published < want) {
            for (Side* x : {&a, &b}) {
                sknt_session_pump(x->s);
                if (x->published < want && sknt_session_try_admit(x->s, sknt_session_sim_tick(x->s)))
                    sknt_session_advance(x->s);
            }
        }
        ticks++;
    }
    state.SetItemsProcessed(int64_t(ticks));
}

void transfer(benchmark::State& state, Side& host, Side& guest)
{
    const uint32_t size = SKNT_STATE_MAX_BYTES;
    std::vector<uint8_t> blob(size);
    for (uint32_t i = 0; i < size; i++)
        blob[i] = uint8_t(i * 2654435761u >> 24);
    for (auto _ : state) {
        if (sknt_session_state_begin(host.s, 0, 0, blob.data(), size) != 0) {
            state.SkipWithError("the transfer did not start");
            return;
        }
        const uint64_t end = sknt_os_monotonic_ms() + 120000;
        uint8_t kind, flags;
        const uint8_t* got = nullptr;
        uint32_t got_size = 0;
        while (!sknt_session_state_take_ready(guest.s, &kind, &flags, &got, &got_size)) {
            sknt_session_pump(host.s);
            sknt_session_pump(guest.s);
            if (sknt_os_monotonic_ms() > end) {
                state.SkipWithError("the blob did not arrive");
                return;
            }
        }
        while (sknt_session_state_busy(host.s))
            sknt_session_pump(host.s);
        sknt_session_state_finish(guest.s, 0);
        sknt_session_state_take_ready(host.s, nullptr, nullptr, nullptr, nullptr);
        sknt_session_state_finish(host.s, 0);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * size);
}

void BM_SessionStateTransfer8MiBLan(benchmark::State& state)
{
    Side a, b;
    if (!lan_pair(a, b)) {
        state.SkipWithError("the pair did not run");
        return;
    }
    transfer(state, a, b);
}

void BM_SessionStateTransfer8MiBRelay(benchmark::State& state)
{
    const char* turn = std::getenv("CORVANE_BENCH_TURN");
    if (!turn || !*turn) {
        state.SkipWithError("set CORVANE_BENCH_TURN=host:port:user:password");
        return;
    }
    Side a, b;
    if (!relay_pair(a, b, turn)) {
        state.SkipWithError("the relay pair did not run");
        return;
    }
    transfer(state, a, b);
}

// The guest's inputs for ticks 0..20 are held but it never confirms: every attempt at tick 0
// refreshes the confirmation window, resending INPUT_CONFIRM for its ticks when due.
void BM_SessionConfirmsWhileATickWaits(benchmark::State& state)
{
    HandPeer p;
    if (!p.ok) {
        state.SkipWithError("the session did not run");
        return;
    }
    p.hold_guest_inputs();
    int64_t confirms = 0;
    const uint64_t start = sknt_os_monotonic_ms();
    for (auto _ : state) {
        sknt_session_pump(p.host.s);
        benchmark::DoNotOptimize(sknt_session_try_admit(p.host.s, 0));
        confirms += p.drain(SKNT_MSG_INPUT_CONFIRM);
    }
    const uint64_t ms = sknt_os_monotonic_ms() - start;
    state.counters["confirms_per_s"] = ms ? double(confirms) * 1000.0 / double(ms) : 0.0;
}

} // namespace

BENCHMARK(BM_SessionPumpIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionPumpDrain64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionLockstepTicks)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SessionStateTransfer8MiBLan)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_SessionStateTransfer8MiBRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_SessionConfirmsWhileATickWaits)->UseRealTime()->MinTime(1.0);

// ---- rollback primitives ----

namespace {

constexpr uint32_t k_ring_depth = 512;

RbeSnapRing* full_ring()
{
    RbeSnapRing* ring = rbe_snap_ring_create(k_ring_depth);
    for (uint32_t t = 0; t < k_ring_depth; t++)
        rbe_snap_ring_store(ring, t, std::malloc(64), 64);
    return ring;
}

void BM_RingStoreEvict512(benchmark::State& state)
{
    RbeSnapRing* ring = full_ring();
    uint32_t tick = k_ring_depth;
    for (auto _ : state)
        benchmark::DoNotOptimize(rbe_snap_ring_store(ring, tick++, std::malloc(64), 64));
    rbe_snap_ring_destroy(ring);
}

void BM_RingPeek512(benchmark::State& state)
{
    RbeSnapRing* ring = full_ring();
    const uint32_t last = ring->slots[k_ring_depth - 1].tick; // the longest scan
    size_t size;
    for (auto _ : state)
        benchmark::DoNotOptimize(rbe_snap_ring_peek(ring, last, &size));
    rbe_snap_ring_destroy(ring);
}

// Local and peer digests of each tick in turn: every note scans forward from the first
// unconfirmed tick (the peer's confirms it, the local one finds nothing to confirm).
void BM_WindowNote(benchmark::State& state)
{
    auto hc = std::make_unique<SkntHashConfirm>();
    sknt_hc_reset(hc.get());
    uint32_t tick = 0;
    for (auto _ : state) {
        sknt_hc_note_local(hc.get(), tick, tick * 7);
        sknt_hc_note_peer(hc.get(), tick, tick * 7);
        tick++;
    }
    benchmark::DoNotOptimize(sknt_hc_resolved_through(hc.get()));
    state.SetItemsProcessed(int64_t(state.iterations()) * 2); // notes
}

// Flag set, P received: every rule up to the jitter answer (5) runs.
void BM_StickReplaceDecide(benchmark::State& state)
{
    SkntContractParams params;
    sknt_input_contract_params_init_defaults(&params);
    SkntContractFrame p {10, 0xFFFF, 40, 20, 0}, a {10, 0xFFFF, 42, 19, 0};
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        benchmark::DoNotOptimize(sknt_input_contract_stick_replace_decide(&p, &a, 1, &params, nullptr));
    }
}

int bench_row(void*, uint32_t seat, uint32_t tick, SkntInputFrame* out)
{
    *out = SkntInputFrame {};
    out->tick = tick;
    out->buttons = uint16_t(0xFFFF ^ seat);
    out->present = 1;
    out->predicted = (tick + seat) % 5 == 0;
    return 1;
}

void BM_Seal24Ticks8Seats(benchmark::State& state)
{
    SkntRollbackCallbacks cb {};
    cb.load_state = [](void*, uint32_t) { return 0; };
    cb.advance_sim = [](void*) { return 0; };
    cb.get_input_row = bench_row;
    const SkntRollbackConfig config {0, 2, 0, 8, 0, 0, 0, 0};
    SkntRollback* rb = sknt_rb_create(&config, &cb);
    uint32_t load = 1000;
    for (auto _ : state) {
        sknt_rb_seal_inputs(rb, load, load + 23);
        load += 24;
    }
    benchmark::DoNotOptimize(sknt_rb_get_seal_span(rb));
    sknt_rb_destroy(rb);
}

} // namespace

BENCHMARK(BM_RingStoreEvict512);
BENCHMARK(BM_RingPeek512);
BENCHMARK(BM_WindowNote);
BENCHMARK(BM_StickReplaceDecide);
BENCHMARK(BM_Seal24Ticks8Seats)->Unit(benchmark::kMicrosecond);

// --- the host's reachability ------------------------------------------------------------------

namespace {

// A finished job (the environment's endpoint) on a free port, or null.
SkntHostPort* bench_finished_job()
{
    setenv("SKNT_HOST_RELAY_ENDPOINT", "198.51.100.1:7777", 1);
    SkntHostPort* job = nullptr;
    const int rc = sknt_host_port_open(&job, uint16_t(sknt_udp_find_free_port(47900, 100)), nullptr, 0);
    unsetenv("SKNT_HOST_RELAY_ENDPOINT");
    return rc == 0 ? job : nullptr;
}

void BM_HostPortPumpIdle(benchmark::State& state)
{
    SkntHostPort* job = bench_finished_job();
    if (!job) {
        state.SkipWithError("no port");
        return;
    }
    for (auto _ : state)
        sknt_host_port_pump(job);
    sknt_host_port_release(&job);
}

void BM_HostPortPumpAnswerProbe(benchmark::State& state)
{
    SkntHostPort* job = bench_finished_job();
    SkntSocket guest = sknt_os_socket_create_dgram();
    SkntSockaddrIn any, to;
    sknt_os_resolve_sockaddr("127.0.0.1", 0, &any);
    sknt_os_bind(guest, &any);
    if (!job) {
        state.SkipWithError("no port");
        return;
    }
    sknt_os_resolve_sockaddr("127.0.0.1", job->status.port, &to);
    static const char k_probe[] = "BRASK_HOSTPROBE1 12345";
    for (auto _ : state) {
        state.PauseTiming();
        sknt_os_sendto(guest, k_probe, int(sizeof k_probe - 1), &to);
        sknt_os_poll_recv(job->game_socket, 1000);
        state.ResumeTiming();
        sknt_host_port_pump(job);
        state.PauseTiming();
        char ack[64];
        sknt_os_poll_recv(guest, 1000);
        sknt_os_recvfrom(guest, ack, sizeof ack, nullptr, nullptr);
        state.ResumeTiming();
    }
    sknt_os_socket_destroy(&guest);
    sknt_host_port_release(&job);
}

void BM_HostPortPumpStunStage(benchmark::State& state)
{
    SkntSocket server = sknt_os_socket_create_dgram();
    const int port = sknt_udp_find_free_port(48000, 100);
    SkntSockaddrIn at;
    sknt_os_resolve_sockaddr("127.0.0.1", uint16_t(port), &at);
    sknt_os_bind(server, &at);
    const std::string text = "127.0.0.1:" + std::to_string(port);
    SkntHostPort* job = nullptr;
    if (sknt_host_port_open(&job, uint16_t(sknt_udp_find_free_port(47900, 100)), text.c_str(), 0) != 0) {
        state.SkipWithError("no port");
        return;
    }
    for (auto _ : state) {
        sknt_host_port_pump(job);
        if (job->stage != SKNT_HP_STUN) { // the give-up after 1.5 s: start the stage again
            state.PauseTiming();
            sknt_host_port_release(&job);
            sknt_host_port_open(&job, uint16_t(sknt_udp_find_free_port(47900, 100)), text.c_str(), 0);
            state.ResumeTiming();
        }
    }
    sknt_host_port_release(&job);
    sknt_os_socket_destroy(&server);
}

void BM_StunQuery(benchmark::State& state)
{
    const char* server = std::getenv("CORVANE_BENCH_STUN");
    if (!server || !std::strchr(server, ':')) {
        state.SkipWithError("set CORVANE_BENCH_STUN=host:port");
        return;
    }
    const std::string text(server);
    const std::string host = text.substr(0, text.rfind(':'));
    SkntExternalIpv4Config c;
    sknt_external_ipv4_config_init(&c);
    c.stun_host = host.c_str();
    c.port = std::atoi(text.substr(text.rfind(':') + 1).c_str());
    c.timeout = 1000;
    for (auto _ : state) {
        char out[64];
        const auto t0 = std::chrono::steady_clock::now();
        const int rc = sknt_external_ipv4_discover(&c, out, sizeof out);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
        if (rc != 0) {
            state.SkipWithError("the STUN query failed");
            return;
        }
    }
}

uint32_t g_sched_clock_ms = 1000;

void BM_SchedTickWithAMiss(benchmark::State& state)
{
    int32_t delay = 3, prediction = 4, slot = 0;
    SkntSchedBinding b{};
    b.delay = &delay;
    b.prediction = &prediction;
    b.local_slot = &slot;
    b.now_ms = [](void*) { return g_sched_clock_ms; };
    b.rtt_ms = [](void*) { return 30u; };
    sknt_sched_bind(&b);
    SkntSessionStats st{};
    st.player_count = 2;
    uint32_t sim = 100;
    sknt_sched_pre_admit(sim, sim, &st); // the switches' first use is not the steady state
    const uint64_t allocs0 = g_bench_news;
    for (auto _ : state) {
        g_sched_clock_ms += 16;
        sim++;
        st.sim_tick = sim;
        st.highest_remote_tip = sim - 1;
        st.remote_lead = 1;
        const char* text = nullptr;
        benchmark::DoNotOptimize(sknt_sched_pre_admit(sim, sim, &st));
        benchmark::DoNotOptimize(sknt_sched_on_remote_miss(1, sim, sim, &st, prediction, &text));
        sknt_sched_post_admit(0);
    }
    state.counters["allocs"] = double(g_bench_news - allocs0);
    sknt_sched_bind(nullptr);
}

} // namespace

BENCHMARK(BM_HostPortPumpIdle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPortPumpAnswerProbe)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HostPortPumpStunStage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SchedTickWithAMiss)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_StunQuery)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
