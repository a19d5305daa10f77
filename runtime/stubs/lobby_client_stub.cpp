// Stand-in for the lobby client's server messages, room signals, TURN credentials and ICE
// hand-over until they are built: every server message is recorded and nothing is applied.
// For the rematch path's tests a run may script lobby matches: with PSX_TEST_LOBBY_MATCH on
// the first launch is one, and the room ends every lobby match after PSX_TEST_LOBBY_FRAMES
// host frames; with PSX_TEST_LOBBY_BIOS ("openbios", or "scph1001" with ":" and a CRC-32 in
// hexadecimal) the agreed capabilities name that session BIOS, else nothing is agreed. It
// holds no credentials or agents. The lobby client's server messages delete this file.
#include "netplay/lobby/lobby_client.h"


// The last 32 messages are kept, each cut to a frame's longest text.
static char s_received[32][17807];
static int s_received_count;

void handle_server_json(const char* json)
{
    char* slot = s_received[s_received_count % 32];
    size_t i = 0;
    for (; json && json[i] && i + 1 < sizeof s_received[0]; i++)
        slot[i] = json[i];
    slot[i] = 0;
    s_received_count++;
}

int psx_lobby_received_count(void) { return s_received_count; }

const char* psx_lobby_received(int i)
{
    return i >= 0 && i < s_received_count && i >= s_received_count - 32 ? s_received[i % 32] : nullptr;
}

static int hex_digit(char c)
{
    const char l = char(c | 0x20);
    return c >= '0' && c <= '9' ? c - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

void psx_lobby_clear_launch_pending(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(int) {}

const PsxLobbyMatchCaps* psx_lobby_match_caps(void)
{
    static PsxLobbyMatchCaps caps;
    psx_lobby_caps_reset(&caps);
    const char* bios = psx_switch_text("PSX_TEST_LOBBY_BIOS");
    if (!bios || !*bios)
        return &caps;
    caps.v = 1;
    int i = 0;
    for (; bios[i] && bios[i] != ':' && i < int(sizeof caps.session_bios) - 1; i++)
        caps.session_bios[i] = bios[i];
    if (bios[i] == ':')
        for (const char* h = bios + i + 1; hex_digit(*h) >= 0; h++)
            caps.session_bios_crc = caps.session_bios_crc << 4 | uint32_t(hex_digit(*h));
    return &caps;
}

int psx_lobby_match_launched(void) { return psx_switch_on("PSX_TEST_LOBBY_MATCH"); }

int psx_lobby_match_over(unsigned long long frame)
{
    return frame >= (unsigned long long)psx_switch_int("PSX_TEST_LOBBY_FRAMES");
}

int psx_lobby_handoff_active(void) { return 0; }

int psx_lobby_request_turn_credentials(void) { return -1; }

const PsxLobbyTurnCredentials* psx_lobby_turn_credentials(void)
{
    static const PsxLobbyTurnCredentials none{};
    return &none;
}

int psx_lobby_send_signal(uint32_t, uint8_t, const char*) { return -1; }
int psx_lobby_ice_take_hub(PsxLobbyIceHubSeat*, int) { return -1; }
SkntIceAgent* psx_lobby_ice_take_guest_agent(void) { return nullptr; }
const char* psx_lobby_ice_launch_error(void) { return "no lobby client in this build"; }
void psx_lobby_ice_destroy_agent(SkntIceAgent*) {}
