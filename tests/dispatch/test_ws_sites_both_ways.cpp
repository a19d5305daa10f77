// The same widescreen sites both ways: ws_cull (one hand-assembled cull window per site
// family) runs translated, with the predicate calls recomp emitted from its game.toml, and
// interpreted, with the interpreter's hooks, at side margins 0, 53 and -9; printed results,
// registers and RAM agree, and the margin moves every site's result.
#include <cstdlib>
#include <sstream>
#include <vector>

#include "runtime/config/game_config.h"
#include "runtime/core/util/psx_crc32.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "tests/support/guest_runner.h"

namespace guest_ws_cull_ws {
extern const PsxGameTables k_psx_game_tables;
}
namespace guest_ws_cull_gen_ws {
extern const PsxGameTables k_psx_game_tables;
}

// The GTE's NCLIP sign queries, wrapped at link time: while a test gives a sign, both answer
// it as the precise sign of the tested value, and the exact query logs its value and site.
namespace {
bool s_nclip_given;
int s_nclip_sign = -1;
std::vector<std::pair<s32, u32>> s_exact_queries;
} // namespace

extern "C" {
int __real__Z26gte_nclip_native_wide_signiPi(s32 native, int* sign);
int __wrap__Z26gte_nclip_native_wide_signiPi(s32 native, int* sign)
{
    if (!s_nclip_given)
        return __real__Z26gte_nclip_native_wide_signiPi(native, sign);
    *sign = s_nclip_sign;
    return 1;
}
int __real__Z20gte_nclip_exact_signij(s32 native, u32 site);
int __wrap__Z20gte_nclip_exact_signij(s32 native, u32 site)
{
    if (!s_nclip_given)
        return __real__Z20gte_nclip_exact_signij(native, site);
    s_exact_queries.push_back({native, site});
    return s_nclip_sign;
}
}

