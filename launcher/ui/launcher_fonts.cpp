// Fonts, emoji glyphs and the style (see launcher_fonts.h). Dear ImGui here keeps 16-bit
// characters, so nothing above U+FFFF enters the atlas: there is no monochrome emoji merge and
// the sprites take private-use codepoints. Fonts are rasterised at the UI scale and drawn with
// the inverse global scale.
#include "launcher/ui/launcher_fonts.h"

#include <imgui.h>

#include <cstdio>
#include <cstring>
#include <fstream>

#include "launcher/ui/launcher_backend.h"
#include "launcher/ui/launcher_theme.h"
#include "platform/sdl/imgui/plat_sdl_imgui.h"

namespace {

// Keeps the backend line in apply_scale to one print per process, since rebuilds can be frequent
// and nothing here sets it back.
bool s_logged_backend = false;
int s_font_builds = 0;

// Pairs of first and last code point, ended by 0. The atlas keeps the pointer until Build reads
// it, so these tables need static storage.
const ImWchar kRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
const ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                 0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};

// A missing or empty path is a normal case: apply_scale then takes the default font or leaves out
// that merge. The check comes first because Dear ImGui may assert on a file it cannot open.
bool readable(const std::string& path)
{
    if (path.empty())
        return false;
    std::ifstream in(path, std::ios::binary);
    return bool(in);
}

ImVec4 col(const LauncherThemeColor& c) { return ImVec4(c.r, c.g, c.b, c.a); }

// Renders the known sprites again at a new size. Sequences and code points stay as they are, so
// texts already in display form keep their meaning.
void render_sprites(int px)
{
    g_emoji_px = px;
    // launcher_emoji_render_sprite adds each sprite's bytes to this total, so it has to start from
    // zero here or the old size would be counted too.
    g_emoji_sprite_bytes = 0;
    for (EmojiSprite& s : g_emoji_sprites) {
        // Cleared here as well as in the renderer, because a sprite skipped by the byte bound must
        // not keep pixels of the old size. The total is tested before each render, so the last one
        // admitted may take it past the bound.
        s.ready = false;
        s.rgba.clear();
        if (g_emoji_sprite_bytes <= LAUNCHER_EMOJI_MAX_SPRITE_BYTES)
            launcher_emoji_render_sprite(s, px);
    }
}

// Starts from a fresh ImGuiStyle, so values from an earlier theme do not linger, and replaces the
// live style in one assignment at the end.
void style_from(const LauncherTheme& t)
{
    ImGuiStyle style;
    ImGui::StyleColorsDark(&style);
    style.WindowPadding = ImVec2(t.space_l, t.space_l);
    style.WindowRounding = style.ChildRounding = t.radius_l;
    style.FrameRounding = style.GrabRounding = t.radius_s;
    style.FramePadding = style.ItemSpacing = ImVec2(t.space_m, t.space_s);
    style.ChildBorderSize = style.FrameBorderSize = 1;
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = col(t.text);
    c[ImGuiCol_TextDisabled] = col(t.text_dim);
    c[ImGuiCol_WindowBg] = col(t.bg);
    c[ImGuiCol_ChildBg] = c[ImGuiCol_PopupBg] = c[ImGuiCol_ScrollbarBg] = col(t.panel);
    c[ImGuiCol_Border] = c[ImGuiCol_ScrollbarGrab] = c[ImGuiCol_Separator] = col(t.border);
    c[ImGuiCol_FrameBg] = c[ImGuiCol_Button] = col(t.frame);
    c[ImGuiCol_FrameBgHovered] = c[ImGuiCol_FrameBgActive] = c[ImGuiCol_ScrollbarGrabHovered] =
        c[ImGuiCol_ButtonHovered] = c[ImGuiCol_Header] = c[ImGuiCol_HeaderHovered] = col(t.frame_hover);
    c[ImGuiCol_CheckMark] = c[ImGuiCol_ButtonActive] = c[ImGuiCol_HeaderActive] = col(t.accent);
    // No link colour here: link texts push the theme's link colour as their text colour.
    c[ImGuiCol_NavHighlight] = col(t.focus);
    ImGui::GetStyle() = style;
}

} // namespace

int launcher_backend_font_builds(void) { return s_font_builds; }

// Until the next apply_scale the size is below 1, and emoji_display passes sequences through as
// raw text.
void launcher_fonts_reset(void) { g_emoji_px = -1; }

