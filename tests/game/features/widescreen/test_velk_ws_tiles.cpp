// The widescreen plugin's background tiles against tile_model.py: the packets in each of the
// layer's drawing lists, parallax layers following layer 0, wrapping layers, and invalid
// layers that count and write nothing. Each test ends its layers on the stand-in game ws_game
// translated and then interpreted, from the same models.
#include <nlohmann/json.hpp>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/gpu/gpu_state.h"
#include "game/features/velk_ws_state.h"
#include "runtime/gpu/ws/ws_view.h"
#include "tests/game/features/widescreen/ws_fixture.h"
#include "tests/support/wide_surface.h"

// The views the engine answers per layer (left below -1000: none).
static WsView s_views[3];
extern "C" {
int __real__Z20gpu_ws_bg2d_get_viewiP6WsView(int layer, WsView* out);
// The linker's wrap option sends calls of gpu_ws_bg2d_get_view here, so a test sets the view of
// each layer through s_views instead of through the engine. A return of 0 means the layer has no
// view, and *out is then left untouched.
int __wrap__Z20gpu_ws_bg2d_get_viewiP6WsView(int layer, WsView* out)
{
    if (layer < 0 || layer > 2 || s_views[layer].left < -1000)
        return 0;
    *out = s_views[layer];
    return 368;
}
}

namespace {

// Both tables hold one word per list in 384 bytes: 2 buffers of 192, each 2 classes of 96, each 3
// layers of 32, each 8 sub-lists of 4. A list has the same offset in both.
constexpr u32 k_record = 0x801419B0u, k_heads = 0x8013E2F0u, k_lasts = 0x8013BD50u;

// One layer's inputs, given alike to the model and to the guest's RAM. p0 is layer 0's x and view0
// its view, and both matter only when layer is not 0; the default left of -2000 means that layer 0
// has no view.
struct Layer {
    u32 layer = 0, buffer = 0;
    s16 px = 0, py = 0;
    u8 mode = 0;
    s16 base = 0;
    u8 first = 0, last = 255;
    s16 p0 = 0;
    WsView view{}, view0{-2000, 0, 0, 0, 0};
};

class WsTiles : public WsTest {
protected:
    // Output of the latest prepare(); the tests compare against it, so it is valid only until the
    // next prepare().
    nlohmann::json model;
    std::map<std::vector<std::string>, ProcessRun> model_runs;

    void SetUp() override
    {
        WsTest::SetUp();
        commit_ws({{"aspect", "32:9"}});
        load_game();
        // s_views is static and outlives a test, so every layer starts again without a view.
        for (WsView& v : s_views)
            v = WsView{-2000, 0, 0, 0, 0};
    }

    // A model's run, made once for both ways.
    const ProcessRun& model_run(const std::vector<std::string>& argv)
    {
        auto it = model_runs.find(argv);
        if (it == model_runs.end())
            it = model_runs.emplace(argv, run_process(argv)).first;
        // References into a std::map stay valid when more runs are added, so a caller may keep
        // this one.
        return it->second;
    }

