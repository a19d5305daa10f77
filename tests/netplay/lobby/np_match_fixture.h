// The launcher back end's match side over a fresh lobby client (lobby_room_fixture.h): the
// preferences, LAN flags, offers and pending launch put back to their start values around
// each test, rooms seated by server messages, and the ops the client queued.
#pragma once

#include "host/host_settings.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_match.h"
#include "tests/netplay/lobby/lobby_room_fixture.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

inline void np_match_reset(void)
{
    g_lnch_lobby_input_delay = 6;
    g_lnch_lobby_input_prediction = 10;
    g_lnch_rollback = g_lnch_guest_memcard = g_lnch_relay_host = g_lnch_relay_via_ice = 1;
    g_lnch_force_input_relay = g_lnch_force_turn = 0;
    g_lnch_lan_guest_memcard_allow = 1;
    g_lnch_memcard_offer = PsxLobbyMemcardOffer{};
    g_lnch_mod_plan_error.clear();
    g_lnch_pending_direct_launch = SkiffLauncherCNetplayLaunch{};
    g_lnch_hosting_lan = g_lnch_joined_lan = g_lnch_remote_lan = 0;
    g_force_digital_pads = 0;
    g_lnch_multitap_analog = 1;
    g_netplay_content_negotiation = 0;
    psx_lobby_set_bios_offer(nullptr);
    psx_lobby_set_memcard_offer(nullptr);
}

struct NpMatchTest : ::testing::Test {
    LobbyRoomClient client;
    NpMatchTest() { np_match_reset(); }
    ~NpMatchTest() override { np_match_reset(); }
};

// The queued ops whose "op" member is name, parsed.
inline std::vector<nlohmann::json> queued(const std::string& name)
{
    std::vector<nlohmann::json> out;
    for (int i = 0; i < g_lc.pending_count; i++) {
        nlohmann::json j = nlohmann::json::parse(g_lc.pending[i]);
        if (j.value("op", "") == name)
            out.push_back(j);
    }
    return out;
}

inline void clear_queue(void) { g_lc.pending_count = 0; }

// "me" hosts seat 0 with a guest "g" in seat 1 (extra: more members), or sits in seat 1 of
// host "h"'s room.
inline void host_room(const std::string& extra = "", const std::string& room = "")
{
    lobby_msg(R"({"op":"created","lobby_id":"L1","host_player_id":"me",)" + room + R"("slots":[)" +
              lobby_member("me", 0) + "," + lobby_member("g", 1) + extra + "]}");
}

inline void guest_room(const std::string& extra = "", const std::string& room = "")
{
    lobby_msg(R"({"op":"joined","lobby_id":"L1","host_player_id":"h",)" + room + R"("slots":[)" +
              lobby_member("h", 0) + "," + lobby_member("me", 1) + extra + "]}");
}