// The steps depend on their order: fonts and sprite rectangles are registered, Build packs them,
// and then the sprite pixels are copied to the places it chose. Call it outside a frame, as Dear
// ImGui locks the atlas between NewFrame and the frame's end.
void apply_scale(const LauncherTheme& theme, float scale, const LauncherFontPaths& paths, bool upload)
{
    ImGuiIO& io = ImGui::GetIO();
    const float s = scale > 0 ? scale : 1.0f;
    const float px = theme.font_px * s;
    // Frees the old fonts, so ImFont pointers taken before this call are no longer valid;
    // g_emoji_font is set again below.
    io.Fonts->Clear();
    ImFontConfig cfg;
    cfg.OversampleH = cfg.OversampleV = 2;
    ImFont* main = nullptr;
    if (readable(paths.main))
        main = io.Fonts->AddFontFromFileTTF(paths.main.c_str(), px, &cfg, kRanges);
    if (!main) {
        ImFontConfig def = cfg;
        def.SizePixels = px;
        def.GlyphRanges = kRanges;
        main = io.Fonts->AddFontDefault(&def);
    }
    ImFontConfig merge = cfg;
    // Merged fonts add their glyphs to the main font. Where ranges overlap, the glyph added first
    // stays, so the main font wins over the Japanese one, and that over the symbols.
    merge.MergeMode = true;
    if (readable(paths.japanese))
        io.Fonts->AddFontFromFileTTF(paths.japanese.c_str(), px, &merge, io.Fonts->GetGlyphRangesJapanese());
    merge.PixelSnapH = true;
    if (readable(paths.symbols))
        io.Fonts->AddFontFromFileTTF(paths.symbols.c_str(), px, &merge, kSymbolRanges);
    // With a scale of 2, an 18 px theme font is rasterised at 36 px and drawn at half size, so
    // layout stays in unscaled units.
    io.FontGlobalScale = 1.0f / s;

    g_emoji_font = main;
    const int P = int(theme.font_px + 0.5f);
    if (P != g_emoji_px)
        render_sprites(P);
    bool any_rect = false;
    for (EmojiSprite& sp : g_emoji_sprites) {
        sp.atlas_rect = -1;
        if (main && sp.ready) {
            // Reserves space without pixels and ties it to the sprite's code point. With at most
            // 1024 sprites the last is U+E3FF, which fits ImWchar. The advance leaves one pixel
            // after the sprite.
            sp.atlas_rect = io.Fonts->AddCustomRectFontGlyph(main, ImWchar(sp.codepoint), sp.width, sp.height,
                                                          float(sp.width + 1),
                                                          ImVec2(0, (theme.font_px - float(sp.height)) / 2));
            any_rect = true;
        }
    }
    io.Fonts->Build();
    // Sprites keep their own colours: text colour tints only their alpha.
    for (const EmojiSprite& sp : g_emoji_sprites)
        if (sp.atlas_rect >= 0)
            if (ImFontGlyph* g = const_cast<ImFontGlyph*>(main->FindGlyphNoFallback(ImWchar(sp.codepoint))))
                g->Colored = 1;
    // The RGBA copy of the texture is made after Build and filled by hand. A rectangle at X 10, Y
    // 2 in a texture 512 wide has its second row at byte (3 * 512 + 10) * 4 = 6184.
    if (any_rect) {
        unsigned char* tex = nullptr;
        int tw = 0, th = 0;
        io.Fonts->GetTexDataAsRGBA32(&tex, &tw, &th);
        for (const EmojiSprite& sp : g_emoji_sprites) {
            if (sp.atlas_rect < 0 || !sp.ready)
                continue;
            const ImFontAtlasCustomRect* r = io.Fonts->GetCustomRectByIndex(sp.atlas_rect);
            const int w = sp.width < r->Width ? sp.width : r->Width, h = sp.height < r->Height ? sp.height : r->Height;
            for (int y = 0; y < h; y++)
                std::memcpy(tex + (size_t(r->Y + y) * size_t(tw) + r->X) * 4, sp.rgba.data() + size_t(y) * sp.width * 4,
                            size_t(w) * 4);
        }
    }
    g_emoji_atlas_dirty = false;
    if (!s_logged_backend) {
        s_logged_backend = true;
        std::fprintf(stderr, "[skf] color emoji backend: %s; flags: %s\n", skiff_emoji_backend_name(),
                     skiff_emoji_flags_available() ? "bundled sheet" : "provider");
    }
    // Has to follow the pixel copy, or the renderer would get empty sprite rectangles.
    if (upload)
        plat_sdl_imgui_recreate_font_texture();
    style_from(theme);
    s_font_builds++;
}
