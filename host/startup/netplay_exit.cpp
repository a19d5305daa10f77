// How a match ends and why it could not start: the soft exit (back to the lobby, or out of
// the process) and the start-failure report, which test-binds the bind address to name the
// step and the system error that failed.
#include "host/startup/netplay_glue.h"

#include "host/diag/psx_crash_trace.h"
#include "host/present/present.h"
#include "host/present/shutdown_runtime.h"
#include "host/startup/startup_boot.h"
#include "netplay/lib/sknt_os.h"
#include "netplay/lobby/netplay_messages.h"
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_rb.h"
#include "platform/plat_net_addr.h"
#include "runtime/core/irq/psx_scheduler.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

char s_why[192];

// The system's message for an error number, at most 159 characters, without trailing line
// ends, spaces or full stops.
void system_text(int error, char (&out)[160])
{
    std::snprintf(out, sizeof out, "%s", std::strerror(error));
    for (std::size_t n = std::strlen(out); n > 0 && std::strchr("\r\n .", out[n - 1]); n--)
        out[n - 1] = 0;
}

bool addr_parses(const char* text, PlatSockaddrIn* out)
{
    return netplay_hostport_addr(text, reinterpret_cast<sockaddr_in*>(out)) == 0;
}

} // namespace

const char* netplay_start_failure_why(void) { return s_why; }

void netplay_start_failure(int code, const PsxNetplayConfig& cfg)
{
    int kind = 0, error = 0;
    char shown[96];
    std::snprintf(shown, sizeof shown, "%s", cfg.bind);
    char sys[160] = "";
    if (code == -3) {
        sknt_os_startup();
        PlatSockaddrIn addr{};
        if (addr_parses(cfg.bind, &addr)) {
            const char* colon = std::strrchr(cfg.bind, ':');
            std::snprintf(shown, sizeof shown, "%.*s:%u", int(colon - cfg.bind), cfg.bind,
                          unsigned(__builtin_bswap16(addr.port_be)));
            SkntSocket s = sknt_os_socket_create_dgram();
            if (!sknt_os_socket_valid(s)) {
                kind = NETPLAY_STEP_SOCKET;
                error = sknt_os_last_error();
            } else if (sknt_os_bind(s, &addr) != 0) {
                kind = NETPLAY_STEP_BIND;
                error = sknt_os_last_error();
            }
            sknt_os_socket_destroy(&s);
            if (error)
                system_text(error, sys);
            PlatSockaddrIn peer{};
            if (kind == 0 && cfg.peer[0] && (!addr_parses(cfg.peer, &peer) || peer.port_be == 0))
                kind = NETPLAY_STEP_PEER;
        } else {
            kind = NETPLAY_STEP_PARSE_BIND;
        }
    }
    netplay_start_failure_text(code, 1, shown, cfg.peer, kind, error, sys[0] ? sys : nullptr, s_why, sizeof s_why);
    std::fprintf(stderr, "corvane: netplay start failed (%d) — %s%s%s%s (slot=%d bind=%s peer=%s)\n", code, s_why,
                 sys[0] ? " [system: " : "", sys, sys[0] ? "]" : "", cfg.local_slot, cfg.bind, cfg.peer);
}

void netplay_soft_exit(const char* reason)
{
    // A peer that left over a difference both saw: the difference is the reason.
    if (reason && std::strcmp(reason, "netplay_peer_disconnect") == 0 && psx_netplay_rb_boot_dig0_mismatch_since_ms())
        reason = "netplay_boot_mismatch";
    else if (reason && std::strcmp(reason, "netplay_peer_disconnect") == 0 && psx_netplay_content_mismatch())
        reason = "netplay_content_mismatch";
    const char* text = netplay_exit_reason_text(reason);
    g_netplay_exit_reason_text = text ? text : "";
    psx_crash_trace_set_exit_origin(reason);
    if (g_netplay_vsync_forced_off) {
        g_netplay_vsync_forced_off = 0;
        apply_present_cadence();
    }
    psx_netplay_shutdown();
    if (g_netplay_from_lobby) {
        std::printf("corvane: netplay ended (%s) — returning to lobby\n", reason ? reason : "?");
        std::fflush(stdout);
        psx_request_return_to_lobby();
        return;
    }
    if (text)
        std::fprintf(stderr, "corvane: %s\n", text);
    shutdown_runtime();
    std::exit(0);
}