    // Tables and expected lists from the model, written into RAM with the layer records.
    void prepare(const Layer& l, int seed)
    {
        std::vector<std::string> argv = {"python3", CORVANE_SOURCE_DIR "/tests/game/features/widescreen/tile_model.py"};
        // The model reads these by position: seed, layer, buffer, x, y, mode, base, first, last,
        // p0 and the five view fields. Layer 0's view follows as five more numbers, or as a single
        // "-" when it has none.
        for (s32 v : {s32(seed), s32(l.layer), s32(l.buffer), s32(l.px), s32(l.py), s32(l.mode), s32(l.base),
                      s32(l.first), s32(l.last), s32(l.p0), l.view.left, l.view.right, l.view.shift, l.view.pad_left,
                      l.view.pad_right})
            argv.push_back(std::to_string(v));
        if (l.view0.left < -1000)
            argv.push_back("-");
        else
            for (s32 v : {l.view0.left, l.view0.right, l.view0.shift, l.view0.pad_left, l.view0.pad_right})
                argv.push_back(std::to_string(v));
        const ProcessRun& py = model_run(argv);
        // A failed ASSERT leaves only prepare(), not the test that called it, so callers check
        // HasFatalFailure() before they use model.
        ASSERT_EQ(py.status, 0) << py.err;
        model = nlohmann::json::parse(py.out);
        for (const auto& region : model["ram"]) {
            const std::vector<u8> bytes = unhex(region[1].get<std::string>());
            std::memcpy(at(region[0].get<u32>()), bytes.data(), bytes.size());
        }
        poke(0x80172224u, u8(model["width"].get<u32>()));
        const u16 stride = model["stride"].get<u16>();
        std::memcpy(at(0x8013BD48u), &stride, 2);
        // The scratchpad words the drawing code starts from: the buffer number, then the pointers
        // to the map, the block table and the tile table. The invalid-layer cases spoil them one
        // at a time.
        poke_word(0x1F800000u, l.buffer);
        poke_word(0x1F800004u, 0x80100000u);
        poke_word(0x1F800008u, 0x80104000u);
        poke_word(0x1F80000Cu, 0x80108000u);
        poke_word(0x1F800108u, 0x8010A000u);
        const u32 rec = k_record + 84 * l.layer;
        poke(rec + 4, l.mode);
        std::memcpy(at(rec + 0xA), &l.px, 2);
        std::memcpy(at(rec + 0xE), &l.py, 2);
        std::memcpy(at(rec + 0x40), &l.base, 2);
        poke(rec + 0x4D, l.first);
        poke(rec + 0x4E, l.last);
        // For a layer other than 0 this gives layer 0 the x that parallax is measured from. For
        // layer 0 it writes the same x again.
        std::memcpy(at(k_record + 0xA), l.layer ? &l.p0 : &l.px, 2);
        s_views[l.layer] = l.view;
        // Must come after the line above: for layer 0 both write the same slot, and it has to end
        // up with view, not view0.
        s_views[0] = l.layer ? l.view0 : l.view;
    }

