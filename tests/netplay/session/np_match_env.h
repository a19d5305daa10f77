// What the match tests share: environment cases applied through the switch reader, a title
// netplay profile registered in a child process (a profile stays for the life of a process),
// a free loopback port and a check that nothing holds it, and Python run on a script.
#pragma once

#include "netplay/lib/sknt_local_addr.h"
#include "netplay/lib/sknt_session.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "runtime/core/util/psx_switches.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

using EnvCase = std::vector<std::pair<const char*, const char*>>;

// Sets the variables for one case (null value: unset) and forgets cached switches; undone at
// the end of the scope.
class ScopedEnv {
public:
    explicit ScopedEnv(const EnvCase& vars) : vars_(vars)
    {
        for (const auto& [k, v] : vars_)
            v ? setenv(k, v, 1) : unsetenv(k);
        psx_switches_reset_for_tests();
    }
    ~ScopedEnv()
    {
        for (const auto& kv : vars_)
            unsetenv(kv.first);
        psx_switches_reset_for_tests();
    }

private:
    EnvCase vars_;
};

// From a start of this process's own, so test processes running side by side differ.
inline int free_udp_port(void)
{
    static int next = 20000 + int(unsigned(getpid()) * 7919u % 30000u);
    const int port = sknt_udp_find_free_port(next, 400);
    next = port + 1;
    return port;
}

inline std::string python(const std::string& code)
{
    const ProcessRun r = run_process({"python3", "-c", code}, 20000);
    return r.status == 0 ? r.out : "error: " + r.err;
}

// 1 when a Python socket binds the UDP port on 127.0.0.1 (nothing of ours holds it).
inline bool python_binds(int port)
{
    return python("import socket\ns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)\ns.bind(('127.0.0.1', " +
                  std::to_string(port) + "))\nprint('ok')\n") == "ok\n";
}

// The other player of a two-seat LAN match (slot 1 unless given), as a bare library session on
// 127.0.0.1:port dialling 127.0.0.1:match_port (nobody when 0); its pad is always released.
// Null when it cannot start.
inline SkntSession* loopback_peer(int port, int match_port, uint32_t session_word, int slot = 1)
{
    SkntSessionConfig sc{};
    sc.player_count = 2;
    sc.local_slot = uint8_t(slot);
    sc.input_delay = 2;
    sc.resend_depth = 3;
    sc.session_word = session_word;
    sc.tag = 0x534B4E54;
    SkntSessionCallbacks cb{};
    cb.sample_local = [](uint32_t tick, SkntInput* out, void*) { *out = SkntInput{tick, 8, {0xFF, 0xFF}, 1}; };
    cb.publish = [](uint32_t, const SkntInput*, int, void*) {};
    SkntSession* peer = sknt_session_create(&sc, &cb);
    char bind[32], dial[32] = "";
    std::snprintf(bind, sizeof bind, "127.0.0.1:%d", port);
    if (match_port > 0)
        std::snprintf(dial, sizeof dial, "127.0.0.1:%d", match_port);
    if (peer && sknt_session_start_lan(peer, bind, dial) != 0) {
        sknt_session_destroy(peer);
        peer = nullptr;
    }
    return peer;
}

// Our two-seat LAN match bound to 127.0.0.1:port, dialling 127.0.0.1:dial when dial is above
// 0, with edit applied to the record last; the start's lines go to *err (with err null they
// stay on standard error, as a death test's child needs). Its result.
inline int start_loopback_match(int port, int dial, void (*edit)(PsxNetplayConfig&), std::string* err)
{
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    cfg.enabled = 1;
    cfg.transport = PSX_NET_TRANSPORT_LAN;
    std::snprintf(cfg.bind, sizeof cfg.bind, "127.0.0.1:%d", port);
    if (dial > 0)
        std::snprintf(cfg.peer, sizeof cfg.peer, "127.0.0.1:%d", dial);
    if (edit)
        edit(cfg);
    if (!err)
        return psx_netplay_start(&cfg);
    testing::internal::CaptureStderr();
    const int rc = psx_netplay_start(&cfg);
    *err = testing::internal::GetCapturedStderr();
    return rc;
}

// The status a match leaves for the debug server put back as before any match, so a test after
// it meets what it would alone.
inline void forget_last_match_status() { g_np_diag = NpDiagStatus{"off", 0, 0}; }

// Pumps our match and the peer until both run (at most about two seconds): 1 when they do.
inline int pump_until_running(SkntSession* match, SkntSession* peer)
{
    for (int i = 0; i < 400 && !(sknt_session_is_running(match) && sknt_session_is_running(peer)); i++) {
        sknt_session_pump(match);
        sknt_session_pump(peer);
        sknt_session_wait_recv(match, 5);
    }
    return sknt_session_is_running(match) && sknt_session_is_running(peer);
}
