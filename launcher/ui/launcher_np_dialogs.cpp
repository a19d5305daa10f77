// The five netplay dialogs (see launcher_netplay.h): "Player Name", "Network Settings",
// "Host Lobby", "Join Lobby" and "Join Direct", each a modal opened while its model flag is set
// and closed by clearing it.
#include "launcher/ui/launcher_netplay.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/core/launcher_udp.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

// Why the last "Create Lobby" failed. np_create_lobby writes it and host_dialog shows it; success,
// Cancel and any frame without the dialog empty it.
char s_host_create_status[160];

// Copies into a fixed array of the model, taking the size from its type: text that is too long is
// cut, null gives an empty string. The text must not point into the same field, because snprintf
// does not allow overlap.
template <size_t N> void set(char (&field)[N], const char* text) { std::snprintf(field, N, "%s", text ? text : ""); }

// Folds "netplay is off" and "no table" into one null, so the dialogs test a single pointer before
// they look at a slot.
const SkiffLauncherCNetplayCallbacks* backend(const LauncherModel* m)
{
    return m->netplay_enabled ? m->netplay : nullptr;
}

// A button inside a disabled block unless enabled: true when clicked while enabled.
bool button_if(const char* label, ImVec2 size, bool enabled)
{
    // The flag is a parameter and cannot change in between, so BeginDisabled and EndDisabled stay
    // paired.
    if (!enabled)
        ImGui::BeginDisabled();
    const bool clicked = ImGui::Button(label, size);
    if (!enabled)
        ImGui::EndDisabled();
    return clicked && enabled;
}

// Accepts a null table, since it is handed the result of backend directly. Only account state 2
// with a non-empty handle gives a name.
const char* signed_in_handle(const SkiffLauncherCNetplayCallbacks* np)
{
    if (!np || !np->account_state || !np->account_handle || np->account_state(np->user) != 2)
        return nullptr;
    const char* h = np->account_handle(np->user);
    return h && *h ? h : nullptr;
}

// ---- Player Name ----

} // namespace

// Checks the name first, then stores it by one of two routes: signed in, it becomes the account's
// handle and settings.player_name stays untouched; otherwise it goes into the settings. Both
// routes pass it to set_player_name. A refusal returns early, which leaves the dialog open with
// name_error showing.
void np_save_player_name(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    const bool signed_in = np && np->account_state && np->account_available && np->account_available(np->user) &&
                           np->account_state(np->user) == 2;
    if (np && np->name_rejected && np->name_rejected(np->user, m->name_edit)) {
        set(m->name_error, "That name can't be used. Please pick another one.");
        return;
    }
    if (signed_in) {
        // A non-zero result means the account refused the name, so nothing has been changed yet
        // when this returns.
        if (np && np->account_set_handle && np->account_set_handle(np->user, m->name_edit)) {
            set(m->name_error, "That name can't be used. Please pick another one.");
            return;
        }
        if (np && np->set_player_name)
            np->set_player_name(np->user, m->name_edit);
    } else {
        char old_default[112];
        // Built from the old player name, so it has to come before the settings are overwritten.
        // With the player "Ann" and the room "Ann's Lobby", saving "Bob" gives "Bob's Lobby"; a
        // room called "Friday" keeps its name, and an empty room name is filled in.
        std::snprintf(old_default, sizeof old_default, "%s's Lobby", m->settings.player_name);
        const bool follows = !m->host_name[0] || !std::strcmp(m->host_name, old_default);
        set(m->settings.player_name, m->name_edit);
        if (follows) {
            const char* handle = signed_in_handle(np);
            std::snprintf(m->host_name, sizeof m->host_name, "%s's Lobby", handle ? handle : m->settings.player_name);
        }
        if (np && np->set_player_name)
            np->set_player_name(np->user, m->settings.player_name);
    }
    m->name_dialog_open = false;
    m->name_error[0] = 0;
}