    // The packets of every list the layer owns, as the model prints them.
    nlohmann::json lists(const Layer& l)
    {
        nlohmann::json out = nlohmann::json::object();
        for (u32 cls = 0; cls < 2; cls++)
            for (u32 sub = 0; sub < 8; sub++) {
                // Byte offset of the list in both tables, and its key in the output. Buffer 1,
                // class 1, layer 2, sub-list 7 gives 192 + 96 + 64 + 28 = 380, the last word.
                const u32 i = l.buffer * 192 + cls * 96 + l.layer * 32 + sub * 4;
                u32 link = k_heads + i, n = 0;
                nlohmann::json packets = nlohmann::json::array();
                // The low 24 bits of a link word are the next packet's address, and 0 ends the
                // list. The limit of 40,000 packets stops the walk if a broken list loops.
                while ((word(link) & 0xFFFFFF) && n++ < 40000) {
                    link = 0x80000000u | (word(link) & 0xFFFFFF);
                    nlohmann::json p = nlohmann::json::array();
                    for (u32 w = 1; w <= 6; w++)
                        p.push_back(word(link + 4 * w));
                    packets.push_back(p);
                    // The top byte of a packet's first word is the number of words sent to the
                    // GPU. Only words 1 to 3 are drawn; words 4 to 6 are compared as well, and
                    // word 7 holds the marker.
                    EXPECT_EQ(word(link) >> 24, 3u);
                    EXPECT_EQ(word(link + 28), 0x444E4247u) << "the engine's background marker";
                }
                // In an empty list link never moved, so the last-packet pointer must point at the
                // list's own head word. The mask drops the segment bits, which may differ between
                // the two addresses.
                EXPECT_EQ(word(k_lasts + i) & 0x1FFFFFFF, link & 0x1FFFFFFF) << "the last-packet pointer";
                // Empty lists are left out of the result, so the number of its keys is the number
                // of lists that hold packets.
                if (!packets.empty())
                    out[std::to_string(i)] = packets;
            }
        return out;
    }
};

TEST_F(WsTiles, LayersAtEachAspectEqualTheModel)
{
    struct Case {
        const char* name;
        Layer l;
    };
    // The two layers that follow layer 0 have their x worked out from p0 and base: mode 1 is 341 /
    // 2 + 30 = 200, and mode 8 is 999 + 499 - 4 = 1494. Rows that keep their view or do not wrap
    // are given a view0 or a screen range too, so that using it wrongly changes the lists.
    const Case cases[] = {
        {"16:9 layer 0", {0, 0, 700, 37, 0, 0, 0, 255, 0, {54, 54, 0, 0, 0}}},
        {"21:9 layer 0 buffer 1", {0, 1, 515, 270, 0, 0, 0, 255, 0, {120, 120, 0, 0, 0}}},
        {"32:9 layer 0 near the left edge", {0, 0, 120, 8, 0, 0, 0, 255, 0, {120, 414, 147, 0, 0}}},
        {"32:9 layer 0 padded", {0, 1, 1300, 200, 0, 0, 0, 255, 0, {250, 250, -3, 10, 24}}},
        {"layer 1 follows layer 0 (mode 1)", {1, 0, 341 / 2 + 30, 20, 1, 30, 0, 255, 341, {48, 48, 0, 0, 0}, {250, 250, 0, 8, 26}}},
        {"layer 1 mode 8", {1, 0, 999 + 499 - 4, 0, 8, -4, 0, 255, 999, {48, 48, 0, 0, 0}, {200, 300, 0, 0, 0}}},
        {"layer 2 mode 5 keeps its view", {2, 0, 400, 33, 5, 0, 0, 255, 800, {64, 32, 5, 0, 0}, {250, 250, 0, 0, 0}}},
        {"layer 1 off its parallax keeps its view", {1, 0, 401, 16, 2, 0, 0, 255, 400, {64, 32, 0, 0, 0}, {250, 250, 0, 0, 0}}},
        {"layer 2 wraps over screens 2..4", {2, 1, 900, 40, 0, 0, 2, 4, 0, {267, 267, 0, 0, 0}}},
        {"layer 1 last screen past the map: no wrap", {1, 0, 900, 40, 0, 0, 2, 7, 0, {267, 267, 0, 0, 0}}},
        {"layer 0 does not wrap", {0, 0, 900, 40, 0, 0, 2, 4, 0, {267, 267, 0, 0, 0}}},
    };
    both_ways([&] {
        // The seed starts at 1 again in each way, so the second way asks for the same arguments
        // and gets the stored model runs.
        int seed = 1;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            prepare(c.l, seed++);
            ASSERT_FALSE(HasFatalFailure());
            const uint64_t before = coop_counter("velk.renderer.tiles");
            call(0x80026894u, c.l.layer, 0, 0);
            EXPECT_EQ(lists(c.l), model["lists"]);
            EXPECT_EQ(coop_counter("velk.renderer.tiles") - before, model["count"].get<u64>());
            // Without this, a case where both the model and the plugin draw nothing would count as
            // equal.
            EXPECT_GT(model["count"].get<u64>(), 0u);
        }
        // With every store watched one by one (last-store tracking) the packets go word by word.
        prepare(cases[0].l, 1);
        // The flag is global, so it is set for this one call only and cleared before the lists are
        // read.
        g_psx_track_last_store = 1;
        call(0x80026894u, 0, 0, 0);
        g_psx_track_last_store = 0;
        EXPECT_EQ(lists(cases[0].l), model["lists"]);
    });
}

