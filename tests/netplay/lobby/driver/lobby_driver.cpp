// The lobby client in a process of its own for lobby_server.py: one scenario per run against
// the URL given, its results as "key value" lines on standard output, then the server chat
// lines the client holds ("recv TEXT"), or for a script the state after each sync line.
//   lobby_driver ops|queue|ping|frames|script|automatch|open|cancel|unreachable URL, or hub|probe URL/NAME, match URL/NAME [WAIT_MS], or advertise URL BIND
#include "netplay/lib/sknt_host_ice.h"
#include "netplay/lib/sknt_ice.h"
#include "netplay/lib/sknt_rtt_probe.h"
#include "netplay/lib/sknt_ws.h"
#include "netplay/lobby/lobby_automatch.h"
#include "netplay/lobby/lobby_client.h"
#include "netplay/lobby/lobby_conn.h"
#include "netplay/session/netplay.h"
#include "netplay/session/np_state.h"
#include "platform/plat_clock.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

uint64_t now_ms(void) { return plat_mono_ns() / 1000000; }

void pump_for(uint64_t ms)
{
    const uint64_t end = now_ms() + ms;
    while (now_ms() < end) {
        psx_lobby_pump();
        plat_sleep_ns(5000000);
    }
}

// Pumps until the upgrade is through (or the connection is gone): 1 when open.
int pump_open(uint64_t ms)
{
    const uint64_t end = now_ms() + ms;
    while (now_ms() < end && (psx_lobby_connecting() || psx_lobby_connected()) && !g_lc.ws_open) {
        psx_lobby_pump();
        plat_sleep_ns(2000000);
    }
    return g_lc.ws_open;
}

void rc(const char* name, int value) { std::printf("rc %s %d\n", name, value); }

PsxLobbyModPkg package(const char* id)
{
    PsxLobbyModPkg p{};
    std::strcpy(p.id, id);
    std::strcpy(p.ver, "1.2");
    std::strcpy(p.name, "Mod \"One\"");
    std::strcpy(p.feats, "hd,fast=1");
    p.builtin = 1;
    p.size = 4096;
    return p;
}

void ops(void)
{
    psx_lobby_set_display_name("Q\"B\\T\tC\x01\x02Z"); // connected: hello again
    psx_lobby_set_game_identity(nullptr, "dev");
    rc("list_dev", psx_lobby_request_list());
    psx_lobby_set_game_identity(nullptr, "1.0.17");
    rc("list_plain", psx_lobby_request_list());
    psx_lobby_set_game_identity("Game", "2.0");
    rc("list_game", psx_lobby_request_list());
    psx_lobby_set_display_name("");
    rc("create_defaults", psx_lobby_create("", std::string(200, 'g').c_str(), "", nullptr, "", nullptr));
    std::string euro;
    for (int i = 0; i < 100; i++)
        euro += "\xe2\x82\xac";
    PsxLobbyMatchCaps caps;
    psx_lobby_caps_reset(&caps);
    caps.v = 1;
    psx_lobby_set_disc_fp(std::string(64, 'F').c_str());
    rc("create_caps", psx_lobby_create(euro.c_str(), euro.c_str(), "3.1", "pa\"ss", "0.0.0.0:9999", &caps));
    PsxLobbyModOffer offer{};
    offer.valid = 1;
    psx_lobby_set_mod_offer(&offer);
    rc("join_defaults", psx_lobby_join("lobby-1", nullptr, ""));
    offer.count = 1;
    offer.pkgs[0] = package("mod.one");
    psx_lobby_set_mod_offer(&offer);
    rc("join_mods", psx_lobby_join("lobby-2", "pw", "0.0.0.0:7800"));
    offer.count = -1;
    psx_lobby_set_mod_offer(&offer);
    rc("join_negative", psx_lobby_join("lobby-3", "", ""));
    psx_lobby_set_mod_offer(nullptr);
    g_lc.in_lobby = 1;
    g_lc.is_host = 1;
    rc("kick_8", psx_lobby_kick(8));
    rc("kick_64", psx_lobby_kick(64));
    rc("move", psx_lobby_move_member(0, 1));
    rc("seat_move", psx_lobby_seat_move_self(2));
    rc("swap_request", psx_lobby_seat_swap_request(3));
    g_lc.swap_incoming = 1;
    std::strcpy(g_lc.swap_asker_player_id, "asker\"1");
    rc("swap_answer", psx_lobby_seat_swap_respond(1));
    caps.relay_host = 1;
    caps.mod_count = 1;
    caps.mods[0] = package("plan.mod");
    std::strcpy(caps.mod_plan_fp, std::string(64, 'c').c_str());
    rc("set_caps", psx_lobby_set_match_caps(&caps));
    const PsxLobbyBiosOffer bios{1, 1, 1, 0, 0x37157331};
    psx_lobby_set_bios_offer(&bios);
    const PsxLobbyMemcardOffer card{1, 1, 0};
    psx_lobby_set_memcard_offer(&card);
    rc("ready_offers", psx_lobby_set_ready(1));
    psx_lobby_set_bios_offer(nullptr);
    psx_lobby_set_memcard_offer(nullptr);
    rc("ready_plain", psx_lobby_set_ready(0));
    psx_lobby_set_bios_offer(&bios);
    psx_lobby_caps_reset(&caps);
    caps.v = 1;
    rc("start", psx_lobby_request_start(&caps));
    rc("chat", psx_lobby_send_chat("hi \"all\"\n"));
    rc("server_chat", psx_lobby_send_server_chat("yo"));
    rc("blocks", psx_lobby_set_blocks(("a;;bb;" + std::string(40, 'x') + ";c\"d").c_str()));
    psx_lobby_leave();
    pump_for(300);
}

