// What the rest of the runtime asks of a match: fixed defaults outside one, else read from
// g_np and the session; the barrier's wait text and the silence limit.
#include "netplay/session/netplay.h"
#include "netplay/session/np_config.h"
#include "netplay/session/np_sched.h"
#include "netplay/session/np_state.h"

#include <cstdio>
#include <cstring>

namespace {

// The queries that call into the session test this first, because g_np.session is handed on as it
// is. The two spectator queries test the session alone, so they can answer 1 while g_np.active is
// still clear.
bool in_match(void) { return g_np.active && g_np.session; }

// Call this only when in_match() holds. Each call takes a new snapshot, so fields read through two
// calls may belong to different moments; the wait text below takes one copy and reads every field
// from it.
SkntSessionStats stats_now(void)
{
    SkntSessionStats st{};
    sknt_session_get_stats(g_np.session, &st);
    return st;
}

// A null tag matches no word, so the stall tag can be compared without a test of its own.
bool tag_is(const char* tag, const char* word) { return tag && std::strcmp(tag, word) == 0; }

} // namespace

int psx_netplay_is_running(void) { return in_match() && sknt_session_is_running(g_np.session); }
// The rollback driver is not built: no match re-simulates.
int psx_netplay_is_resimulating(void) { return 0; }
int psx_netplay_rollback_mode(void) { return in_match() && g_np.rollback; }
int psx_netplay_input_player(void) { return in_match() ? g_np.input_player : 0; }
int psx_netplay_seat_count(void) { return in_match() ? g_np.seats : 0; }
int psx_netplay_is_spectator(void) { return g_np.session && g_np.spectator; }
int psx_netplay_host_spectates(void) { return g_np.session && g_np.host_spectates; }
u32 psx_netplay_peer_seats(void) { return g_np_peer_seats; }

int psx_netplay_local_port(void)
{
    // -1 stands for no local port: outside a match, for a spectator, or for a slot outside 0 to 2.
    if (!in_match() || g_np.spectator || g_np.local_slot < 0 || g_np.local_slot > 2)
        return -1;
    if (g_np_port_map_valid)
        return g_np_port_of_slot[g_np.local_slot];
    // Without a port map, a spectating host shifts the seats down by one: slot 1 gets port 0 and
    // slot 2 port 1, while slot 0 comes out as -1, the same answer as no port.
    return g_np_host_spectates ? g_np.local_slot - 1 : g_np.local_slot;
}

const char* psx_netplay_transport_name(void)
{
    if (!in_match())
        return "none";
    return g_np.ice_hub ? "ice_hub" : g_np.ice ? "ice" : "lan";
}

int psx_netplay_ice_failed(void) { return in_match() && g_np.ice && sknt_session_ice_state(g_np.session) == 5; }
int psx_netplay_remote_lead(void) { return in_match() ? stats_now().remote_lead : 0; }

int psx_netplay_input_delay(void)
{
    // A committed delay of 0 is reported as 2, just as outside a match, so a caller never sees 0
    // here.
    const int d = in_match() ? stats_now().committed_delay : 0;
    return d ? d : 2;
}

u32 psx_netplay_resolved_through(void) { return in_match() ? sknt_hc_resolved_through(&g_np.hc) : 0; }
int psx_netplay_hash_confirm_through(u32 tick) { return in_match() && sknt_hc_confirm_through(&g_np.hc, tick); }

int psx_netplay_input_desync(u32* tick, u32* local_hash, u32* peer_hash)
{
    return in_match() && sknt_session_input_desync(g_np.session, tick, local_hash, peer_hash);
}

int psx_netplay_peer_disconnected(u32 ms) { return in_match() && sknt_session_peer_disconnected(g_np.session, ms); }
int psx_netplay_content_mismatch(void) { return in_match() && s_content.enabled && s_content.mismatch; }

int psx_netplay_session_mismatch(u32 ms, u32* peer_word, u32* own_word)
{
    // A foreign session counts only before the match runs; once it is running the answer is 0.
    // own_word is written only along with the answer 1, so its content means nothing after a 0.
    if (!in_match() || sknt_session_is_running(g_np.session) ||
        !sknt_session_foreign_session(g_np.session, ms, peer_word))
        return 0;
    if (own_word)
        *own_word = g_np.session_word;
    return 1;
}

void psx_netplay_touch_peer_liveness(void)
{
    if (in_match())
        sknt_session_touch_peer_liveness(g_np.session);
}

