// The widescreen plugin: its activation (the engine's configuration, the display aspect, no
// hooks without an arena), and on the stand-in game ws_game, translated and interpreted, the
// layer start, the tags of each object's primitives, the widened on-screen tests and its words
// in the co-op snapshot.
#include "game/coop/coop_lifecycle_state.h"
#include "tests/game/features/widescreen/ws_fixture.h"

#include "game/coop/coop_walk.h"
#include "game/features/velk_ws_state.h"
#include "runtime/gpu/ws/gpu_ws.h"
#include "runtime/gpu/ws/ws_bg2d.h"
#include "runtime/gpu/ws/ws_view.h"

// One log for the process, kept in call order. The two tag wrappers below append to it, and the
// tests clear it between steps so that an expectation sees only the calls of its own step.
std::vector<WsTagCall>& ws_tag_calls()
{
    static std::vector<WsTagCall> calls;
    return calls;
}

// The predicate last handed to the engine, kept so that tests can call it directly; null until
// something registers one.
static WsScenePredicate s_native_scene;
// The co-op profile offers only 4:3: the aspect tests choose the session's aspect here.
static int s_netplay_aspect = -1;

extern "C" {
// These pairs follow the linker's --wrap option: calls to a symbol go to __wrap_ plus its name,
// and __real_ plus its name reaches the wrapped function. The C++ functions appear under their
// mangled names, which encode the parameter types (ji is unsigned, int), so a changed parameter
// list needs a new name here as well as in the link options.
int __real__Z26gpu_ws_tag_world_primitiveji(u32 addr, int flag);
int __wrap__Z26gpu_ws_tag_world_primitiveji(u32 addr, int flag)
{
    // Logged first and then forwarded, so the engine still does its work while the test watches.
    ws_tag_calls().push_back({addr, flag, false});
    return __real__Z26gpu_ws_tag_world_primitiveji(addr, flag);
}
int __real__Z19gpu_ws_tag_hud_primji(u32 addr, int side);
// Shares the log with the world wrapper; the third field, true here, tells the two apart, and the
// second then holds the side instead of the flag.
int __wrap__Z19gpu_ws_tag_hud_primji(u32 addr, int side)
{
    ws_tag_calls().push_back({addr, side, true});
    return __real__Z19gpu_ws_tag_hud_primji(addr, side);
}
void __real__Z33gpu_ws_set_native_scene_predicatePFivE(WsScenePredicate fn);
void __wrap__Z33gpu_ws_set_native_scene_predicatePFivE(WsScenePredicate fn)
{
    s_native_scene = fn;
    __real__Z33gpu_ws_set_native_scene_predicatePFivE(fn);
}
// What the layer start hands the engine, one text per call.
static std::vector<std::string> s_layer_calls;
int __real__Z31gpu_ws_set_view_bounds_overrideiii(int enable, s32 min, s32 max);
int __wrap__Z31gpu_ws_set_view_bounds_overrideiii(int enable, s32 min, s32 max)
{
    // The numbers are printed in decimal in argument order, so enable 1 with 0 to 2976 reads
    // "bounds 1 0 2976".
    s_layer_calls.push_back("bounds " + std::to_string(enable) + " " + std::to_string(min) + " " + std::to_string(max));
    return __real__Z31gpu_ws_set_view_bounds_overrideiii(enable, min, max);
}
void __real__Z28gpu_ws_bg2d_begin_view_layerijj(int index, u32 list, u32 mask);
void __wrap__Z28gpu_ws_bg2d_begin_view_layerijj(int index, u32 list, u32 mask)
{
    // The list address is printed in decimal too, so expectations must build it with
    // std::to_string rather than as hex text.
    s_layer_calls.push_back("layer " + std::to_string(index) + " " + std::to_string(list) + " " + std::to_string(mask));
    __real__Z28gpu_ws_bg2d_begin_view_layerijj(index, list, mask);
}
// A local view of a split screen, when the test says.
static int s_local_split = 0;
int __real__Z24psx_mod_local_view_scopev(void);
// The switch can only force a yes: at 0 the real function answers. It works together with the
// split-views wrapper below, so both questions agree that a split view is being drawn.
int __wrap__Z24psx_mod_local_view_scopev(void) { return s_local_split ? 1 : __real__Z24psx_mod_local_view_scopev(); }
int __real__Z21velk_coop_split_viewsv(void);
int __wrap__Z21velk_coop_split_viewsv(void) { return s_local_split ? 1 : __real__Z21velk_coop_split_viewsv(); }
int __real_psx_mod_netplay_aspect(void);
// 0 is a valid aspect (4:3 in the test below), so a negative value, not 0, means no override.
int __wrap_psx_mod_netplay_aspect(void) { return s_netplay_aspect >= 0 ? s_netplay_aspect : __real_psx_mod_netplay_aspect(); }
}

