// The widescreen plugin's searchlights on the stand-in game ws_game, translated and then
// interpreted in each test: the beam test against beam_model.py over random inputs, and the
// extra scans over each layer's widened view with the guest context kept.
#include <nlohmann/json.hpp>

#include "tests/game/features/widescreen/ws_fixture.h"

namespace {

constexpr u32 k_record = 0x801419B0u;

// Writes a layer's position as two signed halfwords at +0xA and +0xE of its 84-byte record. Layer
// 2's x, for example, lands at 0x801419B0 + 168 + 0xA.
void set_layer(u32 layer, s16 px, s16 py)
{
    std::memcpy(CoopTest::at(k_record + 84 * layer + 0xA), &px, 2);
    std::memcpy(CoopTest::at(k_record + 84 * layer + 0xE), &py, 2);
}

TEST_F(WsTest, BeamTestEqualsTheModelOverRandomInputs)
{
    const ProcessRun py =
        run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/features/widescreen/beam_model.py", "7", "400"});
    ASSERT_EQ(py.status, 0) << py.err;
    const nlohmann::json cases = nlohmann::json::parse(py.out);
    both_ways([&] {
        commit_ws({{"aspect", "32:9"}});
        load_game();
        const u32 object = 0x80100000u;
        int seen = 0;
        const uint64_t counted = coop_counter("velk.renderer.searchlight-visible");
        for (const auto& c : cases) {
            SCOPED_TRACE(c.dump());
            const u32 layer = c["layer"];
            set_layer(layer, s16(c["origin"][0].get<int>()), s16(c["origin"][1].get<int>()));
            set_layer((layer + 1) % 3, 0x4000, 0x4000); // the other layers do not matter
            poke(object + 55, u8(layer));
            // Offsets of the six halfwords in the object. The names count only from the third row
            // on: the first two rows take their values from c["p"][i], so the two p rows must stay
            // in front.
            const std::pair<u32, const char*> halves[] = {{10, "p"}, {14, "p"}, {22, "x1"}, {30, "x2"}, {26, "y1"}, {50, "y2"}};
            for (int i = 0; i < 6; i++) {
                const s16 v = s16(i < 2 ? c["p"][i].get<int>() : c[halves[i].second].get<int>());
                std::memcpy(at(object + halves[i].first), &v, 2);
            }
            gpu_ws_set_margin_override(c["margin"]);
            EXPECT_EQ(call(0x800D4024u, object, 0, 0), c["seen"].get<u32>());
            seen += c["seen"].get<int>();
        }
        // Between 51 and 349 cases must be visible, so a beam test that always gave the same
        // answer could not get through on a one-sided set of inputs.
        EXPECT_GT(seen, 50);
        EXPECT_LT(seen, 350);
        EXPECT_EQ(coop_counter("velk.renderer.searchlight-visible") - counted, u64(seen));

        // The game decides for a layer above 2 and, without split cameras, for a margin of 0.
        poke(object + 55, 3);
        gpu_ws_set_margin_override(54);
        EXPECT_EQ(call(0x800D4024u, object, 0, 0), 0x55u);
        poke(object + 55, 0);
        gpu_ws_set_margin_override(0);
        EXPECT_EQ(call(0x800D4024u, object, 0, 0), 0x55u);
    });
}

TEST_F(WsTest, SearchlightScanRunsTheInnerScanOverEachLayersWidenedView)
{
    both_ways([&] {
        commit_ws({{"aspect", "32:9"}});
        load_game();
        set_layer(0, 500, 100);
        set_layer(1, -32760, -32750);
        set_layer(2, 32700, 32600);
        // A MIPS caller puts the fifth argument at sp + 16. The inner scans run with sp 32 below
        // the caller's, so their fifth argument lands on this word; the marker shows that its old
        // value returns.
        const u32 stack_word = 0x801FFF00u - 32 + 16;
        poke_word(stack_word, 0xCAFEF00Du);
        for (s32 margin : {0, 54}) {
            SCOPED_TRACE(margin);
            gpu_ws_set_margin_override(margin);
            poke_word(k_ws_log, 0);
            const uint64_t scans = coop_counter("velk.renderer.searchlight-scan");
            cpu.gpr[7] = 0x0BADu;
            EXPECT_EQ(call(0x800B6C9Cu, 0x80105000u, 0x11, 0x22), 0x77u) << "the hooked scan runs afterwards";
            EXPECT_EQ(cpu.gpr[mips::a1], 0x11u) << "the saved context comes back";
            EXPECT_EQ(cpu.gpr[7], 0x0BADu);
            EXPECT_EQ(cpu.gpr[mips::sp], 0x801FFF00u);
            EXPECT_EQ(word(stack_word), 0xCAFEF00Du) << "the stack word is put back";
            if (margin == 0) {
                EXPECT_EQ(word(k_ws_log), 0u);
                EXPECT_EQ(coop_counter("velk.renderer.searchlight-scan"), scans);
                continue;
            }
            // One count covers the whole pass, although it logs three inner scans, one per layer.
            EXPECT_EQ(coop_counter("velk.renderer.searchlight-scan") - scans, 1u);
            ASSERT_EQ(word(k_ws_log), 3u);
            // Left, right, top and bottom are x - margin - 48, x + margin + 368, y - 48 and y +
            // 288, held to the signed 16-bit range. Layer 1's left would be -32862 and its top
            // -32798, so both become -32768, the top written as -32720 - 48. Layer 2's right would
            // be 33122 and its bottom 32888, so both become 32767, the bottom written as 32479 +
            // 288.
            const s32 expect[3][4] = {{500 - 54 - 48, 500 + 54 + 368, 100 - 48, 100 + 288},
                                      {-32768, -32760 + 54 + 368, -32720 - 48, -32750 + 288},
                                      {32700 - 54 - 48, 32767, 32600 - 48, 32479 + 288}};
            for (u32 k = 0; k < 3; k++) {
                SCOPED_TRACE(k);
                for (u32 a = 0; a < 4; a++)
                    EXPECT_EQ(s32(word(k_ws_log + 16 + 32 * k + 4 * a)), expect[k][a]) << a;
                EXPECT_EQ(word(k_ws_log + 16 + 32 * k + 16), 0x80105000u) << "the hooked a0 as the fifth argument";
                EXPECT_EQ(word(k_ws_log + 16 + 32 * k + 20), 0x801FFF00u - 32) << "the scan's stack below the caller's";
            }
        }
    });
}

} // namespace
