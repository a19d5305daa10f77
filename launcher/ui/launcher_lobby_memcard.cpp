// P2's memory card in a room: whether this player has a slot-1 card to offer, the pictogram
// beside P2's name with its states, clicks and tooltips, and the page's line while the card is
// in. A member that published a card offer runs a launcher that can bring one; its has_card
// and share are what that offer says.
#include <cstdio>

#include <imgui.h>

#include "launcher/core/launcher_model.h"
#include "launcher/ui/launcher_cards.h"
#include "launcher/ui/launcher_lobby.h"
#include "launcher/ui/launcher_np_widgets.h"

namespace {

bool guests_allowed(const SkiffLauncherCNetplayCallbacks* np)
{
    return np->guest_memcard_get ? np->guest_memcard_get(np->user) != 0 : true;
}

// The pictogram: outline, label strip and contact block inside the 26 x 18 box at a.
void pictogram(ImVec2 a, ImVec2 size, ImU32 col, bool filled, ImU32 fill)
{
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float w = size.x, h = size.y, r = 0.18f * h;
    const ImVec2 b(a.x + w, a.y + h);
    if (filled)
        dl->AddRectFilled(a, b, fill, r);
    dl->AddRect(a, b, col, r, 0, 1.5f);
    dl->AddRectFilled(ImVec2(a.x + 0.16f * w, a.y + 0.24f * h), ImVec2(b.x - 0.16f * w, a.y + 0.5f * h), col, r * 0.5f);
    dl->AddRectFilled(ImVec2(a.x + 1.5f, b.y - 0.22f * h), ImVec2(a.x + 0.42f * w, b.y - 1.5f), col);
}

} // namespace

int lobby_local_card(const LauncherModel* m)
{
    const SkiffLauncherCSettings& s = m->settings;
    if (s.memcard_enabled[0] <= 0)
        return 0;
    return !s.memcard_path[0][0] || !m->memcard_inspected[0] || m->memcard_formatted[0];
}

LobbyCardFacts lobby_memcard_facts(const SkiffLauncherCNetplayMember& r, bool guests_ok, bool is_host)
{
    LobbyCardFacts f{};
    const bool capable = r.memcard_offer_present != 0, has = r.has_card != 0;
    f.in = capable && has && r.share && guests_ok;
    f.clickable = r.is_self ? capable && has : is_host && (!guests_ok || f.in);
    f.lit = (!guests_ok && capable) || (capable && has);
    const char* name = r.display_name;
    if (f.in)
        std::snprintf(f.tip, sizeof f.tip,
                      "P2's memory card is in: %s brings their slot-1 card and it becomes\nslot 2 for everyone this "
                      "match. The host's slot-2 card is not used.%s",
                      name, f.clickable ? "\nClick to turn it off." : "");
    else if (!guests_ok && capable)
        std::snprintf(f.tip, sizeof f.tip,
                      "Guest memory cards are turned off by the host \xE2\x80\x94 the match uses the\nhost's slot "
                      "choices only.%s",
                      is_host ? "\nClick to allow P2's card." : "");
    else if (!capable)
        std::snprintf(f.tip, sizeof f.tip, "%s's launcher cannot bring a memory card (older build).", name);
    else if (!has && r.is_self)
        std::snprintf(f.tip, sizeof f.tip, "%s",
                      "No memory card enabled in your slot 1. Enable one on the\ndashboard to bring it to the match.");
    else if (!has)
        std::snprintf(f.tip, sizeof f.tip, "%s has no slot-1 memory card to bring.", name);
    else if (r.is_self)
        std::snprintf(f.tip, sizeof f.tip, "%s",
                      "Bring your memory card: your slot-1 card becomes slot 2 for\neveryone this match (needed for "
                      "games like Skarnel where each\nplayer duels from their own card). Click to turn it on.");
    else
        std::snprintf(f.tip, sizeof f.tip, "%s has a memory card but has not offered it. Only %s can turn\nthat on.",
                      name, name);
    return f;
}

void lobby_memcard_toggle(LauncherModel* m, const SkiffLauncherCNetplayMember& r, bool is_host,
                          const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    const LobbyCardFacts f = lobby_memcard_facts(r, guests_allowed(np), is_host);
    const ImVec2 size(26, 18);
    ImGui::SameLine();
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const float line = ImGui::GetTextLineHeight();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + (line - size.y) * 0.5f));
    const ImVec2 a = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##p2_memcard", size);
    const bool hovered = ImGui::IsItemHovered();
    LauncherThemeColor col = f.in ? th.accent : !f.lit ? th.border : hovered && f.clickable ? th.text : th.text_dim;
    LauncherThemeColor fill = th.accent;
    fill.a *= hovered ? 0.55f : 0.35f;
    pictogram(a, size, np_u32(col), f.in, np_u32(fill));
    if (hovered && f.clickable)
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    launcher_tooltip_now(np_tr(f.tip));
    if (!clicked || !f.clickable)
        return;
    if (r.is_self) {
        if (np->memcard_offer_set)
            np->memcard_offer_set(np->user, lobby_local_card(m), !r.share);
    } else if (np->guest_memcard_set)
        np->guest_memcard_set(np->user, !f.in);
}

void lobby_memcard_line(LauncherModel* m, const LobbySnapshot& s, const LauncherTheme& th)
{
    const SkiffLauncherCNetplayCallbacks* np = m->netplay;
    if (s.seat_count < 2 || !s.player_present[1] || !np->memcard_offer_set)
        return;
    const SkiffLauncherCNetplayMember& p2 = s.players[1];
    if (!p2.memcard_offer_present || !p2.has_card || !p2.share || !guests_allowed(np))
        return;
    char line[160];
    std::snprintf(line, sizeof line, np_tr("P2 (%s) brings their memory card \xE2\x80\x94 it is slot 2 for everyone "
                                           "this match."),
                  p2.display_name);
    np_text(th.text_dim, line);
}
