// One lobby pump of a guest waiting in a room while the ICE round-trip probe runs towards the
// host (TURN credentials held, the probe's agent open, the waiting-room UDP probe aimed), on an
// open connection with nothing arriving; the heap allocations the calling thread makes inside
// the pumps are counted by wrapping malloc.
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"
#include "bench/netplay_lobby_open.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_calloc(size_t n, size_t size);
extern "C" void* __libc_realloc(void* p, size_t size);

namespace {
thread_local bool t_counting;
thread_local long t_allocations;
} // namespace

extern "C" void* malloc(size_t size)
{
    if (t_counting)
        t_allocations++;
    return __libc_malloc(size);
}

extern "C" void* calloc(size_t n, size_t size)
{
    if (t_counting)
        t_allocations++;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, size_t size)
{
    if (t_counting)
        t_allocations++;
    return __libc_realloc(p, size);
}

namespace {

void room_pump_with_ice_probe(benchmark::State& state)
{
    Open open;
    std::strcpy(g_lc.player_id, "me");
    std::strcpy(g_lc.host_bind, "127.0.0.1:0");
    handle_server_json(R"({"op":"turn_credentials","ok":true,"stun_host":"127.0.0.1","stun_port":3478,)"
                       R"("turn_host":"127.0.0.1","turn_port":3478,"username":"u","password":"p"})");
    handle_server_json(R"({"op":"joined","lobby_id":"L1","host_player_id":"h","host_endpoint":"127.0.0.1:9",)"
                       R"("guest_endpoint":"","slots":[{"slot":0,"player_id":"h"},{"slot":1,"player_id":"me"}]})");
    for (int i = 0; i < 50; i++)
        psx_lobby_pump(); // opens the probes and the agent
    if (!g_ice_rtt)
        state.SkipWithError("the ICE probe did not open");
    long allocations = 0;
    for (auto _ : state) {
        t_allocations = 0;
        t_counting = true;
        psx_lobby_pump();
        t_counting = false;
        allocations += t_allocations;
    }
    state.counters["allocations_per_pump"] =
        benchmark::Counter(double(allocations) / double(state.iterations() ? state.iterations() : 1));
}
BENCHMARK(room_pump_with_ice_probe);

} // namespace