// Tiles all of one class and sub-list fill that one list; the layer's other lists end empty
// and the lists of the other layers and buffer are left alone.
TEST_F(WsTiles, OnlyTheLayersOwnListsAreRebuilt)
{
    both_ways([&] {
        const Layer l{1, 0, 700, 37, 0, 0, 0, 255, 0, {54, 54, 0, 0, 0}};
        prepare(l, 6);
        // With the loop below, this puts every tile in class 0, sub-list 0 of layer 1, which is
        // the list at offset 32. The model ran before these edits, so its count still leaves out
        // the cells whose sub-list was above 7.
        for (u32 k = 0; k < 64; k++)
            poke_word(0x80108000u + 4 * k, word(0x80108000u + 4 * k) & ~(0x3Fu << 24));
        for (u32 k = 0; k < 6 * 256; k++)
            psx_mod_write_half(0x80104000u + 2 * k, psx_mod_read_half(0x80104000u + 2 * k) & 0x7FFF);
        // Offsets 32 to 60 and 128 to 156 are buffer 0's layer-1 lists: 128 / 32 % 3 is 1, just as
        // 32 / 32 % 3 is. Every other word gets a marker that includes its own offset, so a word
        // copied to a wrong place shows up too.
        for (u32 i = 0; i < 384; i += 4)
            if (i / 32 % 3 != 1 || i >= 192) { // not this buffer's layer-1 lists
                poke_word(k_heads + i, 0x5A000000u | i);
                poke_word(k_lasts + i, 0xA5000000u | i);
            }
        for (u32 i = 32; i < 64; i += 4) { // the layer's lists hold stale packets from before
            // If the plugin added to the old list instead of starting a new one, lists() would
            // follow this link and find a packet too many. The second write does the same for
            // class 1, 96 bytes further on.
            poke_word(k_heads + i, 0x03000000u | (0x1FF000u + i));
            poke_word(k_heads + 96 + i, 0x03000000u | (0x1FF000u + i));
        }
        const uint64_t before = coop_counter("velk.renderer.tiles");
        call(0x80026894u, 1, 0, 0);
        const nlohmann::json got = lists(l);
        // lists() skips empty lists, so a single key means the layer's other 15 lists were
        // emptied, stale links included.
        ASSERT_EQ(got.size(), 1u);
        ASSERT_TRUE(got.contains(std::to_string(32)));
        EXPECT_EQ(got["32"].size(), coop_counter("velk.renderer.tiles") - before);
        EXPECT_GT(got["32"].size(), model["count"].get<size_t>()) << "the cells of the sub-lists above 7 too";
        for (u32 i = 0; i < 384; i += 4)
            if (i / 32 % 3 != 1 || i >= 192) {
                EXPECT_EQ(word(k_heads + i), 0x5A000000u | i) << i;
                EXPECT_EQ(word(k_lasts + i), 0xA5000000u | i) << i;
            }

    });
}

// Inside a render pass the layer's packets are undone with the pass.
TEST_F(WsTiles, RenderPassTilesRollBack)
{
    const Layer l{0, 1, 515, 270, 0, 0, 0, 255, 0, {120, 120, 0, 0, 0}};
    prepare(l, 2);
    // Taken after prepare(), so that the only difference the rollback has to undo is what the
    // tiles wrote.
    const u64 before = render_pass_mod_arenas_hash();
    g_psx_render_pass_active = 1;
    cpu.gpr[mips::a0] = 0;
    // Calls the hook directly with the layer in a0, because the render-pass flag has to be set
    // around just this call.
    velk_bg_end(&cpu, 0x80026894u);
    const u64 drawn = render_pass_mod_arenas_hash();
    render_pass_mod_arenas_rollback();
    g_psx_render_pass_active = 0;
    // Shows that the pass did write to the arenas; otherwise the equal hashes below would prove
    // nothing.
    EXPECT_NE(drawn, before);
    EXPECT_EQ(render_pass_mod_arenas_hash(), before);
}