void queue(void)
{
    g_lc.in_lobby = 1;
    for (int i = 1; i <= 9; i++)
        rc(("chat_" + std::to_string(i)).c_str(), psx_lobby_send_chat(("m" + std::to_string(i)).c_str()));
    std::printf("open %d\n", pump_open(5000));
    pump_for(300);
}

void ping(void)
{
    std::printf("open %d\n", pump_open(5000));
    pump_for(10500);
    std::printf("connected %d\n", psx_lobby_connected());
    g_lc.in_lobby = 1;
    rc("chat", psx_lobby_send_chat("still here"));
    pump_for(300);
}

void frames(void)
{
    std::printf("open %d\n", pump_open(5000));
    for (size_t n : {size_t(125), size_t(126), size_t(65535), size_t(65536)})
        rc(("write_" + std::to_string(n)).c_str(), sknt_ws_write_text(g_lc.sock, std::string(n, 'w').c_str(), 1));
    pump_for(1000);
    std::printf("connected %d\n", psx_lobby_connected());
}

void open_only(void)
{
    std::printf("open %d\n", pump_open(3000));
    pump_for(500);
    std::printf("connected %d\n", psx_lobby_connected());
}

// The client's state as the getters give it, one JSON object.
std::string snapshot(void)
{
    const PsxLobbyJoinInfo* j = psx_lobby_join_info();
    nlohmann::json members = nlohmann::json::array(), rooms = nlohmann::json::array(), rtt = nlohmann::json::array();
    PsxLobbyMember m;
    for (int i = 0; psx_lobby_member_get(i, &m); i++)
        members.push_back({m.player_id, m.slot, m.spectator});
    PsxLobbyListEntry r;
    for (int i = 0; psx_lobby_list_get(i, &r); i++)
        rooms.push_back({r.lobby_id, r.game_version, r.lan_endpoint_count});
    for (int v : g_lc.member_rtt_ms)
        rtt.push_back(v);
    PsxLobbyChatLine last{};
    psx_lobby_chat_get(psx_lobby_chat_count() - 1, &last);
    const PsxLobbyTurnCredentials* t = psx_lobby_turn_credentials();
    const nlohmann::json out = {
        {"player_id", psx_lobby_player_id()}, {"in_lobby", psx_lobby_in_lobby()}, {"is_host", psx_lobby_is_host()},
        {"join_ok", j->valid}, {"lobby_id", j->lobby_id}, {"local_slot", j->local_seat},
        {"host_endpoint", j->host_endpoint}, {"guest_endpoint", j->guest_endpoint}, {"bind", j->bind_address},
        {"peer", j->peer_address}, {"last_error", j->last_error}, {"launch_pending", psx_lobby_launch_pending()},
        {"transport_host", j->transport_is_host}, {"transport_ice", j->transport_is_ice}, {"ice_hub", j->ice_hub},
        {"members", members}, {"rooms", rooms}, {"online", psx_lobby_online_count()},
        {"chat", psx_lobby_chat_count()}, {"last_chat", last.text}, {"signals", g_lc.signal_count},
        {"rtt", rtt}, {"turn", t->valid}, {"turn_user", t->user}, {"swap_in", psx_lobby_seat_swap_incoming(nullptr, 0, nullptr)},
        {"swap_out", psx_lobby_seat_swap_outgoing()}, {"host_player_id", psx_lobby_host_player_id()}};
    return out.dump();
}

