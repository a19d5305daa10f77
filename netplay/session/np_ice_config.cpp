// The STUN and TURN servers of an ICE match: the built-in STUN server, then the lobby's
// credentials, then the environment; TURN required unless the user allows STUN only.
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"

#include "netplay/lib/sknt_local_addr.h"
#include "platform/plat_clock.h"

#include <cstdio>
#include <string>

namespace {

// Fills the SkntIceConfig for an ICE match and keeps the chosen servers in g_np. A later source
// overwrites an earlier one, so the environment beats the lobby and the lobby beats the defaults.
// The config's strings are pointers into g_np, so those buffers must stay unchanged while the
// config is in use. The result is 0, or -4 when TURN is needed but no credentials were found.
constexpr const char* k_default_stun_host = "stun.l.google.com";
constexpr u32 k_default_stun_port = 19302;

template <std::size_t N>
void copy_text(char (&dst)[N], const char* src)
{
    // Text longer than the array is cut but still terminated, and a null source gives an empty
    // string.
    std::snprintf(dst, N, "%s", src ? src : "");
}

} // namespace

int np_ice_configure(int force_turn, int controlling, SkntIceConfig* out)
{
    g_np.have_turn = 0;
    copy_text(g_np.stun_host, k_default_stun_host);
    u32 stun_port = k_default_stun_port;
    // Clearing these first keeps one match's TURN credentials from carrying over into the next.
    g_np.turn_host[0] = g_np.turn_user[0] = g_np.turn_pass[0] = g_np.local_addr[0] = 0;
    g_np.turn_port = 0;
    *out = SkntIceConfig{};
    // Comparing before the narrowing matters: u8(256) would be 0, while 256 != 0 gives 1.
    out->controlling = u8(controlling != 0);
    SkntIpv4Address addrs[8];
    if (sknt_ipv4_enumerate(addrs, 8) > 0 && addrs[0].address[0])
        copy_text(g_np.local_addr, addrs[0].address);

    if (psx_lobby_connected() && !psx_lobby_turn_credentials()->valid) {
        psx_lobby_request_turn_credentials();
        // Waits at most 200 × 10 ms, about two seconds, pumping the lobby between checks; a
        // timeout is no error here and falls through to the environment.
        for (int i = 0; i < 200 && !psx_lobby_turn_credentials()->valid; i++) {
            psx_lobby_pump();
            plat_sleep_ns(10'000'000);
        }
    }
    if (const PsxLobbyTurnCredentials* cred = psx_lobby_turn_credentials(); cred->valid) {
        // Host and port change together, so a lobby without a STUN host leaves the built-in pair
        // whole.
        if (cred->stun_host[0]) {
            copy_text(g_np.stun_host, cred->stun_host);
            stun_port = cred->stun_port > 0 ? u32(cred->stun_port) : 3478;
        }
        copy_text(g_np.turn_host, cred->turn_host);
        copy_text(g_np.turn_user, cred->user);
        copy_text(g_np.turn_pass, cred->pass);
        g_np.turn_port = cred->turn_port > 0 ? u32(cred->turn_port) : 3478;
        g_np.have_turn = 1;
    }
    const std::string stun_env = psx_switch_text_now("PSX_NET_STUN_HOST");
    if (!stun_env.empty()) {
        copy_text(g_np.stun_host, stun_env.c_str());
        // The port found so far is the fallback: with only the host set and no lobby STUN server,
        // it stays 19302.
        stun_port = u32(env_u("PSX_NET_STUN_PORT", stun_port ? int(stun_port) : 3478));
    }
    const std::string turn_host = psx_switch_text_now("PSX_NET_TURN_HOST");
    const std::string turn_user = psx_switch_text_now("PSX_NET_TURN_USER");
    const std::string turn_pass = psx_switch_text_now("PSX_NET_TURN_PASS");
    // A partial set is ignored, which leaves any lobby credentials in force.
    if (!turn_host.empty() && !turn_user.empty() && !turn_pass.empty()) {
        copy_text(g_np.turn_host, turn_host.c_str());
        copy_text(g_np.turn_user, turn_user.c_str());
        copy_text(g_np.turn_pass, turn_pass.c_str());
        g_np.turn_port = u32(env_u("PSX_NET_TURN_PORT", 3478));
        g_np.have_turn = 1;
    }
    g_np.stun_port = stun_port ? stun_port : k_default_stun_port;

    const char* bind = g_np.local_addr[0] ? g_np.local_addr : "(any)";
    const char* stun = g_np.stun_host[0] ? g_np.stun_host : "(default)";
    if (g_np.have_turn) {
        std::fprintf(stderr, "psx_netplay: ICE stun=%s:%u turn=%s:%u user=%s bind=%s\n", stun, g_np.stun_port,
                     g_np.turn_host, g_np.turn_port, g_np.turn_user, bind);
    } else {
        std::fprintf(stderr,
                     "psx_netplay: ICE STUN-only (no TURN) stun=%s:%u bind=%s — online Vrax requires Coturn (lobby "
                     "get_turn_credentials or PSX_NET_TURN_*); set PSX_NET_ALLOW_STUN_ONLY=1 to override\n",
                     stun, g_np.stun_port, bind);
        if (!psx_switch_on("PSX_NET_ALLOW_STUN_ONLY"))
            return -4;
    }

    const std::string force_env = psx_switch_text_now("PSX_NET_FORCE_TURN");
    // A non-empty variable overrides the argument, and only its first character counts: "0" turns
    // relay-only off even when force_turn is 1.
    const bool relay_only = !force_env.empty() ? force_env[0] != '0' : force_turn != 0;
    // Allowing STUN only does not help here, since relay candidates need a TURN server.
    if (relay_only && !g_np.have_turn) {
        std::fputs("psx_netplay: FORCE_TURN requires Coturn credentials (lobby get_turn_credentials or "
                   "PSX_NET_TURN_*)\n",
                   stderr);
        return -4;
    }
    if (relay_only) {
        out->force_relay = 1;
        std::fputs("psx_netplay: FORCE_TURN — ICE will use relay-only candidates (host match_caps / all peers)\n",
                   stderr);
    }
    out->stun_host = g_np.stun_host;
    out->stun_port = s32(g_np.stun_port);
    // A null host marks the absence of TURN; user and password are then empty strings.
    out->turn_host = g_np.have_turn ? g_np.turn_host : nullptr;
    out->turn_port = s32(g_np.turn_port);
    out->turn_username = g_np.turn_user;
    out->turn_password = g_np.turn_pass;
    out->bind_address = g_np.local_addr;
    return 0;
}
