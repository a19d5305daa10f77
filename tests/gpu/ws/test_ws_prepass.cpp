// The linked-list prepass over lists written into guest RAM: what discards it while the list
// runs (a changed, missing or re-headed node), the node cap and the missing end marker, the
// item cap, nodes that run past RAM, and the ordering-table rank the DMA's hooks keep.
#include "runtime/core/bus/psx_memory.h"
#include "tests/gpu/ws/ws_fixture.h"

namespace {

class WsPrepass : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        squash_hud();
        std::fill(ws_ui_stale_why, ws_ui_stale_why + 6, 0u);
    }

    // Appends a node of words at the write cursor, linked from the previous one.
    u32 node(const std::vector<u32>& words)
    {
        const u32 at = cursor;
        if (last)
            psx_write_word(last, (psx_read_word(last) & 0xFF000000u) | (at & 0xFFFFFFu));
        psx_write_word(at, u32(words.size()) << 24 | 0xFFFFFFu);
        for (size_t k = 0; k < words.size(); k++)
            psx_write_word(at + 4 + 4 * u32(k), words[k]);
        last = at;
        cursor += 4 + 4 * u32(words.size());
        return at;
    }
    static std::vector<u32> rect(s32 x, s32 y, s32 w, s32 h)
    {
        return {0x60FFFFFFu, u32(y) << 16 | u32(x), u32(h) << 16 | u32(w)};
    }
    void run_prepass() { gpu_ws_prepass_linked_list(first); }

    u32 first = 0x80080000u, cursor = 0x80080000u, last = 0;
};

// One ordering-table slot (an empty node) with two HUD rectangles after it.
struct ListCase {
    const char* name;
    int node;        // 0 the slot, 1 and 2 the rectangles, 3 an address not in the list
    int change;      // 0 a word of the node, 1 the header's next address, 2 the word count
    u32 reason;
};

TEST_F(WsPrepass, ChangesWhileTheListRunsDiscardIt)
{
    const ListCase cases[] = {
        {"a changed word", 1, 0, 5},
        {"a changed header", 2, 1, 3},
        {"another word count", 1, 2, 4},
        {"a node not in the list", 3, 0, 2},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        cursor = first, last = 0;
        const u32 nodes[] = {node({}), node(rect(10, 10, 20, 8)), node(rect(40, 10, 20, 8)), 0x80090000u};
        run_prepass();
        ASSERT_EQ(ws_ui_prepass_count, 2u);
        const u32 gen = ws_ui_prepass_gen;
        // The list runs unchanged up to the node that differs.
        gpu_ws_validate_linked_list_header(nodes[0], psx_read_word(nodes[0]));
        gpu_ws_validate_linked_list_node(nodes[0], 0);
        ASSERT_EQ(ws_ui_prepass_count, 2u);
        const u32 n = c.node;
        u32 header = n < 3 ? psx_read_word(nodes[n]) : 0x02000000u;
        u32 words = header >> 24;
        if (c.change == 0 && n < 3)
            psx_write_word(nodes[n] + 8, psx_read_word(nodes[n] + 8) + 1);
        if (c.change == 1)
            header ^= 4;
        if (c.change == 2)
            words = 2;
        gpu_ws_validate_linked_list_header(nodes[n], header);
        gpu_ws_validate_linked_list_node(nodes[n], words);
        EXPECT_EQ(ws_ui_prepass_count, 0u);
        EXPECT_EQ(ws_ui_prepass_node_count, 0u);
        EXPECT_EQ(ws_ui_stale_why[c.reason], 1u);
        EXPECT_EQ(ws_ui_stale_addr, psx_gpu_packet_key(nodes[n]));
        EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_STALE], 1u);
        EXPECT_GT(ws_ui_prepass_gen, gen);
        std::fill(ws_ui_stale_why, ws_ui_stale_why + 6, 0u);
    }
}

TEST_F(WsPrepass, NodeCapAndMissingEndMarkerDiscard)
{
    for (const u32 nodes : {8192u, 8193u}) {
        SCOPED_TRACE(nodes);
        cursor = first, last = 0;
        node({});
        node(rect(10, 10, 20, 8));
        for (u32 k = 2; k < nodes; k++)
            node({});
        run_prepass();
        EXPECT_EQ(ws_ui_prepass_count, nodes == 8192 ? 1u : 0u);
        EXPECT_EQ(ws_ui_prepass_node_count, nodes == 8192 ? 8192u : 0u);
        EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_CAP], nodes == 8192 ? 0u : 1u);
    }
    // A list whose last slot points at itself never ends.
    cursor = first, last = 0;
    node({});
    node(rect(10, 10, 20, 8));
    const u32 tail = node({});
    psx_write_word(tail, tail & 0xFFFFFFu);
    run_prepass();
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_CAP], 1u);
}

TEST_F(WsPrepass, TheItemAfterTheCapIsCountedNotRecorded)
{
    node({});
    for (u32 k = 0; k < 2049; k++) // three rectangles a node, 2 pixels apart in rows
        if (k % 3 == 0) {
            std::vector<u32> words;
            for (u32 j = k; j < k + 3 && j < 2049; j++) {
                const auto r = rect(s32(j % 100) * 3, s32(j / 100) * 3, 2, 2);
                words.insert(words.end(), r.begin(), r.end());
            }
            node(words);
        }
    run_prepass();
    EXPECT_EQ(ws_ui_reject[WS_UI_REJECT_CAP], 1u);
    EXPECT_EQ(ws_ui_prepass_count, 2048u);
    EXPECT_EQ(ws_auto_ui_dense, 1);
}

TEST_F(WsPrepass, ListsWithoutAnItemSlotOrInsideRamOnly)
{
    node(rect(10, 10, 20, 8)); // before any empty node: no rank, no candidate
    node(rect(40, 10, 20, 8));
    run_prepass();
    EXPECT_EQ(ws_ui_prepass_count, 0u);
    EXPECT_EQ(ws_ui_prepass_node_count, 2u);
    // A node whose words would run past the end of RAM is not read.
    const u32 end = 0x80000000u + g_psx_ram_size - 8;
    cursor = end, last = 0;
    first = end;
    psx_write_word(end, 0x04FFFFFFu);
    run_prepass();
    EXPECT_EQ(ws_ui_prepass_node_count, 0u);
    // Nothing runs outside squash with the automatic transform.
    first = cursor = 0x80080000u, last = 0;
    node({});
    node(rect(10, 10, 20, 8));
    gpu_ws_set_auto_ui_squash(0);
    run_prepass();
    EXPECT_EQ(ws_ui_prepass_node_count, 0u);
}

TEST_F(WsPrepass, OrderingTableRankFollowsTheEmptyNodes)
{
    gpu_ws_begin_linked_list();
    EXPECT_EQ(gp0_ot_rank, 0xFFFF);
    gpu_set_gp0_linked_list_node(0x1000, 0);
    EXPECT_EQ(gp0_ot_rank, 0);
    gpu_set_gp0_linked_list_node(0x1004, 3);
    gpu_set_gp0_linked_list_node(0x1014, 0);
    EXPECT_EQ(gp0_ot_rank, 1);
    gpu_ws_restore_linked_list_rank(0xFFFF);
    gpu_set_gp0_linked_list_node(0x1018, 0);
    EXPECT_EQ(gp0_ot_rank, 0) << "16 bits wrap";
    gpu_ws_end_linked_list();
    EXPECT_EQ(gp0_ot_rank, 0xFFFF);
}

} // namespace