// Plays a server's script: after each "sync N" server chat line the state goes to standard
// output as "state N {...}" and "ack N" goes back as a server chat line.
void script(void)
{
    std::printf("open %d\n", pump_open(5000));
    psx_lobby_set_ice_signal_accept(1);
    int seen = 0;
    const uint64_t end = now_ms() + 20000;
    while (now_ms() < end && psx_lobby_connected()) {
        psx_lobby_pump();
        PsxLobbyChatLine line;
        while (seen < psx_lobby_server_chat_count() && psx_lobby_server_chat_get(seen, &line)) {
            seen++;
            if (std::strncmp(line.text, "sync ", 5) != 0)
                continue;
            std::printf("state %s %s\n", line.text + 5, snapshot().c_str());
            std::fflush(stdout);
            psx_lobby_send_server_chat((std::string("ack ") + (line.text + 5)).c_str());
        }
        plat_sleep_ns(1000000);
    }
}

// Pumps until done() holds (or the connection is gone): 1 when it holds.
template <class F> int pump_until(F done, uint64_t ms)
{
    const uint64_t end = now_ms() + ms;
    while (now_ms() < end && psx_lobby_connected() && !done()) {
        psx_lobby_pump();
        plat_sleep_ns(2000000);
    }
    return done() ? 1 : 0;
}

void am_state(const char* name)
{
    const nlohmann::json out = {{"state", psx_lobby_automatch_state()}, {"error", psx_lobby_automatch_error()},
                                {"pool", psx_lobby_automatch_pool()}, {"room", psx_lobby_automatch_room()},
                                {"rulesets", psx_lobby_automatch_ruleset_count()}, {"rtt", g_am.rtt_ms}};
    std::printf("am %s %s\n", name, out.dump().c_str());
}

// Automatch against a scripted server and its probe responder: rulesets asked twice, a queue
// refused without a fingerprint, then queued while the probe is in flight, the late round
// trip reported, the offer accepted into a room; after a reconnect the rulesets are asked
// again and the measured round trip goes in the queue op.
void automatch(const char* url)
{
    psx_lobby_set_game_identity("Game", "1.0.17");
    std::printf("open %d\n", pump_open(5000));
    rc("rulesets_1", psx_lobby_automatch_request_rulesets());
    rc("rulesets_2", psx_lobby_automatch_request_rulesets());
    std::printf("available %d\n", pump_until([] { return psx_lobby_automatch_available(); }, 3000));
    rc("queue_nofp", psx_lobby_automatch_queue("", 1, nullptr));
    am_state("nofp");
    psx_lobby_set_disc_fp(std::string(64, 'c').c_str());
    rc("queue", psx_lobby_automatch_queue("", 1, "m.a;m.b\n\nm.c"));
    pump_until([] { return psx_lobby_automatch_state() == 2; }, 5000);
    am_state("found");
    rc("accept", psx_lobby_automatch_accept(1));
    pump_until([] { return psx_lobby_automatch_room() == 1; }, 3000);
    am_state("room");
    psx_lobby_disconnect();
    am_state("disconnected");
    rc("connect_2", psx_lobby_connect(url));
    std::printf("open_2 %d\n", pump_open(5000));
    rc("rulesets_3", psx_lobby_automatch_request_rulesets());
    pump_until([] { return g_am.rtt_ms >= 0; }, 3000);
    rc("queue_2", psx_lobby_automatch_queue("r3", 0, nullptr));
    pump_until([] { return psx_lobby_automatch_state() == 1; }, 3000);
    pump_for(200);
    am_state("queued_2");
}

