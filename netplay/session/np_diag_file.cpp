// The match diagnostics file (PSX_NET_DIAG): "saves/netplay/net_diag.jsonl", truncated at each
// match, one summary line per match (for an ICE match once its path is known), then status
// lines at most PSX_NET_DIAG_HZ a second; every text value JSON-escaped and cut to its field.
#include "netplay/session/np_diag.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"

#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_os.h"
#include "platform/plat_dir.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Works from one entry, psx_netplay_diag_tick, which takes a single statistics snapshot per call
// and passes it through a chain of gates: switch on and match active, path known, interval
// elapsed, file open for this match. Only then does it write, the summary first if none is out yet
// and a status line right behind it. The static record carries the file, its match number and the
// timing between calls; closing the file zeroes them, so the next write opens the file anew and
// starts with a summary. The label functions turn the snapshot into text that is never null.
struct DiagFile {
    FILE* file;
    u32 match;
    int summary;
    u64 last_ms;
    u32 interval;
    int folder;
};
DiagFile s_diag;

bool diag_on(void)
{
    static const int on = [] {
        const char* v = psx_switch_text("PSX_NET_DIAG");
        return v && *v && *v != '0';
    }();
    return on;
}

u32 diag_interval(void)
{
    const char* v = psx_switch_text("PSX_NET_DIAG_HZ");
    long hz = v && *v ? std::strtol(v, nullptr, 10) : 2;
    // Clamping to 1..30 keeps the division below away from 0. Unset gives 2 a second (500 ms), "0"
    // or text without digits gives 1000 ms, and "100" becomes 30, or 33 ms.
    if (hz <= 0)
        hz = 1;
    if (hz > 30)
        hz = 30;
    return u32(1000 / hz);
}

const char* ice_path(const SkntSessionStats& st)
{
    if (!g_np.ice)
        return "lan";
    // Failure is tested before the path, so a path still present in the statistics cannot hide it.
    if (st.ice_state == 5)
        return "failed";
    if (st.path[0])
        return st.path;
    return st.ice_state == 3 || st.ice_state == 4 ? "unknown" : "pending";
}

const char* ice_state(const SkntSessionStats& st)
{
    const char* name = g_np.ice ? sknt_ice_state_name(st.ice_state) : nullptr;
    return name ? name : "idle";
}

} // namespace

void np_json_escape(const char* in, char* out, size_t cap)
{
    size_t n = 0;
    if (!cap)
        return;
    for (const char* p = in ? in : ""; *p; p++) {
        // Where char is signed, a UTF-8 byte above 127 would be negative and be dropped by the
        // test below; as unsigned it passes through.
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32)
            continue;
        const bool esc = c == '"' || c == '\\';
        // The >= keeps a byte for the NUL, and an escape is counted as a pair so it is never
        // split: with cap 4 and two characters written, a quote needs 2 more and ends the text
        // there.
        if (n + (esc ? 2 : 1) >= cap)
            break;
        if (esc)
            out[n++] = '\\';
        out[n++] = char(c);
    }
    out[n] = 0;
}

const char* np_diag_ice_nat(const char* path)
{
    if (!g_np.ice)
        return "lan";
    if (!path || !*path || !std::strcmp(path, "pending"))
        return "pending";
    if (!std::strcmp(path, "failed"))
        return "failed";
    if (!std::strcmp(path, "relay"))
        return "turn";
    if (!std::strcmp(path, "srflx") || !std::strcmp(path, "prflx"))
        return "stun";
    if (!std::strcmp(path, "host"))
        return "host";
    return "unknown";
}

void np_diag_file_close(void)
{
    if (s_diag.file)
        std::fclose(s_diag.file);
    // The folder flag outlives the close because the directories are made once per process, not
    // per match.
    const int folder = s_diag.folder;
    s_diag = DiagFile{};
    s_diag.folder = folder;
}

