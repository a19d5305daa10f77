// The relay status line the room shows: over the host's ICE hub, seat by seat; over the host
// relay, what the host's port and each guest's path are doing.
#include "netplay/lobby/np_match.h"

#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_host_relay.h"
#include "netplay/lobby/np_backend.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Status is polled, not kept: ae_np_relay_status takes a fresh snapshot from the lobby client on
// each call and turns it into text for the caller's buffer. The ICE hub's status goes first and is
// worded by ae_np_relay_ice_text; the host relay's goes to relay_text, and only when there is no
// hub status and the room caps do not announce a hub. Both word the same connection from either
// end, so the role field picks the guest's or the host's sentences. A return of 0 means there is
// nothing to show.
constexpr int k_ice_failed = 5;
constexpr int k_role_host = 1;
constexpr int k_role_guest = 2;

std::string peer_state(const SkntHostIcePeerStatus& p, bool connected)
{
    // The path is cut to 8 characters, so the longest text, "connected (12345678)", is 20
    // characters and fits.
    char text[41];
    if (connected && p.path[0])
        std::snprintf(text, sizeof text, "connected (%.8s)", p.path);
    else if (connected)
        std::snprintf(text, sizeof text, "connected");
    else
        std::snprintf(text, sizeof text, "%s", p.ice_state == k_ice_failed ? "failed" : "connecting");
    return text;
}

// The agent's states: 3 connected, 4 ready (its path then known), 5 failed.
bool peer_connected(const SkntHostIcePeerStatus& p) { return p.ice_state == 3 || p.ice_state == 4; }

} // namespace

std::string ae_np_relay_ice_text(const SkntHostIceStatus& s)
{
    // The reported count is clamped to the peers array before it bounds any index: -1 becomes 0,
    // and a count above SKNT_HOST_ICE_PEERS becomes that size.
    const int seats = s.peer_count < 0 ? 0 : s.peer_count > SKNT_HOST_ICE_PEERS ? SKNT_HOST_ICE_PEERS : s.peer_count;
    if (s.role == k_role_guest) {
        if (seats == 0)
            return "Connecting to the host...";
        // A guest reads only the first entry, which holds its link to the host.
        if (s.peers[0].ice_state == k_ice_failed)
            return "Connection to the host failed. Check that your firewall allows the game, then rejoin.";
        return "Connection to the host: " + peer_state(s.peers[0], peer_connected(s.peers[0])) + ".";
    }
    if (seats == 0)
        return "Waiting for guests to connect through you...";
    std::string text;
    int connected = 0;
    for (int i = 0; i < seats && i < 8; i++) {
        const SkntHostIcePeerStatus& p = s.peers[i];
        connected += peer_connected(p);
        char line[96];
        // Seats count from 0 inside and from 1 on screen, so seat 0 reads "Seat 1". The newline
        // goes before each line but the first, which leaves none trailing.
        std::snprintf(line, sizeof line, "%sSeat %d: %s", i ? "\n" : "", p.seat + 1,
                      peer_state(p, peer_connected(p)).c_str());
        text += line;
    }
    if (connected < seats)
        text += "\nPlay starts once every seat is connected. A seat that stays on failed can't reach you; "
                "check its firewall.";
    return text;
}

namespace {

bool relay_text(const SkntHostRelayStatus& r, std::string& text)
{
    char line[512];
    if (r.role == k_role_guest) {
        const char* target = r.target_endpoint[0] ? r.target_endpoint : "the host";
        // An empty path means no result yet, so it must be tested before the comparison with
        // "direct"; otherwise it would read as a port that did not answer.
        if (r.probing || !r.path[0])
            std::snprintf(line, sizeof line, "The host carries the match. Checking you can reach %s...", target);
        else if (std::strcmp(r.path, "direct") == 0)
            std::snprintf(line, sizeof line, "The host carries the match; you reach it directly (%s).",
                          r.target_endpoint);
        else
            std::snprintf(line, sizeof line,
                          "The host's port did not answer (%s): the lobby server will relay this match. Retrying.",
                          r.target_endpoint);
        text = line;
        return true;
    }
    if (r.role != k_role_host)
        return false;
    const SkntHostPortStatus& port = r.port_status;
    if (!port.finished) {
        std::snprintf(line, sizeof line, "You carry the match. Opening UDP port %u (%s)...", unsigned(port.port),
                      port.stage_name[0] ? port.stage_name : "starting");
        text = line;
        return true;
    }
    // The attempt is over but gave no endpoint, so the port's own message is the whole text.
    if (!port.endpoint[0]) {
        text = port.message;
        return true;
    }
    int guests = 0, reachable = 0;
    const int n = psx_lobby_member_count();
    for (int i = 0; i < n; i++) {
        PsxLobbyMember m{};
        if (!psx_lobby_member_get(i, &m) || m.spectator || psx_lobby_member_is_host(&m))
            continue;
        guests++;
        // A path counts only while it is fresh. With one fresh direct guest and one whose direct
        // path is stale, the line says "1 of 2" and adds the relay sentence; with no guests, 0 of
        // 0 adds nothing.
        reachable += std::strcmp(m.path, "direct") == 0 && m.path_fresh;
    }
    std::snprintf(line, sizeof line, "You carry the match at %s (%s). Guests who can reach you: %d of %d%s",
                  port.endpoint, port.method, reachable, guests,
                  reachable < guests ? ". Any guest who cannot sends the match through the lobby server's relay."
                                     : ".");
    text = line;
    return true;
}

} // namespace

int32_t ae_np_relay_status(void*, char* buffer, size_t size)
{
    if (!buffer || size == 0)
        return 0;
    // Emptied before the first early return, so a result of 0 leaves an empty string.
    buffer[0] = 0;
    if (ae_np_lan_mode() || !psx_lobby_in_lobby())
        return 0;
    std::string text;
    SkntHostIceStatus ice{};
    SkntHostRelayStatus relay{};
    if (psx_lobby_host_ice_status(&ice)) {
        text = ae_np_relay_ice_text(ice);
    } else {
        const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
        if (caps && caps->v && caps->relay_host && caps->relay_via_ice)
            return 0; // the hub's status is not there yet
        if (!psx_lobby_host_relay_status(&relay) || !relay_text(relay, text))
            return 0;
    }
    std::snprintf(buffer, size, "%s", text.c_str());
    return 1;
}