// A room whose relay runs over the host's ICE hub: pumps until the hub has connected every
// peer (then says "connected" to the server), then until the launch arrives.
void wait_for_launch(void)
{
    std::printf("open %d\n", pump_open(5000));
    bool reported = false;
    const uint64_t start = now_ms(), end = start + 30000;
    while (now_ms() < end && psx_lobby_connected() && !psx_lobby_join_info()->transport_is_host) {
        psx_lobby_pump();
        SkntHostIceStatus st{};
        if (!reported && psx_lobby_host_ice_status(&st) && st.peer_count > 0 && st.connected_count == st.peer_count) {
            reported = true;
            std::printf("hub_connected_ms %d\n", int(now_ms() - start));
            psx_lobby_send_server_chat("connected");
        }
        plat_sleep_ns(2000000);
    }
    std::printf("launch_pending %d\n", psx_lobby_launch_pending());
    std::printf("ice_hub %d\n", psx_lobby_join_info()->ice_hub);
}

// The hub room's launch, with the captured agents taken as the match would.
void hub(void)
{
    wait_for_launch();
    if (psx_lobby_is_host()) {
        PsxLobbyIceHubSeat seats[8];
        const int n = psx_lobby_ice_take_hub(seats, 8);
        std::printf("taken %d\nseats", n);
        for (int i = 0; i < n; i++) {
            std::printf("%s%d", i ? "," : " ", seats[i].lobby_seat);
            psx_lobby_ice_destroy_agent(seats[i].agent);
        }
        std::printf("\n");
    } else {
        SkntIceAgent* a = psx_lobby_ice_take_guest_agent();
        std::printf("taken %d\n", a ? 1 : 0);
        psx_lobby_ice_destroy_agent(a);
    }
    std::fprintf(stderr, "error: %s / %s\n", psx_lobby_join_info()->last_error, psx_lobby_ice_launch_error());
}

// The hub room's launch started as the launcher starts it (relay over ICE; three seats with the
// host spectating, lobby seat j at session slot j), pumped until the match runs (wait_ms at
// most) and 1.5 s more; the lobby is pumped beside it as during play.
void match(int wait_ms)
{
    wait_for_launch();
    std::printf("launch_error %s\nlast_error %s\n", psx_lobby_ice_launch_error(), psx_lobby_join_info()->last_error);
    const PsxLobbyJoinInfo* j = psx_lobby_join_info();
    PsxNetplayConfig cfg;
    psx_netplay_config_defaults(&cfg);
    cfg.enabled = 1;
    cfg.host_relay_ice = 1;
    cfg.slot_count = j->player_count;
    cfg.local_slot = j->local_seat;
    cfg.host_spectates = j->player_count > 2;
    cfg.port_map_valid = cfg.host_spectates;
    for (int i = 0; i < 8; i++)
        cfg.port_of_slot[i] = i;
    cfg.session_id = j->session_id;
    const uint64_t t0 = now_ms();
    const int rc = psx_netplay_start(&cfg);
    std::printf("start %d\nstart_error %s\n", rc, psx_lobby_join_info()->last_error);
    std::fflush(stdout);
    if (rc != 0)
        return;
    const uint64_t end = t0 + uint64_t(wait_ms);
    while (now_ms() < end && !sknt_session_is_running(g_np.session)) {
        psx_lobby_pump();
        sknt_session_pump(g_np.session);
        sknt_session_wait_recv(g_np.session, 5);
    }
    if (sknt_session_is_running(g_np.session)) {
        std::printf("running_ms %d\n", int(now_ms() - t0));
        std::fflush(stdout);
        const uint64_t more = now_ms() + 1500;
        while (now_ms() < more) {
            psx_lobby_pump();
            sknt_session_pump(g_np.session);
            sknt_session_wait_recv(g_np.session, 5);
        }
    }
    psx_netplay_shutdown();
}

