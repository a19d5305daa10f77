// The automatch and moderation dialogs (see launcher_netplay.h): "Automatch" (pick one of the
// server's queues), "Match found" (opened once per offer, closed when it is gone), "Ignored &
// Blocked" (the moderation list) and "Report Message" (a chat line to the moderators).
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/skiff_moderation.h"
#include "launcher/ui/launcher_chat.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_netplay.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

// The key is what chat_report receives, and the label is what the combo shows after translation,
// so rewording a label leaves the reported value alone.
struct ReportReason {
    const char *key, *label;
};
// report_reason holds an index into this table, and entry 0 is both the fallback and the first
// choice listed. Reordering the rows changes what an index already held in the model refers to.
constexpr ReportReason k_reasons[] = {
    {"harassment", "Harassment"},         {"hate_speech", "Hate speech"}, {"threats", "Threats"},
    {"sexual_content", "Sexual content"}, {"spam", "Spam"},               {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};
constexpr unsigned k_reason_count = sizeof k_reasons / sizeof k_reasons[0];

// The size is deduced from the array, so longer text is cut to fit and stays terminated. A plain
// pointer will not compile here, and null text empties the field.
template <size_t N> void set(char (&field)[N], const char* text) { std::snprintf(field, N, "%s", text ? text : ""); }

// A peer's text in its emoji display form.
void peer_text(const char* text)
{
    char shown[256];
    emoji_display(text, shown, sizeof shown);
    // Drawn unformatted, so a percent sign in a peer's name is shown as it is and not read as a
    // format.
    ImGui::TextUnformatted(shown);
}

// Lists the server's rulesets as buttons, asking for them again on each frame the dialog is open.
// A click queues for that ruleset by id and closes the dialog whether or not the request succeeds;
// the outcome goes to netplay_status.
void automatch_dialog(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const LauncherTheme& th)
{
    if (!np_begin_modal("Automatch", m->automatch_dialog_open))
        return;
    np_text_wrapped(th.text, np_tr("Pick a queue. The server owns these settings for the whole match -- both players "
                                   "agreed to them by queueing here, so neither side can change them once a pair is "
                                   "found."),
                    520);
    ImGui::Spacing();
    const int n = np->automatch_ruleset_count ? np->automatch_ruleset_count(np->user) : 0;
    if (n >= 1 && np->automatch_ruleset_get) {
        for (int i = 0; i < n; i++) {
            SkiffLauncherCNetplayRuleset r{};
            // An entry that cannot be read is skipped, and the ones after it are still listed.
            if (!np->automatch_ruleset_get(np->user, i, &r))
                continue;
            // The callback fills fixed arrays, so the last byte of each is forced to zero before
            // any is used as a string.
            r.id[sizeof r.id - 1] = r.name[sizeof r.name - 1] = 0;
            r.description[sizeof r.description - 1] = r.tag[sizeof r.tag - 1] = 0;
            // Button identity comes from its text, so two queues with the same name would clash
            // without the index.
            ImGui::PushID(i);
            if (ImGui::Button(r.name[0] ? r.name : r.id, ImVec2(280, 34))) {
                // A missing queue callback takes the same path as a refused request, and the short
                // circuit keeps it from being called.
                if (!np->automatch_queue || np->automatch_queue(np->user, r.id) != 0) {
                    const char* e = np->automatch_error ? np->automatch_error(np->user) : nullptr;
                    set(m->netplay_status, e && *e ? e : "Could not join the automatch queue.");
                } else
                    m->netplay_status[0] = 0;
                m->automatch_dialog_open = false;
            }
            ImGui::PopID();
            if (r.description[0])
                np_text_wrapped(th.text_dim, r.description, 520);
            if (r.tag[0]) {
                char line[96];
                std::snprintf(line, sizeof line, np_tr("Release %s"), r.tag);
                np_text(th.text_dim, line);
            }
            ImGui::Spacing();
        }
    } else
        np_text(th.warn, np_tr("This server has no automatch queues."));
    if (ImGui::Button(np_tr("Cancel"), ImVec2(120, 0)))
        m->automatch_dialog_open = false;
    ImGui::EndPopup();
}

// Follows the automatch state and not a dialog flag: state 2 asks for an answer, state 3 waits for
// the other player, and anything else closes the popup.
void match_found_dialog(LauncherModel* m, const SkiffLauncherCNetplayCallbacks* np, const LauncherTheme& th)
{
    const char* title = "Match found";
    const int state = np->automatch_state ? np->automatch_state(np->user) : 0;
    const bool offer = state == 2 || state == 3;
    // match_popup_shown makes OpenPopup run once per offer. For states 0, 2, 2, 3, 0, 2 it runs at
    // the first 2 and again at the last; moving from 2 to 3 keeps the same popup, and the 0 rearms
    // it.
    if (!offer)
        m->match_popup_shown = false;
    else if (!m->match_popup_shown) {
        m->match_popup_shown = true;
        ImGui::OpenPopup(title);
    }
    if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize))
        return;
    // CloseCurrentPopup acts on the popup being drawn, so closing has to wait until
    // BeginPopupModal has succeeded, and EndPopup must still follow.
    if (!offer) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    SkiffLauncherCNetplayFound f{};
    // When the details cannot be read the popup still appears with general wording, so the player
    // can answer the offer either way.
    const bool read = np->automatch_found_get && np->automatch_found_get(np->user, &f);
    f.opponent[sizeof f.opponent - 1] = f.opponent_account[sizeof f.opponent_account - 1] = 0;
    f.country[sizeof f.country - 1] = f.ruleset[sizeof f.ruleset - 1] = 0;
    char line[160];
    if (read) {
        np_draw_country_flag(th, f.country);
        peer_text(f.opponent[0] ? f.opponent : np_tr("Opponent"));
        if (f.opponent_account[0]) {
            std::snprintf(line, sizeof line, "@%s", f.opponent_account);
            np_text(th.text_dim, line);
        }
        ImGui::Spacing();
        if (f.ruleset[0]) {
            std::snprintf(line, sizeof line, np_tr("Queue: %s"), f.ruleset);
            np_text(th.text_dim, line);
        }
        // A negative latency means no estimate; 0 is a real value and prints as ~0 ms.
        if (f.latency_ms < 0)
            np_text(th.text_dim, np_tr("Estimated latency: unknown"));
        else {
            std::snprintf(line, sizeof line, np_tr("Estimated latency: ~%d ms"), f.latency_ms);
            np_text(th.text_dim, line);
        }
        ImGui::Spacing();
    } else {
        ImGui::TextUnformatted(np_tr("An opponent is ready."));
        ImGui::Spacing();
    }
    if (state == 2) {
        if (read) {
            std::snprintf(line, sizeof line, np_tr("Auto-declines in %ds"), f.accept_secs);
            // The countdown changes to the warning colour from 5 seconds down.
            np_text(f.accept_secs < 6 ? th.warn : th.text, line);
        }
        ImGui::Spacing();
        if (ImGui::Button(np_tr("Accept"), ImVec2(140, 34)) && np->automatch_accept)
            np->automatch_accept(np->user, 1);
        ImGui::SameLine();
        if (ImGui::Button(np_tr("Decline"), ImVec2(140, 34)) && np->automatch_accept)
            np->automatch_accept(np->user, 0);
        np_text(th.text_dim, np_tr("Declining or letting this lapse puts you on a short queue cooldown."));
    } else {
        char shown[128];
        // The name is converted before it is built into the sentence, because the finished line
        // goes to np_text and not through peer_text.
        emoji_display(read && f.opponent[0] ? f.opponent : np_tr("the other player"), shown, sizeof shown);
        std::snprintf(line, sizeof line, np_tr("Waiting for %s to accept..."), shown);
        np_text(th.link, line);
        ImGui::Spacing();
        np_text(th.text_dim, np_tr("If they decline you go back to the front of the queue, not the back."));
    }
    ImGui::EndPopup();
}

