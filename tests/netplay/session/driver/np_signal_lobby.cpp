// The driver's signal path beside the real lobby client (which it never connects, so it holds
// no credentials and no agents): the match's ICE signals go as JSON lines
// ({"sig":T,"flag":F,"slot":255,"text":...}) on standard output, the peer's are read from
// standard input by np_lobby_take_signals.
#include "netplay/lib/sknt_session.h"
#include "netplay/lobby/lobby_client.h"

#include <nlohmann/json.hpp>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <string>

// The match's signals leave through the lobby client's sender, which the link wraps (the
// wrapper takes the mangled name's place: psx_lobby_send_signal(uint32_t, uint8_t, const char*)).
extern "C" int __wrap__Z21psx_lobby_send_signaljhPKc(uint32_t type, uint8_t flag, const char* text);

int __wrap__Z21psx_lobby_send_signaljhPKc(uint32_t type, uint8_t flag, const char* text)
{
    const nlohmann::json j = {{"sig", type}, {"flag", flag}, {"slot", 255}, {"text", text ? text : ""}};
    std::printf("%s\n", j.dump().c_str());
    std::fflush(stdout);
    return 0;
}

// The script carries the signals, so the match has a signal path without a room.
extern "C" int __wrap__Z21psx_lobby_signal_pathv(void);
int __wrap__Z21psx_lobby_signal_pathv(void) { return 1; }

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
