// The match layer's frame commit: one admitted tick's digests (2 MiB of RAM and the rest of the
// core; on every 32nd tick also the GPU with VRAM, CD-ROM, SPU with its RAM and MDEC), its
// record and the RB_FRAME_COMMIT to the loopback peer; and the card exchange before the first
// frame (probe, miss, the 262,148-byte blob to the peer) on loopback.
#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_session_queues.h"
#include "netplay/lib/sknt_session_state.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_commit.h"
#include "netplay/session/np_state.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/core/psx_machine.h"
#include "tests/netplay/session/np_match_env.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

CPUState s_cpu;
SkntSession* s_peer;

void running_match(void)
{
    static bool machine;
    if (!machine) {
        psx_machine_reset(&s_cpu, "/dev/zero");
        for (u32 i = 0; i < g_psx_ram_size; i++)
            g_psx_ram[i] = u8(i * 2654435761u >> 24);
        machine = true;
    }
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    const int a = sknt_udp_find_free_port(45000, 500), b = sknt_udp_find_free_port(a + 1, 500);
    if (start_loopback_match(a, b, nullptr, nullptr) != 0)
        std::abort();
    s_peer = loopback_peer(b, a, g_np.session_word);
    if (!pump_until_running(g_np.session, s_peer))
        std::abort();
    psx_netplay_bind_cpu(&s_cpu);
    for (u32 i = 0; i < 4; i++)
        sknt_session_send_rb_sync(s_peer, 0x504D4431, s_content.identity[2 * i], s_content.identity[2 * i + 1], 0x3,
                                  1, 4, u8(i));
}

void end_match(void)
{
    psx_netplay_shutdown();
    sknt_session_destroy(s_peer);
    s_peer = nullptr;
}

void BM_FrameCommit(benchmark::State& state)
{
    running_match();
    state.counters["ram_bytes"] = double(g_psx_ram_size);
    const u32 tick = u32(state.range(0));
    for (auto _ : state) {
        np_emit_frame_commit(tick);
        state.PauseTiming();
        sknt_session_pump(s_peer);
        u32 t = 0, d = 0;
        while (sknt_session_take_rb_frame_commit(s_peer, &t, &d)) {
        }
        state.ResumeTiming();
    }
    end_match();
}
BENCHMARK(BM_FrameCommit)->Arg(31)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_CardSyncBeforeFrameOne(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        running_match();
        state.ResumeTiming();
        // Both cards differ on the peer: probe, miss, transfer.
        while (!g_np.cards_synced) {
            sknt_session_pump(s_peer);
            if (sknt_session_state_probe_pending(s_peer, nullptr, nullptr, nullptr, nullptr))
                sknt_session_state_probe_reply(s_peer, 0);
            if (sknt_session_state_take_ready(s_peer, nullptr, nullptr, nullptr, nullptr))
                sknt_session_state_finish(s_peer, 0);
            psx_netplay_pump();
            psx_netplay_wait_recv(1);
        }
        state.PauseTiming();
        end_match();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CardSyncBeforeFrameOne)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
