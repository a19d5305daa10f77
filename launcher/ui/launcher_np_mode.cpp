// The Netplay Mode page (LAN / Direct IP or online, with the saved sign-in's state) and the
// Sign In page that waits for the browser sign-in (see launcher_netplay.h).
#include "launcher/ui/launcher_netplay.h"

#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

// Draws the two pages that lead a player into netplay. Each draw first pumps the backend, then
// reads the account state and builds the page from it: 1 is a sign-in being checked or waited for,
// 2 signed in, 3 failed with a reason, and 0 none. The mode page sets netplay_mode to 1 for LAN or
// 2 for online and switches the view; the sign-in page goes online by itself once the state is 2.
// The two clocks here hold ImGui time, and 0 means that no wait is running.
double s_quiet_signin_since;   // page 8: a saved sign-in first seen being checked
double s_signin_waiting_since; // page 9: waiting for the browser began

constexpr const char* k_online_signin =
    "Find players on the lobby server. Sign in with your account so your name is yours across sessions.";

// Null while netplay is switched off, so callers test the result, and then each callback too,
// since a backend may leave callbacks out.
const SkiffLauncherCNetplayCallbacks* backend(const LauncherModel* m)
{
    return m->netplay_enabled ? m->netplay : nullptr;
}

// Without a backend or the callback the answer is 0, which the pages treat as not signed in.
int account_state(const SkiffLauncherCNetplayCallbacks* np)
{
    return np && np->account_state ? np->account_state(np->user) : 0;
}

// Shared by the online card and the sign-in page, so both ways in leave the same mode, list flag
// and status behind.
void go_online(LauncherModel* m)
{
    m->netplay_mode = 2;
    // np_connect_and_list sets this again once it has asked for a list in the new mode.
    m->netplay_listed = false;
    // An error left over from before would otherwise replace the connecting text at the next
    // np_ingest_last_error.
    if (const SkiffLauncherCNetplayCallbacks* np = m->netplay; np && np->clear_last_error)
        np->clear_last_error(np->user);
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "%s", "Connecting to lobby server\xE2\x80\xA6");
    launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
}

void pump(const LauncherModel* m)
{
    if (const SkiffLauncherCNetplayCallbacks* np = backend(m); np && np->pump)
        np->pump(np->user);
}

} // namespace

// The display-size choice of pages 3 and 8.
void np_view_combo(LauncherModel* m)
{
    // With fewer than two sizes there is nothing to choose, so the page gets no combo and no extra
    // spacing.
    if (m->netplay_view_count < 2 || !m->netplay_view_labels)
        return;
    ImGui::SetNextItemWidth(200);
    int view = m->settings.netplay_view;
    // The stored index may lie outside the current list; it then shows an empty preview instead of
    // reading past the labels.
    const char* preview = view >= 0 && view < m->netplay_view_count ? m->netplay_view_labels[view] : "";
    if (ImGui::BeginCombo("Your display##netplay_view", preview ? preview : "")) {
        for (int i = 0; i < m->netplay_view_count; i++) {
            // The index as ID keeps entries apart even when two labels have the same text.
            ImGui::PushID(i);
            if (ImGui::Selectable(m->netplay_view_labels[i] ? m->netplay_view_labels[i] : "", i == view))
                m->settings.netplay_view = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    // Stays outside the BeginCombo block, which runs only while the list is open, so the tooltip
    // also works on the closed combo.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", np_tr("Only changes your view. Other players can use a different size."));
    ImGui::Spacing();
}

// An invisible button takes the input and the card is painted over the same rectangle through the
// draw list. Returns true only on the frame of the click, and highlighted changes just the title
// and hover border colours.
bool np_mode_card(const LauncherTheme& th, const char* id, const char* title, const char* description, float width,
                  bool highlighted)
{
    ImGui::PushID(id);
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##card", ImVec2(width, 150));
    // Focus counts like hovering, so keyboard or gamepad navigation shows which card is chosen.
    const bool hot = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 q(p.x + width, p.y + 150);
    dl->AddRectFilled(p, q, np_u32(hot ? th.frame_hover : th.panel), 10);
    if (hot)
        dl->AddRect(p, q, np_u32(highlighted ? th.accent : th.focus), 10, 0, 2);
    else
        dl->AddRect(p, q, np_u32(th.border), 10, 0, 1);
    dl->AddText(ImVec2(p.x + 20, p.y + 18), np_u32(highlighted ? th.link : th.text), title);
    // The wrap width leaves 20 pixels on the left and 28 on the right: a 420 wide card wraps its
    // text at 372.
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), ImVec2(p.x + 20, p.y + 50), np_u32(th.text_dim), description,
                nullptr, width - 20 - 28);
    // The draw list does not move the layout, so the cursor is placed by hand 14 pixels below the
    // 150 high card.
    ImGui::SetCursorScreenPos(ImVec2(p.x, p.y + 164));
    ImGui::PopID();
    return clicked;
}

