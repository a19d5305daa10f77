// Stand-in for the lobby client until it is built: there is no lobby to offer the disc to,
// no room and no connection. For the rematch path's tests a run may script lobby matches:
// with PSX_TEST_LOBBY_MATCH on the first launch is one, and the room ends every lobby match
// after PSX_TEST_LOBBY_FRAMES host frames; with PSX_TEST_LOBBY_BIOS ("openbios", or
// "scph1001" with ":" and a CRC-32 in hexadecimal) the agreed capabilities name that session
// BIOS, else nothing is agreed. No hand-off ready or start message is built and no room is
// rebuilt; never connected, it holds no join information, credentials or agents. The lobby client deletes this file.
#include "netplay/lobby/lobby_client.h"

void psx_lobby_set_disc_fp(const char*) {}
void psx_lobby_set_ready(int) {}
void psx_lobby_clear_launch_pending(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(int) {}
void psx_lobby_set_last_error(const char*) {}
void psx_lobby_set_max_slots(int) {}
void psx_lobby_leave(void) {}
void psx_lobby_disconnect(void) {}

static int hex_digit(char c)
{
    const char l = char(c | 0x20);
    return c >= '0' && c <= '9' ? c - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

const PsxLobbyMatchCaps* psx_lobby_match_caps(void)
{
    // The defaults a lobby resets to: 4:3, input delay 6, prediction 10, guest card 1.
    static PsxLobbyMatchCaps caps;
    caps = PsxLobbyMatchCaps{};
    caps.aspect_num = 4;
    caps.aspect_den = 3;
    caps.input_delay = 6;
    caps.input_prediction = 10;
    caps.guest_memcard = 1;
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

int psx_lobby_replay_room(const char*, char* error, size_t error_size)
{
    const char why[] = "no lobby client in this build";
    for (size_t i = 0; error && i < error_size; i++)
        if (!(error[i] = i + 1 < error_size && i < sizeof why ? why[i] : 0))
            break;
    return -1;
}

int psx_lobby_ready_message(int, char*, size_t) { return -1; }
int psx_lobby_start_message(const PsxLobbyMatchCaps*, char*, size_t) { return -1; }

int psx_lobby_connected(void) { return 0; }
int psx_lobby_in_lobby(void) { return 0; }
int psx_lobby_is_host(void) { return 0; }
void psx_lobby_pump(void) {}
const char* psx_lobby_default_url(void) { return "ws://lobby.corvane.invalid:8765"; }

const PsxLobbyJoinInfo* psx_lobby_join_info(void)
{
    static const PsxLobbyJoinInfo none{};
    return &none;
}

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
