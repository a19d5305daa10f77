// The small widgets every card shares (see launcher_cards.h): the card frame that keeps the
// height its content took on the previous frame, the section heading, the tick/cross mark,
// the key/value row, the left ellipsis, the tooltips and the text link to a web page.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "launcher/core/launcher_text.h"
#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/plat_spawn_detached.h"

namespace {

// Draws small immediate-mode ImGui pieces at the current cursor and reports clicks to the caller.
// The cards are the only part with memory: a begin call pushes an entry on s_open,
// launcher_card_end pops it and, for an auto-sized card, stores the measured height that the next
// frame's begin reads. Begin and end calls therefore have to pair up and nest. Widgets that are
// not handed a theme take the launcher's current one, or the default palette when none is set.
constexpr float k_tooltip_delay = 0.40f;
// The UTF-8 bytes of the single character "…", three bytes long.
constexpr const char* k_ellipsis = "\xE2\x80\xA6";

// The content height each auto-sized card measured on its last frame, by child id.
std::unordered_map<ImGuiID, float>& card_heights()
{
    // Lives until the program exits and entries are never removed, so a card that disappears for a
    // while comes back at its last height.
    static std::unordered_map<ImGuiID, float> heights;
    return heights;
}
// The cards opened and not yet closed, innermost last: their id and whether they auto-size.
struct OpenCard {
    ImGuiID id;
    bool auto_size;
};
// Shared by both begin functions and launcher_card_end; a stack because cards can be nested.
ImVector<OpenCard> s_open;

const LauncherTheme& active_theme()
{
    // Built once, on the first call, and used whenever launcher_current_theme returns null.
    static LauncherTheme fallback = [] {
        LauncherTheme t{};
        launcher_theme_by_name(&t, nullptr);
        return t;
    }();
    const LauncherTheme* t = launcher_current_theme();
    return t ? *t : fallback;
}

} // namespace

// alpha_scale multiplies the colour's own alpha, so 0.5 on the 0.18 scanline colour gives 0.09.
ImVec4 launcher_col(const LauncherThemeColor& c, float alpha_scale) { return ImVec4(c.r, c.g, c.b, c.a * alpha_scale); }
unsigned launcher_u32(const LauncherThemeColor& c, float alpha_scale)
{
    // GetColorU32 also applies the style's global alpha, so colours drawn through a draw list fade
    // along with ordinary widgets.
    return ImGui::GetColorU32(launcher_col(c, alpha_scale));
}

// The height must be known before the content is drawn, so last frame's measurement is used and a
// change in content shows one frame later. With 120 px measured, a border and a vertical padding
// of 8, the child is 136 px high.
bool launcher_card_begin(const char* id, int window_flags, float width, bool border)
{
    // Taken before BeginChild, while the parent's id stack is current, so the key is the same each
    // frame.
    const ImGuiID key = ImGui::GetID(id);
    auto it = card_heights().find(key);
    const ImGuiStyle& st = ImGui::GetStyle();
    // A card never measured before starts one text line high and gets its real height on the next
    // frame.
    const float inner = it != card_heights().end() ? it->second : ImGui::GetTextLineHeight();
    const float h = inner + (border ? st.WindowPadding.y * 2 : 0);
    const bool shown = ImGui::BeginChild(id, ImVec2(width, h), border,
                                         window_flags | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    // Pushed even when BeginChild returned false, because ImGui requires EndChild in that case
    // too.
    s_open.push_back({key, true});
    return shown;
}

// Keeps the given height and records no measurement; the entry is pushed so that launcher_card_end
// can serve both kinds.
bool launcher_card_begin_fixed(const char* id, float width, float height, bool border, int window_flags)
{
    const bool shown = ImGui::BeginChild(id, ImVec2(width, height), border, window_flags);
    s_open.push_back({ImGui::GetID(id), false});
    return shown;
}

void launcher_card_end()
{
    if (s_open.empty()) {
        ImGui::EndChild();
        return;
    }
    const OpenCard card = s_open.back();
    s_open.pop_back();
    if (card.auto_size) {
        // Has to be read before EndChild, while the card is still the current window.
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        // The content's height: from the first item to the lowest one, without the last
        // item spacing.
        const float used = w->DC.CursorMaxPos.y - w->DC.CursorStartPos.y;
        // An empty card measures about 0, so one text line is stored to keep it from collapsing.
        card_heights()[card.id] = used > 1 ? used : ImGui::GetTextLineHeight();
    }
    ImGui::EndChild();
}

// Draws straight into the window's draw list, which does not move the cursor; the Dummy at the end
// claims the space.
void eyebrow_tracked(const char* caption)
{
    const LauncherTheme& th = active_theme();
    const char* text = caption ? caption : "";
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight();
    const ImU32 c = launcher_u32(th.focus);
    // A 3 px bar at the left, from 12 % to 90 % of the line height; the text starts 10 px in.
    dl->AddRectFilled(ImVec2(p.x, p.y + 0.12f * h), ImVec2(p.x + 3, p.y + 0.9f * h), c, 1.5f);
    float x = p.x + 10;
    for (const char* s = text; *s; s++) {
        dl->AddText(ImVec2(x, p.y), c, s, s + 1);
        // Advancing by the glyph width plus 2.2 px produces the wide letter spacing, which ImGui's
        // own text call does not offer.
        x += ImGui::CalcTextSize(s, s + 1).x + 2.2f;
    }
    ImGui::Dummy(ImVec2(x - p.x, h));
    ImGui::Spacing();
}

// Points are fractions of the text line height h around the middle line m, so the mark scales with
// the font. It takes up an h by h square.
void state_mark(bool ok, const LauncherTheme& th)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 p = ImGui::GetCursorScreenPos();
    const float h = ImGui::GetTextLineHeight(), x = p.x, m = p.y + h / 2;
    const ImU32 c = launcher_u32(ok ? th.good : th.warn);
    if (ok) {
        const ImVec2 pts[3] = {ImVec2(x + 0.16f * h, m), ImVec2(x + 0.40f * h, m + 0.26f * h),
                               ImVec2(x + 0.84f * h, m - 0.26f * h)};
        dl->AddPolyline(pts, 3, c, 0, 2.0f);
    } else {
        dl->AddLine(ImVec2(x + 0.22f * h, m - 0.24f * h), ImVec2(x + 0.78f * h, m + 0.24f * h), c, 2.0f);
        dl->AddLine(ImVec2(x + 0.78f * h, m - 0.24f * h), ImVec2(x + 0.22f * h, m + 0.24f * h), c, 2.0f);
    }
    ImGui::Dummy(ImVec2(h, h));
}