u32 psx_netplay_running_liveness_timeout_ms(void)
{
    if (!in_match())
        return 1500;
    const char* tag = np_sched_admit_stall_tag();
    // Tick 47 still answers 0; from tick 48 the limit applies unless one of the three stalls is
    // current. The tags are matched by their text, so renaming one in the scheduler would end its
    // exemption here without any build error.
    if (sknt_session_sim_tick(g_np.session) < 48 || tag_is(tag, "boot_tip_wait") || tag_is(tag, "boot_dig0_wait") ||
        tag_is(tag, "pcap_freeze"))
        return 0;
    return np_env_liveness_ms();
}

int psx_netplay_diag_snapshot(char* buf, int size, int* max_players, int* players)
{
    // No match is needed: the values come from g_np_diag and the answer is 1 in every case. Any
    // output may be null, and a text that is too long is cut to fit with its terminator kept.
    if (buf && size > 0)
        std::snprintf(buf, std::size_t(size), "%s", g_np_diag.architecture);
    if (max_players)
        *max_players = g_np_diag.max_players;
    if (players)
        *players = g_np_diag.players;
    return 1;
}

void psx_netplay_admit_wait_info(char* buf, int size, u32* sim_tick, int* remote_lead)
{
    // Outside a match these defaults go out unchanged: the word inactive, tick 0 and lead 0.
    char text[96] = "inactive";
    SkntSessionStats st{};
    if (in_match()) {
        st = stats_now();
        const char* base = sknt_admit_stall_name(st.stall_reason);
        if (!base || !*base)
            base = "unknown";
        // Progress is shown only for an active transfer with a size: 3 of 10 in phase 1 reads
        // mc_upload_3/10, and without a size it is plain mc_upload.
        const bool sized = st.transfer_active && st.transfer_size > 0;
        const u32 p = st.transfer_progress, n = st.transfer_size;
        char composed[96] = "";
        const auto with_size = [&](const char* fmt, const char* bare) {
            if (sized)
                std::snprintf(composed, sizeof composed, fmt, p, n);
            else
                std::snprintf(composed, sizeof composed, "%s", bare);
        };
        switch (g_np.sync_phase) {
        case 1: with_size("mc_upload_%u/%u", "mc_upload"); break;
        case 2: std::snprintf(composed, sizeof composed, "mc_probe"); break;
        case 3: with_size("mc_xfer_%u/%u", "mc_xfer"); break;
        case 4: std::snprintf(composed, sizeof composed, "save_coord"); break;
        case 5: std::snprintf(composed, sizeof composed, "save_probe"); break;
        case 6: with_size("save_xfer_%u/%u", "save_xfer"); break;
        case 7: std::snprintf(composed, sizeof composed, "load_probe"); break;
        case 8: with_size("load_xfer_%u/%u", "load_xfer"); break;
        case 9: {
            // No synchronised load is ever pending until the synchronised saves are built.
            std::snprintf(composed, sizeof composed, "load_apply_done+%s", base);
            break;
        }
        case 10:
            // Each of the three formats takes the single argument base. An acknowledged readiness
            // shows only once the load is committed.
            std::snprintf(composed, sizeof composed,
                          g_np.load_committed && g_np.load_ready_acked ? "load_ready_admit+%s"
                          : g_np.load_committed                       ? "load_ready_wait_peer+%s"
                                                                      : "load_ready+%s",
                          base);
            break;
        // Phase 0 lands here too. composed stays empty unless a guest still waits for its card,
        // and that emptiness lets the scheduler's tag or the base reason through below.
        default:
            if (g_np.guest_memcard && !g_np.guest_card_settled)
                with_size("mc_guest_recv_%u/%u", "mc_guest_wait");
        }
        // Content trouble overwrites whatever the phase wrote. The mismatch is tested first, so it
        // wins over a mere lack of agreement.
        if (s_content.enabled && s_content.mismatch)
            std::snprintf(composed, sizeof composed, "content_mismatch");
        else if (s_content.enabled && !np_content_agreed())
            std::snprintf(composed, sizeof composed, "content_agreement");
        const char* tag = np_sched_admit_stall_tag();
        if (!composed[0] && g_np.rollback && g_np.sync_phase == 0 && tag && *tag)
            std::snprintf(composed, sizeof composed, "%s", tag);
        std::snprintf(text, sizeof text, "%s", composed[0] ? composed : base);
    }
    if (buf && size > 0)
        std::snprintf(buf, std::size_t(size), "%s", text);
    if (sim_tick)
        *sim_tick = st.sim_tick;
    if (remote_lead)
        *remote_lead = st.remote_lead;
}
