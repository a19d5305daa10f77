// Creating, joining and leaving rooms. A create with the LAN flag or a join id beginning with
// "lan:" goes to the LAN lobby; everything else is an online room of the lobby client, and
// either kind ends the other first. An online host's bind port is the first free UDP port
// from the one asked for upward.
#include "host/host_settings.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/startup_disc.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan.h"
#include "netplay/lobby/np_local_addr.h"
#include "netplay/lobby/np_match.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int k_default_port = 7777;
constexpr int k_port_search = 32;
constexpr size_t k_bind_size = 96;
constexpr size_t k_endpoint_size = 64;
constexpr size_t k_host_max = 63;

// The port after the last ':' when it is a number in 1..65535, else 7777.
int endpoint_port(const std::string& text)
{
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size())
        return k_default_port;
    const char* digits = text.c_str() + colon + 1;
    char* end = nullptr;
    const long v = std::strtol(digits, &end, 10);
    return end != digits && *end == 0 && v >= 1 && v <= 65535 ? int(v) : k_default_port;
}

void copy_out(char* buffer, size_t size, const std::string& text)
{
    if (buffer)
        std::snprintf(buffer, size, "%s", text.c_str());
}

// The online host's bind text on the first free port from the one asked for: false when no
// port of the search is free or the text cannot carry the new port.
bool choose_bind_port(std::string& bind)
{
    const int asked = endpoint_port(bind);
    int chosen = -1;
    for (int p = asked; p < asked + k_port_search && p <= 65535 && chosen < 0; p++)
        if (ae_np_udp_port_available(p))
            chosen = p;
    if (chosen < 0)
        return false;
    if (chosen == asked)
        return true;
    const size_t colon = bind.rfind(':');
    if (colon == std::string::npos || colon > k_host_max)
        return false;
    const std::string host = colon == 0 ? "0.0.0.0" : bind.substr(0, colon);
    const std::string rewritten = host + ":" + std::to_string(chosen);
    if (rewritten.size() > k_bind_size - 1)
        return false;
    bind = rewritten;
    return true;
}

int32_t create_online(const char* room_name, char* bind_text, const char* password, std::string bind,
                      const PsxLobbyMatchCaps& caps)
{
    if (!choose_bind_port(bind))
        return -4;
    copy_out(bind_text, k_bind_size, bind);
    if (!g_lnch_mod_plan_error.empty()) {
        std::fprintf(stderr, "corvane: cannot create modded lobby: %s\n", g_lnch_mod_plan_error.c_str());
        return -1;
    }
    ae_np_lan_end_for_online(true);
    g_lnch_hosting_lan = g_lnch_joined_lan = g_lnch_remote_lan = 0;
    g_lnch_lan_endpoint.clear();
    psx_lobby_set_max_slots(2);
    ae_np_refresh_mod_offer();
    psx_lobby_set_disc_fp(g_session_disc_fp.c_str());
    return psx_lobby_create(room_name && *room_name ? room_name : "Netplay Lobby", g_lnch_netplay_game_name.c_str(),
                            psx_lobby_game_version(), password ? password : "", bind.c_str(), &caps);
}

// A guest's endpoint text, "0.0.0.0:7778" when it names no usable port.
std::string join_endpoint(const char* endpoint)
{
    const std::string text = endpoint ? endpoint : "";
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 >= text.size() || std::atoi(text.c_str() + colon + 1) == 0)
        return "0.0.0.0:7778";
    return text;
}

} // namespace

int32_t ae_np_create(void*, const char* room_name, char* bind_text, const char* password,
                     const SkiffLauncherCSettings* settings, int32_t lan_room, int32_t)
{
    const PsxLobbyMatchCaps caps = ae_netplay_caps_from_settings(settings);
    const std::string bind = bind_text && *bind_text ? std::string(bind_text, strnlen(bind_text, k_bind_size - 1))
                                                     : std::string("0.0.0.0:7777");
    if (!lan_room)
        return create_online(room_name, bind_text, password, bind, caps);
    if (!g_lnch_mod_plan_error.empty())
        return -1;
    return ae_np_lan_create(room_name, bind.c_str(), password, settings, bind_text);
}

int32_t ae_np_join(void*, const char* room_id, const char* password, char* endpoint)
{
    const std::string ep =
        join_endpoint(endpoint ? std::string(endpoint, strnlen(endpoint, k_endpoint_size - 1)).c_str() : nullptr);
    if (endpoint && ep != endpoint)
        copy_out(endpoint, k_endpoint_size, ep);
    ae_np_refresh_mod_offer();
    const char* pass = password ? password : "";
    if (room_id && std::strncmp(room_id, "lan:", 4) == 0)
        return ae_np_lan_join(room_id, pass, ep.c_str());
    ae_np_lan_end_for_online(false);
    g_lnch_hosting_lan = g_lnch_joined_lan = 0;
    g_lnch_lan_endpoint.clear();
    psx_lobby_set_disc_fp(g_session_disc_fp.c_str());
    return psx_lobby_join(room_id, pass, ep.c_str());
}

void ae_np_leave(void*)
{
    ae_np_lan_leave();
    g_lnch_hosting_lan = g_lnch_joined_lan = g_lnch_remote_lan = 0;
    g_lnch_lan_endpoint.clear();
    g_lnch_pending_direct_launch = SkiffLauncherCNetplayLaunch{};
    psx_lobby_leave();
}

int32_t ae_np_in_lobby(void*)
{
    if (ae_np_lan_mode())
        return ae_np_lan_in_room();
    return psx_lobby_in_lobby();
}

int32_t ae_np_is_host(void*)
{
    if (g_lnch_hosting_lan)
        return 1;
    if (g_lnch_joined_lan)
        return 0;
    psx_lobby_in_lobby();
    return psx_lobby_is_host();
}
