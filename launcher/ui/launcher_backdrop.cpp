// The backdrop behind the launcher's pages on Dear ImGui's background list: the theme's
// gradient from bg down to bg_glow at 42 % of the height and back to bg at the bottom, the
// accent's glow over the top 90 pixels, and the palette's scan lines every 3 pixels on the
// foreground list.
#include "launcher/ui/launcher_frame.h"

#include <imgui.h>

#include "launcher/ui/launcher_theme.h"

namespace {

constexpr float k_glow_split = 0.42f;
constexpr float k_glow_band = 90;
constexpr float k_glow_alpha = 0.1f;
constexpr float k_scan_pitch = 3;

ImU32 u32(const LauncherThemeColor& c, float alpha_scale = 1.0f)
{
    return ImGui::ColorConvertFloat4ToU32(ImVec4(c.r, c.g, c.b, c.a * alpha_scale));
}

} // namespace

void draw_crt_background(const LauncherTheme& th, float x, float y, float w, float h)
{
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const float split = y + k_glow_split * h;
    const ImU32 edge = u32(th.bg), mid = u32(th.bg_glow);
    bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, split), edge, edge, mid, mid);
    bg->AddRectFilledMultiColor(ImVec2(x, split), ImVec2(x + w, y + h), mid, mid, edge, edge);
    const ImU32 glow = u32(th.accent, k_glow_alpha), clear = u32(th.accent, 0.0f);
    bg->AddRectFilledMultiColor(ImVec2(x, y), ImVec2(x + w, y + k_glow_band), glow, glow, clear, clear);
    if (!th.scanlines)
        return;
    ImDrawList* fg = ImGui::GetForegroundDrawList();
    const ImU32 line = u32(th.scanline);
    for (float ly = y; ly < y + h; ly += k_scan_pitch)
        fg->AddLine(ImVec2(x, ly), ImVec2(x + w, ly), line, 1.0f);
}