void psx_netplay_diag_tick(void)
{
    if (!diag_on() || !g_np.active || !g_np.session)
        return;
    SkntSessionStats st{};
    sknt_session_get_stats(g_np.session, &st);
    const char* path = ice_path(st);
    // Until the path is known nothing is written, not even status lines, and no file is opened;
    // states 3, 4 and 5 end the wait even without a path.
    if (!s_diag.summary && g_np.ice && st.ice_state != 5 && st.ice_state != 3 && st.ice_state != 4 &&
        (!st.path[0] || !std::strcmp(st.path, "pending") || !std::strcmp(st.path, "unknown")))
        return;
    const u64 now = sknt_os_monotonic_ms();
    // With no summary out yet the interval does not apply, so the first write is not delayed by
    // it.
    if (s_diag.summary && s_diag.file && now - s_diag.last_ms < s_diag.interval)
        return;
    if (!s_diag.folder) {
        s_diag.folder = 1;
        plat_mkdir("saves");
        plat_mkdir("saves/netplay");
    }
    if (!s_diag.file || s_diag.match != g_np.start_count) {
        np_diag_file_close();
        // Mode "w" empties the file, so it holds one match. If the open fails, the record stays
        // zeroed and the next call tries again.
        s_diag.file = std::fopen("saves/netplay/net_diag.jsonl", "w");
        if (!s_diag.file)
            return;
        std::setvbuf(s_diag.file, nullptr, _IOLBF, 0);
        s_diag.match = g_np.start_count;
        s_diag.interval = diag_interval();
        std::fprintf(stderr, "psx_netplay: diag writing %s (PSX_NET_DIAG_HZ interval %ums)\n",
                     "saves/netplay/net_diag.jsonl", s_diag.interval);
    }
    char local[119], remote[119];
    np_json_escape(st.local_candidate, local, sizeof local);
    np_json_escape(st.remote_candidate, remote, sizeof remote);
    const char* transport = g_np.ice ? "ice" : "lan";
    // Cut to 32 bits for printing, so the logged time wraps after about 49.7 days; the interval
    // test keeps using the 64-bit value.
    const u32 t_ms = u32(now);
    if (!s_diag.summary) {
        char match[40], url[279], id[79], bind[79], peer[79], stun[139], turn[139];
        np_json_escape(g_np.match_kind[0] ? g_np.match_kind : "unknown", match, sizeof match);
        np_json_escape(g_np.lobby_url, url, sizeof url);
        np_json_escape(g_np.lobby_id, id, sizeof id);
        np_json_escape(g_np.bind_text, bind, sizeof bind);
        np_json_escape(g_np.peer_text, peer, sizeof peer);
        np_json_escape(g_np.stun_host, stun, sizeof stun);
        np_json_escape(g_np.turn_host, turn, sizeof turn);
        std::fprintf(s_diag.file,
                     "{\"type\":\"summary\",\"t_ms\":%u,\"match\":\"%s\",\"lobby_server\":\"%s\",\"lobby_id\":\"%s\","
                     "\"is_host\":%d,\"slot\":%d,\"session_id\":%u,\"input_delay\":%d,\"force_input_relay\":%d,"
                     "\"transport\":\"%s\",\"bind\":\"%s\",\"peer\":\"%s\",\"turn_configured\":%d,\"stun_host\":\"%s\","
                     "\"stun_port\":%u,\"turn_host\":\"%s\",\"turn_port\":%u,\"ice_state\":\"%s\",\"ice_path\":\"%s\","
                     "\"ice_nat\":\"%s\",\"ice_local\":\"%s\",\"ice_remote\":\"%s\"}\n",
                     t_ms, match, url, id, g_np.is_host, g_np.local_slot, g_np.session_word, g_np.input_delay,
                     g_np.force_input_relay, transport, bind, peer, g_np.have_turn, stun, g_np.stun_port, turn,
                     g_np.turn_port, ice_state(st), path, np_diag_ice_nat(path), local, remote);
        s_diag.summary = 1;
    }
    // The turn field is 1 just when the path text is "relay"; in a LAN match the path is "lan", so
    // it is 0.
    std::fprintf(s_diag.file,
                 "{\"t_ms\":%u,\"slot\":%d,\"transport\":\"%s\",\"ice_state\":\"%s\",\"ice_path\":\"%s\","
                 "\"ice_nat\":\"%s\",\"turn\":%d,\"ice_local\":\"%s\",\"ice_remote\":\"%s\",\"running\":%d,"
                 "\"sim_tick\":%u,\"frames_finished\":%u,\"delay\":%u,\"stall\":\"%s\",\"stall_ms\":%u,"
                 "\"stall_max_ms\":%u,\"stall_streaks\":%u,\"consec_stalls\":%u,\"admit_ok\":%u,\"remote_lead\":%d,"
                 "\"remote_wire\":%u,\"peer_rx_age_ms\":%llu,\"peer_gone\":%d,\"desync\":%d,\"desync_tick\":%u,"
                 "\"state_busy\":%d,\"state_op\":%u,\"pkts_rx\":%u,\"input_sends\":%u}\n",
                 t_ms, g_np.local_slot, psx_netplay_transport_name(), ice_state(st), path, np_diag_ice_nat(path),
                 !std::strcmp(path, "relay"), local, remote, st.running, st.sim_tick, g_np.frames_finished,
                 unsigned(st.committed_delay), sknt_admit_stall_name(st.stall_reason) ? sknt_admit_stall_name(st.stall_reason) : "unknown",
                 st.current_stall_ms, st.longest_stall_ms, st.stall_episodes, st.consecutive_stalls, st.admitted_ticks,
                 st.remote_lead, st.highest_remote_tip, static_cast<unsigned long long>(st.ms_since_recv),
                 st.bye_received, st.input_desync, st.desync_tick, st.transfer_active, unsigned(st.transfer_kind),
                 st.datagrams_received, st.bundles_sent);
    s_diag.last_ms = now ? now : 1;
}
