// What the Mods page tests share: the card tests' Dear ImGui context over the model fixture
// with the fake mod provider in the model, the page as the frame's body, typing into the
// keyboard's field, and a stand-in xdg-open first on PATH that writes its arguments, one a
// line, to a file of its own per start.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "launcher/ui/launcher_mods.h"
#include "launcher/ui/launcher_cards.h"
#include "tests/launcher/ui/cards/card_ui.h"
#include "tests/support/fake_mod_provider.h"

class ModsUi : public CardUi {
protected:
    static constexpr int k_enter = 13;
    FakeModProvider mods;
    std::string saved_path_;

    void SetUp() override
    {
        CardUi::SetUp();
        page_w = 1200;
        ImGui::GetIO().KeyMap[ImGuiKey_Enter] = k_enter;
        saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    }
    void TearDown() override
    {
        setenv("PATH", saved_path_.c_str(), 1);
        CardUi::TearDown();
    }
    LauncherModel& page()
    {
        LauncherModel& m = init();
        m.mod_provider = &mods.table;
        body = [&m, this] { page_mods_draw(&m, theme); };
        return m;
    }
    // Types text into the field that has the keyboard, then Enter.
    void type(const std::string& text, bool enter = true)
    {
        for (char c : text)
            ImGui::GetIO().AddInputCharacter((unsigned)c);
        frame(2);
        if (!enter)
            return;
        ImGui::GetIO().KeysDown[k_enter] = true;
        frame();
        ImGui::GetIO().KeysDown[k_enter] = false;
        frame(2);
    }
    // A page's feature with the given group, name, channel and state.
    FakeModFeature& feature(const std::string& pkg, const std::string& id, const std::string& group,
                            const std::string& name, int channel = 0, bool on = false)
    {
        if (!mods.package(pkg.c_str()))
            mods.add_package(pkg, "Package " + pkg);
        FakeModFeature& f = mods.add_feature(pkg, id, false, on);
        std::snprintf(f.record.group, sizeof f.record.group, "%s", group.c_str());
        std::snprintf(f.record.name, sizeof f.record.name, "%s", name.c_str());
        f.record.channel = channel;
        return f;
    }

    // The stand-in opener: each start writes its argument count and arguments to a file of
    // its own (starts may overlap).
    void fake_opener()
    {
        const std::filesystem::path bin = dir_ / "bin";
        std::filesystem::create_directories(bin / "opened");
        write_file(bin / "xdg-open", "#!/bin/sh\n{ echo $#; printf '%s\\n' \"$@\"; } > \"" + (bin / "opened").string() +
                                         "/$$.tmp\" && mv \"" + (bin / "opened").string() + "/$$.tmp\" \"" +
                                         (bin / "opened").string() + "/$$\"\n");
        std::filesystem::permissions(bin / "xdg-open", std::filesystem::perms::owner_all);
        setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
    }
    // What the opener was started with so far, one text per start ("1\nURL\n"), sorted, after
    // a wait of up to wait_ms for expected starts.
    std::vector<std::string> opened(size_t expected, int wait_ms = 3000)
    {
        std::vector<std::string> out;
        for (int t = 0; t <= wait_ms; t += 50) {
            out.clear();
            for (const auto& e : std::filesystem::directory_iterator(dir_ / "bin" / "opened"))
                if (e.path().extension() != ".tmp")
                    out.push_back(read_file_text(e.path()));
            if (out.size() >= expected)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::sort(out.begin(), out.end());
        return out;
    }
    // Clicks the text run holding s (its first glyph) with the mouse.
    void click_text(const std::string& s)
    {
        const std::vector<Run> r = find(s);
        ASSERT_FALSE(r.empty()) << s << " in\n" << text;
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = ImVec2(r[0].at.x + 3, r[0].at.y + 6);
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-1, -1);
        frame();
    }
    bool log_has(const std::string& call) const
    {
        for (const std::string& c : mods.calls)
            if (c == call)
                return true;
        return false;
    }
};
