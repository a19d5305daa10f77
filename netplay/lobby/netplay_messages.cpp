// The start and exit sentences (see netplay_messages.h).
#include "netplay/lobby/netplay_messages.h"

#include <cstdio>
#include <cstring>

namespace {

// Turns the codes of a match that ended early or could not start into sentences for the player. An
// exit reason is looked up in a fixed table of literals, so its text belongs to no caller and must
// not be freed. A start failure is composed in the caller's buffer from the code, the step and the
// system error, and a failed bind asks bind_error_kind which advice fits. Nothing here keeps
// changing state, so the functions can be called in any order.
struct Reason {
    const char* code;
    const char* text;
};

constexpr Reason k_reasons[] = {
    {"netplay_boot_mismatch",
     "The match ended: the players' consoles started differently (different BIOS image or boot settings)."},
    {"netplay_peer_disconnect", "The match ended: the other player left or stopped responding."},
    {"netplay_load_failed", "The match ended: a player could not load the shared save state."},
    {"netplay_load_stall", "The match ended: loading the shared save state timed out."},
    {"netplay_link_stall", "The match ended: could not connect to the other player in time."},
    {"netplay_admit_stall", "The match ended: the players' games stopped running in step."},
    {"netplay_session_mismatch", "The match ended: the other player started with a different session number."},
    {"netplay_content_mismatch",
     "The match ended: the players' games differ (another disc, or other mods or options)."},
};

// One byte outside the range rejects the whole text: a message ending in a line break is dropped,
// not trimmed. Empty text passes, so the caller tests the length itself.
bool printable_ascii(const char* text)
{
    for (const char* c = text; *c; c++)
        if (static_cast<unsigned char>(*c) < 0x20 || static_cast<unsigned char>(*c) > 0x7E)
            return false;
    return true;
}

} // namespace

const char* netplay_exit_reason_text(const char* code)
{
    if (!code)
        return nullptr;
    // The match is exact and case-sensitive, and the first row wins, so a code should stand in the
    // table once.
    for (const Reason& r : k_reasons)
        if (std::strcmp(r.code, code) == 0)
            return r.text;
    return nullptr;
}

int bind_error_kind(int e)
{
    // The numbers are spelled out because platforms number the same error differently: address in
    // use is 98 on Linux, 48 on macOS and 10048 from Winsock.
    if (e == 48 || e == 98 || e == 10048)
        return 1;
    if (e == 13 || e == 10013)
        return 2;
    if (e == 49 || e == 99 || e == 10049)
        return 3;
    return 0;
}

int netplay_boot_mismatch_final(uint32_t since_ms, uint32_t now_ms, uint32_t hold_ms)
{
    // The unsigned subtraction survives a wrap of the millisecond counter: since 0xFFFFFF00 and
    // now 0x00000100 give 512 ms. A start time of 0 means no mismatch, so a caller must record a
    // nonzero one.
    return since_ms != 0 && uint32_t(now_ms - since_ms) >= hold_ms;
}

void netplay_start_failure_text(int code, int built_in, const char* bind, const char* peer, int step, int sys_errno,
                                const char* sys_text, char* out, std::size_t cap)
{
    if (!out || cap == 0)
        return;
    out[0] = 0;
    bind = bind ? bind : "";
    peer = peer ? peer : "";
    char host[64] = "", port[64] = "";
    // The last colon splits host from port, so colons inside the host stay with it. A host over 63
    // characters would not fit with its terminator; then, as with no colon, both parts stay empty.
    if (const char* colon = std::strrchr(bind, ':'); colon && colon - bind <= 63) {
        const std::size_t n = std::size_t(colon - bind);
        if (n == 0)
            std::snprintf(host, sizeof host, "0.0.0.0");
        else
            std::snprintf(host, sizeof host, "%.*s", int(n), bind);
        std::snprintf(port, sizeof port, "%s", colon + 1);
    }
    char sys[112];
    const std::size_t text_len = sys_text ? std::strlen(sys_text) : 0;
    // The 80-character limit keeps the closing bracket: 14 characters of lead, up to 11 for the
    // number, 2, 80 and 1 make 108, which fits in 112 with the terminator.
    if (text_len > 0 && text_len <= 80 && printable_ascii(sys_text))
        std::snprintf(sys, sizeof sys, "(system error %d: %s)", sys_errno, sys_text);
    else
        std::snprintf(sys, sizeof sys, "(system error %d)", sys_errno);

    // Tested before the codes, since without the library no other explanation applies.
    if (!built_in) {
        std::snprintf(out, cap, "This build has no netplay: it was built without the netplay library.");
    } else if (code == -3 && step == NETPLAY_STEP_BIND) {
        const int kind = bind_error_kind(sys_errno);
        // The three known kinds print just the error number, as their sentence already explains
        // it; an unknown kind adds the system's own text.
        if (kind == 2)
            std::snprintf(out, cap,
                          "Netplay could not open UDP port %.5s on %.15s (system error %d). The operating system does "
                          "not allow this port. Choose another port and start again.",
                          port, host, sys_errno);
        else if (kind == 1)
            std::snprintf(out, cap,
                          "Netplay could not open UDP port %.5s on %.15s (system error %d). Another program or the "
                          "operating system holds that port. Choose another port and start again.",
                          port, host, sys_errno);
        else if (kind == 3)
            std::snprintf(out, cap,
                          "Netplay could not listen on %.15s (system error %d). That address is not one of this "
                          "computer's addresses. Check the listen address and start again.",
                          host, sys_errno);
        else
            std::snprintf(out, cap, "Netplay could not open UDP port %.5s on %.15s %s.", port, host, sys);
    } else if (code == -3 && step == NETPLAY_STEP_SOCKET) {
        std::snprintf(out, cap, "Netplay could not open a network socket %s.", sys);
    } else if (code == -3 && step == NETPLAY_STEP_PARSE_BIND) {
        std::snprintf(out, cap, "Netplay could not start: \"%.60s\" is not an address and a port to listen on.",
                      bind);
    } else if (code == -3 && step == NETPLAY_STEP_PEER) {
        std::snprintf(out, cap, "Netplay could not start: the other player's address \"%.60s\" could not be used.",
                      peer);
    } else if (code == -3) {
        // Must stay after the named steps, or it would catch their failures too.
        std::snprintf(out, cap, "Netplay could not start its connection on %.60s.", bind);
    } else if (code == -4) {
        std::snprintf(out, cap, "Netplay could not start the online connection.");
    } else if (code == NETPLAY_START_NO_SIGNALLING) {
        std::snprintf(out, cap,
                      "Netplay could not start: an ICE connection is set up through a lobby, and this match has "
                      "none. Start it from a lobby, or use the LAN transport with the other player's address.");
    } else {
        std::snprintf(out, cap, "Netplay could not start (code %d).", code);
    }
}
