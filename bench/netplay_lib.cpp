// The netplay library's hot paths: encoding and decoding an 18-byte HELLO, a full INPUT (21
// entries of 32 bytes, 820 bytes: the largest INPUT of two players) and a full STATE_CHUNK
// (1,120 bytes of data, 1,150 bytes: the largest datagram the session sends), and the link
// simulator's hold and delivery with its queue at several depths (a test clock moves time on).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "netplay/lib/sknt_netsim.h"
#include "netplay/lib/sknt_proto.h"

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
