// Chat views, the player menu and country flags (see launcher_chat.h). The log is fetched
// again every frame, so ignoring a player hides their lines at once; the input converts typed
// emoji to glyphs as it goes and back to their sequences when the line is sent.
#include "launcher/ui/launcher_chat.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_emoji.h"
#include "launcher/ui/launcher_theme.h"

namespace {

constexpr int k_mode_online = 2;
// The Send button's width is also subtracted from the input's, together with the gap, so both fit
// on one row.
constexpr float k_send_width = 72;
constexpr float k_send_gap = 8;
constexpr float k_line_gap = 6;
constexpr size_t k_chat_text_bytes = 640;
constexpr size_t k_chat_name_bytes = 128;
constexpr size_t k_menu_name_bytes = 96;
constexpr size_t k_flag_bytes = 32;
// The caller's input buffer must be at least this large, since ImGui edits it up to this size. The
// trimmed copy has the same size and so always has room for its terminator.
constexpr size_t k_input_bytes = 256;

ImVec4 col(const LauncherThemeColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }
// The palette's secondary highlight, muted text and success colours.
ImVec4 highlight(const LauncherTheme& t) { return col(t.link); }
ImVec4 text_muted(const LauncherTheme& t) { return col(t.text_dim); }
ImVec4 ok(const LauncherTheme& t) { return col(t.good); }

// A null source gives an empty string, and a long one is cut to fit with its terminator.
void copy_text(char* dst, size_t cap, const char* src) { std::snprintf(dst, cap, "%s", src ? src : ""); }

// The input without leading and trailing spaces (only ' '), restored and sent. 1 when sent.
void send_input(LauncherModel* model, const ChatPanelIo& io, char* input, const char* fail_text)
{
    const char* b = input;
    while (*b == ' ')
        b++;
    size_t n = std::strlen(b);
    while (n > 0 && b[n - 1] == ' ')
        n--;
    // A line of spaces alone is neither sent nor reported, and stays in the input.
    if (n == 0)
        return;
    char trimmed[k_input_bytes];
    std::memcpy(trimmed, b, n);
    trimmed[n] = 0;
    char raw[LAUNCHER_EMOJI_RESTORE_BYTES];
    emoji_restore(trimmed, raw);
    // A missing send function counts as a failure. The typed line is kept in that case, so the
    // user can try again; it is cleared only once accepted.
    if (!io.send || io.send(io.chat_ctx, raw) != 0) {
        copy_text(model->lobby_status, sizeof model->lobby_status, fail_text);
        return;
    }
    input[0] = 0;
}

void tooltip(const char* text, bool when_disabled)
{
    // ImGui does not report a disabled item as hovered unless asked, and Ignore Player is disabled
    // exactly when its tooltip explains why.
    if (ImGui::IsItemHovered(when_disabled ? ImGuiHoveredFlags_AllowWhenDisabled : ImGuiHoveredFlags_None))
        ImGui::SetTooltip("%s", launcher_i18n_text(text));
}

} // namespace

ChatPanelIo launcher_chat_lobby_io(const SkiffLauncherCNetplayCallbacks* table)
{
    if (!table)
        return ChatPanelIo{};
    // The values follow the field order of ChatPanelIo: context, send, count, get. Null functions
    // are passed along, and draw_chat_panel and send_input test for them.
    return ChatPanelIo{table->user, table->chat_send, table->chat_count, table->chat_get};
}

ChatPanelIo launcher_chat_server_io(const SkiffLauncherCNetplayCallbacks* table)
{
    if (!table)
        return ChatPanelIo{};
    return ChatPanelIo{table->user, table->server_chat_send, table->server_chat_count, table->server_chat_get};
}

