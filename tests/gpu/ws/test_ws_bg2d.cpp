// Background column streaming: a tile map and ring in guest RAM built by bg2d_fixture.py,
// the site functions' widened counts, start columns and x values with the cap rule, the
// refill pass writing every column of each layer's view (validation then finds no
// mismatch) over 17 or 18 rows by the y scroll, and the column fill's wrap past the map's
// last block.
#include <map>
#include <sstream>
#include <tuple>

#include "runtime/core/bus/psx_memory.h"
#include "tests/gpu/ws/ws_fixture.h"
#include "tests/support/process_run.h"

namespace {

constexpr u32 k_layers = 0x80040000u, k_ring = 0x80050000u, k_size = 0x80060000u, k_stride = 0x80060004u;
constexpr u32 k_block_map = 0x80061000u, k_tiles = 0x80070000u;
constexpr s32 k_x[2] = {300, 20}, k_y[2] = {40, 48}; // layer 1 follows layer 0's scroll

class WsBg2d : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        native_wide(16, 9);
        gpu_ws_bg2d_configure(k_layers, k_ring, k_size, k_stride, 64, 2, 84, 1000);
        const ProcessRun run = run_process({"python3", std::string(CORVANE_SOURCE_DIR) + "/tests/gpu/ws/bg2d_fixture.py",
                                            hex(k_layers), hex(k_size), hex(k_stride), hex(k_block_map),
                                            hex(k_tiles)});
        ASSERT_EQ(run.status, 0) << run.err;
        std::istringstream in(run.out);
        std::string kind;
        while (in >> kind) {
            if (kind == "W") {
                std::string addr, data;
                in >> addr >> data;
                for (size_t i = 0; i < data.size() / 2; i++)
                    psx_write_byte(u32(std::stoul(addr, nullptr, 16)) + u32(i),
                                   u32(std::stoul(data.substr(2 * i, 2), nullptr, 16)));
            } else {
                int layer, col, row, value;
                in >> layer >> col >> row >> value;
                tile[{layer, col, row}] = s16(value);
            }
        }
        ASSERT_EQ(tile.size(), 2u * 64 * 32);
    }
    static std::string hex(u32 v) { return std::to_string(v); }
    static s16 ring(int layer, u32 col, u32 row)
    {
        return s16(psx_read_half(k_ring + u32(layer) * 64 * 64 + (row & 31) * 128 + (col & 63) * 2));
    }
    std::map<std::tuple<int, int, int>, s16> tile; // layer, world tile column, row
};

TEST_F(WsBg2d, SiteFunctionsWidenTheColumnsTheGameStreams)
{
    struct Case {
        const char* name;
        int native_wide, arena, wide_display;
        u32 cols, startcol;
        s32 startx, right;
        int under_cap;
    };
    // 53 pixels each side: 4 more columns left and right, x moved by 64.
    const Case cases[] = {
        {"native wide", 1, 0, 0, 29, 6, 36, 164, 1},
        {"4:3", 0, 0, 0, 21, 10, 100, 100, 0},
        {"a host arena", 1, 1, 0, 21, 10, 100, 100, 0},
        {"a display wider than 384", 1, 0, 1, 21, 10, 100, 100, 0},
    };
    for (const Case& c : cases) {
        if (!c.native_wide)
            gpu_ws_configure(4, 3, 0, 0, 0);
        gpu_ws_bg2d_set_host_arena(0x80130000u, c.arena ? 0x100 : 0);
        if (c.wide_display)
            gpu_write_gp1(0x08000002u);
        next_frame();
        EXPECT_EQ(psx_ws_bg2d_cols(21), c.cols) << c.name;
        EXPECT_EQ(psx_ws_dorn_bg_cols(21), c.cols) << c.name;
        EXPECT_EQ(psx_ws_bg2d_startcol(10, 0x3F), c.startcol) << c.name;
        EXPECT_EQ(psx_ws_dorn_bg_startcol(2), (c.startcol - 8) & 0x3F) << c.name;
        EXPECT_EQ(psx_ws_bg2d_startx(100), c.startx) << c.name;
        EXPECT_EQ(psx_ws_bg2d_stream_left(100), c.startx) << c.name;
        EXPECT_EQ(psx_ws_dorn_bg_startx(100), c.startx) << c.name;
        EXPECT_EQ(psx_ws_bg2d_stream_right(100), c.right) << c.name;
        EXPECT_EQ(psx_ws_dorn_bg_stream_right(100), c.right) << c.name;
        // The cap: the configured one while extra columns stream, else the game's own.
        EXPECT_EQ(psx_ws_bg2d_undercap(999, 500), c.under_cap) << c.name;
        EXPECT_EQ(psx_ws_bg2d_undercap(400, 500), 1) << c.name;
        EXPECT_EQ(psx_ws_dorn_bg_undercap(999), 1) << c.name;
        EXPECT_EQ(psx_ws_dorn_bg_undercap(1000), 0) << c.name;
        native_wide(16, 9);
        gpu_write_gp1(0x08000001u);
    }
    EXPECT_EQ(g_bg2d_native_cols, 21u);
    EXPECT_EQ(psx_ws_dorn_bg_bufbase(0x800A21B8u), 0x800A21B8u);
}