namespace {

// The hook tests, on ws_game translated and interpreted.
class WsHooks : public WsGame {};
// Bool() makes two instances of each TEST_P on WsHooks, one per way of running the game code.
INSTANTIATE_TEST_SUITE_P(Ways, WsHooks, testing::Bool(), guest_way_name);

// Only the start of the line: a case adds the ratio and the newline. k_adaptive is a complete
// line.
const std::string k_fixed = "corvane: mod selected fixed display aspect ";
const std::string k_adaptive = "corvane: mod selected adaptive display aspect (initial 16:9, fit to window, no upper "
                               "aspect limit)\n";

TEST_F(WsTest, AspectOptionAndNetplayAspectChooseTheDisplayAspect)
{
    struct Case {
        std::optional<std::string> option;
        int netplay; // -1: no netplay session
        std::string out;
    };
    // Without netplay the three fixed ratios are taken as given; adaptive, unset and the unlisted
    // 16:10 print the fixed 16:9 line and then the adaptive one. In netplay the session's number
    // overrides the option: 32:9 with 0 gives 4:3.
    const Case cases[] = {
        {"16:9", -1, k_fixed + "16:9\n"},
        {"21:9", -1, k_fixed + "21:9\n"},
        {"32:9", -1, k_fixed + "32:9\n"},
        {"adaptive", -1, k_fixed + "16:9\n" + k_adaptive},
        {std::nullopt, -1, k_fixed + "16:9\n" + k_adaptive},
        {"16:10", -1, k_fixed + "16:9\n" + k_adaptive},
        {"32:9", 0, k_fixed + "4:3\n"},
        {"32:9", 1, k_fixed + "16:9\n"},
        {"adaptive", 2, k_fixed + "21:9\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.option ? *c.option : "unset") + " netplay " + std::to_string(c.netplay));
        std::map<std::string, std::string> options;
        if (c.option)
            options["aspect"] = *c.option;
        // Both the netplay state and the aspect must be in place before commit_ws, because the
        // activation chooses the aspect and its output is what gets compared.
        psx_mod_netplay_set_active(c.netplay >= 0);
        ASSERT_EQ(psx_mod_netplay_is_active(), c.netplay >= 0);
        s_netplay_aspect = c.netplay;
        commit_ws(options);
        // Dropped straight after the commit so that later commits get the real answer again.
        s_netplay_aspect = -1;
        EXPECT_EQ(activation_out, c.out);
    }
}

TEST_F(WsTest, ActivationConfiguresTheEngineAndAFullArenaLeavesThePluginInert)
{
    // Clears what an earlier activation may have left, so the size of 0 checked below says
    // something about this activation.
    gpu_ws_bg2d_set_host_arena(0, 0);
    // At most 0x100000 bytes of the DMA arena are left after this allocation, less than the
    // 0x600000 the plugin takes when it succeeds below.
    commit_ws({{"aspect", "21:9"}}, [] { ASSERT_NE(psx_mod_alloc_gpu_dma_memory(PSX_GPU_DMA_ARENA_SIZE - 0x100000, 32), 0u); });
    EXPECT_EQ(activation_out, "") << "no aspect without an arena";
    EXPECT_EQ(g_bg2d_host_size, 0u);
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 0u) << "no hooks without an arena";
    ASSERT_NE(s_native_scene, nullptr) << "the predicate comes first";

    commit_ws({{"aspect", "21:9"}});
    EXPECT_EQ(activation_out, k_fixed + "21:9\n");
    EXPECT_EQ(g_bg2d_host_size, 0x600000u);
    EXPECT_NE(g_bg2d_host_base, 0u);
    EXPECT_EQ(g_bg2d_host_base % 32, 0u);
    EXPECT_TRUE(psx_mod_gpu_dma_memory_contains(g_bg2d_host_base, 0x600000u));
    // Exact totals: adding or removing a hook in the plugin means changing these two numbers.
    EXPECT_EQ(g_psx_mod_function_entry_hooks, 16u);
    EXPECT_EQ(g_psx_mod_instruction_hooks, 1u);
    // Compared as one vector so that a failure prints the whole configuration; both lists must
    // keep the same order.
    EXPECT_EQ(std::vector<u32>({g_bg2d_layer_base, g_bg2d_ring_base, g_bg2d_map_size_addr, g_bg2d_layer_stride_addr,
                                g_bg2d_ring_cols, g_bg2d_layer_count, g_bg2d_layer_struct_stride, g_bg2d_packet_cap,
                                g_bg2d_parent_links}),
              std::vector<u32>({0x801419B0u, 0x801441C8u, 0x80172224u, 0x8013BD48u, 32, 3, 84, 1000, 0}));
    // All four lie in the first layer record at 0x801419B0: active at +0, camera at +0xA, max at
    // +0x1C and min at +0x1E. The maximum comes before the minimum in memory, the reverse of the
    // order here.
    EXPECT_EQ(std::vector<u32>({ws_view_camera_addr, ws_view_min_addr, ws_view_max_addr, ws_view_active_addr}),
              std::vector<u32>({0x801419BAu, 0x801419CEu, 0x801419CCu, 0x801419B0u}));
    ASSERT_NE(s_native_scene, nullptr);
    EXPECT_EQ(s_native_scene(), 0) << "no co-op session: the scene is not a co-op menu";
}

// The registry keeps what an activation registered for the rest of the run, so a session
// whose arena cannot be had gets the earlier session's hooks installed again: they must do
// nothing, the game's functions running as they are.
TEST_P(WsHooks, ASessionWithoutAnArenaRunsNoneOfAnEarlierSessionsHooks)
{
    commit_ws({{"aspect", "16:9"}});
    load_game();
    poke_word(0x1F800108u, 0x80125000u);
    gpu_ws_set_margin_override(40);
    s_layer_calls.clear();
    // Layer 2 makes no bounds call, only the layer call, hence exactly one entry.
    call(0x80026AA0u, 2, 0, 0);
    ASSERT_EQ(s_layer_calls.size(), 1u) << "the hooks of a session with an arena run";
    // Zeroes the object, including its flag byte at +20, so that it counts as a world object and
    // gets the margin: 100 + 40 = 140 in the upper half.
    std::memset(at(0x80120000u), 0, 64);
    EXPECT_EQ(call(0x8002B318u, 0x80120000u, 100, 0), 140u << 16) << "the margin widens the bounds";

    gpu_ws_bg2d_set_host_arena(0, 0);
    commit_ws({{"aspect", "16:9"}},
              [] { ASSERT_NE(psx_mod_alloc_gpu_dma_memory(PSX_GPU_DMA_ARENA_SIZE - 0x100000, 32), 0u); });
    EXPECT_EQ(g_velk_ws.arena, 0u);
    s_layer_calls.clear();
    // 0x77 is what the game's own layer function returns, so its body ran.
    EXPECT_EQ(call(0x80026AA0u, 2, 0, 0), 0x77u);
    EXPECT_TRUE(s_layer_calls.empty()) << "an earlier session's layer hook ran";
    EXPECT_EQ(call(0x8002B318u, 0x80120000u, 100, 0), 100u << 16) << "an earlier session's bounds hook ran";
}

// In a ready co-op session the scene is a co-op menu (plain 4:3) while personal menus or the
// shared menu are open.
TEST_F(WsTest, NativeScenesAreTheOpenCoopMenusOfAReadySession)
{
    CoopPlan plan;
    plan.plugins.push_back("velk.widescreen");
    plan.widescreen = {{"aspect", "16:9"}};
    enrolled_partner(plan);
    ASSERT_NE(s_native_scene, nullptr);
    VelkCoopLifecycle& l = g_velk_coop_life;
    struct Case {
        const char* name;
        bool ready, open;
        u8 page, step;
        int native;
    };
    // Open menus alone do not decide it: page 2 with step 3 is open and ready but still not
    // native, while page 0 step 2 and page 1 step 5 are.
    const Case cases[] = {
        {"personal menus", true, true, 0, 2, 1},     {"the shared menu", true, true, 1, 5, 1},
        {"menus closed", true, false, 1, 5, 0},      {"the stored equipment page", true, true, 2, 3, 0},
        {"not ready", false, true, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        velk_coop_set_enrolled(c.ready);
        // The three flags move together, so among the open cases only the page and step bytes and
        // readiness make a difference.
        l.personal_active = l.personal_initialized = l.menu_active = c.open;
        l.personal_pass = 0;
        l.personal_menu[0][4] = c.page;
        l.personal_menu[0][5] = c.step;
        l.personal_menu[0][6] = 0;
        EXPECT_EQ(s_native_scene(), c.native);
    }
    // The lifecycle record is global and outlives the test, so the menus are closed again.
    l.personal_active = l.personal_initialized = l.menu_active = 0;
}

// Layer 0 of the stage whose two layer-0 bounds read 2976 (stage 6, section 0.0) scrolls a
// fixed 0..2976; every layer tells the engine it begins with its list head.
TEST_P(WsHooks, LayerStartSetsTheBoundsOverrideAndBeginsTheEnginesLayer)
{
    commit_ws({{"aspect", "16:9"}});
    load_game();
    struct Case {
        u32 layer;
        u8 stage, section, sub;
        s16 max, min;
        std::vector<std::string> calls;
    };
    const std::string list = std::to_string(0x80125000u);
    // Only the first row matches on everything. The next four each change one thing (minimum,
    // sub-section, section, stage), and the hook then passes enable 0, still with 0 and 2976, so
    // that an earlier override is switched off. The bounds call must come before the layer call.
    const Case cases[] = {
        {0, 6, 0, 0, 2976, 2976, {"bounds 1 0 2976", "layer 0 " + list + " 6"}},
        {0, 6, 0, 0, 2976, 2975, {"bounds 0 0 2976", "layer 0 " + list + " 6"}},
        {0, 6, 0, 1, 2976, 2976, {"bounds 0 0 2976", "layer 0 " + list + " 6"}},
        {0, 6, 1, 0, 2976, 2976, {"bounds 0 0 2976", "layer 0 " + list + " 6"}},
        {0, 5, 0, 0, 2976, 2976, {"bounds 0 0 2976", "layer 0 " + list + " 6"}},
        {2, 6, 0, 0, 2976, 2976, {"layer 2 " + list + " 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "layer " << c.layer << " stage " << int(c.stage) << "." << int(c.section)
                                        << "." << int(c.sub) << " bounds " << c.min << ".." << c.max);
        poke(0x801721C0u, c.stage);
        poke(0x801721CCu, c.section);
        poke(0x801721CDu, c.sub);
        // The halfword at 0x801419CC is the maximum and the one at 0x801419CE the minimum.
        std::memcpy(at(0x801419CCu), &c.max, 2);
        std::memcpy(at(0x801419CEu), &c.min, 2);
        poke_word(0x1F800108u, 0x80125000u);
        s_layer_calls.clear();
        call(0x80026AA0u, c.layer, 0, 0);
        EXPECT_EQ(s_layer_calls, c.calls);
    }
}

// In one player's half of a split screen the game's own layer drawing is skipped (the layer
// end draws it) while the map data looks valid and no netplay session runs.
TEST_P(WsHooks, LocalViewsSkipTheGamesLayerDrawingOnlyWithAValidMap)
{
    commit_ws({{"aspect", "16:9"}});
    load_game();
    struct Case {
        const char* name;
        int local, netplay;
        u32 layer;
        u8 width;
        u16 stride;
        u32 map;
        bool skipped;
    };
    // The first row meets every condition and each later one breaks one of them: layer 3 is past
    // the three layers 0 to 2, stride 6 is less than width 7, and 0x8000F000 is only 0xF000 bytes
    // into RAM.
    const Case cases[] = {
        {"valid", 1, 0, 2, 7, 16, 0x80100000u, true},
        {"no local view", 0, 0, 2, 7, 16, 0x80100000u, false},
        {"netplay", 1, 1, 2, 7, 16, 0x80100000u, false},
        {"layer 3", 1, 0, 3, 7, 16, 0x80100000u, false},
        {"width 0", 1, 0, 0, 0, 16, 0x80100000u, false},
        {"stride below the width", 1, 0, 0, 7, 6, 0x80100000u, false},
        {"map in the first 64 KiB", 1, 0, 0, 7, 16, 0x8000F000u, false},
    };
    poke_word(0x1F800008u, 0x80104000u);
    poke_word(0x1F80000Cu, 0x80108000u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_local_split = c.local;
        psx_mod_netplay_set_active(c.netplay);
        poke(0x80172224u, c.width);
        std::memcpy(at(0x8013BD48u), &c.stride, 2);
        poke_word(0x1F800004u, c.map);
        // The counter runs on across the cases, so only the difference belongs to this one.
        const uint64_t before = coop_counter("velk.renderer.local-retail-list-skipped");
        // A skipped function leaves v0 as it was. Starting from 0 separates that from a run of the
        // game's body, which returns 0x77.
        cpu.gpr[mips::v0] = 0;
        EXPECT_EQ(call(0x80026AA0u, c.layer, 0, 0), c.skipped ? 0u : 0x77u);
        EXPECT_EQ(coop_counter("velk.renderer.local-retail-list-skipped") - before, c.skipped ? 1u : 0u);
        // Both switches are global; they are reset in each round so that no later case or test
        // inherits a split view or a netplay session.
        s_local_split = 0;
        psx_mod_netplay_set_active(0);
    }
}

// The three draw functions read the flag byte at +20 (0x80024334) or +55; the end function
// and the next begin tag the slots written since.
TEST_P(WsHooks, ObjectPrimitivesAreTaggedWorldOrHudByTheirFlagByte)
{
    commit_ws({{"aspect", "16:9"}});
    load_game();
    const u32 world = 0x80100000u, hud20 = 0x80100100u, hud55 = 0x80100200u;
    // 0x7F has every bit but the top one set and 0x80 only the top one, which pins the choice
    // between world and HUD to that bit.
    poke(world + 20, 0x7F);
    poke(world + 55, 0x7F);
    poke(hud20 + 20, 0x80);
    poke(hud55 + 55, 0x80);
    // The word at 0x1F800100 is the end of the primitives written so far. A begin remembers it as
    // the start, and slots are 40 bytes apart, so moving it on by 80 stands for two primitives.
    auto set_end = [&](u32 end) { poke_word(0x1F800100u, end); };
    using T = WsTagCall;

    set_end(0x80120000u);
    call(0x80024334u, world, 0, 0);
    set_end(0x80120000u + 80);
    call(0x80024920u, hud55, 0, 0); // flushes the world object's two slots
    EXPECT_EQ(ws_tag_calls(), (std::vector<T>{{0x80120000u, 1, false}, {0x80120028u, 1, false}}));
    ws_tag_calls().clear();
    // One more slot, from +80 to +120, belongs to the HUD object. It gets two calls: the world tag
    // with flag 0, then the HUD tag with side 0.
    set_end(0x80120000u + 120);
    call(0x80024260u, 0, 0, 0);
    EXPECT_EQ(ws_tag_calls(), (std::vector<T>{{0x80120050u, 0, false}, {0x80120050u, 0, true}}));

    ws_tag_calls().clear();
    call(0x80024260u, 0, 0, 0);
    EXPECT_TRUE(ws_tag_calls().empty()) << "an end without a begin tags nothing";

    // +20 is the flag only for the first draw function; +55 for the others.
    call(0x80024334u, hud20, 0, 0);
    // The object begun above starts at +120 (0x78), so this end gives it one slot, tagged by the
    // next begin.
    set_end(0x80120000u + 160);
    call(0x80024B9Cu, world, 0, 0);
    EXPECT_EQ(ws_tag_calls(), (std::vector<T>{{0x80120078u, 0, false}, {0x80120078u, 0, true}}));

    // Spans over 40,000 bytes are not one object's sprites.
    for (u32 span : {40000u, 40040u}) {
        ws_tag_calls().clear();
        set_end(0x80130000u);
        // On the first round this begin also closes the object still pending from 0x801200A0. Its
        // span is 0xFF60 = 65,376 bytes, over the limit, so it adds nothing to the log just
        // cleared.
        call(0x80024334u, world, 0, 0);
        set_end(0x80130000u + span);
        call(0x80024260u, 0, 0, 0);
        // The limit itself is still allowed: 40,000 / 40 = 1000 slots, while one slot more tags
        // none at all.
        EXPECT_EQ(ws_tag_calls().size(), span <= 40000 ? 1000u : 0u) << span;
    }
}

// The on-screen tests: the game's general tests return (a1 << 16) + a2 (+1 for the lifetime
// test), its fixed-size tests 0x77, each called by a caller that adds 0x100 after the call, so a
// filter's result comes back through it.
TEST_P(WsHooks, BoundsTestsSeeTheMarginUnlessTheObjectIsScreenFixed)
{
    commit_ws({{"aspect", "16:9"}});
    load_game();
    // The fixed-size tests are reached through these callers, whose added 0x100 shows that control
    // came back to them after the filter answered.
    const std::map<u32, u32> callers = {{0x8002B288u, game_function("via_visible_near")},
                                        {0x8002B3C0u, game_function("via_visible_wide")},
                                        {0x8002B160u, game_function("via_lifetime")}};
    const u32 world = 0x80100000u, fixed = 0x80100100u;
    poke(world + 20, 0x7F);
    poke(fixed + 20, 0x80);

    struct Case {
        s32 margin;
        u32 function, object, a1, a2, v0;
    };
    // With a margin, a world object's fixed-size test answers like the general one with its own
    // sizes: 32 and 32, 96 and 80, or 64 and 64. For 0x8002B288 that is (32 + 24) << 16, plus 32,
    // plus the caller's 0x100; the 5 and 7 play no part. A fixed object or a margin of 0 leaves
    // the game's 0x77.
    const Case cases[] = {
        {24, 0x8002B318u, world, 5, 7, ((5u + 24) << 16) + 7},
        {24, 0x8002B1E8u, world, 5, 7, ((5u + 24) << 16) + 8},
        {24, 0x8002B318u, fixed, 5, 7, (5u << 16) + 7},
        {24, 0x8002B1E8u, fixed, 5, 7, (5u << 16) + 8},
        {24, 0x8002B288u, world, 5, 7, ((32u + 24) << 16) + 32 + 0x100},
        {24, 0x8002B3C0u, world, 5, 7, ((96u + 24) << 16) + 80 + 0x100},
        {24, 0x8002B160u, world, 5, 7, ((64u + 24) << 16) + 65 + 0x100},
        {24, 0x8002B288u, fixed, 5, 7, 0x77 + 0x100},
        {24, 0x8002B3C0u, fixed, 5, 7, 0x77 + 0x100},
        {24, 0x8002B160u, fixed, 5, 7, 0x77 + 0x100},
        {0, 0x8002B318u, world, 5, 7, (5u << 16) + 7},
        {0, 0x8002B288u, world, 5, 7, 0x77 + 0x100},
        {0, 0x8002B3C0u, world, 5, 7, 0x77 + 0x100},
        {0, 0x8002B160u, world, 5, 7, 0x77 + 0x100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.function << " object " << c.object << " margin " << c.margin);
        gpu_ws_set_margin_override(c.margin);
        const bool general_test = c.function == 0x8002B318u || c.function == 0x8002B1E8u;
        EXPECT_EQ(call(general_test ? c.function : callers.at(c.function), c.object, c.a1, c.a2), c.v0);
        // The guest stack pointer must be back at its starting value, whether the game's body or
        // the filter gave the answer.
        EXPECT_EQ(cpu.gpr[mips::sp], 0x801FFF00u);
    }
}

TEST_P(WsHooks, SnapshotWordsCheckTheArenaAndRestoreTheObjectWords)
{
    commit_ws({{"aspect", "16:9"}});
    load_game();
    poke_word(0x1F800100u, 0x80120000u);
    call(0x80024334u, 0x80100000u, 0, 0); // an object pending at 0x80120000
    EXPECT_EQ(velk_widescreen_snapshot_ready(), 1);

    // A walk without a buffer only measures: its position ends at 24, the six words written next.
    VelkSnapshotWalk size;
    ASSERT_EQ(velk_widescreen_snapshot(&size), 1);
    ASSERT_EQ(size.position, 24u);
    std::vector<u8> buf(24);
    VelkSnapshotWalk w;
    w.out = buf.data();
    w.capacity = 24;
    w.mode = VELK_WALK_WRITE;
    ASSERT_EQ(velk_widescreen_snapshot(&w), 1);
    u32 words[6];
    std::memcpy(words, buf.data(), 24);
    // The segment bits are masked off, so the saved arena address is compared as a physical one.
    EXPECT_EQ(words[0] & 0x1FFFFFFFu, g_bg2d_host_base);
    EXPECT_NE(words[1], 0u);
    EXPECT_EQ(std::vector<u32>(words + 2, words + 6), std::vector<u32>({0x80120000u, 1, 0, 0}));

    // Uses a new walk for each call, so the position starts from the beginning and a refused load
    // cannot affect the next.
    auto load = [&](const std::vector<u8>& b, u32 mode, u32 capacity) {
        VelkSnapshotWalk r;
        r.in = b.data();
        r.capacity = capacity;
        r.mode = mode;
        return velk_widescreen_snapshot(&r);
    };
    // A finished object: loading brings back the pending one.
    poke_word(0x1F800100u, 0x80120000u);
    // Ends the pending object, so the live state now differs from the saved words and the read
    // below has something to restore.
    call(0x80024260u, 0, 0, 0);
    EXPECT_EQ(load(buf, VELK_WALK_VALIDATE, 24), 1);
    ASSERT_EQ(load(buf, VELK_WALK_READ, 24), 1);
    // Positional initialisers, so they depend on the order of the walk's fields. The state is
    // written out again over buf, and the copy taken next is what it is compared with.
    VelkSnapshotWalk again{buf.data(), nullptr, 24, 0, VELK_WALK_WRITE, 1};
    std::vector<u8> before = buf;
    ASSERT_EQ(velk_widescreen_snapshot(&again), 1);
    EXPECT_EQ(buf, before);

    // One flipped bit in any of these words must be refused, both when validating and when
    // reading. Words 0 and 1 are tied to the arena, and word 5 was saved as 0.
    for (int word : {0, 1, 5}) {
        std::vector<u8> bad = before;
        bad[size_t(4 * word)] ^= 0x20;
        EXPECT_EQ(load(bad, VELK_WALK_VALIDATE, 24), 0) << word;
        EXPECT_EQ(load(bad, VELK_WALK_READ, 24), 0) << word;
    }
    // 20 bytes hold five of the six words, and a short record is refused as a whole.
    EXPECT_EQ(load(before, VELK_WALK_READ, 20), 0) << "no room for the last word";
}

} // namespace