void page_netplay_mode_draw(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    pump(m);
    np_view_combo(m);
    np_text(th.link, np_tr("NETPLAY"));
    ImGui::Spacing();
    const float avail = ImGui::GetContentRegionAvail().x;
    np_text_wrapped(th.text_dim, np_tr("How do you want to play? You can change this any time by coming back here."),
                    avail < 760 ? avail : 760);
    ImGui::Dummy(ImVec2(0, 18));
    const float card_w = np_mode_card_width(avail);
    // Kept because each card moves the cursor below itself; the second card and the account line
    // are placed from this point.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    if (np_mode_card(th, "lan", np_tr("LAN / Direct IP"),
                     np_tr("Play with someone on your network, or connect straight to an address they give you. No "
                           "account, no lobby server."),
                     card_w, false)) {
        m->netplay_mode = 1;
        m->netplay_listed = false;
        if (np && np->clear_last_error)
            np->clear_last_error(np->user);
        // Removes a connecting text that go_online may have left, as LAN play starts with an empty
        // status.
        m->netplay_status[0] = 0;
        launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY);
    }
    // Sign-in is offered only when the backend can report a state, begin a login and says accounts
    // are available. Otherwise the online card leads straight to the lobby as a guest.
    const bool signin = np && np->account_available && np->account_state && np->account_login_begin &&
                        np->account_available(np->user) != 0;
    const int state = account_state(np);
    const double now = ImGui::GetTime();
    const char* description;
    bool enabled = true, still_checking = false;
    if (state == 1 && signin) {
        if (s_quiet_signin_since == 0 || now < s_quiet_signin_since) // a new run's clock starts again
            s_quiet_signin_since = now;
        // The card is held back for at most five seconds: a check first seen at 12.0 disables it
        // up to 17.0, and after that it can be clicked although the state is still 1.
        still_checking = now - s_quiet_signin_since > 5.0;
        enabled = still_checking;
        description = still_checking ? k_online_signin : "Checking your saved sign-in\xE2\x80\xA6";
    } else {
        // Any other state ends the wait, so a later check gets its own full five seconds.
        s_quiet_signin_since = 0;
        description = signin ? k_online_signin
                             : "Find players on the lobby server. This server does not offer sign-in, so you will "
                               "play as a guest.";
    }
    // Beside the first card with a gap of 24: cards 420 wide put this one 444 pixels to the right
    // of top.
    ImGui::SetCursorScreenPos(ImVec2(top.x + card_w + 24, top.y));
    // Disabling also lowers the style's alpha, which np_u32 picks up through GetColorU32, so the
    // hand-painted card dims too.
    if (!enabled)
        ImGui::BeginDisabled();
    const bool online = np_mode_card(th, "online", np_tr("Online Netplay"), np_tr(description), card_w, true);
    if (!enabled)
        ImGui::EndDisabled();
    if (online && enabled) {
        if (!signin || account_state(np) == 2)
            go_online(m);
        else
            launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_SIGN_IN);
    }
    // Counted from the top of the cards, this leaves 40 pixels under them whichever was drawn
    // last.
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + 190));
    if (signin && state == 2) {
        np_text(th.text_dim, np_tr("Signed in as"));
        ImGui::SameLine(0, 6);
        char handle[128];
        emoji_display(np->account_handle ? np->account_handle(np->user) : "", handle, sizeof handle);
        np_text(th.good, handle);
    } else if (signin && state == 1) {
        np_text(th.text_dim, np_tr(still_checking ? "Still checking your saved sign-in \xE2\x80\x94 you can continue as a guest."
                                                  : "Checking your saved sign-in\xE2\x80\xA6"));
    } else if (signin && state == 3) {
        const char* why = np->account_error ? np->account_error(np->user) : nullptr;
        char text[320];
        // The translated text is itself the format, so each translation must keep both %s. Without
        // a reason both are empty and the line ends after "Not signed in".
        std::snprintf(text, sizeof text, np_tr("Not signed in%s%s"), why && *why ? " \xE2\x80\x94 " : "",
                      why && *why ? why : "");
        np_text_wrapped(th.warn, text, 760);
    }
}

