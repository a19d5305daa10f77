// The driver's lobby client in place of the runtime's stand-in: it carries the match's ICE
// signals as JSON lines ({"sig":T,"flag":F,"slot":255,"text":...}, sent on standard output,
// the peer's read from standard input by np_lobby_take_signals) and is otherwise the stand-in's
// empty lobby: no server messages, no credentials, no agents (the driver never connects).
#include "netplay/lib/sknt_session.h"
#include "netplay/lobby/lobby_client.h"

#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

void handle_server_json(const char*) {}
int psx_lobby_received_count(void) { return 0; }
const char* psx_lobby_received(int) { return nullptr; }
void psx_lobby_clear_launch_pending(void) {}
void psx_lobby_clear_signals(void) {}
void psx_lobby_set_ice_signal_accept(int) {}
const PsxLobbyMatchCaps* psx_lobby_match_caps(void)
{
    static const PsxLobbyMatchCaps none{};
    return &none;
}
int psx_lobby_match_launched(void) { return 0; }
int psx_lobby_match_over(unsigned long long) { return 0; }
int psx_lobby_handoff_active(void) { return 0; }
int psx_lobby_request_turn_credentials(void) { return -1; }
const PsxLobbyTurnCredentials* psx_lobby_turn_credentials(void)
{
    static const PsxLobbyTurnCredentials none{};
    return &none;
}

int psx_lobby_send_signal(uint32_t type, uint8_t flag, const char* text)
{
    const nlohmann::json j = {{"sig", type}, {"flag", flag}, {"slot", 255}, {"text", text ? text : ""}};
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
    return 0;
}

int psx_lobby_ice_take_hub(PsxLobbyIceHubSeat*, int) { return -1; }
SkntIceAgent* psx_lobby_ice_take_guest_agent(void) { return nullptr; }
const char* psx_lobby_ice_launch_error(void) { return "no lobby"; }
void psx_lobby_ice_destroy_agent(SkntIceAgent*) {}

// The peer's signals waiting on standard input, into the session, without blocking.
void np_lobby_take_signals(SkntSession* s)
{
    static std::string pending;
    static bool eof = false;
    for (;;) {
        const size_t nl = pending.find('\n');
        if (nl == std::string::npos) {
            pollfd p = {0, POLLIN, 0};
            if (eof || poll(&p, 1, 0) <= 0)
                return;
            char buf[8192];
            const ssize_t n = read(0, buf, sizeof buf);
            if (n <= 0) {
                eof = true;
                return;
            }
            pending.append(buf, size_t(n));
            continue;
        }
        const auto j = nlohmann::json::parse(pending.substr(0, nl), nullptr, false);
        pending.erase(0, nl + 1);
        if (!j.is_object() || !j.contains("sig"))
            continue;
        SkntIceSignal sig{};
        sig.type = j["sig"].get<uint32_t>();
        sig.flag = uint8_t(j.value("flag", 0));
        std::snprintf(sig.text, sizeof sig.text, "%s", j.value("text", std::string()).c_str());
        sknt_session_push_signal(s, &sig);
    }
}