namespace {

// What start-up passes to the widescreen setters from the game file's site tables (an empty
// list as a list, so that it replaces what an earlier run left).
void apply_sites(const CorvaneV4::GameConfig& c)
{
    auto n = [](const auto& v) { return int(v.size()); };
    static const u32 k_none = 0;
    auto list = [](const std::vector<u32>& v) { return v.empty() ? &k_none : v.data(); };
    gpu_ws_set_explicit_cull_sites(list(c.widescreen_cull_bias_sites), n(c.widescreen_cull_bias_sites),
                                   list(c.widescreen_cull_slti_sites), n(c.widescreen_cull_slti_sites),
                                   list(c.widescreen_cull_range_sites), n(c.widescreen_cull_range_sites));
    gpu_ws_set_bias_lower_cull_sites(list(c.widescreen_cull_bias_lower_sites), n(c.widescreen_cull_bias_lower_sites));
    gpu_ws_set_slti_lower_cull_sites(list(c.widescreen_cull_slti_lower_sites), n(c.widescreen_cull_slti_lower_sites));
    gpu_ws_set_negsub_cull_sites(list(c.widescreen_cull_negsub_sites), n(c.widescreen_cull_negsub_sites));
    gpu_ws_set_vxrange_cull_sites(list(c.widescreen_cull_vxrange_sites), n(c.widescreen_cull_vxrange_sites));
    gpu_ws_set_depth_cull_sites(list(c.widescreen_cull_depth_sites), n(c.widescreen_cull_depth_sites));
    gpu_ws_set_plane_nx_sites(list(c.widescreen_cull_plane_nx_sites), n(c.widescreen_cull_plane_nx_sites));
    gpu_ws_set_xclip_load_sites(list(c.widescreen_cull_xclip_load_sites), n(c.widescreen_cull_xclip_load_sites));
    gpu_ws_set_branch_cull_sites(list(c.widescreen_cull_bltz_sites), n(c.widescreen_cull_bltz_sites),
                                 list(c.widescreen_cull_bgez_sites), n(c.widescreen_cull_bgez_sites),
                                 list(c.widescreen_cull_branch_keep_sites), n(c.widescreen_cull_branch_keep_sites));
    int width = int(c.widescreen_cull_clip_edge_width);
    gpu_ws_set_clip_edge_x_load_sites(list(c.widescreen_cull_clip_edge_x_load_sites),
                                      n(c.widescreen_cull_clip_edge_x_load_sites), &width);
    psx_ws_set_backdrop_sites(list(c.widescreen_backdrop_x_sites), n(c.widescreen_backdrop_x_sites));
    std::vector<u32> a, w, x, y;
    for (const auto& s : c.widescreen_cull_keep) {
        a.push_back(s.address), w.push_back(s.expected), x.push_back(u32(s.result));
    }
    gpu_ws_set_cull_keep_sites(a.data(), w.data(), x.data(), n(a));
    a.clear(), w.clear(), x.clear();
    for (const auto& s : c.widescreen_cull_scale) {
        a.push_back(s.address), w.push_back(s.expected), x.push_back(s.operand), y.push_back(u32(s.half_extent));
    }
    gpu_ws_set_cull_scale_sites(a.data(), w.data(), x.data(), y.data(), n(a));
    a.clear(), w.clear(), x.clear();
    for (const auto& s : c.widescreen_cull_masked_reject) {
        a.push_back(s.address), w.push_back(s.expected), x.push_back(s.reject_mask);
    }
    gpu_ws_set_masked_reject_sites(a.data(), w.data(), x.data(), n(a));
    a.clear(), w.clear();
    for (const auto& s : c.widescreen_signed_x_bound) {
        a.push_back(s.address), w.push_back(s.expected);
    }
    gpu_ws_set_signed_x_bound_sites(a.data(), w.data(), n(a));
    a.clear(), w.clear();
    for (const auto& s : c.widescreen_cull_angle) {
        a.push_back(s.address), w.push_back(s.expected);
    }
    gpu_ws_set_angle_sites(a.data(), w.data(), n(a));
    a.clear(), w.clear();
    std::vector<s32> cos;
    std::vector<u8> obj, rx, rz, ry, guard;
    for (const auto& s : c.widescreen_aspect_cone_sites) {
        a.push_back(s.address), w.push_back(s.expected), cos.push_back(s.cosine_threshold);
        obj.push_back(u8(s.object_reg)), rx.push_back(u8(s.x_reg)), rz.push_back(u8(s.z_reg));
        ry.push_back(u8(s.y_reg)), guard.push_back(s.queue_guard);
    }
    gpu_ws_set_aspect_cone(a.data(), w.data(), cos.data(), obj.data(), rx.data(), rz.data(), ry.data(), guard.data(),
                           n(a), c.widescreen_aspect_cone_forward_addr, c.widescreen_aspect_cone_object_type_offset,
                           s32(c.widescreen_aspect_cone_hysteresis_pixels),
                           s32(c.widescreen_aspect_cone_queue_reserve),
                           c.widescreen_aspect_cone_queue_count_addrs.data(),
                           c.widescreen_aspect_cone_queue_capacities.data(),
                           c.widescreen_aspect_cone_queue_type_masks.data());
}

struct Outcome {
    std::vector<std::string> lines;
    u32 ram_crc, reg_crc;
    u64 interpreted;
};

class WsBothWays : public DispatchTest {
protected:
    Outcome run_at(s32 num, s32 den, s32 mode, bool translated) { return run_program("ws_cull", num, den, mode, translated); }

    // ws_cull_gen with its sites; the interpreter classifies screen-cull code itself and has the
    // nclip_keep sites in the plugin's NCLIP table; every NCLIP sign asked for is s_nclip_sign.
    Outcome run_gen(s32 num, s32 den, s32 mode, bool translated)
    {
        return run_program("ws_cull_gen", num, den, mode, translated);
    }

