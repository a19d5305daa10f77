// What the room page tests share: the card tests' Dear ImGui context over the model fixture
// with the scriptable netplay table and the fake mod provider, a room the table reports as
// joined, and counts over the table's call log.
#pragma once

#include <string>

#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "tests/launcher/ui/cards/card_ui.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/fake_netplay.h"

class LobbyUi : public CardUi {
protected:
    FakeNetplay np;
    FakeModProvider mods;

    // A model in a room of the given size, hosted by this player or not, with a verified image
    // or none.
    LauncherModel& joined(bool host, bool verified, int seats)
    {
        fake_launcher_host_fill(&info_, &np.table, &mods.table);
        LauncherModel& m = init(&info_, &settings_);
        if (verified)
            launcher_model_set_rom(&m, file("game.cue").c_str());
        np.ints["in_lobby"] = 1;
        np.ints["is_host"] = host;
        np.ints["lobby_max_slots"] = seats;
        page_w = 1200;
        return m;
    }
    int count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : np.calls)
            n += c == call;
        return n;
    }
};