void draw_chat_panel(LauncherModel* model, const LauncherTheme& theme, const ChatPanelIo& io, const char* id,
                     const char* title, const char* empty_text, const char* hint, const char* fail_text, char* input,
                     uint32_t* seen, bool* refocus)
{
    // The id scopes the fixed names below, such as ##chat_log, so two chat views do not share
    // their state.
    ImGui::PushID(id);
    ImGui::TextColored(highlight(theme), "%s", launcher_i18n_text(title));
    ImGui::Spacing();

    // Leaves one input row plus 10 pixels below the log, but never less than 80 for the log
    // itself: 400 available with a 24-pixel row gives 366, while 100 gives 80.
    const float log_h = std::max(ImGui::GetContentRegionAvail().y - (ImGui::GetFrameHeight() + 10), 80.0f);
    ImGui::BeginChild("##chat_log", ImVec2(0, log_h), true);
    ImGui::PushTextWrapPos(0.0f);
    const int32_t count = io.count ? io.count(io.chat_ctx) : 0;
    uint32_t last_seq = 0;
    if (count < 1) {
        ImGui::TextColored(text_muted(theme), "%s", launcher_i18n_text(empty_text));
    } else {
        char text[k_chat_text_bytes], name[k_chat_name_bytes];
        for (int32_t i = 0; i < count; i++) {
            SkiffLauncherCNetplayChatMessage m{};
            if (!io.get || !io.get(io.chat_ctx, i, &m))
                continue;
            // The callback fills fixed arrays, so each is terminated here before being read as a
            // string.
            m.from[sizeof m.from - 1] = m.mid[sizeof m.mid - 1] = m.from_account[sizeof m.from_account - 1] = 0;
            m.text[sizeof m.text - 1] = 0;
            // Recorded before the ignore test, so a hidden line still counts as the newest and
            // moves the log to its end.
            last_seq = uint32_t(m.seq);
            if (m.system) {
                emoji_display(m.text, text, sizeof text);
                ImGui::TextColored(text_muted(theme), "%s", text);
                continue;
            }
            if (!m.is_self && skiff_moderation_is_ignored(m.from_account))
                continue;
            // The skips above come before this push, which keeps it paired with the pop. The index
            // also gives each line's player menu its own popup.
            ImGui::PushID(int(i));
            emoji_display(m.from[0] ? m.from : "?", name, sizeof name);
            ImGui::TextColored(m.is_self ? ok(theme) : col(theme.accent), "%s", name);
            // Must directly follow the name, because the menu attaches to the last drawn item.
            if (!m.is_self)
                np_player_menu(model, theme, m.from_account, m.from, m.mid);
            ImGui::SameLine(0, k_line_gap);
            emoji_display(m.text, text, sizeof text);
            ImGui::TextUnformatted(text);
            ImGui::PopID();
        }
    }
    // Compares for difference and not for growth, so a log that starts again from a lower number
    // scrolls too. It runs before EndChild because the scroll applies to the current window; an
    // unchanged log leaves the reader's position alone.
    if (seen && last_seq != *seen) {
        ImGui::SetScrollHereY(1.0f);
        *seen = last_seq;
    }
    ImGui::PopTextWrapPos();
    ImGui::EndChild();

    ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - k_send_width - k_send_gap);
    // The focus request applies to the next widget, so it must stay just ahead of the input.
    if (refocus && *refocus) {
        ImGui::SetKeyboardFocusHere();
        *refocus = false;
    }
    const bool entered =
        ImGui::InputTextWithHint("##chat_edit", launcher_i18n_text(hint), input, k_input_bytes,
                                 ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit |
                                     ImGuiInputTextFlags_CallbackAlways,
                                 emoji_input_callback);
    // Enter takes the focus out of the input; the flag returns it on the next frame so the user
    // can keep typing. A click on Send does not set it.
    if (entered && refocus)
        *refocus = true;
    ImGui::SameLine(0, k_send_gap);
    const bool clicked = ImGui::Button(launcher_i18n_text("Send"), ImVec2(k_send_width, 0));
    if (entered || clicked)
        send_input(model, io, input, fail_text);
    ImGui::PopID();
}

