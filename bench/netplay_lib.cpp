// The netplay library's hot paths: encoding and decoding an 18-byte HELLO, a full INPUT (21
// entries of 32 bytes, 820 bytes: the largest INPUT of two players) and a full STATE_CHUNK
// (1,120 bytes of data, 1,150 bytes: the largest datagram the session sends), and the link
// simulator's hold and delivery with its queue at several depths (a test clock moves time on);
// ICE: two agents in this process gathering to completed on loopback over a host pair and
// (with CORVANE_BENCH_TURN=host:port:user:password naming a TURN server, coturn for one) over a
// relay pair, datagrams one way through the layer and the agent's ring, and the ring's own
// cost per datagram with its lock.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_ice_internal.h"
#include "netplay/lib/sknt_netsim.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lib/sknt_proto.h"

#include <chrono>
#include <mutex>
#include <string>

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