    Outcome run_program(const std::string& name, s32 num, s32 den, s32 mode, bool translated)
    {
        const bool gen = name == "ws_cull_gen";
        setenv("PSX_FORCE_INTERP", translated ? "0" : "1", 1); // read afresh by the machine's settings
        TearDown();
        SetUp();
        const CorvaneV4::GameConfig config = CorvaneV4::load_game_config(gen ? WS_CULL_GEN_TOML : WS_CULL_TOML);
        apply_sites(config);
        gpu_write_gp1(0x08000001u);
        gpu_ws_configure(num, den, 0, 0, mode);
        gpu_ws_set_full_2d(1);
        if (gen) {
            load_exe(std::string(CORVANE_GUEST_DIR) + "/ws_cull_gen.exe");
            std::vector<u32> words;
            for (u32 a : config.widescreen_cull_nclip_keep_sites)
                words.push_back(psx_read_word(a));
            psx_mod_set_native_wide_nclip_sites(config.widescreen_cull_nclip_keep_sites.data(), words.data(),
                                                int(words.size()));
            gpu_ws_set_auto_hooks(1, 0);
            gpu_ws_set_precise_nclip(1);
            s_nclip_given = true;
            s_exact_queries.clear();
        }
        run = GuestRun{};
        const u64 insns0 = g_dirty_ram_insns_run;
        const PsxGameTables* tables =
            gen ? &guest_ws_cull_gen_ws::k_psx_game_tables : &guest_ws_cull_ws::k_psx_game_tables;
        const GuestRun& r = run_guest(name.c_str(), translated ? tables : nullptr);
        EXPECT_TRUE(r.exited);
        s_nclip_given = false;
        gpu_ws_set_auto_hooks(0, 0);
        gpu_ws_set_precise_nclip(0);
        Outcome o{{}, crc32_compute(memory_get_ram_ptr(), 0x200000), crc32_compute(cpu.gpr, sizeof cpu.gpr),
                  g_dirty_ram_insns_run - insns0};
        std::istringstream lines(r.out);
        for (std::string l; std::getline(lines, l);)
            o.lines.push_back(l);
        gpu_ws_configure(4, 3, 0, 0, 0);
        gpu_ws_set_full_2d(0);
        unsetenv("PSX_FORCE_INTERP");
        return o;
    }
};

TEST_F(WsBothWays, TranslatedAndInterpretedAgreeAtEveryMargin)
{
    struct Margin {
        s32 num, den, mode, margin;
    } margins[] = {{4, 3, 0, 0}, {16, 9, 1, 53}, {5, 4, 1, -9}};
    std::vector<Outcome> translated;
    for (const Margin& m : margins) {
        const Outcome t = run_at(m.num, m.den, m.mode, true), i = run_at(m.num, m.den, m.mode, false);
        SCOPED_TRACE(testing::Message() << "margin " << m.margin);
        EXPECT_EQ(t.lines, i.lines);
        EXPECT_EQ(t.ram_crc, i.ram_crc);
        EXPECT_EQ(t.reg_crc, i.reg_crc);
        EXPECT_GT(i.interpreted, 300u); // the whole program ran in the interpreter
        EXPECT_LT(t.interpreted, 50u);  // and the other run translated
        translated.push_back(t);
    }
    // Every site's result moves with the margin: 53 against 0, and the 315 < 320 compare at -9.
    const std::vector<std::string>& at0 = translated[0].lines;
    ASSERT_EQ(at0.size(), 24u);
    for (size_t k = 0; k < at0.size(); k++) {
        if (k == 4)
            EXPECT_NE(translated[2].lines[k], at0[k]) << "line " << k;
        else
            EXPECT_NE(translated[1].lines[k], at0[k]) << "line " << k;
    }
    const std::vector<std::string> want53 = {"000000a3", "00000039", "00000001", "00000001", "00000001", "00000000",
                                             "ffffff67", "00000001", "00000001", "00000c00", "7fffffff", "00000001",
                                             "00000000", "00000001", "00000175", "00000001", "00000001", "00000001",
                                             "ffffff2b", "000000d5", "00d50000", "0000025c", "00000000", "00000028"};
    EXPECT_EQ(translated[1].lines, want53);
}

} // namespace

