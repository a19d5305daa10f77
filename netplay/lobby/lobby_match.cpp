// The room's agreed capabilities as a match start reads them, whether the launch is a lobby
// match and when the room ends it; a test's script of lobby matches stands in for a room
// while PSX_TEST_LOBBY_MATCH is on, and PSX_TEST_LOBBY_BIOS, when set, for the agreed caps.
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_state.h"

#include "runtime/core/util/psx_hex.h"

namespace {

bool scripted(void) { return psx_switch_on("PSX_TEST_LOBBY_MATCH") != 0; }

} // namespace

const PsxLobbyMatchCaps* psx_lobby_match_caps(void)
{
    const char* bios = psx_switch_text("PSX_TEST_LOBBY_BIOS");
    if (!bios && !scripted())
        return &g_lc.caps;
    static PsxLobbyMatchCaps caps;
    psx_lobby_caps_reset(&caps);
    if (!bios || !*bios)
        return &caps;
    caps.v = 1;
    int i = 0;
    for (; bios[i] && bios[i] != ':' && i < int(sizeof caps.session_bios) - 1; i++)
        caps.session_bios[i] = bios[i];
    if (bios[i] == ':')
        for (const char* h = bios + i + 1; psx_hex_digit(*h) >= 0; h++)
            caps.session_bios_crc = caps.session_bios_crc << 4 | uint32_t(psx_hex_digit(*h));
    return &caps;
}

// A launch the room accepted keeps the waiting-room measurements suspended until the players
// are back in it; a hand-off process goes back to its launcher instead.
int psx_lobby_match_launched(void)
{
    return scripted() || (g_lc.in_lobby && g_lc.rtt_suspended && !psx_lobby_handoff_active()) ? 1 : 0;
}

int psx_lobby_match_over(unsigned long long frame)
{
    return scripted() && frame >= (unsigned long long)psx_switch_int("PSX_TEST_LOBBY_FRAMES");
}
