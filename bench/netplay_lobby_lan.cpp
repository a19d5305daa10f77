// A LAN host handling one repeated join: the room file read, the seat refreshed, the room
// found unchanged in the file (so not published again) and the three updates sent to the
// seated guest, as each guest causes it 2.5 times a second. The guest's socket is on loopback
// and drained between rounds.
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_host.h"
#include "netplay/lobby/np_lan_seats.h"
#include "netplay/lobby/np_lan_state.h"
#include "platform/plat_udp.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

void host_handles_a_join(benchmark::State& state)
{
    char tmpl[] = "/tmp/bench_np_lan_XXXXXX";
    const std::filesystem::path dir = mkdtemp(tmpl);
    g_lnch_lan_file_path = (dir / "netplay_lan_lobby.txt").string();
    AeLanLobbyState room;
    room.host_endpoint = "127.0.0.1:7777";
    room.seat_count = 4;
    room.seat_names[0] = "Host";
    room.seat_ids[0] = ae_np_lan_local_player_id();
    ae_np_write_lan_state(room);
    g_lnch_hosting_lan = 1;
    ae_np_lan_udp_ensure(false, 0);
    int64_t guest = plat_udp_socket();
    PlatSockaddrIn at{};
    at.family = k_plat_af_inet;
    at.addr_be = __builtin_bswap32(0x7F000001u);
    for (uint16_t port = 45300; port < 45500; port++) {
        at.port_be = __builtin_bswap16(port);
        if (plat_socket_bind(guest, &at) == 0)
            break;
    }
    plat_socket_set_nonblocking(guest);
    const std::string join = "VRAX3 JOIN\nguest-id\nAnn\n\nopenbios\n1\n0\n1\n0\n\n";
    uint32_t now = 1000;
    char buf[4096];
    for (auto _ : state) {
        ae_np_lan_host_handle(join.data(), join.size(), at, now += 400);
        state.PauseTiming();
        int wb = 0;
        while (plat_socket_recvfrom(guest, buf, sizeof buf, nullptr, &wb) >= 0) {
        }
        state.ResumeTiming();
    }
    plat_socket_close(guest);
    ae_np_lan_socket_close();
    g_lnch_hosting_lan = 0;
    std::filesystem::remove_all(dir);
}
BENCHMARK(host_handles_a_join)->Unit(benchmark::kMicrosecond);

} // namespace
