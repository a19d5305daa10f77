// The lobby client's per-frame and per-op costs: an idle pump on an open connection with
// nothing arriving (the launcher's pages call it every frame), one 17 KiB op queued and
// written as a masked frame (the peer side reads it back each time), and the match
// capabilities with 12 packages encoded and decoded, and a room list of 32 rooms and 64
// players handled.
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"
#include "bench/netplay_lobby_open.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {


void idle_pump(benchmark::State& state)
{
    Open open;
    for (auto _ : state)
        psx_lobby_pump();
    if (!psx_lobby_connected())
        state.SkipWithError("the connection closed");
}
BENCHMARK(idle_pump);

void op_17k(benchmark::State& state)
{
    Open open;
    std::string op = "{\"op\":\"chat\",\"text\":\"" + std::string(17000, 'x') + "\"}";
    std::vector<char> sink(op.size() + 16);
    for (auto _ : state) {
        if (lobby_send_op(op.c_str()) != 0)
            state.SkipWithError("dropped");
        size_t got = 0;
        while (got < op.size() + 8) {
            const long n = plat_tcp_recv(open.server, sink.data(), sink.size(), 2000);
            if (n <= 0)
                break;
            got += size_t(n);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(op.size()));
}
BENCHMARK(op_17k);

PsxLobbyMatchCaps full_caps(void)
{
    PsxLobbyMatchCaps c;
    psx_lobby_caps_reset(&c);
    c.v = 1;
    std::strcpy(c.language, "en");
    std::strcpy(c.session_bios, "scph1001");
    c.session_bios_crc = 0x37157331;
    std::memset(c.mod_plan_fp, 'a', 64);
    c.mod_count = 12;
    for (PsxLobbyModPkg& p : c.mods) {
        std::strcpy(p.id, "org.example.some-mod");
        std::strcpy(p.ver, "1.4.2");
        std::strcpy(p.name, "Some \"Mod\" name");
        std::strcpy(p.feats, "hd,widescreen=1,audio+fx");
        p.size = 123456;
    }
    return c;
}

void caps_encode(benchmark::State& state)
{
    const PsxLobbyMatchCaps c = full_caps();
    std::unique_ptr<char[]> buf(new char[PSX_LOBBY_CAPS_MEMBER_SIZE + 8]);
    for (auto _ : state) {
        benchmark::DoNotOptimize(psx_lobby_encode_match_caps(buf.get(), PSX_LOBBY_CAPS_MEMBER_SIZE + 8, &c));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(caps_encode);

void caps_decode(benchmark::State& state)
{
    const PsxLobbyMatchCaps c = full_caps();
    std::unique_ptr<char[]> buf(new char[PSX_LOBBY_CAPS_MEMBER_SIZE + 8]);
    psx_lobby_encode_match_caps(buf.get(), PSX_LOBBY_CAPS_MEMBER_SIZE + 8, &c);
    std::unique_ptr<PsxLobbyMatchCaps> out(new PsxLobbyMatchCaps{});
    for (auto _ : state) {
        if (!psx_lobby_decode_match_caps(buf.get(), out.get()))
            state.SkipWithError("decode failed");
        benchmark::ClobberMemory();
    }
}
BENCHMARK(caps_decode);

// A room list as the server sends it: 32 rooms with LAN endpoints and 64 players online.
std::string full_list(void)
{
    std::string players, rooms;
    for (int i = 0; i < 64; i++)
        players += std::string(i ? "," : "") + R"({"display_name":"Player )" + std::to_string(i) +
                   R"(","country":"DE","lobby_id":"room-)" + std::to_string(i % 32) +
                   R"(","lobby_name":"Friday night","hosting":false,"tag":"a1b2c3d4","game_name":"Game","account":"acc-)" +
                   std::to_string(i) + "\"}";
    for (int i = 0; i < 32; i++)
        rooms += std::string(i ? "," : "") + R"({"lobby_id":"room-)" + std::to_string(i) +
                 R"(","name":"Friday night \"co-op\"","game_name":"Game","game_version":"1.0.17","player_count":1,)"
                 R"("max_slots":4,"has_password":false,"host_endpoint":"203.0.113.)" +
                 std::to_string(i + 1) + R"(:7777","lan_endpoints":["192.168.1.)" + std::to_string(i + 1) +
                 R"(:7777","10.0.0.)" + std::to_string(i + 1) +
                 R"(:7777"],"host_country":"DE","allow_spectators":true,"max_spectators":4,"spectator_count":0})";
    return R"({"op":"lobby_list","players":[)" + players + R"(],"lobbies":[)" + rooms + "]}";
}

// Steady state: every room's round trip is known and carried over, so no round starts.
void lobby_list_32_rooms_64_players(benchmark::State& state)
{
    lobby_client_reset_keep_identity();
    psx_lobby_set_game_identity("Game", "1.0.17");
    const std::string list = full_list();
    handle_server_json(list.c_str());
    for (int i = 0; i < psx_lobby_list_count(); i++)
        g_lc.rooms[i].rtt_ms = 20 + i;
    for (auto _ : state) {
        handle_server_json(list.c_str());
        benchmark::ClobberMemory();
    }
    if (psx_lobby_list_count() != 32 || psx_lobby_online_count() != 64 || g_lc.rooms[31].rtt_ms != 51)
        state.SkipWithError("the list was not read whole");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(list.size()));
    lobby_client_reset_keep_identity();
}
BENCHMARK(lobby_list_32_rooms_64_players);

} // namespace