// Uses the moderation store alone, with no netplay callbacks, so the list can be viewed and edited
// while netplay is off.
void moderation_dialog(LauncherModel* m, const LauncherTheme& th)
{
    if (!np_begin_modal("Ignored & Blocked", m->moderation_list_open, 520))
        return;
    const int n = skiff_moderation_count();
    if (n <= 0) {
        ImGui::TextUnformatted(np_tr("Nobody is ignored or blocked."));
        np_text(th.text_dim, np_tr("Right-click a player's name to add one."));
    } else {
        np_text_wrapped(th.text_dim,
                        np_tr("Names are only labels -- the list follows the account, so renaming does not escape it."),
                        520);
        ImGui::Spacing();
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp)) {
            ImGui::TableSetupColumn(np_tr("Player"), ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn(np_tr("State"), ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableHeadersRow();
            for (int i = 0; i < n; i++) {
                char id[40] = "", label[64] = "";
                int level = 0;
                // The id is kept along with the label because removal below goes by id; the label
                // may be empty and is then shown as unknown.
                if (!skiff_moderation_get(i, id, sizeof id, label, sizeof label, &level))
                    continue;
                ImGui::PushID(i);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                peer_text(label[0] ? label : np_tr("(unknown)"));
                ImGui::TableNextColumn();
                // Level 2 is shown as blocked and any other level as ignored. Remove sets the
                // level to 0.
                if (level == 2)
                    np_text(th.warn, np_tr("Blocked"));
                else
                    np_text(th.text_dim, np_tr("Ignored"));
                ImGui::TableNextColumn();
                // The click is stored so that PopID runs before the loop can be left; breaking out
                // earlier would leave the ID stack unbalanced.
                const bool removed = ImGui::Button(np_tr("Remove"), ImVec2(84, 0));
                ImGui::PopID();
                if (removed) {
                    // The indexes after it have moved: the rest waits for the next frame.
                    skiff_moderation_set(id, label, 0);
                    break;
                }
            }
            ImGui::EndTable();
        }
    }
    ImGui::Spacing();
    if (ImGui::Button(np_tr("Close"), ImVec2(120, 0)))
        m->moderation_list_open = false;
    ImGui::EndPopup();
}

