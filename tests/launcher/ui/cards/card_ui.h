// What the card, picker, dialog and wizard tests share: a Dear ImGui context without a window
// over the model fixture, with the PlayStation theme and the launcher's Latin font. A frame
// draws a body inside a page window; what it drew as text is read back from the frame's draw
// lists (each glyph quad's texture corner names its character in the font atlas, its vertex
// colour its colour), buttons and fields are pressed by their ids through Dear ImGui's
// activation request, and an item's rectangle is found through the navigation record so the
// mouse can hover it.
#pragma once

#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "launcher/ui/launcher_picker.h"
#include "launcher/ui/launcher_theme.h"
#include "tests/launcher/core/launcher_model_fixture.h"

class CardUi : public LauncherModelTest {
protected:
    static constexpr float k_w = 1400, k_h = 1300;
    ImGuiContext* ctx = nullptr;
    LauncherTheme theme{};
    // A run of drawn text: its characters (UTF-8), colour and the first glyph's position.
    struct Run {
        std::string text;
        ImU32 col;
        ImVec2 at;
    };
    std::vector<Run> runs; // what the last frame drew, in drawing order
    std::string text;      // the runs joined, one a line
    std::map<std::pair<float, float>, ImFontGlyph> glyphs; // by the top-left texture corner
    std::function<void()> body;
    // A real window's platform and renderer steps around each frame (none: no window).
    std::function<void()> before_frame, after_frame;
    float page_w = 620, page_h = k_h;

    void SetUp() override
    {
        LauncherModelTest::SetUp();
        unsetenv("DISPLAY"); // no desktop dialog: requests go to the built-in browser
        ctx = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(k_w, k_h);
        static const ImWchar k_ranges[] = {0x0020, 0x00FF, 0x2000, 0x206F, 0x20AC, 0x20AC, 0};
        const std::string lato = CORVANE_BINARY_DIR "/tests/assets/fonts/LatoLatin-Regular.ttf";
        if (!std::filesystem::exists(lato) || !io.Fonts->AddFontFromFileTTF(lato.c_str(), 16.0f, nullptr, k_ranges))
            io.Fonts->AddFontDefault();
        unsigned char* px = nullptr;
        int w = 0, h = 0;
        io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
        launcher_theme_by_name(&theme, "ps");
        glyphs.clear();
        for (const ImFontGlyph& g : io.Fonts->Fonts[0]->Glyphs)
            if (g.Visible)
                glyphs[{g.U0, g.V0}] = g;
        g_picker = BuiltinPickerState();
        g_native_picker_failed = false;
    }
    void TearDown() override
    {
        g_picker = BuiltinPickerState();
        ImGui::DestroyContext(ctx);
        LauncherModelTest::TearDown();
    }

