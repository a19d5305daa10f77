// The launcher netplay back end in a process of its own, driven through its table the way the
// launcher drives it (one thread, the pump once per frame) by np_backend_server.py: one
// command per standard-input line, one JSON object per command on standard output.
//   url U | connect | pump MS | name [N] | list | scope S | rows | create NAME BIND|- [lan] |
//   join ID ENDPOINT|- [PASSWORD] | leave | members | move A B | kick S | ready F | room | rtt SEAT MS |
//   memcard H S | mods DIR N | extip | settings PATH | account_host | account_init URL | addrs |
//   lanfile PATH | rollback 0|1 | start | launch [MS] | rematch | chat TEXT | server_chat TEXT |
//   chats | quit
// (a start also prints the settled session BIOS lines, which are not JSON)
#include "host/host_settings.h"
#include "host/startup/launcher_bridge.h"
#include "host/startup/startup_bios.h"
#include "host/startup/startup_disc.h"
#include "netplay/lib/sknt_account.h"
#include "netplay/lobby/launcher_netplay.h"
#include "netplay/lobby/lobby_conn.h"
#include "netplay/lobby/np_backend.h"
#include "netplay/lobby/np_lan_state.h"
#include "netplay/lobby/np_match.h"
#include "mods/runtime/mod_live.h"
#include "platform/plat_clock.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

