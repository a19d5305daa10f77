// The operations the netplay pages share (see launcher_netplay.h): error codes into texts,
// joining, connecting and listing, the hosting addresses, a pending launch, mod errors and
// the network settings file.
#include "launcher/ui/launcher_netplay.h"

#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_udp.h"
#include "platform/plat_dir.h"
#include "platform/plat_file.h"

namespace {

// Carries the netplay pages' requests to the backend callbacks and brings the results back into
// the model. np_connect_and_list sets the scope and asks for rooms, np_join_selected enters the
// chosen row, and np_try_launch turns a pending launch into the launcher's action once the game
// and mods pass. Backend errors are copied, turned into a sentence for a status line or sent to a
// dialog, then cleared. The rest gathers the hosting addresses and writes and reads the network
// settings. Text enters the model's fixed arrays through bounded copies that cut long input and
// take null as empty.
template <size_t N> void set(char (&field)[N], const char* text) { std::snprintf(field, N, "%s", text ? text : ""); }

// Also null for a null model, so the functions below can call it before they touch any field of m.
const SkiffLauncherCNetplayCallbacks* backend(const LauncherModel* m)
{
    return m && m->netplay_enabled ? m->netplay : nullptr;
}

struct ErrorText {
    const char* code;
    const char* text;
};

// Codes before the relay ones.
const ErrorText k_status_codes_first[] = {
    {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
    {"need_players", "Need two players before starting."},
    {"missing_endpoints", "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
};

// Searched last, after the first table and the relay texts, so a code that either of those answers
// never reaches its entry here.
const ErrorText k_status_codes[] = {
    {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
    {"not_host", "Only the host can start the match."},
    {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy skiff-net-server main."},
    {"connect_timeout_ice", "Online connection timed out. Allow the game through your firewall, then rejoin and retry."},
    {"connect_timeout_lan",
     "LAN connection timed out. Check the address, firewall, and that both players are still in the lobby."},
    {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
    {"lobby_connection_lost", "The connection to the lobby server was lost. Refresh to connect again."},
    {"transport_unavailable", "Online transport could not start. This build must include ICE/NAT traversal."},
    {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
    {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same supported .cue dump."},
    {"version_mismatch", "Game version does not match the lobby."},
    {"game_mismatch", "This lobby is for a different game."},
    {"peer_needs_mods",
     "Cannot start yet: a player is missing mods this lobby uses. Open Mods to see who, or turn the mod off."},
    {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
    {"local_not_ready", "Cannot start yet: select your copy of the game first."},
    {"peer_needs_files",
     "Cannot start yet: a player has not selected the files this lobby's mods need (a ROM of another game)."},
    {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install them, then join again."},
    {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
};

// Exact match only; null tells the caller to try its next source.
const char* find(const ErrorText* table, size_t n, const char* code)
{
    for (size_t i = 0; i < n; i++)
        if (!std::strcmp(table[i].code, code))
            return table[i].text;
    return nullptr;
}

// The code's text into a page's status line; a rejected name or room name goes to its dialog.
void error_into_model(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const char* code, char* status,
                      size_t size)
{
    if (!std::strcmp(code, "name_rejected")) {
        set(m->name_error, "That name can't be used. Please pick another one.");
        // An empty name is not sent by np_connect_and_list, so the rejected one is not offered to
        // the server again.
        m->settings.player_name[0] = 0;
        m->name_prompted = true;
        m->name_dialog_open = true;
        return;
    }
    if (!std::strcmp(code, "lobby_name_rejected")) {
        set(m->host_name_error, "That lobby name can't be used. Please rename the lobby.");
        m->host_dialog_open = true;
        return;
    }
    // The first source with an answer wins: this table, then the relay texts, then the main table.
    // The sizeof quotient is the number of entries.
    const char* text = find(k_status_codes_first, sizeof k_status_codes_first / sizeof *k_status_codes_first, code);
    // The relay wording depends on whether the relay runs over ICE; a backend that cannot tell
    // counts as not.
    if (!text)
        text = launcher_model_relay_error_text(code, np->relay_via_ice_get && np->relay_via_ice_get(np->user) != 0);
    if (!text)
        text = find(k_status_codes, sizeof k_status_codes / sizeof *k_status_codes, code);
    if (text) {
        std::snprintf(status, size, "%s", text);
    } else if (!std::strcmp(code, "cooldown")) {
        // The backend's own reason is preferred, with a fixed wording when it has none.
        const char* why = np->automatch_error ? np->automatch_error(np->user) : nullptr;
        std::snprintf(status, size, "Matchmaking: %s", why && *why ? why : "Cooldown For Declining");
    } else if (std::strchr(code, ' ')) {
        std::snprintf(status, size, "%s", code); // already a sentence: why the last match ended
    } else {
        // An unknown code stays visible: "room_gone" becomes "Lobby error: room_gone". It is
        // passed as an argument, so a percent sign in it is plain text.
        std::snprintf(status, size, "Lobby error: %s", code);
    }
}

// Takes one error from the backend and clears it, so the same error is not handled again on the
// next call. With no error the status keeps its text.
template <size_t N> void ingest_into(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, char (&status)[N])
{
    if (!m || !np || !np->last_error)
        return;
    const char* code = np->last_error(np->user);
    if (!code || !*code)
        return;
    // Needed because error_into_model calls more backend functions while it still reads the code;
    // longer codes are cut to 159 characters.
    char copy[160]; // the table's texts are borrowed until its next call
    set(copy, code);
    error_into_model(m, np, copy, status, N);
    if (np->clear_last_error)
        np->clear_last_error(np->user);
}

// LAN rooms carry their endpoint in the ID behind these four characters, which np_join_selected
// skips to get it.
bool is_lan_id(const char* id) { return !std::strncmp(id, "lan:", 4); }

// A network settings line's value into a field when non-empty.
template <size_t N> void take(char (&field)[N], const char* value)
{
    // An empty value leaves the field as it was, so a line such as "preferred_port=" does not wipe
    // the port.
    if (*value)
        set(field, value);
}

} // namespace

void np_ingest_last_error(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np)
{
    // The null test must come before the status array is bound by reference.
    if (m)
        ingest_into(m, np, m->netplay_status);
}

void np_ingest_lobby_error(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np)
{
    // Same path as np_ingest_last_error, but the text goes to the lobby's status line.
    if (m)
        ingest_into(m, np, m->lobby_status);
}

// Acts only when the backend reports an active launch, so it does nothing while none is pending.
// The action is set last, after the game check and the mod commit have passed.
void np_try_launch(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    if (!np || !np->fill_launch)
        return;
    SkiffLauncherCNetplayLaunch launch{};
    if (!np->fill_launch(np->user, &launch) || !launch.active)
        return;
    if (!launcher_model_can_launch(m)) {
        const char* noun = m->media_noun && *m->media_noun ? m->media_noun : "ROM";
        std::fprintf(stderr, "netplay: launch refused: no verified %s selected\n", noun);
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Cannot start: select your %s first.", noun);
        // Drops the refused launch, so that it is not tried and refused again on the next call.
        if (np->clear_launch_pending)
            np->clear_launch_pending(np->user);
        return;
    }
    const SkiffLauncherCModProvider* mods = m->mod_provider;
    // Only a result of 0 is a failure. Without a mod provider or this callback the step is skipped
    // and the launch goes on.
    if (mods && mods->commit_netplay && mods->commit_netplay(mods->user, launcher_model_rom_path(m)) == 0) {
        const char* e = mods->error ? mods->error(mods->user) : nullptr;
        set(m->mod_status, e && *e ? e : "The mod operation failed.");
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "Cannot start: %s", m->mod_status);
        return;
    }
    // Stored before the action is raised, so the launch data is in place for whatever handles
    // action 1.
    m->settings.netplay_launch = launch;
    if (np->clear_launch_pending)
        np->clear_launch_pending(np->user);
    m->action = 1;
}

// Joins the selected row directly, or only opens the password dialog when the room is locked. Each
// failure leaves a status text and the room fields unchanged.
void np_join_selected(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    if (!np)
        return;
    if (m->lobby_selected < 0) {
        set(m->netplay_status, "Select a lobby from the server list.");
        return;
    }
    SkiffLauncherCNetplayLobby row{};
    // The list can have changed since the row was selected, so the index is looked up afresh.
    if (!np->list_get || !np->list_get(np->user, m->lobby_selected, &row)) {
        set(m->netplay_status, "Selected lobby is no longer available.");
        return;
    }
    // Ends the ID inside its array before join and the prefix test read it as a string.
    row.lobby_id[sizeof row.lobby_id - 1] = 0;
    if (row.has_password) {
        m->join_password[0] = 0;
        m->join_lobby_open = true;
        return;
    }
    if (!np->join)
        return;
    char bind[64];
    // join takes the local address to bind as an argument, so the port has to be found first; no
    // free port means no join attempt.
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set(m->netplay_status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = np->join(np->user, row.lobby_id, "", bind);
    // This result gets its own message because it means nothing answered at a LAN address, where
    // the server list may still help.
    if (r == -3) {
        set(m->netplay_status, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.");
        return;
    }
    if (r != 0) {
        set(m->netplay_status, "Could not join lobby.");
        return;
    }
    // The ID "lan:host:7778" gives the endpoint "host:7778"; an online room clears the endpoint a
    // LAN room may have left.
    const bool lan = is_lan_id(row.lobby_id);
    m->in_lan_room = lan;
    set(m->lan_endpoint, lan ? row.lobby_id + 4 : "");
    // A row with 4 slots gives 4 seats. A count of 0 or 1 is not usable for a match, so the
    // model's maximum for LAN (0) or online (1) rooms is taken.
    m->room_seats = row.max_slots > 1 ? row.max_slots : launcher_model_netplay_room_max_players(m, lan ? 0 : 1);
}

// Sets scope and name before connecting, then asks for the list. It can be called again as a
// refresh, since an existing or starting connection is kept.
void np_connect_and_list(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    if (!np)
        return;
    // Any mode other than 1 is treated as online and gets scope 2.
    const bool lan = m->netplay_mode == 1;
    if (np->list_scope_set)
        np->list_scope_set(np->user, lan ? 1 : 2);
    if (m->settings.player_name[0] && np->set_player_name)
        np->set_player_name(np->user, m->settings.player_name);
    const bool connected = np->connected && np->connected(np->user) != 0;
    const bool connecting = np->connecting && np->connecting(np->user) != 0;
    // LAN mode stays off the lobby server only if the backend can limit its listing; otherwise it
    // connects as online mode does.
    const bool lan_scoped = lan && np->list_scope_set;
    if (!lan_scoped && !connected && !connecting && np->connect)
        np->connect(np->user);
    if (np->request_list)
        np->request_list(np->user);
    m->netplay_listed = true;
    m->netplay_list_requested = true;
    // connected was read before the connect call, so a connection started just now is still shown
    // as connecting.
    if (!lan_scoped && !connected)
        set(m->netplay_status, "Connecting to lobby server\xE2\x80\xA6");
}

// Rebuilds the address list, then picks the one to host on. The preferred address wins if it is
// still present, otherwise the first in the list.
void np_refresh_host_ip(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    if (!np)
        return;
    m->local_addr_count = 0;
    constexpr int k_max = int(sizeof m->local_addrs / sizeof *m->local_addrs);
    for (int i = 0; np->local_address_get && i < k_max; i++) {
        SkiffLauncherCNetplayLocalAddress a{};
        // The first index without an address ends the list.
        if (!np->local_address_get(np->user, i, &a))
            break;
        a.address[63] = a.adapter[63] = 0;
        // An empty address counts as seen and is skipped. Of equal addresses only the first is
        // kept, with its adapter name.
        bool seen = !a.address[0];
        for (int j = 0; j < m->local_addr_count && !seen; j++)
            seen = !std::strcmp(m->local_addrs[j].address, a.address);
        if (!seen)
            m->local_addrs[m->local_addr_count++] = a;
    }
    // Falls back to the backend's single address when the list is empty, so index 0 is free for
    // it.
    if (m->local_addr_count == 0 && np->local_ip) {
        char ip[64] = {};
        if (np->local_ip(np->user, ip, sizeof ip) && ip[0]) {
            SkiffLauncherCNetplayLocalAddress& a = m->local_addrs[m->local_addr_count++];
            a = SkiffLauncherCNetplayLocalAddress{};
            ip[63] = 0;
            set(a.address, ip);
            set(a.adapter, "Local network");
        }
    }
    // Only host_ip is overwritten; preferred_ip survives, so the choice can return once the
    // network is back.
    if (m->local_addr_count == 0) {
        set(m->host_ip, "Unavailable");
        return;
    }
    const char* want = m->preferred_ip[0] ? m->preferred_ip : m->host_ip;
    // With addresses A and B and B preferred, the loop ends with 1. If B is gone, 0 stays and A
    // becomes the preferred address below.
    int chosen = 0;
    for (int i = 0; i < m->local_addr_count; i++)
        if (!std::strcmp(m->local_addrs[i].address, want)) {
            chosen = i;
            break;
        }
    set(m->host_ip, m->local_addrs[chosen].address);
    set(m->preferred_ip, m->local_addrs[chosen].address);
}

// The result is snprintf's length for the whole message, not a success flag; a message cut to fit
// still returns its full length.
int mod_note_error(LauncherModel* m)
{
    const SkiffLauncherCModProvider* p = m->mod_provider;
    const char* e = p && p->error ? p->error(p->user) : nullptr;
    return std::snprintf(m->mod_status, sizeof m->mod_status, "%s", e && *e ? e : "The mod operation failed.");
}

int np_save_network_settings(LauncherModel* m)
{
    if (!m)
        return 0;
    char text[512];
    // Without a preferred address the current host_ip is saved in its place, and
    // np_apply_network_settings loads that into both fields.
    const int n = std::snprintf(text, sizeof text, "lobby_url=%s\npreferred_ip=%s\npreferred_port=%s\n", m->lobby_url,
                                m->preferred_ip[0] ? m->preferred_ip : m->host_ip, m->host_port);
    // snprintf returns the length the text needed, so 512 or more means it was cut and nothing is
    // written. The outer folder must come before the inner one, and the first failure stops the
    // rest.
    const bool ok = n > 0 && size_t(n) < sizeof text && plat_mkdir("saves") && plat_mkdir("saves/netplay") &&
                    plat_file_write_atomic(k_np_network_settings_path, text, size_t(n));
    if (!ok) {
        set(m->netplay_status, "Could not save the network settings.");
        std::fprintf(stderr, "Could not save the network settings.\n");
    }
    return ok ? 1 : 0;
}

// Reads key=value lines within size, so the text needs no terminator. Unknown keys and lines
// without "=" are skipped.
void np_apply_network_settings(LauncherModel* m, const char* text, size_t size)
{
    if (!m || !text)
        return;
    size_t at = 0;
    // Each pass takes at least one character or a newline, so the loop ends on any input.
    while (at < size) {
        char line[320];
        size_t n = 0;
        // A line longer than 319 characters goes on as the next line, as a fixed reader takes it.
        while (at < size && text[at] != '\n' && n < sizeof line - 1)
            line[n++] = text[at++];
        if (at < size && text[at] == '\n')
            at++;
        line[n] = 0;
        // Files with Windows line ends would otherwise leave a carriage return at the end of the
        // value.
        if (n > 0 && line[n - 1] == '\r')
            line[--n] = 0;
        char* eq = static_cast<char*>(std::memchr(line, '=', n));
        // A length that differs from n means a zero byte inside the line, which would cut the key
        // or value short, so the line is dropped.
        if (!eq || std::strlen(line) != n)
            continue;
        *eq = 0;
        // Only the first "=" splits, so "lobby_url=a=b" gives the value "a=b".
        const char* value = eq + 1;
        if (!std::strcmp(line, "lobby_url")) {
            take(m->lobby_url, value);
        } else if (!std::strcmp(line, "preferred_ip")) {
            take(m->host_ip, value);
            take(m->preferred_ip, value);
        } else if (!std::strcmp(line, "preferred_port")) {
            take(m->host_port, value);
        }
    }
}

const char* np_lobby_suffix(int kind, bool has_password)
{
    if (kind == 1)
        return has_password ? "  [VIV-Azaz] [locked]" : "  [VIV-Azaz]";
    return has_password ? "  [locked]" : "";
}

// Up to 900 the two cards share the width: 630 gives 300 each, and with the page's 24 gap they
// take 624. Above that they stay at 420.
float np_mode_card_width(float available) { return available > 900 ? 420.0f : (available - 30) / 2; }