    // One frame of body inside the page window of width page_w.
    void frame(int count = 1)
    {
        for (int i = 0; i < count; i++) {
            ImGuiIO& io = ImGui::GetIO();
            io.DeltaTime = 1.0f / 60.0f;
            if (before_frame)
                before_frame();
            ImGui::NewFrame();
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(page_w, page_h));
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            if (body)
                body();
            ImGui::End();
            ImGui::Render();
            read_text();
            if (after_frame)
                after_frame();
        }
    }
    static void utf8(std::string& out, unsigned c)
    {
        if (c < 0x80)
            out += (char)c;
        else if (c < 0x800) {
            out += (char)(0xC0 | (c >> 6));
            out += (char)(0x80 | (c & 0x3F));
        } else {
            out += (char)(0xE0 | (c >> 12));
            out += (char)(0x80 | ((c >> 6) & 0x3F));
            out += (char)(0x80 | (c & 0x3F));
        }
    }
    // Glyph quads are four vertices from the glyph's top-left to its bottom-left corner; a run
    // ends at anything else, a change of line or colour, and a gap wider than a space splits
    // words.
    void read_text()
    {
        runs.clear();
        text.clear();
        const float space = ImGui::GetFont()->FindGlyph(' ')->AdvanceX;
        ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; dd && l < dd->CmdListsCount; l++) {
            const ImVector<ImDrawVert>& v = dd->CmdLists[l]->VtxBuffer;
            Run* cur = nullptr;
            float last_x = 0;
            for (int i = 0; i + 3 < v.Size;) {
                auto g = glyphs.find({v[i].uv.x, v[i].uv.y});
                if (g == glyphs.end() || v[i + 2].uv.x != g->second.U1 || v[i + 2].uv.y != g->second.V1) {
                    cur = nullptr;
                    i++;
                    continue;
                }
                // The pen position: the glyph's corner less its offset in the line.
                const ImVec2 p(v[i].pos.x - g->second.X0, v[i].pos.y - g->second.Y0);
                if (!cur || cur->col != v[i].col || std::abs(p.y - cur->at.y) > 1 || p.x < last_x - 1) {
                    runs.push_back({"", v[i].col, p});
                    cur = &runs.back();
                } else if (p.x - last_x > space * 0.5f)
                    cur->text += ' ';
                utf8(cur->text, g->second.Codepoint);
                last_x = p.x + g->second.AdvanceX;
                i += 4;
            }
        }
        for (const Run& r : runs)
            text += r.text + "\n";
    }
    // The screen rectangle the frame drew with the texture (zero when it did not).
    ImRect texture_rect(unsigned texture) const
    {
        ImRect r(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
        ImDrawData* dd = ImGui::GetDrawData();
        for (int l = 0; dd && l < dd->CmdListsCount; l++) {
            const ImDrawList* dl = dd->CmdLists[l];
            for (const ImDrawCmd& c : dl->CmdBuffer)
                if ((uintptr_t)c.TextureId == texture)
                    for (unsigned e = 0; e < c.ElemCount; e++)
                        r.Add(dl->VtxBuffer[c.VtxOffset + dl->IdxBuffer[c.IdxOffset + e]].pos);
        }
        return r.Min.x <= r.Max.x ? r : ImRect();
    }
    // The runs holding s.
    std::vector<Run> find(const std::string& s) const
    {
        std::vector<Run> out;
        for (const Run& r : runs)
            if (r.text.find(s) != std::string::npos)
                out.push_back(r);
        return out;
    }
    bool shows(const std::string& s) const { return text.find(s) != std::string::npos; }
    // Also when the text wrapped across lines (a long path, as under a long TMPDIR).
    bool shows_wrapped(const std::string& s) const
    {
        std::string joined = text;
        joined.erase(std::remove(joined.begin(), joined.end(), '\n'), joined.end());
        return joined.find(s) != std::string::npos;
    }
    // The first run that is exactly s, and how many are.
    const Run* run(const std::string& s) const
    {
        for (const Run& r : runs)
            if (r.text == s)
                return &r;
        return nullptr;
    }
    int runs_of(const std::string& s) const
    {
        int n = 0;
        for (const Run& r : runs)
            n += r.text == s;
        return n;
    }

    // The window whose name is name, or for a child the one named parent/name_XXXXXXXX.
    ImGuiWindow* window(const std::string& name) const
    {
        for (ImGuiWindow* w : ctx->Windows) {
            const std::string n = w->Name;
            if (n == name)
                return w;
            const size_t slash = n.rfind('/');
            if (slash != std::string::npos && n.compare(slash + 1, name.size() + 1, name + "_") == 0 &&
                n.size() == slash + 1 + name.size() + 9)
                return w;
        }
        return nullptr;
    }
    // The id of the item labelled by the last of path inside window, under the ids before it.
    ImGuiID id(const std::string& win, std::initializer_list<const char*> path) const
    {
        ImGuiWindow* w = window(win);
        if (!w)
            return 0;
        ImGuiID seed = w->ID;
        for (const char* p : path)
            seed = ImHashStr(p, 0, seed);
        return seed;
    }
    ImGuiID id(const std::string& win, int pushed, const char* label) const
    {
        ImGuiWindow* w = window(win);
        if (!w)
            return 0;
        return ImHashStr(label, 0, ImHashData(&pushed, sizeof pushed, w->ID));
    }
    // Presses the item (a button, checkbox or selectable) and draws two frames.
    void press(ImGuiID item)
    {
        ASSERT_NE(item, 0u);
        ImGui::ActivateItem(item);
        frame(2);
    }
    // Gives a text field the keyboard (as a click would) and draws two frames.
    void edit(ImGuiID item)
    {
        ASSERT_NE(item, 0u);
        ImGui::ActivateItem(item);
        ctx->NavNextActivateFlags = ImGuiActivateFlags_PreferInput;
        frame(2);
    }
    void press(const std::string& win, std::initializer_list<const char*> path) { press(id(win, path)); }
    // The combo's list open on screen (its window's name), after pressing the combo.
    std::string open_combo(ImGuiID combo)
    {
        press(combo);
        for (ImGuiWindow* w : ctx->Windows)
            if (std::string(w->Name).rfind("##Combo_", 0) == 0 && w->Active)
                return w->Name;
        ADD_FAILURE() << "no combo list open";
        return "";
    }
    // A mouse click at the item's centre, as a player's (a disabled item takes none); true
    // when the item became active.
    bool click(const std::string& win, ImGuiID item)
    {
        const ImRect r = rect(win, item);
        if (r.GetWidth() <= 0)
            return false;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = r.GetCenter();
        frame();
        io.MouseDown[0] = true;
        frame();
        const bool active = ctx->ActiveId == item;
        io.MouseDown[0] = false;
        frame(2);
        io.MousePos = ImVec2(-1, -1);
        frame();
        return active;
    }
    // The item's rectangle on screen (zero when it was not drawn).
    ImRect rect(const std::string& win, ImGuiID item)
    {
        ImGuiWindow* w = window(win);
        if (!w || !item)
            return ImRect();
        ImGui::SetFocusID(item, w);
        frame();
        const bool found = ctx->NavId == item;
        ImRect r = w->NavRectRel[0]; // relative to the window's content start
        r.Translate(w->DC.CursorStartPos);
        // Leave no keyboard navigation behind: it would take later presses and hovers.
        ctx->NavId = 0;
        ctx->NavWindow = nullptr;
        ctx->NavDisableHighlight = true;
        ctx->NavDisableMouseHover = false;
        if (!found)
            return ImRect();
        return r;
    }
    // Hovers the item for the seconds given and answers the frame's text.
    std::string hover(const std::string& win, ImGuiID item, float seconds = 0.1f)
    {
        const ImRect r = rect(win, item);
        if (r.GetWidth() <= 0)
            return "";
        ImGui::GetIO().MousePos = r.GetCenter();
        for (float t = 0; t <= seconds; t += 1.0f / 60.0f)
            frame();
        const std::string seen = text;
        ImGui::GetIO().MousePos = ImVec2(-1, -1);
        frame();
        return seen;
    }
};