// Must run inside an open table with at least three columns; the third stays empty unless
// show_mark is set.
void kv_row(const char* key, const char* value, const LauncherTheme& th, bool show_mark, bool ok)
{
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(launcher_col(th.text_dim), "%s", launcher_i18n_text(key));
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value ? value : "");
    ImGui::TableSetColumnIndex(2);
    if (show_mark)
        state_mark(ok, th);
}

// Drops bytes from the front, one more each round, until the ellipsis and the rest fit: "abcd" is
// tried as "…bcd", "…cd", "…d". The first fit is the longest. The result is cut to out_size and
// always terminated; a null text counts as empty.
char* elide_left(const char* text, float max_width, char* out, size_t out_size)
{
    if (!out || !out_size)
        return out;
    const char* s = text ? text : "";
    const size_t n = std::strlen(s);
    auto put = [&](const char* v) { std::snprintf(out, out_size, "%s", v); };
    if (ImGui::CalcTextSize(s).x <= max_width) {
        put(s);
        return out;
    }
    // With a single byte nothing would remain after dropping one, so only the ellipsis is left.
    if (n < 2) {
        put(k_ellipsis);
        return out;
    }
    // Each candidate is measured whole (ellipsis plus the rest), so a long path still shows
    // its end rather than what fitted in a scratch buffer.
    const float dots = ImGui::CalcTextSize(k_ellipsis).x;
    for (size_t drop = 1; drop < n; drop++) {
        if (dots + ImGui::CalcTextSize(s + drop).x <= max_width) {
            std::snprintf(out, out_size, "%s%s", k_ellipsis, s + drop);
            return out;
        }
    }
    // Not even the last byte fits, so the ellipsis is written although it may itself be wider than
    // max_width.
    put(k_ellipsis);
    return out;
}

// Refers to the item submitted just before the call, so it has to follow that item directly.
void launcher_tooltip_delayed(const char* text, float wrap_width)
{
    // HoveredIdTimer is ImGui's internal count of how long the hovered id has been hovered, the
    // reason for imgui_internal.h. AllowWhenDisabled lets greyed-out items explain themselves.
    if (!text || !*text || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled) ||
        GImGui->HoveredIdTimer < k_tooltip_delay)
        return;
    // A width of zero or less means no wrapping; only line breaks in the text itself split it.
    if (wrap_width <= 0) {
        ImGui::SetTooltip("%s", text);
        return;
    }
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(wrap_width);
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void launcher_tooltip_now(const char* text)
{
    if (text && *text && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);
}

bool launcher_url_openable(const char* url)
{
    if (!url)
        return false;
    auto starts = [&](const char* prefix) {
        for (size_t i = 0; prefix[i]; i++) {
            char c = url[i];
            if (c >= 'A' && c <= 'Z')
                c = (char)(c + 32);
            // A url shorter than the prefix differs at its terminating zero, so the loop never
            // reads past the end.
            if (c != prefix[i])
                return false;
        }
        return true;
    };
    return (starts("http://") && url[7]) || (starts("https://") && url[8]);
}

// Returns true for a click even when the url was refused or the start failed; the result reports
// the click, not an opened page.
bool setup_url_link(const char* label, const char* url)
{
    const LauncherTheme& th = active_theme();
    ImGui::PushStyleColor(ImGuiCol_Text, launcher_col(th.link));
    ImGui::TextUnformatted(label ? label : "");
    ImGui::PopStyleColor();
    // Hover and click belong to the text just drawn, so both are read before anything else is
    // submitted.
    const bool hovered = ImGui::IsItemHovered();
    const bool clicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (hovered) {
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(a.x, b.y - 1), ImVec2(b.x, b.y - 1), launcher_u32(th.link), 1.0f);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::SetTooltip("%s", url ? url : "");
    }
    // This check also rejects null, so argv never holds a null url ahead of its terminator.
    if (clicked && launcher_url_openable(url)) {
        const char* argv[] = {"xdg-open", url, nullptr};
        if (!plat_spawn_detached(argv))
            std::fprintf(stderr, "launcher: could not start xdg-open for %s\n", url);
    }
    return clicked;
}
