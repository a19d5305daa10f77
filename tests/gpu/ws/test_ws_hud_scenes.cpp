// Synthetic frames through an ordering table, drawn by a translated guest program (OTC, the
// packets linked into their slots, the list sent by DMA) into the software renderer in 16:9
// squash mode: the prepass keeps, drops and groups the items a Python model of its rules
// gives, with the same anchors and anchor y, and the VRAM shows the kept items squashed.
#include <map>
#include <sstream>

#include "runtime/gpu/gpu_frontend.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/guest_program.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

namespace {

// Compares the HUD prepass with a Python model, using the real path from guest code to VRAM. The
// model's text output is parsed once into named scenes; each test copies one scene's packets into
// guest RAM, runs the guest program that links and sends them, then compares the prepass globals
// and selected pixels. The fixture must set the squash to 3:4 first, since the model was run for
// that ratio. Items are compared by position, so their order counts as well as their values.
struct Item {
    s32 x, w, y, h, anchor, anchor_y, root;
};
struct Pixel {
    u32 x, y, value;
};
struct Scene {
    u32 slots = 0;
    std::vector<std::pair<u32, std::vector<u32>>> packets;
    std::vector<Item> items;
    std::map<int, u32> rejects;
    int dense = 0;
    std::vector<Pixel> pixels;
};

std::map<std::string, Scene> load_scenes(void)
{
    const ProcessRun run = run_process(
        {"python3", std::string(CORVANE_SOURCE_DIR) + "/tests/gpu/ws/hud_reference.py", "3", "4"});
    // If the script fails, the map may lack the scene, and the lookup with at() in the test then
    // throws.
    EXPECT_EQ(run.status, 0) << run.err;
    std::map<std::string, Scene> out;
    std::istringstream in(run.out);
    std::string line, name;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag;
        ls >> tag;
        // Each line belongs to the scene named by the last "scene" line. The first such line is
        // read while the name is still empty and so creates an entry under "", which is erased at
        // the end.
        Scene& s = out[name];
        if (tag == "scene") {
            ls >> name;
        } else if (tag == "slots") {
            ls >> s.slots;
        } else if (tag == "packet") {
            u32 slot, w;
            ls >> slot;
            std::vector<u32> words;
            while (ls >> w)
                words.push_back(w);
            s.packets.push_back({slot, words});
        } else if (tag == "item") {
            Item it;
            ls >> it.x >> it.w >> it.y >> it.h >> it.anchor >> it.anchor_y >> it.root;
            s.items.push_back(it);
        } else if (tag == "reject") {
            int i;
            ls >> i;
            ls >> s.rejects[i];
        } else if (tag == "dense") {
            ls >> s.dense;
        } else if (tag == "pixel") {
            Pixel p;
            ls >> p.x >> p.y >> p.value;
            s.pixels.push_back(p);
        }
    }
    out.erase("");
    return out;
}

const std::map<std::string, Scene>& scenes(void)
{
    // A static local, so Python runs once per process however many scenes are tested.
    static const std::map<std::string, Scene> s = load_scenes();
    return s;
}

class WsHudScene : public DispatchTest, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override
    {
        // The base class supplies the guest runner, so the widescreen setup is borrowed through
        // WsTest's static helpers.
        DispatchTest::SetUp();
        gr_set_backend(0);
        gpu_init();
        WsTest::ws_defaults();
        WsTest::squash_hud();
        // Starts from zero because the test compares it with the number of kept items.
        ws_auto_ui_transform_count = 0;
        // Opens the drawing area to (0,0)-(319,239) and sets the drawing offset to zero, so packet
        // coordinates are screen coordinates.
        gpu_write_gp0(0xE3000000u);
        gpu_write_gp0(0xE4000000u | 239u << 10 | 319u);
        gpu_write_gp0(0xE5000000u);
    }
    void TearDown() override
    {
        WsTest::ws_defaults();
        DispatchTest::TearDown();
    }
};

TEST_P(WsHudScene, PrepassAndPictureMatchTheModel)
{
    const Scene& s = scenes().at(GetParam());
    ASSERT_EQ((ws_xnum), 3);
    ASSERT_EQ((ws_xden), 4);
    // Packets lie back to back, each as slot, word count and words: one of 4 words takes 8 + 16 =
    // 24 bytes, so the next starts at 0x100018. The packet and slot counts go just below, at
    // 0xFFFF0 and 0xFFFF4, and all must be in place before the guest runs.
    u32 at = 0x100000;
    for (const auto& [slot, words] : s.packets) {
        write_ram_word(at, slot);
        write_ram_word(at + 4, u32(words.size()));
        for (size_t k = 0; k < words.size(); k++)
            write_ram_word(at + 8 + 4 * u32(k), words[k]);
        at += 8 + 4 * u32(words.size());
    }
    write_ram_word(0xFFFF0, u32(s.packets.size()));
    write_ram_word(0xFFFF4, s.slots);
    const GuestRun& r = run_guest("ws_hud", &guest_ws_hud::k_psx_game_tables);
    ASSERT_TRUE(r.exited);
    ASSERT_EQ(r.exit_code, 0) << r.out;

    // Has to stop the test on a mismatch, since the loop indexes both lists with the same k.
    ASSERT_EQ(ws_ui_prepass_count, s.items.size()) << "the list was discarded or kept other items";
    for (size_t k = 0; k < s.items.size(); k++) {
        const WsUiItem& got = ws_ui_prepass[k];
        const Item& want = s.items[k];
        SCOPED_TRACE("item " + std::to_string(k));
        EXPECT_EQ(got.g.x, want.x);
        EXPECT_EQ(got.g.w, want.w);
        EXPECT_EQ(got.g.y, want.y);
        EXPECT_EQ(got.g.h, want.h);
        EXPECT_EQ(got.g.anchor_x, want.anchor);
        EXPECT_EQ(got.anchor_y, want.anchor_y);
        EXPECT_EQ(got.g.root, want.root);
    }
    for (const auto& [i, v] : s.rejects)
        EXPECT_EQ(ws_ui_reject[i], v) << "reject counter " << i;
    EXPECT_EQ(ws_auto_ui_dense, s.dense);
    EXPECT_EQ(ws_ui_stale_why[1] + ws_ui_stale_why[2] + ws_ui_stale_why[3] + ws_ui_stale_why[4] +
                  ws_ui_stale_why[5],
              0u);
    EXPECT_EQ(ws_auto_ui_transform_count, s.items.size()) << "each kept packet squashed once";
    // Without this an empty pixel list would let the picture check pass with nothing compared.
    ASSERT_FALSE(s.pixels.empty());
    const u16* v = gpu_get_vram();
    // A VRAM row is 1024 halfwords, so pixel (10,2) is at index 2058. Bit 15 is the mask bit, not
    // colour, and is left out.
    for (const Pixel& p : s.pixels)
        EXPECT_EQ(v[p.y * 1024 + p.x] & 0x7FFF, p.value) << "pixel " << p.x << "," << p.y;
}

// The names must match the model's scene names, and they also become the test name suffixes.
INSTANTIATE_TEST_SUITE_P(Frames, WsHudScene, ::testing::Values("mixed", "dense31", "dense32"),
                         [](const auto& info) { return info.param; });

} // namespace
