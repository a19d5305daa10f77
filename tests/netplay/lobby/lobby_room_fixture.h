// A fresh lobby client for the message and connectivity tests: "me" in game "G" version
// "1.0", connected but not upgraded (ops stay in the queue), every probe, beacon, stash and
// the ICE hub closed before and after; the message and member helpers the tests share.
#pragma once

#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"
#include "netplay/lib/sknt_host_ice.h"

#include <cstring>
#include <string>

struct LobbyRoomClient {
    LobbyRoomClient()
    {
        lobby_connectivity_leave();
        sknt_host_ice_destroy(&g_host_ice); // any pump makes the hub; a test may want none
        lobby_client_reset_keep_identity();
        psx_lobby_set_display_name("Me");
        psx_lobby_set_game_identity("G", "1.0");
        std::strcpy(g_lc.player_id, "me");
        g_lc.tcp_connected = 1;
        g_lc.sock = 1 << 20; // never written: the upgrade is not done
        g_list_rtt_on_next_list = 0;
        g_lobby_max_slots = 2;
    }
    ~LobbyRoomClient()
    {
        lobby_list_rtt_stop();
        lobby_connectivity_leave();
        sknt_host_ice_destroy(&g_host_ice);
        lobby_client_reset_keep_identity();
    }
};

inline void lobby_msg(const std::string& json) { handle_server_json(json.c_str()); }

// One member object of a seat or spectator array.
inline std::string lobby_member(const char* id, int slot, const char* extra = "")
{
    return std::string(R"({"slot":)") + std::to_string(slot) + R"(,"player_id":")" + id + R"(","display_name":"N)" +
           id + "\"" + extra + "}";
}
