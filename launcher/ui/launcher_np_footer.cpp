// The Netplay page's footer (see launcher_netplay.h): Host Lobby, Network Settings, Refresh and
// Join Direct or automatch, folded into one "Actions" menu below 708 pixels, and the host and
// automatch actions behind them.
#include "launcher/ui/launcher_netplay.h"

#include <cstdio>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_frame.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

// All values are pixels. The fold test is strict, so a region exactly 708 wide still gets the full
// row: Refresh ends at 380 + 120 = 500 and the right-hand button starts at 708 - 190 = 518,
// leaving an 18 pixel gap. Widening a button means raising k_fold_below as well.
constexpr float k_h = 46, k_row_offset = 23.75f, k_fold_below = 708;

// A missing table or an unset slot reads as 0, which np_automatch_facts treats as neither queued
// nor matched.
int number(const SkiffLauncherCNetplayCallbacks* np, int32_t (*slot)(void*)) { return np && slot ? slot(np->user) : 0; }

void network_settings_action(LauncherModel* m)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    const char* url = np && np->default_url ? np->default_url(np->user) : nullptr;
    // The field is refilled on each opening, so an edit left from an earlier visit is replaced. A
    // null URL becomes an empty field.
    std::snprintf(m->lobby_url, sizeof m->lobby_url, "%s", url ? url : "");
    m->network_dialog_open = true;
}

void tooltip(const char* text)
{
    // The automatch entry can be disabled, and its tooltip is what explains why, so hover has to
    // count on disabled items too. The test applies to the last item submitted, so call this
    // directly after the widget.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", np_tr(text));
}

} // namespace

// Takes one snapshot of the automatch callbacks. The label is already translated and copied into
// the result, while the tooltip is an untranslated literal that tooltip() translates when it is
// drawn.
NpAutomatch np_automatch_facts(const SkiffLauncherCNetplayCallbacks* np)
{
    NpAutomatch a{};
    a.slot = np && np->automatch_available;
    a.on = a.slot && np->automatch_available(np->user) != 0;
    // The argument is evaluated before number() can test np, so the null check is needed here as
    // well.
    const int state = number(np, np ? np->automatch_state : nullptr);
    a.queued = state == 1;
    // States 2 and 3 both mean an offer is pending; the footer treats them alike, and only the
    // match dialog tells them apart.
    a.matched = state == 2 || state == 3;
    a.pool = number(np, np ? np->automatch_pool : nullptr);
    a.secs = number(np, np ? np->automatch_queued_secs : nullptr);
    char raw[80];
    // Seconds are padded to two digits, so 125 seconds queued shows as 2:05.
    if (a.queued)
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s %d:%02d", np_tr("Queued"), a.secs / 60, a.secs % 60);
    else
        std::snprintf(raw, sizeof raw, "\xE2\x9A\xA1 %s", np_tr("Automatch"));
    emoji_display(raw, a.label, sizeof a.label);
    // Order matters: missing support and a server without automatch are reported before any queue
    // state.
    if (!a.slot)
        a.tooltip = "This build has no automatch support yet";
    else if (!a.on)
        a.tooltip = "This lobby server does not offer automatch";
    else if (a.matched)
        a.tooltip = "Answer the match offer to continue";
    else if (a.queued)
        a.tooltip = a.pool >= 1 ? "Others are waiting in this queue - click to leave"
                                : "Nobody else is waiting yet - click to leave";
    else
        a.tooltip = "Queue for a match against anyone else waiting";
    return a;
}

void np_host_action(LauncherModel* m)
{
    // The disc check comes first, so a failed one leaves the name prompt, the connection and the
    // host dialog untouched. Its own note is preferred over the general message.
    if (!launcher_model_netplay_disc_ok(m)) {
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%.255s",
                      m->disc_check.note[0] ? m->disc_check.note : "Mount the supported .cue dump before hosting.");
        return;
    }
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    const char* handle = nullptr;
    // The account handle is asked for only in account state 2. A null or empty handle falls
    // through to the local player name.
    if (m->netplay_enabled && np && np->account_state && np->account_handle && np->account_state(np->user) == 2) {
        handle = np->account_handle(np->user);
        if (handle && !*handle)
            handle = nullptr;
    }
    // With no name from either source, the name dialog opens in place of the host dialog, with its
    // text and error cleared.
    if (!handle && !m->settings.player_name[0]) {
        m->name_edit[0] = 0;
        m->name_error[0] = 0;
        m->name_dialog_open = true;
        return;
    }
    char host[64];
    std::snprintf(host, sizeof host, "%s", handle ? handle : m->settings.player_name);
    m->host_lan_only = m->netplay_mode == 1;
    if (!m->host_lan_only)
        np_connect_and_list(m);
    np_refresh_host_ip(m);
    // A lobby name already present is kept. Otherwise a host called Ann gets "Ann's Lobby". The
    // password, by contrast, is cleared each time.
    if (!m->host_name[0])
        std::snprintf(m->host_name, sizeof m->host_name, "%s's Lobby", host);
    m->host_password[0] = 0;
    m->host_dialog_open = true;
}