// The layer's lists run through the software renderer in native wide at each aspect: its wide
// surface equals tile_picture.py's picture of the same tables, margins included.
TEST_F(WsTiles, WideSurfaceEqualsThePicturePixelForPixel)
{
    both_ways([&] {
        gr_set_backend(0);
        gpu_init();
        gpu_write_gp1(0x08000001u); // 320 x 240, 15-bit
        gpu_write_gp1(0x03000000u); // display on
        GpuDisplayInfo di;
        gpu_get_display_info(&di);
        const s32 width = s32(di.width), height = s32(di.height);
        ASSERT_EQ(width, 320);
        struct Case {
            s32 num, den, margin;
            s16 px, py;
        };
        // The margins are half of what the aspect adds to 320 pixels at a height of 240, to the
        // nearest pixel: 16:9 gives (426.7 - 320) / 2 = 53.3, so 53, and 32:9 gives 266.7, so 267.
        const Case cases[] = {{16, 9, 53, 700, 37}, {21, 9, 120, 515, 250}, {32, 9, 267, 1034, 8}};
        int seed = 11;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(c.num) + ":" + std::to_string(c.den));
            gpu_ws_configure(c.num, c.den, 0, 0, 2);
            gpu_ws_set_full_2d(1);
            const s32 m = ws_nw_configured_offset(), wide = width + 2 * m;
            ASSERT_EQ(m, c.margin);
            // Each seed has its own file. The second way takes the model's run from the store
            // without running it again, so the file of every case must still be there.
            const std::filesystem::path vram_file = dir / ("vram" + std::to_string(seed) + ".bin");
            const ProcessRun& py = model_run({"python3", CORVANE_SOURCE_DIR "/tests/game/features/widescreen/tile_picture.py",
                                              std::to_string(seed++), std::to_string(c.px), std::to_string(c.py),
                                              std::to_string(m), std::to_string(width), std::to_string(height),
                                              vram_file.string()});
            ASSERT_EQ(py.status, 0) << py.err;
            const nlohmann::json picture = nlohmann::json::parse(py.out);
            Layer l{0, 0, c.px, c.py, 0, 0, 0, 255, 0, {m, m, 0, 0, 0}};
            // Goes first, because it writes tables of its own along with the layer record and the
            // view; the picture's tables then replace them.
            prepare(l, 0);
            for (const auto& region : picture["ram"]) {
                const std::vector<u8> bytes = unhex(region[1].get<std::string>());
                std::memcpy(at(region[0].get<u32>()), bytes.data(), bytes.size());
            }
            call(0x80026894u, 0, 0, 0);

            const std::vector<u8> vram = read_file_bytes(vram_file);
            ASSERT_EQ(vram.size(), 1024u * 512 * 2);
            // Copies to VRAM at (0, 0) a block of 1024 x 512 pixels. The GPU then takes exactly
            // 262,144 words as pixels, two in each, which is why the file's size is checked first:
            // with fewer words it would take the commands that follow as pixels.
            for (u32 w : {0xA0000000u, 0u, (512u << 16) | 1024u})
                gpu_write_gp0(w);
            for (size_t i = 0; i < vram.size(); i += 4)
                gpu_write_gp0(u32(vram[i]) | u32(vram[i + 1]) << 8 | u32(vram[i + 2]) << 16 | u32(vram[i + 3]) << 24);
            // A 4-bit texture page at (512, 0), the drawing area the display, no offset.
            for (u32 w : {0xE1000008u, 0xE2000000u, 0xE3000000u, 0xE4000000u | u32(height - 1) << 10 | u32(width - 1),
                          0xE5000000u, 0xE6000000u})
                gpu_write_gp0(w);
            gr_wide_clear(0, 0, height, 0);
            u32 packets = 0;
            for (u32 cls = 0; cls < 2; cls++)
                for (u32 sub = 0; sub < 8; sub++)
                    for (u32 link = word(k_heads + cls * 96 + sub * 4); link & 0xFFFFFF; link = word(link)) {
                        link = 0x80000000u | (link & 0xFFFFFF);
                        // Gives the RAM address the next words come from and so has to be set
                        // before each packet is sent. It goes back to 0xFFFFFFFF after the last
                        // one.
                        gp0_next_source_addr = link + 4;
                        for (u32 w = 1; w <= 3; w++)
                            gpu_write_gp0(word(link + 4 * w));
                        packets++;
                    }
            gp0_next_source_addr = 0xFFFFFFFF;
            EXPECT_GT(packets, 200u);

            const nlohmann::json& want = picture["picture"];
            // The model's picture is stored row by row over the full wide width, 320 + 2 * 267 =
            // 854 pixels at 32:9. Bit 15 is the mask bit, not colour, and is dropped.
            const WideSurfaceDiff d = wide_surface_diff(wide, height, m, [&](int x, int y) {
                return want[size_t(wide * y + x)].get<unsigned>() & 0x7FFFu;
            });
            ASSERT_TRUE(d.read);
            EXPECT_EQ(d.differ, 0) << "first at screen x " << d.first;
        }
        // The aspect, the 2D setting and the GPU state are global, so they are put back for the
        // second way and for later tests.
        gp0_next_source_addr = 0xFFFFFFFF;
        gpu_ws_configure(4, 3, 0, 0, 0);
        gpu_ws_set_full_2d(0);
        gr_set_backend(0);
        gpu_init();
    });
}