// The waiting room's ICE round-trip probe towards the room's peer: pumps until the host has a
// round trip for its guest's seat (the host's side pings) and the guest's agent completed.
void probe(void)
{
    std::printf("open %d\n", pump_open(5000));
    const uint64_t start = now_ms(), end = start + 20000;
    int rtt = -1;
    bool done = false;
    while (now_ms() < end && psx_lobby_connected() && !done) {
        psx_lobby_pump();
        if (psx_lobby_in_lobby())
            rtt = g_lc.member_rtt_ms[psx_lobby_is_host() ? 1 : 0];
        done = psx_lobby_is_host() ? rtt >= 0
                                   : g_ice_rtt && std::strcmp(sknt_ice_state_name(sknt_ice_rtt_state(g_ice_rtt)),
                                                              "completed") == 0;
        plat_sleep_ns(2000000);
    }
    std::printf("rtt %d\nprobe_ms %d\ndone %d\n", rtt, int(now_ms() - start), done ? 1 : 0);
    pump_for(300); // the path report and the guest's report leave
}

// A host whose room is confirmed by the server: pumps until its endpoint was advertised.
void advertise(const char* bind)
{
    std::printf("open %d\n", pump_open(5000));
    std::snprintf(g_lc.host_bind, sizeof g_lc.host_bind, "%s", bind);
    const uint64_t end = now_ms() + 15000;
    while (now_ms() < end && psx_lobby_connected() && g_host_adv_state != 2) {
        psx_lobby_pump();
        plat_sleep_ns(2000000);
    }
    std::printf("advertised %d\nendpoint %s\n", g_host_adv_state == 2, psx_lobby_join_info()->host_endpoint);
    pump_for(200);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string what = argv[1];
    const char* url = argv[2];
    if (what == "cancel") {
        // The first attempt is abandoned at once; its late result must be closed and ignored.
        rc("connect_1", psx_lobby_connect(url));
        psx_lobby_disconnect();
        std::printf("connected_after_disconnect %d\n", psx_lobby_connected());
        pump_for(1000);
        std::printf("connected %d\nconnecting %d\n", psx_lobby_connected(), psx_lobby_connecting());
        rc("connect_2", psx_lobby_connect(url));
        rc("connect_again", psx_lobby_connect(url)); // one runs: nothing new
        std::printf("open %d\n", pump_open(5000));
        g_lc.in_lobby = 1;
        rc("chat", psx_lobby_send_chat("second"));
        pump_for(300);
    } else {
        if (what == "script")
            psx_lobby_set_game_identity("Game", "1.0.17");
        rc("connect", psx_lobby_connect(url));
        if (what == "unreachable") {
            const uint64_t end = now_ms() + 8000;
            while (psx_lobby_connecting() && now_ms() < end) {
                psx_lobby_pump();
                plat_sleep_ns(5000000);
            }
            std::printf("connecting %d\nconnected %d\n", psx_lobby_connecting(), psx_lobby_connected());
        } else if (what == "ops") {
            std::printf("open %d\n", pump_open(5000));
            ops();
        } else if (what == "queue") {
            queue();
        } else if (what == "ping") {
            ping();
        } else if (what == "frames") {
            frames();
        } else if (what == "script") {
            script();
        } else if (what == "automatch") {
            automatch(url);
        } else if (what == "hub") {
            hub();
        } else if (what == "match") {
            match(argc > 3 ? std::atoi(argv[3]) : 20000);
        } else if (what == "probe") {
            probe();
        } else if (what == "advertise" && argc > 3) {
            advertise(argv[3]);
        } else {
            open_only();
        }
    }
    PsxLobbyChatLine line;
    for (int i = 0; what != "script" && psx_lobby_server_chat_get(i, &line); i++)
        std::printf("recv %s\n", line.text);
    psx_lobby_disconnect();
    return 0;
}