void page_netplay_signin_draw(LauncherModel* m, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = backend(m);
    pump(m);
    const int state = account_state(np);
    // Checked before anything is drawn, so a finished sign-in leaves the page at once, also when
    // it was already complete on arrival.
    if (state == 2) {
        go_online(m);
        return;
    }
    np_text(th.link, np_tr("SIGN IN"));
    ImGui::Spacing();
    np_text_wrapped(th.text,
                    np_tr("Signing in with your account gives you a name that is yours across sessions and devices, on "
                          "this server and any other that uses it."),
                    640);
    ImGui::Spacing();
    np_text_wrapped(th.text_dim,
                    np_tr("Online play on this server needs an account. LAN and Direct IP do not \xE2\x80\x94 go back "
                          "and pick those to play without signing in."),
                    640);
    ImGui::Dummy(ImVec2(0, 16));
    if (state != 1) {
        // Clears the clock so that the next wait is measured from its own start.
        s_signin_waiting_since = 0;
        // The button comes first in the condition so that it is drawn even without a backend; a
        // click then does nothing.
        if (ImGui::Button(np_tr("Sign in with your account"), ImVec2(240, 40)) && np && np->account_login_begin)
            np->account_login_begin(np->user);
        const char* why = state == 3 && np && np->account_error ? np->account_error(np->user) : nullptr;
        if (why && *why) {
            ImGui::Spacing();
            np_text_wrapped(th.warn, why, 640);
        }
    } else {
        const double now = ImGui::GetTime();
        // Starts on the first waiting frame. A time before the stored one means the ImGui clock
        // began again, and the old start would hold the retry back too long.
        if (s_signin_waiting_since == 0 || now < s_signin_waiting_since)
            s_signin_waiting_since = now;
        np_text(th.link, np_tr("Waiting for your account sign-in\xE2\x80\xA6"));
        np_text_wrapped(th.text_dim,
                        np_tr("Finish signing in on the page that opened in your browser. This screen will move on by "
                              "itself."),
                        640);
        // Waiting since 30.0 brings up the retry after 40.0; until then only the browser hint
        // shows.
        if (now - s_signin_waiting_since > 10.0) {
            ImGui::Spacing();
            np_text(th.text_dim,
                    np_tr("Still waiting. If the browser never opened, or you closed the page, start again:"));
            ImGui::Spacing();
            if (ImGui::Button(np_tr("Retry Sign In"), ImVec2(240, 36))) {
                // Restarting the clock hides the retry for another ten seconds while the new
                // attempt runs.
                s_signin_waiting_since = now;
                if (np && np->account_login_begin)
                    np->account_login_begin(np->user);
            }
        }
    }
    ImGui::Dummy(ImVec2(0, 20));
    if (ImGui::Button(np_tr("Back"), ImVec2(120, 34)))
        launcher_model_set_view(m, LAUNCHER_VIEW_NETPLAY_MODE);
}