TEST_F(WsTiles, InvalidLayersCountAndWriteNothing)
{
    both_ways([&] {
        const Layer good{0, 0, 700, 37, 0, 0, 0, 255, 0, {120, 120, 0, 0, 0}};
        // layer changes the inputs before prepare(), so the view reaches the engine's answer; ram
        // spoils guest memory after it, because prepare() would write good values over the damage.
        struct Case {
            const char* name;
            std::function<void(Layer&)> layer;
            std::function<void()> ram;
        };
        const Case cases[] = {
            {"map pointer in the first 64 KiB", nullptr, [] { psx_mod_write_word(0x1F800004u, 0x8000FFFFu); }},
            {"block table past 0x1FFE00", nullptr, [] { psx_mod_write_word(0x1F800008u, 0x801FFE04u); }},
            {"tile table outside RAM", nullptr, [] { psx_mod_write_word(0x1F80000Cu, 0x1F800000u); }},
            {"map width 0", nullptr, [] { psx_mod_write_byte(0x80172224u, 0); }},
            {"buffer 2", nullptr, [] { psx_mod_write_word(0x1F800000u, 2); }},
            {"2,049 columns", [](Layer& l) { l.view = {16 * 1014, 16 * 1014, 0, 0, 0}; }, nullptr},
            {"negative left", [](Layer& l) { l.view = {-16, 64, 0, 0, 0}; }, nullptr},
            {"right beyond 32,768", [](Layer& l) { l.view = {0, 32769, 0, 0, 0}; }, nullptr},
        };
        const u32 arena = g_bg2d_host_base | 0x80000000u;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Layer l = good;
            if (c.layer)
                c.layer(l);
            prepare(l, 3);
            ASSERT_FALSE(HasFatalFailure());
            if (c.ram)
                c.ram();
            // Marks one word in every 256 KiB of the 6 MiB, 24 in all, each with a different
            // value. The call must leave all of them as they are, as well as the first list's head
            // and last-packet words.
            for (u32 off = 0; off < 0x600000; off += 0x40000)
                poke_word(arena + off, 0xA5A5A5A5u ^ off);
            const u32 head = word(k_heads), last = word(k_lasts);
            const uint64_t before = coop_counter("velk.renderer.invalid-layer");
            call(0x80026894u, 0, 0, 0);
            EXPECT_EQ(coop_counter("velk.renderer.invalid-layer") - before, 1u);
            for (u32 off = 0; off < 0x600000; off += 0x40000)
                EXPECT_EQ(word(arena + off), 0xA5A5A5A5u ^ off) << off;
            EXPECT_EQ(word(k_heads), head);
            EXPECT_EQ(word(k_lasts), last);
        }
    });
}

TEST_F(WsTiles, NoViewOrNoMarginDrawsNothing)
{
    both_ways([&] {
        Layer l{0, 0, 700, 37, 0, 0, 0, 255, 0, {0, 0, 0, 0, 0}};
        prepare(l, 4);
        const uint64_t tiles = coop_counter("velk.renderer.tiles"), bad = coop_counter("velk.renderer.invalid-layer");
        // Three ways to have nothing to draw: a view with no margins, no view at all, and a layer
        // number above 2. Unlike the broken tables in the test above, none of them counts as an
        // invalid layer.
        call(0x80026894u, 0, 0, 0);
        s_views[0] = WsView{-2000, 0, 0, 0, 0};
        call(0x80026894u, 0, 0, 0);
        call(0x80026894u, 3, 0, 0);
        EXPECT_EQ(coop_counter("velk.renderer.tiles"), tiles);
        EXPECT_EQ(coop_counter("velk.renderer.invalid-layer"), bad);
        EXPECT_EQ(word(k_heads) & 0xFFFFFF, 0u);
    });
}

} // namespace