void report_dialog(LauncherModel* m, const LauncherTheme& th)
{
    if (!np_begin_modal("Report Message", m->report_open, 520))
        return;
    np_text(th.text_dim, np_tr("Reporting a message from"));
    ImGui::SameLine(0, 5);
    peer_text(m->report_player);
    ImGui::Spacing();
    // The unsigned cast catches negative values in the same test: -1 becomes a huge number, well
    // above the 7 entries. This must come before report_reason indexes the table for the combo
    // preview and for the key that is sent.
    if ((unsigned)m->report_reason >= k_reason_count)
        m->report_reason = 0;
    np_text(th.text_dim, np_tr("Reason"));
    ImGui::SetNextItemWidth(260);
    if (ImGui::BeginCombo("##report_reason", np_tr(k_reasons[m->report_reason].label))) {
        for (unsigned i = 0; i < k_reason_count; i++)
            if (ImGui::Selectable(np_tr(k_reasons[i].label), (unsigned)m->report_reason == i))
                m->report_reason = (int32_t)i;
        ImGui::EndCombo();
    }
    ImGui::Spacing();
    np_text(th.text_dim, np_tr("Anything to add (optional)"));
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", np_tr("What happened, in a sentence"), m->report_note,
                             sizeof m->report_note);
    ImGui::Spacing();
    np_text_wrapped(th.text_dim,
                    np_tr("The server already has the message and records its own copy, along with a little of the "
                          "conversation around it. Nothing is sent from here except the reason and your note."),
                    460);
    // Holds the failure text from an earlier attempt, which is drawn from the next frame on
    // because sending happens further down.
    if (m->report_status[0])
        np_text_wrapped(th.warn, m->report_status, 520);
    ImGui::Spacing();
    if (ImGui::Button(np_tr("Cancel"), ImVec2(120, 0)))
        m->report_open = false;
    ImGui::SameLine();
    // With netplay switched off the table is treated as absent, which disables sending but leaves
    // the dialog readable and closable.
    const SkiffLauncherCNetplayCallbacks* np = m->netplay_enabled ? m->netplay : nullptr;
    const bool can_send = np && np->chat_report && m->report_message_id[0];
    // can_send does not change between the two tests, so BeginDisabled and EndDisabled stay
    // paired.
    if (!can_send)
        ImGui::BeginDisabled();
    const bool send = ImGui::Button(np_tr("Send Report"), ImVec2(150, 0));
    if (!can_send)
        ImGui::EndDisabled();
    // report_open is tested again because Cancel may have cleared it earlier in this frame.
    if (send && can_send && m->report_open) {
        m->report_message_id[sizeof m->report_message_id - 1] = 0;
        // The callback takes an array of message ids with a count; this dialog reports one at a
        // time.
        const char* ids[1] = {m->report_message_id};
        // On failure the dialog stays open with the reason and note intact, ready for another try.
        // On success the message goes to netplay_status, since report_status is drawn only inside
        // this dialog.
        if (np->chat_report(np->user, ids, 1, k_reasons[m->report_reason].key, m->report_note) != 0)
            set(m->report_status, "Could not send the report. Are you still connected?");
        else {
            m->report_open = false;
            set(m->netplay_status, "Report sent to the moderation queue.");
        }
    }
    ImGui::EndPopup();
}

} // namespace

// Called every frame; each dialog decides for itself whether it is open.
void launcher_match_dialogs_draw(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay_enabled ? m->netplay : nullptr;
    // The two automatch dialogs use np without checking it, so this guard is their precondition.
    // The other two run regardless, and report_dialog makes its own check before sending.
    if (np) {
        automatch_dialog(m, np, th);
        match_found_dialog(m, np, th);
    }
    moderation_dialog(m, th);
    report_dialog(m, th);
}
