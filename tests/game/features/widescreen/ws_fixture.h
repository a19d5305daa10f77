// What the widescreen plugin's tests share: a committed plan activating "velk.widescreen" with
// its "aspect" option (package "velk.enhancement.widescreen", feature "widescreen"), the
// standard output its activation prints, the tags it hands the engine, and small guest
// routines of ours written at the hooked addresses and run by the interpreter.
#pragma once

#include <functional>
#include <optional>

#include "game/features/velk_widescreen.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/game/coop/coop_fixture.h"

// One tag call: the packet, the flag or side, and whether it was the HUD tag.
struct WsTagCall {
    u32 packet;
    int value;
    bool hud;
    bool operator==(const WsTagCall&) const = default;
};
std::vector<WsTagCall>& ws_tag_calls();

// MIPS words.
namespace mips {
constexpr u32 r(u32 rs, u32 rt, u32 rd, u32 sa, u32 fn) { return (rs << 21) | (rt << 16) | (rd << 11) | (sa << 6) | fn; }
constexpr u32 i(u32 op, u32 rs, u32 rt, u32 imm) { return (op << 26) | (rs << 21) | (rt << 16) | (imm & 0xFFFF); }
constexpr u32 jal(u32 target) { return 0x0C000000u | ((target >> 2) & 0x3FFFFFF); }
constexpr u32 jr_ra = 0x03E00008u, nop = 0;
constexpr u32 addiu(u32 rt, u32 rs, s32 imm) { return i(9, rs, rt, u32(imm)); }
constexpr u32 sw(u32 rt, s32 off, u32 base) { return i(0x2B, base, rt, u32(off)); }
constexpr u32 lw(u32 rt, s32 off, u32 base) { return i(0x23, base, rt, u32(off)); }
constexpr u32 sll(u32 rd, u32 rt, u32 sa) { return r(0, rt, rd, sa, 0); }
constexpr u32 addu(u32 rd, u32 rs, u32 rt) { return r(rs, rt, rd, 0, 0x21); }
constexpr u32 v0 = 2, a0 = 4, a1 = 5, a2 = 6, sp = 29, ra = 31;
} // namespace mips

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

    // Guest words from address on (KSEG0 RAM).
    static void code(u32 address, const std::vector<u32>& words)
    {
        for (size_t n = 0; n < words.size(); n++)
            write_ram_word((address & 0x1FFFFF) + u32(4 * n), words[n]);
    }

    // The searchlight scan of ours: the inner scan at 0x800B6EB4 logs a0-a3, the fifth argument
    // at sp + 16 and sp, 32 bytes a call, from log + 16 (count at log); the hooked scan at
    // 0x800B6C9C leaves 0x77 in v0.
    static void searchlight_routines(u32 log)
    {
        using namespace mips;
        constexpr u32 t0 = 8, t1 = 9, t2 = 10, t3 = 11;
        code(0x800B6EB4u, {i(0xF, 0, t0, log >> 16), lw(t1, 0, t0), nop, sll(t2, t1, 5), addu(t2, t2, t0),
                           sw(4, 16, t2), sw(5, 20, t2), sw(6, 24, t2), sw(7, 28, t2), lw(t3, 16, sp), nop,
                           sw(t3, 32, t2), sw(sp, 36, t2), addiu(t1, t1, 1), sw(t1, 0, t0), jr_ra,
                           addiu(v0, 0, 0x1234)});
        code(0x800B6C9Cu, {jr_ra, addiu(v0, 0, 0x77)});
    }
    // The rectangles (a0-a3) of the inner scans logged since the count was last cleared.
    static std::vector<std::array<s32, 4>> searchlight_rects(u32 log)
    {
        std::vector<std::array<s32, 4>> out(word(log));
        for (u32 k = 0; k < out.size(); k++)
            for (u32 a = 0; a < 4; a++)
                out[k][a] = s32(word(log + 16 + 32 * k + 4 * a));
        return out;
    }

    // Runs the guest routine at function as called from the host with a0-a2; v0 comes back.
    u32 call(u32 function, u32 a0, u32 a1, u32 a2)
    {
        CPUState* c = &cpu;
        c->gpr[mips::a0] = a0;
        c->gpr[mips::a1] = a1;
        c->gpr[mips::a2] = a2;
        c->gpr[mips::sp] = 0x801FFF00u;
        c->gpr[mips::ra] = 0x80001000u;
        c->pc = 0;
        psx_dispatch_call(c, function, 0x80001000u);
        return c->gpr[mips::v0];
    }
};