namespace {

// The families only translations widen, at margins 0, 53 and -9: the 16.16 bound and edge
// (a1) and the exact-NCLIP branches move in translated code only; the screen-x compares and
// the plugin's NCLIP rescue (nclip_keep) give the same results as the interpreter's own
// classifier and table.
TEST_F(WsBothWays, SitesOnlyTranslationsHaveAndTheirInterpreterCounterparts)
{
    struct Margin {
        s32 num, den, mode;
        std::vector<std::string> translated, interpreted;
    };
    const std::string z = "00000000", one = "00000001", mac0 = "00000064";
    // The last four lines are the exact-NCLIP branches BGTZ, BLTZ, BLEZ, BGEZ on MAC0 = 100 (0
    // taken): the game's 0 1 1 0, the sign -1's 1 0 0 1.
    const Margin margins[] = {
        {4, 3, 0, {"01400000", z, z, z, z, z, z, z, mac0, one, one, z, z, one},
                  {"01400000", z, z, z, z, z, z, z, mac0, one, z, one, one, z}},
        {16, 9, 1, {"01750000", one, one, one, one, z, one, one, mac0, z, one, z, z, one},
                   {"01400000", z, one, one, one, z, one, one, mac0, z, z, one, one, z}},
        {5, 4, 1, {"01400000", z, z, z, z, z, z, z, mac0, one, one, z, z, one},
                  {"01400000", z, z, z, z, z, z, z, mac0, one, z, one, one, z}},
    };
    const CorvaneV4::GameConfig config = CorvaneV4::load_game_config(WS_CULL_GEN_TOML);
    ASSERT_EQ(config.widescreen_cull_nclip_exact_sites.size(), 4u);
    for (const Margin& m : margins) {
        SCOPED_TRACE(testing::Message() << m.num << ":" << m.den);
        const Outcome t = run_gen(m.num, m.den, m.mode, true);
        const std::vector<std::pair<s32, u32>> exact = s_exact_queries;
        const Outcome i = run_gen(m.num, m.den, m.mode, false);
        EXPECT_EQ(t.lines, m.translated);
        EXPECT_EQ(i.lines, m.interpreted);
        EXPECT_LT(t.interpreted, 50u);
        EXPECT_GT(i.interpreted, 100u);
        // The exact sign is asked for the tested value, keyed by each site's physical address.
        ASSERT_EQ(exact.size(), 4u);
        for (size_t k = 0; k < 4; k++) {
            EXPECT_EQ(exact[k].first, 100);
            EXPECT_EQ(exact[k].second, config.widescreen_cull_nclip_exact_sites[k] & 0x1FFFFFFFu);
        }
        EXPECT_TRUE(s_exact_queries.empty()) << "the interpreter has no exact-NCLIP sites";
    }
}

// The exact-NCLIP branches follow the sign the precise vertices give, whatever the value.
TEST_F(WsBothWays, ExactNclipBranchesFollowThePreciseSign)
{
    struct Case {
        int sign;
        std::vector<std::string> branches; // BGTZ, BLTZ, BLEZ, BGEZ: "0" taken
    } cases[] = {{-1, {"1", "0", "0", "1"}}, {0, {"1", "1", "0", "0"}}, {1, {"0", "1", "1", "0"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sign " << c.sign);
        s_nclip_sign = c.sign;
        const Outcome t = run_gen(4, 3, 0, true);
        ASSERT_EQ(t.lines.size(), 14u);
        for (size_t k = 0; k < 4; k++)
            EXPECT_EQ(t.lines[10 + k], "0000000" + c.branches[k]) << "branch " << k;
    }
    s_nclip_sign = -1;
}

} // namespace