namespace {

using nlohmann::json;
// A reference to the global table, not a copy, so a callback replaced there is the one the next
// command calls. Calls through it pass np.user as the first argument.
SkiffLauncherCNetplayCallbacks& np = g_lnch_netplay_callbacks;

uint64_t now_ms(void) { return plat_mono_ns() / 1000000; }

// Pumps at least once, even for 0 ms, because the deadline is tested after the pass. Each pass
// sleeps 4 ms, so with a quick pump a request for 10 ms runs about three passes (at 0, 4 and 8 ms)
// and ends a little late.
void frames_for(uint64_t ms)
{
    const uint64_t end = now_ms() + ms;
    do {
        np.pump(np.user);
        plat_sleep_ns(4000000);
    } while (now_ms() < end);
}

// Arguments are read with >>, which cannot yield an empty word, so a lone "-" on the command line
// stands for the empty string.
std::string arg_or_empty(const std::string& a) { return a == "-" ? std::string() : a; }

json row_json(const SkiffLauncherCNetplayLobby& r)
{
    // Every inner pair starts with a string, which is what makes nlohmann::json build an object
    // from these braces instead of an array. Keep that shape when adding a field.
    return {{"id", r.lobby_id},        {"name", r.name},
            {"game", r.game_name},     {"version", r.game_version},
            {"players", r.player_count}, {"slots", r.max_slots},
            {"password", r.has_password}, {"rtt", r.rtt_ms},
            {"country", r.host_country}, {"allow_spec", r.allow_spectators},
            {"max_spec", r.max_spectators}, {"spec", r.spectator_count}};
}

json member_json(const SkiffLauncherCNetplayMember& m)
{
    return {{"seat", m.slot},          {"name", m.display_name},  {"account", m.account},
            {"ready", m.ready},        {"host", m.is_host},       {"latency", m.latency_ms},
            {"self", m.is_self},       {"bios", m.bios_offer_present}, {"scph", m.can_scph1001},
            {"prefer_open", m.prefer_openbios}, {"card", m.memcard_offer_present},
            {"has_card", m.has_card},  {"share", m.share},        {"country", m.country}};
}

// Runs one command and returns its reply. The stream has already given up the command word, so
// extraction starts at the first argument, and a missing argument leaves its string empty. Numeric
// arguments must be present and parse: std::stoi and std::stoull throw otherwise, and neither this
// function nor main catches.
json run(const std::string& cmd, std::istringstream& in)
{
    std::string a, b, c;
    if (cmd == "url") {
        in >> a;
        np.set_lobby_url(np.user, arg_or_empty(a).c_str());
        return {{"url", np.default_url(np.user)}};
    }
    if (cmd == "connect") {
        const int rc = np.connect(np.user);
        // The offer the match side publishes before every ready (its stand-in publishes none).
        const PsxLobbyBiosOffer bios{1, 1, 0, 1, 0};
        psx_lobby_set_bios_offer(&bios);
        const uint64_t end = now_ms() + 5000;
        // Waits for both the open socket and a non-empty player id, since the id may still be
        // empty when the socket opens. Only pumping is done meanwhile, for at most 5 s; running
        // out of time is no error here, and the reply's connected and player_id fields show how
        // far it got.
        while (now_ms() < end && !(g_lc.ws_open && psx_lobby_player_id()[0])) {
            np.pump(np.user);
            plat_sleep_ns(2000000);
        }
        return {{"rc", rc}, {"connected", np.connected(np.user)}, {"player_id", psx_lobby_player_id()}};
    }
    if (cmd == "pump") {
        in >> a;
        frames_for(std::stoull(a));
        return {{"ok", 1}};
    }
    if (cmd == "name") {
        // The rest of the line is taken so that a name may contain spaces. It begins with the
        // separator after the command word, and just that one space is removed: a second leading
        // space stays part of the name. An empty name is passed as null.
        std::getline(in, a);
        if (!a.empty() && a[0] == ' ')
            a.erase(0, 1);
        np.set_player_name(np.user, a.empty() ? nullptr : a.c_str());
        return {{"name", np.player_name(np.user)}};
    }
    if (cmd == "list") {
        np.request_list(np.user);
        return {{"ok", 1}};
    }
    if (cmd == "scope") {
        in >> a;
        g_lnch_netplay_callbacks.list_scope_set(np.user, std::stoi(a));
        return {{"ok", 1}};
    }
    if (cmd == "rows") {
        // Built as an explicit array so that an empty list prints as [] and not as null.
        json rows = json::array();
        const int n = np.list_count(np.user);
        // Runs one past each end on purpose. With a count of 2 it asks for -1, 0, 1 and 2: a row
        // returned for -1 or 2 would show up as an extra entry, while a refusal inside the range
        // is recorded as null to keep its place.
        for (int i = -1; i <= n; i++) {
            SkiffLauncherCNetplayLobby r{};
            if (np.list_get(np.user, i, &r))
                rows.push_back(row_json(r));
            else if (i >= 0 && i < n)
                rows.push_back(nullptr);
        }
        // null_row is the result of a call for index 0 with no output struct.
        return {{"count", n}, {"rows", rows}, {"null_row", np.list_get(np.user, 0, nullptr)}};
    }
    if (cmd == "create") {
        in >> a >> b >> c;
        char bind[96];
        // The address goes into a writable buffer, cut to 95 characters, and the reply prints that
        // buffer after create has returned, so a change made to it by the call is visible.
        std::snprintf(bind, sizeof bind, "%s", arg_or_empty(b).c_str());
        const int rc = np.create(np.user, arg_or_empty(a).c_str(), bind, "pw", nullptr, c == "lan", 0);
        return {{"rc", rc}, {"bind", bind}};
    }
    if (cmd == "join") {
        in >> a >> b >> c;
        char ep[64];
        std::snprintf(ep, sizeof ep, "%s", arg_or_empty(b).c_str());
        // ENDPOINT has three forms: the word null passes a null pointer, "-" passes an empty
        // buffer, and anything else is copied, cut to 63 characters. An omitted password becomes
        // null, not an empty string. The endpoint is echoed from the buffer after the call.
        const int rc = np.join(np.user, a.c_str(), c.empty() ? nullptr : c.c_str(), b == "null" ? nullptr : ep);
        return {{"rc", rc}, {"endpoint", b == "null" ? "" : ep}};
    }
    if (cmd == "leave") {
        np.leave(np.user);
        return {{"in", np.in_lobby(np.user)}};
    }
    if (cmd == "members") {
        json rows = json::array();
        const int n = np.member_count(np.user);
        // Probes one index past each end, as rows does, but a refused index inside the range adds
        // nothing here; it shows as fewer members than count.
        for (int i = -1; i <= n; i++) {
            SkiffLauncherCNetplayMember m{};
            if (np.member_get(np.user, i, &m))
                rows.push_back(member_json(m));
        }
        return {{"count", n}, {"members", rows}, {"null_row", np.member_get(np.user, 0, nullptr)}};
    }
    if (cmd == "move") {
        in >> a >> b;
        return {{"rc", np.move_member(np.user, std::stoi(a), std::stoi(b))}};
    }
    if (cmd == "kick") {
        in >> a;
        return {{"rc", np.kick_member(np.user, std::stoi(a))}};
    }
    if (cmd == "ready") {
        in >> a;
        return {{"rc", np.set_ready(np.user, std::stoi(a))}};
    }
    if (cmd == "room") {
        const char* err = np.last_error(np.user);
        // A null last error must become a JSON null explicitly, since a json string cannot be
        // built from a null char pointer.
        return {{"in", np.in_lobby(np.user)},          {"host", np.is_host(np.user)},
                {"slots", np.lobby_max_slots(np.user)}, {"local_ready", np.local_ready(np.user)},
                {"all_ready", np.all_ready(np.user)},  {"error", err ? json(err) : json(nullptr)}};
    }
    if (cmd == "clear_error") {
        np.clear_last_error(np.user);
        return {{"error", np.last_error(np.user) ? 1 : 0}};
    }
    if (cmd == "rtt") { // a measured round trip of a player seat, as the lobby client's probes keep it
        in >> a >> b;
        // Writes straight into the lobby client's state, with the seat used as the array index
        // unchecked, so it has to be one the array holds.
        g_lc.member_rtt_ms[std::stoi(a)] = std::stoi(b);
        return {{"ok", 1}};
    }
    if (cmd == "memcard") {
        in >> a >> b;
        const PsxLobbyMemcardOffer m{1, std::stoi(a), std::stoi(b)};
        psx_lobby_set_memcard_offer(&m);
        return {{"ok", 1}};
    }
    if (cmd == "mods") {
        // N installed packages with one feature each, on by default, and the mod runtime over them.
        int n = 0;
        in >> a >> n;
        for (int i = 0; i < n; i++) {
            // With N = 2 this writes installed/mod0/1.0.0/manifest.toml and the same under mod1.
            // Directories that already exist are accepted and their manifest is overwritten. With
            // N missing, n stays 0 and the runtime starts over the directory as it is.
            const std::string id = "mod" + std::to_string(i);
            const std::filesystem::path dir = std::filesystem::path(a) / "installed" / id / "1.0.0";
            std::filesystem::create_directories(dir);
            // The stream is a temporary, so the manifest is flushed and closed at the end of this
            // statement, before the runtime is given the directory.
            std::ofstream(dir / "manifest.toml") << "format_version = 10\nid = \"" << id
                                                 << "\"\nversion = \"1.0.0\"\nname = \"Mod " << i
                                                 << "\"\nauthor = \"Ann\"\n\n[[target]]\ngame_id = \"SLUS-00001\"\n\n"
                                                    "[[feature]]\nid = \"f\"\nname = \"F\"\ndefault_enabled = true\n";
        }
        std::string error;
        const bool ok = CorvaneV4::mod_runtime_initialize(a, "SLUS-00001", 0x80010000, "", error);
        return {{"ok", ok ? 1 : 0}, {"error", error}};
    }
    if (cmd == "extip") {
        // The starting text is a marker: if it comes back in the reply, the call left the buffer
        // alone. The ms field tells how long the call held up this thread.
        char buf[64] = "untouched";
        const uint64_t t0 = now_ms();
        const int rc = np.external_ip(np.user, buf, sizeof buf);
        return {{"rc", rc}, {"ip", buf}, {"ms", now_ms() - t0}};
    }
    if (cmd == "settings") {
        in >> a;
        g_lnch_settings_path = a;
        return {{"ok", 1}};
    }
    if (cmd == "addrs") {
        json rows = json::array();
        SkiffLauncherCNetplayLocalAddress r{};
        // No count is asked for; the first index that is refused ends the list. Each row is a
        // two-element array, address then adapter.
        for (int i = 0; np.local_address_get(np.user, i, &r); i++)
            rows.push_back({r.address, r.adapter});
        char ip[64] = "";
        const int rc = np.local_ip(np.user, ip, sizeof ip);
        return {{"rows", rows}, {"local_ip", ip}, {"local_ip_rc", rc}};
    }
    if (cmd == "lanfile") { // the LAN room file of this "machine"
        in >> a;
        g_lnch_lan_file_path = a;
        return {{"ok", 1}};
    }
    if (cmd == "rollback") { // the room's match option, through the caps setter the launcher's switch calls
        in >> a;
        np.rollback_set(np.user, std::stoi(a));
        return {{"rollback", np.rollback_get(np.user)}};
    }
    if (cmd == "start") {
        const SkiffLauncherCSettings settings{};
        return {{"rc", np.request_start(np.user, &settings)}};
    }
    if (cmd == "launch") { // launch MS: frames as the launcher runs them, the launch polled after each
        in >> a;
        const uint64_t end = now_ms() + (a.empty() ? 0 : std::stoull(a));
        // Polled once before any frame, so a launch already pending is reported without pumping,
        // and launch with no MS is a plain check.
        bool pending = np.launch_pending(np.user) != 0;
        while (!pending && now_ms() < end) {
            np.pump(np.user);
            pending = np.launch_pending(np.user) != 0;
            plat_sleep_ns(4000000);
        }
        SkiffLauncherCNetplayLaunch l{};
        // A failed fill answers like no launch at all and leaves the pending flag set, so a later
        // launch command can try again.
        if (!pending || !np.fill_launch(np.user, &l))
            return {{"pending", 0}};
        // Cleared only after the details have been copied into l, so the same launch is not
        // reported twice.
        np.clear_launch_pending(np.user);
        return {{"pending", 1},          {"local_slot", l.local_slot}, {"bind", l.bind_address},
                {"peer", l.peer_address}, {"session", l.session_id}, {"delay", l.input_delay},
                {"prediction", l.input_prediction}, {"rollback", l.rollback}, {"players", l.player_count},
                {"seat_count", l.seat_count},
                {"seats", std::vector<int>(l.wire_seat, l.wire_seat + 8)}, {"bios", g_lnch_session_bios}};
    }
    if (cmd == "rematch") {
        ae_np_prepare_lobby_rematch();
        return {{"in", np.in_lobby(np.user)}};
    }
    if (cmd == "chat" || cmd == "server_chat") { // the rest of the line, as typed
        std::getline(in, a);
        if (!a.empty() && a[0] == ' ')
            a.erase(0, 1);
        return {{"rc", cmd == "chat" ? np.chat_send(np.user, a.c_str()) : np.server_chat_send(np.user, a.c_str())}};
    }
    if (cmd == "chats") {
        // Starts as null and turns into an object at the first keyed write below, with the room's
        // messages under "room" and the server's under "server".
        json out;
        for (const bool server : {false, true}) {
            json rows = json::array();
            const int n = server ? np.server_chat_count(np.user) : np.chat_count(np.user);
            for (int i = 0; i < n; i++) {
                SkiffLauncherCNetplayChatMessage m{};
                if (server ? np.server_chat_get(np.user, i, &m) : np.chat_get(np.user, i, &m))
                    rows.push_back({{"from", m.from}, {"text", m.text}, {"mid", m.mid}, {"account", m.from_account},
                                    {"self", m.is_self}, {"system", m.system}, {"seq", m.seq}});
            }
            out[server ? "server" : "room"] = rows;
        }
        return out;
    }
    if (cmd == "account_host")
        return {{"host", sknt_account_host()}, {"port", sknt_account_port()}};
    if (cmd == "account_init") {
        in >> a;
        sknt_account_init(a.c_str());
        return {{"host", sknt_account_host()}};
    }
    // An unknown word still gets a reply, as does a blank line, whose command is empty, so the
    // sender can keep counting one JSON object per line sent.
    return {{"error", "unknown command " + cmd}};
}

} // namespace

int main()
{
    // Output to a pipe is normally fully buffered; line buffering lets each reply out at its
    // newline. Without it the process at the other end could wait for an answer still held here.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The game's name and player count are given both here and in the
    // ae_fill_psx_launcher_game_info call; change them together. All of this is set before the
    // first command is read.
    g_lnch_netplay_game_name = "Test Game";
    g_lnch_game_players = 2;
    g_session_disc_fp = std::string(64, 'a');
    g_netplay_content_negotiation = 1;
    ae_fill_psx_launcher_game_info(nullptr, "Test Game", nullptr, 2, 0, 0, 0, 0, nullptr, 0, 1);
    std::string line;
    // End of input stops the loop just as quit does; neither prints a reply.
    while (std::getline(std::cin, line)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "quit")
            break;
        // Indent -1 keeps the object on one line, and newlines inside strings are escaped, so a
        // reply never spans two. The replace handler substitutes invalid UTF-8, for example in a
        // chat text, where the default handler would throw.
        std::printf("%s\n", run(cmd, in).dump(-1, ' ', false, json::error_handler_t::replace).c_str());
    }
    return 0;
}