// Puts name_edit back to the name in force, so that the next opening does not start from the
// abandoned text.
void np_cancel_player_name(LauncherModel* m)
{
    const char* handle = signed_in_handle(backend(m));
    if (handle) {
        set(m->name_edit, handle);
    } else {
        set(m->name_edit, m->settings.player_name);
        if (!m->settings.player_name[0]) {
            // Lets page_netplay_draw prompt again on the next visit. The view is changed as well,
            // because the Netplay page would otherwise reopen the prompt at once.
            m->name_prompted = false;
            launcher_model_set_view(m, LAUNCHER_VIEW_DASHBOARD);
        }
    }
    m->name_dialog_open = false;
    m->name_error[0] = 0;
}

namespace {

// Shows the account part only when the back end offers accounts, then the name field in either
// case. Account state 2 is signed in, 1 is waiting for the browser, and 3 carries an error text;
// the sign-in button appears in any state but 1 and 2.
void player_name_dialog(LauncherModel* m, const LauncherTheme& th)
{
    // When this returns false there is no popup to end, so the early return must skip EndPopup; on
    // the other path EndPopup is required. The other dialogs here follow the same rule.
    if (!np_begin_modal("Player Name", m->name_dialog_open))
        return;
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    const bool accounts = np && np->account_state && np->account_available && np->account_available(np->user);
    // Without accounts the state is 0, which makes the rest of the dialog treat the user as a
    // guest.
    const int state = accounts ? np->account_state(np->user) : 0;
    if (accounts) {
        if (state == 2) {
            np_text(th.text_dim, np_tr("Signed in as"));
            ImGui::SameLine(0, 6);
            char handle[128];
            const char* h = np->account_handle ? np->account_handle(np->user) : nullptr;
            emoji_display(h && *h ? h : "Signed in", handle, sizeof handle);
            np_text(th.good, handle);
            const char* user = np->account_username ? np->account_username(np->user) : nullptr;
            if (user && *user) {
                char at[160];
                std::snprintf(at, sizeof at, "@%s", user);
                ImGui::SameLine(0, 6);
                np_text(th.text_dim, at);
            }
            if (ImGui::Button(np_tr("Sign out"), ImVec2(120, 0))) {
                if (np->account_sign_out)
                    np->account_sign_out(np->user);
                m->name_error[0] = 0;
            }
        } else if (state == 1) {
            np_text(th.link, np_tr("Waiting for your account sign-in\xE2\x80\xA6"));
            np_text_wrapped(th.text_dim,
                            np_tr("Finish signing in on the page that opened in your browser, then come back here."), 360);
        } else {
            np_text_wrapped(th.text_dim,
                            np_tr("Sign in with your account so your name is yours across sessions. Optional \xE2\x80\x94 "
                                  "you can play as a guest."),
                            360);
            if (ImGui::Button(np_tr("Sign in with your account"), ImVec2(200, 0)) && np->account_login_begin) {
                // A non-zero result means the sign-in did not start. The back end's own text is
                // preferred, and the general sentence covers a missing slot or an empty text.
                if (np->account_login_begin(np->user) != 0) {
                    const char* e = np->account_error ? np->account_error(np->user) : nullptr;
                    set(m->name_error, e && *e ? e : "Could not start the sign-in.");
                } else {
                    m->name_error[0] = 0;
                }
            }
            // Read anew on each frame while the state is 3, so this message leaves by itself once
            // the state changes; name_error has to be cleared by hand.
            const char* e = state == 3 && np->account_error ? np->account_error(np->user) : nullptr;
            if (e && *e)
                np_text_wrapped(th.warn, e, 360);
        }
        ImGui::Spacing();
        ImGui::Separator();
        ImGui::Spacing();
    }
    const bool signed_in = state == 2;
    np_text(th.text_dim, np_tr(signed_in ? "Display name (other players see this)" : "Player name"));
    ImGui::SetNextItemWidth(320);
    // With EnterReturnsTrue the result reports the Enter key and not a change of text, which is
    // why edits are looked for with IsItemEdited below.
    const bool enter = ImGui::InputText("##player_name", m->name_edit, sizeof m->name_edit,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    // The first keystroke after a refusal removes the message, since it no longer speaks of the
    // text in the field.
    if (ImGui::IsItemEdited())
        m->name_error[0] = 0;
    else if (m->name_error[0])
        np_text_wrapped(th.warn, m->name_error, 320);
    if (ImGui::Button(np_tr("Cancel"), ImVec2(120, 0)))
        np_cancel_player_name(m);
    ImGui::SameLine();
    const bool can_save = m->name_edit[0] != 0;
    const bool save = button_if(np_tr("Save"), ImVec2(120, 0), can_save);
    // Enter does not pass through the disabled button, so can_save is tested again. The open flag
    // is tested because Cancel, earlier in this same frame, may already have closed the dialog.
    if ((save || enter) && can_save && m->name_dialog_open)
        np_save_player_name(m);
    ImGui::EndPopup();
}

// ---- Network Settings ----

void network_dialog(LauncherModel* m, const LauncherTheme& th)
{
    if (!np_begin_modal("Network Settings", m->network_dialog_open, 520))
        return;
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    np_text(th.text_dim, np_tr("Lobby server URL"));
    ImGui::SetNextItemWidth(440);
    // Edits lobby_url in the model directly, with no separate copy for the dialog, so typed text
    // is already there before Save.
    const bool enter = ImGui::InputText("##lobby_server_url", m->lobby_url, sizeof m->lobby_url,
                                        ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::Spacing();
    if (ImGui::Button(np_tr("Cancel"), ImVec2(120, 0))) {
        const char* url = np && np->default_url ? np->default_url(np->user) : nullptr;
        set(m->lobby_url, url);
        m->network_dialog_open = false;
    }
    ImGui::SameLine();
    const bool can_save = m->lobby_url[0] != 0;
    const bool save = button_if(np_tr("Save"), ImVec2(120, 0), can_save);
    if ((save || enter) && can_save && m->network_dialog_open) {
        // The back end gets the new URL before np_connect_and_list, so that the connection is made
        // to the server just entered.
        if (np && np->set_lobby_url)
            np->set_lobby_url(np->user, m->lobby_url);
        np_save_network_settings(m);
        np_connect_and_list(m);
        m->network_dialog_open = false;
    }
    ImGui::EndPopup();
}

// ---- Host Lobby ----

} // namespace

// Looks at the first character itself because strtol would also take leading spaces and a sign.
// "7777" passes; "", " 80", "+80", "80x", "0" and "65536" do not.
bool np_port_text_ok(const char* text)
{
    if (!text || *text < '0' || *text > '9')
        return false;
    // strtol sets errno on overflow but does not clear it, so a value left by an earlier call
    // would fail a good port.
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    return errno == 0 && !*end && v >= 1 && v <= 65535;
}

// Raises to at least 2 first and applies the upper limits last, so the limits win. With a mode
// maximum of 4, a wish of 10 gives 4 and a wish of 1 gives 2. The room kind asked about is 0 for
// LAN and 1 for online.
static int clamp_seats(const LauncherModel* m, int seats)
{
    const int mode_max = launcher_model_netplay_room_max_players(m, m->host_lan_only ? 0 : 1);
    return std::min(std::min(std::max(seats, 2), mode_max), 8);
}

// Prefers the note left by the disc check, which is specific to the mounted disc, over the
// caller's general sentence.
static const char* disc_error(const LauncherModel* m, const char* fallback)
{
    return m->disc_check.note[0] ? m->disc_check.note : fallback;
}

// host_ip can hold one of two status words in place of an address; neither can be hosted on, so
// they count as no address.
bool np_can_create_lobby(const LauncherModel* m)
{
    const bool ip_ok = m->host_ip[0] && std::strcmp(m->host_ip, "Unavailable") && std::strcmp(m->host_ip, "Detecting...");
    return np_port_text_ok(m->host_port) && ip_ok && launcher_model_netplay_disc_ok(m);
}

const char* np_host_create_status(void) { return s_host_create_status; }

// Works in a fixed order: the checks, the connection for an online room, the port, the options,
// then create. Each failure leaves a message and returns with the dialog open; only success
// changes lan_endpoint, room_seats and in_lan_room and closes it. With no create slot it returns
// silently.
void np_create_lobby(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    if (np && np->name_rejected && m->host_name[0] && np->name_rejected(np->user, m->host_name)) {
        set(m->host_name_error, "That lobby name can't be used. Please rename the lobby.");
        return;
    }
    if (!launcher_model_netplay_disc_ok(m)) {
        set(s_host_create_status, disc_error(m, "Disc TOC not valid for netplay."));
        return;
    }
    if (!np || !np->create)
        return;
    const bool lan = m->host_lan_only;
    // Only an online room needs the lobby server; a LAN room is created without it.
    if (!lan)
        np_connect_and_list(m);
    char port_text[16];
    set(port_text, m->host_port[0] ? m->host_port : "7777");
    char endpoint[96];
    std::snprintf(endpoint, sizeof endpoint, "%s:%s", m->host_ip[0] ? m->host_ip : "127.0.0.1", port_text);
    const int port = launcher_endpoint_port(endpoint);
    if (!lan) {
        // An online room may move to another port: if 7777 is wanted and 7779 comes back, the
        // endpoint is rewritten to end in 7779. A negative result, or an endpoint that cannot be
        // rewritten, stops here.
        const int free_port = launcher_udp_find_free_port(port, 32);
        if (free_port < 0 ||
            (free_port != port && launcher_endpoint_set_port(endpoint, sizeof endpoint, free_port) != 0)) {
            std::snprintf(s_host_create_status, sizeof s_host_create_status, "No free UDP port near %s. Try again.",
                          port_text);
            return;
        }
    } else if (!launcher_udp_port_available(port)) {
        std::snprintf(s_host_create_status, sizeof s_host_create_status,
                      "Port %s is already in use. Choose a different port for this LAN lobby.", port_text);
        return;
    }
    const char* name = m->host_name[0] ? m->host_name : "Netplay Lobby";
    // Clamped again here, since this function can be called without host_dialog having limited the
    // number on the same frame.
    const int seats = clamp_seats(m, m->host_max_players);
    // The play options are handed over before create, so that they are in place when the room is
    // made.
    if (np->rollback_set)
        np->rollback_set(np->user, m->rollback ? 1 : 0);
    if (np->input_prediction_set)
        np->input_prediction_set(np->user, m->prediction);
    if (np->input_delay_set)
        np->input_delay_set(np->user, m->input_delay);
    const int r = np->create(np->user, name, endpoint, m->host_password, &m->settings, lan ? 1 : 0, seats);
    endpoint[sizeof endpoint - 1] = 0;
    // The port can still be lost between the test above and create, so -4 repeats the same two
    // sentences. Both formats take exactly one string, port_text.
    if (r == -4) {
        std::snprintf(s_host_create_status, sizeof s_host_create_status,
                      lan ? "Port %s is already in use. Choose a different port for this LAN lobby."
                          : "No free UDP port near %s. Try again.",
                      port_text);
        return;
    }
    if (r != 0) {
        set(s_host_create_status, "Could not create lobby.");
        return;
    }
    // Reads the port back from the endpoint, so that host_port shows the one in use and not the
    // one typed. It looks for the last colon because the port is what follows it.
    if (const char* colon = std::strrchr(endpoint, ':'))
        set(m->host_port, colon + 1);
    set(m->lan_endpoint, endpoint);
    set(m->preferred_ip, m->host_ip);
    // Saved after host_port and preferred_ip are updated, so that the file does not keep the
    // values from before.
    np_save_network_settings(m);
    m->room_seats = seats;
    s_host_create_status[0] = 0;
    // False only for an online room with a live connection. A LAN room gives true, and so does an
    // online one when the connected slot is empty or reports no connection.
    m->in_lan_room = !(!lan && np->connected && np->connected(np->user));
    m->host_dialog_open = false;
}

namespace {

void host_dialog(LauncherModel* m, const LauncherTheme& th)
{
    if (!np_begin_modal("Host Lobby", m->host_dialog_open, 520)) {
        // Runs on each frame the dialog is closed, so an old failure is gone when it opens again.
        s_host_create_status[0] = 0;
        return;
    }
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    np_text(th.text_dim, np_tr("Lobby name"));
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_lobby_name", m->host_name, sizeof m->host_name);
    if (ImGui::IsItemEdited())
        m->host_name_error[0] = 0;
    else if (m->host_name_error[0])
        np_text_wrapped(th.warn, m->host_name_error, 430);
    ImGui::Spacing();

    const bool kinds = np && np->lobby_kind_available && np->lobby_kind_available(np->user);
    const char* kind_note = nullptr;
    if (kinds) {
        static const char* const k_kinds[2] = {"Standard \xE2\x80\x94 1 console, 2 players",
                                               "VIV-Azaz \xE2\x80\x94 2 consoles, 4 players"};
        // Any value other than 1 is treated as the standard type throughout this block.
        int kind = np->lobby_kind_get ? np->lobby_kind_get(np->user) : 0;
        np_text(th.text_dim, np_tr("Lobby Type"));
        ImGui::SetNextItemWidth(220);
        if (ImGui::BeginCombo("##host_lobby_kind", np_tr(k_kinds[kind == 1 ? 1 : 0]))) {
            for (int k = 0; k < 2; k++)
                if (ImGui::Selectable(np_tr(k_kinds[k]), (kind == 1 ? 1 : 0) == k) && np->lobby_kind_set)
                    np->lobby_kind_set(np->user, k);
            ImGui::EndCombo();
        }
        // Read again after the combo, so that the seats and the note below match a choice made on
        // this very frame.
        kind = np->lobby_kind_get ? np->lobby_kind_get(np->user) : 0;
        if (kind == 1) {
            ImGui::SameLine();
            np_text(th.text_dim, np_tr("P1/P2 on console A, P3/P4 on console B"));
            // With lobby types the seat number follows from the type and is overwritten on each
            // frame: 4 for type 1, otherwise 2. That is also why the Max Players combo is disabled
            // then.
            m->host_max_players = 4;
            kind_note = "(set by lobby type)";
        } else {
            m->host_max_players = 2;
            kind_note = "(one console seats 2)";
        }
        ImGui::Spacing();
    }
    const int mode_max = launcher_model_netplay_room_max_players(m, m->host_lan_only ? 0 : 1);
    const int online_max = launcher_model_netplay_room_max_players(m, 1);
    // Repeated on each frame because the limit depends on host_lan_only: 8 seats chosen for online
    // drop to 2 once LAN is chosen and its maximum is 2.
    m->host_max_players = clamp_seats(m, m->host_max_players);
    const int top = std::min(mode_max, 8);
    np_text(th.text_dim, np_tr("Max Players"));
    // With a maximum of 2 there is nothing to choose. The value is fixed before the combo, so the
    // disabled block is closed exactly when it was opened.
    const bool seats_disabled = kinds || mode_max < 3;
    if (seats_disabled)
        ImGui::BeginDisabled();
    ImGui::SetNextItemWidth(140);
    char preview[8];
    std::snprintf(preview, sizeof preview, "%d", int(m->host_max_players));
    if (ImGui::BeginCombo("##host_max_players", preview)) {
        for (int n = 2; n <= top; n++) {
            char item[8];
            std::snprintf(item, sizeof item, "%d", n);
            if (ImGui::Selectable(item, n == m->host_max_players)) {
                m->host_max_players = n;
                if (np && np->set_room_players) {
                    // The back end answers a new seat number with the rollback setting to use: 0
                    // turns it off and a positive value turns it on. A negative answer leaves the
                    // current setting alone.
                    const int r = np->set_room_players(np->user, n);
                    if (r >= 0)
                        m->rollback = r != 0;
                }
            }
        }
        ImGui::EndCombo();
    }
    if (seats_disabled)
        ImGui::EndDisabled();
    // Tells a LAN host that online rooms would hold more. With a LAN limit of 2 and an online one
    // of 8, the notes name 2 and 8.
    if (!kinds && m->host_lan_only && top < online_max) {
        char note[64];
        std::snprintf(note, sizeof note, np_tr("(LAN / Direct IP rooms are %d-player)"), top);
        ImGui::SameLine();
        np_text(th.text_dim, note);
        std::snprintf(note, sizeof note, np_tr("Host online for up to %d players."), online_max);
        np_text(th.text_dim, note);
    } else if (seats_disabled) {
        ImGui::SameLine();
        np_text(th.text_dim, np_tr(kinds ? kind_note : "(this game is 2-player)"));
    }
    if (!m->host_lan_only && np && np->allow_spectators_get && np->allow_spectators_set) {
        ImGui::Spacing();
        // Read from the back end on each frame and written straight back on a click; the model
        // keeps no copy that could drift from it.
        bool allow = np->allow_spectators_get(np->user) != 0;
        if (ImGui::Checkbox(np_tr("Allow Spectators"), &allow))
            np->allow_spectators_set(np->user, allow ? 1 : 0);
        ImGui::SameLine();
        char note[64];
        std::snprintf(note, sizeof note, np_tr("up to %d, on top of the players"), 4);
        np_text(th.text_dim, note);
    }
    ImGui::Spacing();
    if (ImGui::BeginTable("##host_lan_conn", 2, ImGuiTableFlags_SizingFixedFit)) {
        ImGui::TableSetupColumn("ip", ImGuiTableColumnFlags_WidthFixed, 300);
        ImGui::TableSetupColumn("port", ImGuiTableColumnFlags_WidthFixed, 120);
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        np_text(th.text_dim, np_tr("Advertised IP Address"));
        ImGui::TableSetColumnIndex(1);
        np_text(th.text_dim, np_tr("Port"));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::SetNextItemWidth(-1);
        // With no address or just one there is nothing to choose, so the field only shows host_ip,
        // including a status word such as "Detecting...".
        if (m->local_addr_count < 2) {
            ImGui::InputText("##host_ip", m->host_ip, sizeof m->host_ip, ImGuiInputTextFlags_ReadOnly);
        } else {
            int current = 0;
            for (int i = 0; i < m->local_addr_count; i++)
                if (!std::strcmp(m->local_addrs[i].address, m->host_ip)) {
                    current = i;
                    break;
                }
            char shown[160];
            // Each call writes into the same buffer, so a result is valid only until the next call
            // and must be used at once.
            const auto entry = [&](int i) {
                const SkiffLauncherCNetplayLocalAddress& a = m->local_addrs[i];
                if (a.adapter[0])
                    std::snprintf(shown, sizeof shown, "%s (%s)", a.adapter, a.address);
                else
                    std::snprintf(shown, sizeof shown, "%s", a.address);
                return shown;
            };
            if (ImGui::BeginCombo("##host_ip", entry(current))) {
                for (int i = 0; i < m->local_addr_count; i++) {
                    // Two adapters may show the same text, so the index keeps the entries' IDs
                    // apart.
                    ImGui::PushID(i);
                    if (ImGui::Selectable(entry(i), i == current)) {
                        set(m->host_ip, m->local_addrs[i].address);
                        set(m->preferred_ip, m->local_addrs[i].address);
                        // The chosen address is saved at once and does not wait for "Create
                        // Lobby", so Cancel does not undo it.
                        np_save_network_settings(m);
                    }
                    ImGui::PopID();
                }
                ImGui::EndCombo();
            }
        }
        ImGui::TableSetColumnIndex(1);
        ImGui::SetNextItemWidth(-1);
        ImGui::InputText("##host_port", m->host_port, sizeof m->host_port, ImGuiInputTextFlags_CharsDecimal);
        // Waits until the field is left after an edit, so that the file is not written for each
        // digit typed.
        if (ImGui::IsItemDeactivatedAfterEdit())
            np_save_network_settings(m);
        ImGui::EndTable();
    }
    ImGui::Spacing();
    np_text(th.text_dim, np_tr("Password (optional)"));
    ImGui::SetNextItemWidth(430);
    ImGui::InputText("##host_password", m->host_password, sizeof m->host_password, ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (ImGui::Button(np_tr("Cancel"), ImVec2(120, 0))) {
        s_host_create_status[0] = 0;
        m->host_dialog_open = false;
    }
    ImGui::SameLine();
    const bool disc_ok = launcher_model_netplay_disc_ok(m);
    const bool can_create = np_can_create_lobby(m);
    const bool create = button_if(np_tr("Create Lobby"), ImVec2(150, 0), can_create);
    // Must directly follow the button, since it asks about the last item. A disabled item reports
    // no hover without AllowWhenDisabled, and the reason is wanted exactly while the button is
    // disabled.
    if (!disc_ok && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", disc_error(m, "Mount the supported .cue dump for netplay."));
    if (create && can_create && m->host_dialog_open)
        np_create_lobby(m);
    // Drawn after np_create_lobby, so a failure shows on the same frame as the click.
    if (s_host_create_status[0])
        np_text_wrapped(th.warn, s_host_create_status, 430);
    ImGui::EndPopup();
}

// ---- Join Lobby and Join Direct ----

void join_room(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const char* id, bool direct, int max_slots)
{
    char bind[64];
    // The guest needs a local UDP port of its own before it can join; without one nothing is sent
    // to the back end.
    if (launcher_udp_prepare_guest_bind(bind, sizeof bind) != 0) {
        set(m->netplay_status, "No free UDP port near 7778. Try again.");
        return;
    }
    const int r = np->join(np->user, id, m->join_password, bind);
    // The back end's codes are -3 for no room at the address, -2 for a wrong password, 0 for
    // success and other values for a general refusal. Each failure returns before the model's room
    // fields change, so the dialog stays open for another try.
    if (r == -3) {
        set(m->netplay_status, direct ? "No response from that IP:port. Check the host is in the LAN waiting room, UDP "
                                        "is forwarded, and the firewall allows the game port."
                                      : "No LAN/Direct IP lobby at that address.");
        return;
    }
    if (r == -2) {
        set(m->netplay_status, "Incorrect password.");
        return;
    }
    if (r != 0) {
        set(m->netplay_status,
            direct ? "Could not join (lobby full, already started, or game/version mismatch)." : "Could not join lobby.");
        return;
    }
    // The id itself tells the kind of room: "lan:host:7777" gives the endpoint "host:7777", and an
    // id without the prefix clears the endpoint. A room picked from the list can be a LAN one as
    // well.
    const bool lan = !std::strncmp(id, "lan:", 4);
    m->in_lan_room = lan;
    set(m->lan_endpoint, lan ? id + 4 : "");
    // A row from the list brings its seat number, so 4 stays 4. Join Direct passes 0 because it
    // has no row, and then the model's maximum for that kind of room is used.
    m->room_seats = max_slots >= 2 ? max_slots : launcher_model_netplay_room_max_players(m, lan ? 0 : 1);
    m->netplay_status[0] = 0;
    // Closes only the dialog that asked, as both share this function.
    if (direct)
        m->join_direct_open = false;
    else
        m->join_lobby_open = false;
}

void join_lobby_dialog(LauncherModel* m, const LauncherTheme& th)
{
    if (!np_begin_modal("Join Lobby", m->join_lobby_open))
        return;
    ImGui::SetNextItemWidth(320);
    ImGui::InputText(np_tr("Password"), m->join_password, sizeof m->join_password, ImGuiInputTextFlags_Password);
    if (m->netplay_status[0])
        np_text_wrapped(th.warn, m->netplay_status, 420);
    ImGui::Spacing();
    if (ImGui::Button(np_tr("Cancel"), ImVec2(120, 0)))
        m->join_lobby_open = false;
    ImGui::SameLine();
    // The open flag is tested so that a Cancel on the same frame wins over Join.
    if (ImGui::Button(np_tr("Join"), ImVec2(120, 0)) && m->join_lobby_open)
        np_join_locked(m);
    ImGui::EndPopup();
}

void join_direct_dialog(LauncherModel* m, const LauncherTheme& th)
{
    if (!np_begin_modal("Join Direct", m->join_direct_open))
        return;
    np_text_wrapped(th.text,
                    np_tr("Join a LAN/Direct IP lobby by IP (or pick a LAN row from the lobby list after Refresh "
                          "\xE2\x80\x94 hosts announce via UDP broadcast). The host must choose LAN / Direct IP on "
                          "the Netplay page, press Host Lobby and keep the waiting room open. Use their LAN IP on the "
                          "same network, or their Public IP with UDP port-forwarded to the host PC. Online (Vrax) "
                          "lobbies: join from the server list instead."),
                    480);
    ImGui::Spacing();
    ImGui::SetNextItemWidth(280);
    ImGui::InputText(np_tr("Host IP"), m->join_ip, sizeof m->join_ip);
    ImGui::SetNextItemWidth(160);
    ImGui::InputText(np_tr("Port"), m->join_port, sizeof m->join_port, ImGuiInputTextFlags_CharsDecimal);
    ImGui::SetNextItemWidth(280);
    ImGui::InputText(np_tr("Password (optional)"), m->join_password, sizeof m->join_password,
                     ImGuiInputTextFlags_Password);
    ImGui::Spacing();
    if (m->netplay_status[0])
        np_text_wrapped(th.warn, m->netplay_status, 480);
    if (ImGui::Button(np_tr("Cancel"), ImVec2(120, 0)))
        m->join_direct_open = false;
    ImGui::SameLine();
    // The address only has to be non-empty, so a host name passes too; the port must be a full 1
    // to 65535 number.
    const bool can_join = m->join_ip[0] && np_port_text_ok(m->join_port);
    const bool join = button_if(np_tr("Join Direct"), ImVec2(140, 0), can_join);
    if (join && can_join && m->join_direct_open)
        np_join_direct(m);
    ImGui::EndPopup();
}

} // namespace

// Fetches the row again by its index at the moment of the click, to take the room's id and seat
// number from the list as it is now. If the row can no longer be read, nothing happens and the
// dialog stays.
void np_join_locked(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    SkiffLauncherCNetplayLobby row{};
    if (!np || !np->list_get || !np->join || !np->list_get(np->user, m->lobby_selected, &row))
        return;
    row.lobby_id[sizeof row.lobby_id - 1] = 0;
    join_room(m, np, row.lobby_id, false, row.max_slots);
}

void np_join_direct(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    if (!np || !np->join)
        return;
    char id[144];
    // Builds the same "lan:" form that join_room takes apart again; with "host" and "7777" the id
    // is "lan:host:7777".
    std::snprintf(id, sizeof id, "lan:%s:%s", m->join_ip, m->join_port);
    join_room(m, np, id, true, 0);
}

// Calls each dialog on each frame, open or not, because the closed ones have work too: host_dialog
// empties its status line then.
void launcher_netplay_dialogs_draw(LauncherModel* m, const LauncherTheme& th)
{
    player_name_dialog(m, th);
    network_dialog(m, th);
    host_dialog(m, th);
    join_lobby_dialog(m, th);
    join_direct_dialog(m, th);
    launcher_match_dialogs_draw(m, th);
}