TEST_F(WsBg2d, RefillWritesEveryColumnOfTheWideViewAndValidatesClean)
{
    gpu_ws_dorn_set_freshfix(1);
    next_frame();
    psx_ws_dorn_bg_cols(21); // the frame's first site call refills
    // Layer 0: 29 columns from x 236; layer 1 (x 20): 3 columns left of the world, 26 filled.
    EXPECT_EQ(gpu_ws_dorn_refill_cols(), 55u);
    for (int layer = 0; layer < 2; layer++)
        for (s32 j = -4; j <= 24; j++) {
            const s32 x = k_x[layer] + 16 * j;
            for (s32 i = 0; i < 18; i++) {
                const s32 row = (k_y[layer] - 16) / 16 + i;
                if (x < 0) {
                    EXPECT_EQ(ring(layer, u32(k_x[layer] / 16 + j), u32(row)), 0) << layer << " " << j;
                    continue;
                }
                EXPECT_EQ(ring(layer, u32(x / 16), u32(row)), (tile[{layer, x / 16, row}]))
                    << "layer " << layer << " column " << j << " row " << i;
            }
        }
    u32 mismatch = 99;
    EXPECT_EQ(gpu_ws_dorn_validate(&mismatch), 2u * 21 * 18);
    EXPECT_EQ(mismatch, 0u);
    psx_write_half(k_ring + 5 * 128 + 20 * 2, 0x7777);
    EXPECT_EQ(gpu_ws_dorn_validate(&mismatch), 2u * 21 * 18);
    EXPECT_EQ(mismatch, 1u);
    // Once per frame: a second site call in the same frame does not refill.
    gpu_ws_dorn_validate(&mismatch);
    psx_ws_dorn_bg_cols(21);
    EXPECT_EQ(gpu_ws_dorn_validate(&mismatch), 2u * 21 * 18);
    EXPECT_EQ(mismatch, 1u);
}

TEST_F(WsBg2d, ColumnsPastTheMapWrapOrReportTheEnd)
{
    struct Case {
        const char* name;
        s32 x, y, base_x;
        int want;
        int from_col; // world tile column the ring then holds, -1 none
    };
    const Case cases[] = {
        {"inside the map", 512 + 48, 0, 512, 1, 35},
        {"past the last block wraps to the first", 1024 + 32, 0, 900, 1, 2},
        {"further past it, beyond the ring's width", 1024 + 96, 0, 900, 1, 6},
        {"past the end with the layer past it too", 1024 + 32, 0, 1024, 2, -1},
        {"left of the world", -16, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(bg2d_fill_column(0, c.x, c.y, c.base_x, 1, nullptr, nullptr), c.want) << c.name;
        if (c.from_col >= 0) {
            for (u32 row = 0; row < 18; row++)
                EXPECT_EQ(ring(0, u32(c.x % 1024 / 16), row), (tile[{0, c.from_col, int(row)}])) << c.name;
        }
    }
    // Count mode counts rows (17 above the world's top) and changes nothing.
    u32 count = 0, mismatch = 0;
    psx_write_half(k_ring + 3 * 2, 0x1234);
    EXPECT_EQ(bg2d_fill_column(0, 48, -8, 0, 0, &count, &mismatch), 1);
    EXPECT_EQ(count, 17u);
    EXPECT_EQ(mismatch, 17u);
    EXPECT_EQ(ring(0, 3, 0), 0x1234);
    // Left of the layer's first block, or without a block map: nothing.
    psx_write_byte(k_layers + 77, 1);
    EXPECT_EQ(bg2d_fill_column(0, 100, 0, 0, 1, nullptr, nullptr), 2);
    psx_write_byte(k_layers + 77, 0);
    psx_write_word(0x1F800004u, 0);
    EXPECT_EQ(bg2d_fill_column(0, 100, 0, 0, 1, nullptr, nullptr), 0);
    psx_write_word(0x1F800004u, k_block_map);
    // A layout without ring columns fills nothing rather than dividing by zero.
    gpu_ws_bg2d_configure(k_layers, k_ring, k_size, k_stride, 0, 2, 84, 1000);
    EXPECT_EQ(bg2d_fill_column(0, 100, 0, 0, 1, nullptr, nullptr), 0);
}

// How many ring rows a refilled column covers turns on the layer's y scroll Y: from row
// max(Y - 16, 0) / 16, 17 rows while Y is below 16 and 18 from 16 on, for the columns left
// of the world (cleared) and those filled from the map alike. A column at world x 0 is
// filled, one at -16 cleared.
TEST_F(WsBg2d, RefilledColumnsCover17RowsBelowY16And18FromIt)
{
    constexpr u16 k_untouched = 0x5555;
    const struct {
        s32 x, y;
        u32 first, rows;
    } cases[] = {{20, 0, 0, 17}, {20, 15, 0, 17}, {20, 16, 0, 18}, {20, 32, 1, 18}, {16, 16, 0, 18}};
    gpu_ws_dorn_set_freshfix(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " y " << c.y);
        // Layer 1 adds layer 0's scroll (300, 40) to its own.
        psx_write_half(k_layers + 84 + 10, u32(c.x - k_x[0]) & 0xFFFF);
        psx_write_half(k_layers + 84 + 14, u32(c.y - k_y[0]) & 0xFFFF);
        for (u32 a = 0; a < 64 * 64; a += 2)
            psx_write_half(k_ring + 64 * 64 + a, k_untouched);
        next_frame();
        psx_ws_dorn_bg_cols(21);
        // Ring columns 61-63 lie left of the world (x - 64 .. x - 17); 0-3 hold world x 0-63.
        for (const u32 col : {61u, 62u, 63u, 0u, 1u, 2u, 3u})
            for (u32 row = 0; row < 32; row++) {
                const bool written = row >= c.first && row < c.first + c.rows;
                const s16 want = !written ? s16(k_untouched) : col > 32 ? 0 : tile.at({1, int(col), int(row)});
                ASSERT_EQ(ring(1, col, row), want) << "column " << col << " row " << row;
            }
    }
}

} // namespace