void np_automatch_action(LauncherModel* m, int state)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    if (!np)
        return;
    // Leaving the queue is handled before the netplay_enabled test, so it still works when netplay
    // has been switched off.
    if (state == 1) {
        if (np->automatch_cancel)
            np->automatch_cancel(np->user);
        return;
    }
    // The dialog is needed only when there is a choice; with one ruleset, none, or no count
    // callback the queue is requested directly.
    if (np->automatch_ruleset_count && np->automatch_ruleset_count(np->user) > 1) {
        m->automatch_dialog_open = true;
        return;
    }
    if (!m->netplay_enabled || !np->automatch_queue)
        return;
    // Nonzero means failure. Success clears the status so that an old error does not linger.
    if (np->automatch_queue(np->user, "") != 0) {
        const char* e = np->automatch_error ? np->automatch_error(np->user) : nullptr;
        std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s",
                      e && *e ? e : "Could not join the automatch queue.");
    } else {
        m->netplay_status[0] = 0;
    }
}

void page_netplay_footer_draw(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    const ImVec2 p(ImGui::GetCursorScreenPos().x, ImGui::GetCursorScreenPos().y);
    const float w = ImGui::GetContentRegionAvail().x;
    const float row = p.y + k_row_offset;
    const bool lan = m->netplay_mode == 1;
    // Read once per frame, so the label, the enabled state, the tooltip and the action all work
    // from the same facts.
    const NpAutomatch a = np_automatch_facts(np);
    const int state = a.queued ? 1 : a.matched ? 2 : 0;
    if (w < k_fold_below) {
        ImGui::SetCursorScreenPos(ImVec2(p.x, row));
        if (ImGui::Button(np_tr("Actions##np_footer"), ImVec2(160, k_h)))
            ImGui::OpenPopup("##netplay_footer_menu");
        if (ImGui::BeginPopup("##netplay_footer_menu")) {
            ImGui::BeginChild("##np_footer_scroll", ImVec2(220, 168), false);
            if (ImGui::Selectable(np_tr("Host Lobby")))
                np_host_action(m);
            if (ImGui::Selectable(np_tr("Network Settings")))
                network_settings_action(m);
            if (ImGui::Selectable(np_tr("Refresh")))
                np_listing_request(m);
            if (lan) {
                if (ImGui::Selectable(np_tr("Join Direct")))
                    m->join_direct_open = true;
            } else {
                const bool enabled = a.on && !a.matched;
                if (ImGui::Selectable(a.label, false, enabled ? 0 : ImGuiSelectableFlags_Disabled) && enabled)
                    np_automatch_action(m, state);
                tooltip(a.tooltip);
            }
            ImGui::EndChild();
            ImGui::EndPopup();
        }
        return;
    }
    ImGui::SetCursorScreenPos(ImVec2(p.x, row));
    if (neon_cta("##np_host", np_tr("Host Lobby"), 190, k_h, true, true))
        np_host_action(m);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 200, row));
    if (ImGui::Button(np_tr("Network Settings"), ImVec2(170, k_h)))
        network_settings_action(m);
    ImGui::SetCursorScreenPos(ImVec2(p.x + 380, row));
    if (ImGui::Button(np_tr("Refresh"), ImVec2(120, k_h)))
        np_listing_request(m);
    tooltip("Reload server lobbies and rescan LAN/Direct IP");
    ImGui::SetCursorScreenPos(ImVec2(p.x + w - 190, row));
    if (lan) {
        if (ImGui::Button(np_tr("Join Direct"), ImVec2(190, k_h)))
            m->join_direct_open = true;
        return;
    }
    if (neon_cta("##np_automatch", a.label, 190, k_h, a.on && !a.matched, true))
        np_automatch_action(m, state);
    tooltip(a.tooltip);
    if (a.queued) {
        char waiting[32];
        // The translated text is itself the format string, so each translation must keep exactly
        // one %d.
        std::snprintf(waiting, sizeof waiting, np_tr("%d waiting"), a.pool);
        const float tw = ImGui::CalcTextSize(waiting).x;
        // Centres the count under the button: text 90 pixels wide starts (190 - 90) / 2 = 50
        // pixels in from the button's left edge.
        ImGui::SetCursorScreenPos(ImVec2(p.x + w - 190 + (190 - tw) * 0.5f, row + k_h + 2));
        np_text(th.text_dim, waiting);
    }
}
