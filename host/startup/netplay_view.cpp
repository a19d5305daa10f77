// A match's own-view settings: the local viewport and display aspect of a split-screen title,
// and which mod plan the match commits.
#include "host/startup/netplay_glue.h"

#include "host/frame/host_frame.h"
#include "host/host_settings.h"
#include "host/present/host_frontend.h"
#include "mods/runtime/mod_netplay.h"
#include "mods/runtime/psx_mod_netplay.h"
#include "mods/runtime/psx_mod_session.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/session/netplay.h"
#include "runtime/gpu/ws/ws_view.h"

namespace {

// Turns a match's aspect setting into display calls and picks which mod commit a match runs.
// Ratios are compared by cross multiplication, so only exact ones count: 1920x1080 is 16:9 (17280
// on both sides), while 2560x1080 is not 21:9 (23040 against 22680). The two entry points work
// from shared host settings and session values read on each call, and keep no state of their own.
bool is_ratio(int num, int den, int a, int b) { return num * b == den * a; }

// 2 for 21:9, 1 for 16:9, 0 otherwise.
int aspect_code(int num, int den)
{
    // Without this guard 0:0 would match 21:9, since both products are 0.
    if (num < 1 || den < 1)
        return 0;
    return is_ratio(num, den, 21, 9) ? 2 : is_ratio(num, den, 16, 9) ? 1 : 0;
}

} // namespace

void apply_netplay_local_viewport_aspect(bool in_match)
{
    const int code = g_netplay_local_viewport_aspect;
    // Code 0 switches the viewport off too; a code the switch does not list keeps it on and leaves
    // the aspect alone.
    if (!in_match || g_netplay_local_viewport != 1 || code == 0) {
        gpu_ws_set_netplay_local_viewport(0, 0);
        return;
    }
    gpu_ws_set_netplay_local_viewport(1, psx_netplay_local_port());
    switch (code) {
    case 1: psx_debug_display_aspect(16, 9, 0); break;
    case 2: psx_debug_display_aspect(21, 9, 0); break;
    case 4:
        if (is_ratio(g_video_aspect_num, g_video_aspect_den, 21, 9))
            psx_debug_display_aspect(21, 9, 0);
        else
            psx_debug_display_aspect(16, 9, 0);
        break;
    case 3:
        psx_debug_display_aspect(16, 9, 0);
        psx_mod_set_adaptive_display_aspect(21, 9);
        break;
    default: break;
    }
}

bool netplay_commit_mods(const std::filesystem::path& disc, std::string* error)
{
    const PsxLobbyMatchCaps* caps = psx_lobby_match_caps();
    // Caps whose v is 0 count as no agreement; the host's own video aspect or the direct commit is
    // used then.
    const bool agreed = caps && caps->v != 0;
    if (psx_mod_netplay_profile()) {
        const int code = agreed ? aspect_code(int(caps->aspect_num), int(caps->aspect_den))
                                : aspect_code(g_video_aspect_num, g_video_aspect_den);
        // A refused aspect is replaced by code 0 and the commit still goes ahead.
        if (!psx_mod_netplay_set_aspect(code))
            psx_mod_netplay_set_aspect(0);
        return CorvaneV4::mod_runtime_commit_netplay(disc, error);
    }
    if (!g_netplay_content_negotiation)
        return CorvaneV4::mod_runtime_commit_netplay_view(disc, error);
    return agreed ? CorvaneV4::mod_runtime_commit_for_netplay(disc, error)
                  : CorvaneV4::mod_runtime_commit_for_direct_netplay(disc, error);
}