void np_player_menu(LauncherModel* model, const LauncherTheme& theme, const char* account_id, const char* display_name,
                    const char* message_id)
{
    if (!model || model->netplay_mode != k_mode_online)
        return;
    // EndPopup may be called only when this returns true, hence the plain return.
    if (!ImGui::BeginPopupContextItem("##player_menu", ImGuiPopupFlags_MouseButtonRight))
        return;
    const char* shown = display_name && display_name[0] ? display_name : "Player";
    char name[k_menu_name_bytes];
    emoji_display(shown, name, sizeof name);
    ImGui::TextColored(text_muted(theme), "%s", name);
    ImGui::Separator();
    if (account_id && account_id[0]) {
        // As used here, level 0 is no restriction, 1 is ignored and 2 is blocked.
        const int level = skiff_moderation_level(account_id);
        const bool blocked = level == 2;
        // Toggles between 0 and 1. A blocked player shows it ticked but disabled, so a click
        // cannot lower a block to an ignore.
        if (ImGui::MenuItem(launcher_i18n_text("Ignore Player"), nullptr, level != 0, !blocked))
            skiff_moderation_set(account_id, display_name, level == 0 ? 1 : 0);
        tooltip(blocked ? "Already blocked, which includes this" : "Hide their chat. They can still be in your lobby.",
                true);
        if (ImGui::MenuItem(launcher_i18n_text("Block Player"), nullptr, blocked))
            skiff_moderation_set(account_id, display_name, blocked ? 0 : 2);
        tooltip("Hide their chat, hide them from the lists, and ask the matchmaker not to pair you.", false);
        // Reporting needs a message id and a table with a report function; without them the menu
        // simply ends with the moderation list.
        if (message_id && message_id[0] && model->netplay_enabled && model->netplay && model->netplay->chat_report) {
            ImGui::Separator();
            if (ImGui::MenuItem(launcher_i18n_text("Report Message..."))) {
                // The strings are copied because the chat view passes pointers into a message that
                // lasts for one pass of its loop, while the report stays open over later frames.
                copy_text(model->report_message_id, sizeof model->report_message_id, message_id);
                copy_text(model->report_player, sizeof model->report_player, shown);
                model->report_reason = 0;
                model->report_note[0] = 0;
                model->report_status[0] = 0;
                model->report_open = true;
            }
            tooltip("Send this line to the server's moderation queue. The server records what IT relayed, not text "
                    "from here.",
                    false);
        }
        ImGui::Separator();
        if (ImGui::MenuItem(launcher_i18n_text("Moderation list...")))
            model->moderation_list_open = true;
    } else {
        ImGui::TextColored(text_muted(theme), "%s", launcher_i18n_text("Signed-out players cannot be ignored:"));
        ImGui::TextColored(text_muted(theme), "%s", launcher_i18n_text("there is no account to remember."));
    }
    ImGui::EndPopup();
}

void np_draw_country_flag(const LauncherTheme& theme, const char* code)
{
    // The second character is read only after the first proved non-zero, so an empty string is not
    // read past its end.
    if (!code || !code[0] || !code[1])
        return;
    char a = code[0], b = code[1];
    if (a >= 'a' && a <= 'z')
        a = char(a - 'a' + 'A');
    if (b >= 'a' && b <= 'z')
        b = char(b - 'a' + 'A');
    // Anything but two letters draws nothing, not even the gap. Only the first two characters
    // count, so "usa" is treated as US.
    if (a < 'A' || a > 'Z' || b < 'A' || b > 'Z')
        return;
    // The directwrite backend is not relied on for flags: with it, a pair is drawn as a flag only
    // when skiff_emoji_flags_has reports it, and otherwise as bracketed letters.
    if (skiff_emoji_flags_has(a, b) ||
        (skiff_emoji_backend_available() && std::strcmp(skiff_emoji_backend_name(), "directwrite") != 0)) {
        // Builds the two Unicode regional indicators in UTF-8, where only the last byte varies,
        // from 0xA6 for A to 0xBF for Z. US gives 0xBA and 0xB8.
        const char pair[9] = {char(0xF0), char(0x9F), char(0x87), char(0xA6 + (a - 'A')),
                              char(0xF0), char(0x9F), char(0x87), char(0xA6 + (b - 'A')), 0};
        char shown[k_flag_bytes];
        emoji_display(pair, shown, sizeof shown);
        ImGui::TextUnformatted(shown);
        if (ImGui::IsItemHovered())
            ImGui::SetTooltip("%c%c", a, b);
    } else {
        ImGui::TextColored(text_muted(theme), "[%c%c]", a, b);
    }
    // Follows both forms, so the caller's next item, usually a name, lands beside the flag.
    ImGui::SameLine(0, k_line_gap);
}
