// What the widescreen plugin's tests share: a committed plan activating "velk.widescreen" with
// its "aspect" option (package "velk.enhancement.widescreen", feature "widescreen"), the
// standard output its activation prints, the tags it hands the engine, and the stand-in game
// ws_game (tests/guest: the hooked game functions at their addresses, built by gcc), called
// from the host translated (its translation made with the hooks) or interpreted.
#pragma once

#include <functional>
#include <optional>

#include "game/features/velk_widescreen.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/dispatch/interp/interp.h"
#include "tests/game/coop/coop_fixture.h"

GUEST_TRANSLATION(ws_game_hooked)

// One tag call: the packet, the flag or side, and whether it was the HUD tag.
struct WsTagCall {
    u32 packet;
    int value;
    bool hud;
    bool operator==(const WsTagCall&) const = default;
};
std::vector<WsTagCall>& ws_tag_calls();

// The guest registers of the calling convention the hooks read.
namespace mips {
constexpr u32 v0 = 2, a0 = 4, a1 = 5, a2 = 6, a3 = 7, s1 = 17, s2 = 18, s3 = 19, sp = 29, ra = 31;
} // namespace mips

// The log of ws_game's strip and inner searchlight scans (32 bytes a call from + 16, count at +0)
// and the word the strip scan takes the kind byte address of the placement it decides from.
inline constexpr u32 k_ws_log = 0x80110000u, k_ws_scan_kind = 0x80110FF0u;

class WsTest : public CoopTest {
protected:
    std::string activation_out;

    void SetUp() override
    {
        CoopTest::SetUp();
        ASSERT_EQ(velk_register_widescreen_plugin(), 1);
        ws_tag_calls().clear();
        gpu_ws_set_margin_override(-1);
    }
    void TearDown() override
    {
        gpu_ws_set_margin_override(-1);
        CoopTest::TearDown();
    }

    // Commits a plan with the plugin and its options; before_activation runs after the
    // session's arenas are emptied (a test may fill the GPU DMA arena there).
    void commit_ws(const std::map<std::string, std::string>& options,
                   const std::function<void()>& before_activation = nullptr)
    {
        install_packages({{"velk.enhancement.widescreen", "widescreen"}});
        if (HasFatalFailure())
            return;
        std::string error;
        CorvaneV4::ModResolution plan;
        plan.ok = true;
        plan.fingerprint = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
        plan.packages.push_back(CorvaneV4::mod_runtime_root().selected_package("velk.enhancement.widescreen"));
        plan.plugins.push_back({"velk.widescreen", "velk.enhancement.widescreen", "widescreen", false, false});
        plan.selections["velk.enhancement.widescreen"].features["widescreen"].values = options;
        ASSERT_TRUE(CorvaneV4::mod_live::install_plan(std::move(plan), false, false, &error)) << error;
        ASSERT_EQ(psx_mod_memory_reset_session(), 1);
        if (before_activation)
            before_activation();
        testing::internal::CaptureStdout();
        CorvaneV4::mod_runtime_activate_plugins();
        activation_out = testing::internal::GetCapturedStdout();
    }

    // ws_game in RAM, run once from its entry the way the test says (which checks that way).
    void load_game()
    {
        run = GuestRun{};
        run_guest_way("ws_game", &guest_ws_game_hooked::k_psx_game_tables, game_translated);
    }
    // The address of ws_game's function name.
    static u32 game_function(const std::string& name)
    {
        static std::map<std::string, u32> s_at;
        auto it = s_at.find(name);
        if (it == s_at.end())
            it = s_at.emplace(name, guest_symbol("ws_game", name)).first;
        return it->second;
    }

    // The rectangles (a0-a3) of the inner scans logged since the count was last cleared.
    static std::vector<std::array<s32, 4>> searchlight_rects()
    {
        std::vector<std::array<s32, 4>> out(word(k_ws_log));
        for (u32 k = 0; k < out.size(); k++)
            for (u32 a = 0; a < 4; a++)
                out[k][a] = s32(word(k_ws_log + 16 + 32 * k + 4 * a));
        return out;
    }

    // Runs the guest function at function as called from the host with a0-a2; v0 comes back. A
    // translated run interprets nothing.
    u32 call(u32 function, u32 a0, u32 a1, u32 a2)
    {
        CPUState* c = &cpu;
        c->gpr[mips::a0] = a0;
        c->gpr[mips::a1] = a1;
        c->gpr[mips::a2] = a2;
        c->gpr[mips::sp] = 0x801FFF00u;
        c->gpr[mips::ra] = 0x80001000u;
        c->pc = 0;
        const u64 interpreted = g_dirty_ram_insns_run;
        psx_dispatch_call(c, function, 0x80001000u);
        if (game_translated) {
            EXPECT_EQ(g_dirty_ram_insns_run, interpreted) << std::hex << function << " ran translated";
        }
        return c->gpr[mips::v0];
    }
    // Runs body once translated and once interpreted, each on a machine set up afresh: for tests
    // whose costly set-up outside the machine (the co-op disc, a Python model) serves both runs.
    void both_ways(const std::function<void()>& body)
    {
        for (bool translated : {true, false}) {
            SCOPED_TRACE(translated ? "translated" : "interpreted");
            TearDown();
            game_translated = translated;
            SetUp();
            if (HasFatalFailure())
                return;
            body();
        }
    }
};

// A hook test of its own for each way (the parameter says translated).
class WsGame : public WsTest, public testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        game_translated = GetParam();
        WsTest::SetUp();
    }
};
