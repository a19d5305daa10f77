// What the Controller card tests share: the card harness with the console's binding files
// loaded in the scratch folder, the front end's pad list emptied after each test, ids under
// pushed integers, and how a drawn text looks (its run, drawn disabled).
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>

#include "launcher/core/launcher_binds.h"
#include "launcher/ui/launcher_backend.h"
#include "tests/launcher/ui/cards/card_ui.h"
#include "tests/launcher/ui/controls/controls_support.h"

class ControlsCardUi : public CardUi {
protected:
    void TearDown() override
    {
        g_pad_count = 0;
        std::memset(g_pads, 0, sizeof g_pads);
        CardUi::TearDown();
    }
    // The binding model keeps these paths: they outlive every model of the test.
    const std::string config_ = (dir_ / "config.ini").string();
    const std::string keybinds_ = (dir_ / "keybinds.ini").string();
    LauncherModel& load_binds()
    {
        LauncherModel& m = init();
        launcher_binds_load(&m, config_.c_str(), keybinds_.c_str());
        return m;
    }
    // The id of label under the pushed integers inside window (or under seed).
    ImGuiID nested(const std::string& win, std::initializer_list<int> pushed, const char* label, ImGuiID seed = 0)
    {
        ImGuiWindow* w = window(win);
        if (!w)
            return 0;
        if (!seed)
            seed = w->ID;
        for (int v : pushed)
            seed = ImHashData(&v, sizeof v, seed);
        return ImHashStr(label, 0, seed);
    }
    // Drawn with Dear ImGui's disabled alpha.
    bool disabled(const std::string& s)
    {
        const Run* r = run(s);
        EXPECT_NE(r, nullptr) << s << "\n" << text;
        return r && ((r->col >> IM_COL32_A_SHIFT) & 0xFF) < 0xC0;
    }
};
