// Local viewports of a vertical split screen: the layout at 16:9 on a 320-pixel display for
// both slots, the cases that give none (24-bit, a failing state gate, squash, an old split),
// and the width sites in squash mode.
#include "runtime/core/bus/psx_memory.h"
#include "runtime/gpu/gpu_state.h"
#include "tests/gpu/ws/ws_fixture.h"

namespace {

constexpr u32 k_state = 0x80100010u;

// Each test starts in native wide with the display on and both halves freshly drawn, so it only
// has to configure the slot and the gate.
class WsLocalViewport : public WsTest {
protected:
    void SetUp() override
    {
        WsTest::SetUp();
        native_wide(16, 9);
        gpu_ws_set_local_viewport_native_wide(1);
        gpu_write_gp1(0x03000000u); // display on
        split_recent_left_age = split_recent_right_age = 0;
    }
    void TearDown() override
    {
        // An age of 255 is past the limit of 8, so no later test inherits a live split.
        split_recent_left_age = split_recent_right_age = 255;
        WsTest::TearDown();
    }
};

TEST_F(WsLocalViewport, LayoutOfEachSlotAndWhenThereIsNone)
{
    GpuDisplayInfo di;
    gpu_get_display_info(&di);
    const u32 values[] = {5, 6};
    struct Case {
        const char* name;
        int slot;
        // The GP1(08h) word selects a 320-pixel display; bit 4, set in only one row, asks for
        // 24-bit colour.
        u32 gp1_mode, state_word;
        u8 left_age;
        int mode;
        int want, base;
    };
    // Every failing row changes a single input of the right-slot row, so that input alone causes
    // the missing layout. The left-slot row also tries the last accepted age, 8.
    const Case cases[] = {
        {"right slot", 1, 0x08000001u, 6, 0, 2, 1, di.vram_x + 160},
        {"left slot", 0, 0x08000001u, 5, 8, 2, 1, di.vram_x},
        {"24-bit display", 1, 0x08000011u, 6, 0, 2, 0, 0},
        {"the gate's word matches no value", 1, 0x08000001u, 7, 0, 2, 0, 0},
        {"squash", 1, 0x08000001u, 6, 0, 1, 0, 0},
        {"a half not drawn for 9 frames", 1, 0x08000001u, 6, 9, 2, 0, 0},
    };
    for (const Case& c : cases) {
        gpu_ws_configure(16, 9, 0, 0, c.mode);
        gpu_write_gp1(c.gp1_mode);
        gpu_ws_set_netplay_local_viewport(1, c.slot);
        gpu_ws_set_local_viewport_state_gate(k_state, values, 2);
        psx_write_word(k_state, c.state_word);
        split_recent_left_age = c.left_age;
        int base = -1, half = -1, present = -1, reveal = -1;
        ASSERT_EQ(ws_local_viewport_layout(&base, &half, &present, &reveal), c.want) << c.name;
        EXPECT_EQ(gpu_ws_netplay_local_viewport_base_x(), c.base) << c.name;
        // The width is 320 * 4 / 3 = 426, rounded down. The reveal checked below is what the half
        // lacks on each side: (426 - 160) / 2 = 133.
        EXPECT_EQ(gpu_ws_netplay_local_viewport_width(), c.want ? 426 : 0) << c.name;
        // The split depends on the gate and the ages alone, so it stays active in the 24-bit and
        // squash rows that give no layout.
        EXPECT_EQ(ws_vertical_split_active(), c.state_word != 7 && c.left_age <= 8) << c.name;
        if (!c.want)
            continue;
        EXPECT_EQ(base, c.base) << c.name;
        EXPECT_EQ(half, 160) << c.name;
        EXPECT_EQ(present, 426) << c.name;
        EXPECT_EQ(reveal, 133) << c.name;
        // The wide picture follows the layout: its margin is the reveal, its width the half.
        EXPECT_EQ(ws_nw_configured_offset(), 133) << c.name;
        EXPECT_EQ(ws_disp_w(), 160) << c.name;
        EXPECT_EQ(ws_disp_x(), c.base) << c.name;
    }
    gpu_ws_set_netplay_local_viewport(0, 0);
    EXPECT_EQ(ws_local_viewport_layout(nullptr, nullptr, nullptr, nullptr), 0);
    int active = -1, left = -1, right = -1;
    // The left age is still 9 from the last row, which is why the split reads as inactive.
    gpu_vertical_split_debug(&active, &left, &right);
    EXPECT_EQ(left, 9);
    EXPECT_EQ(right, 0);
    EXPECT_EQ(active, 0);
}

TEST_F(WsLocalViewport, WidthSitesWidenTheHalfWidthInSquashOnly)
{
    const u32 sites[17] = {0xA0012340u, 0x80012350u};
    gpu_ws_set_local_viewport_width_sites(sites, 17); // at most 16 kept
    // The zeros filling the array count towards the 16 too: equal entries are not merged here.
    EXPECT_EQ(ws_local_width_count, 16);
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(0x00012340u), 1);
    EXPECT_EQ(psx_ws_is_local_viewport_width_site(0x80012344u), 0);
    gpu_ws_set_netplay_local_viewport(1, 0);
    gpu_ws_configure(16, 9, 0, 0, 1);
    ASSERT_EQ(ws_xnum * 4, ws_xden * 3);
    struct Case {
        u32 loaded, want;
    };
    // Only the half width, 160, is widened: 160 * 4 / 3 = 213.3, rounded up to 214. Other loaded
    // values come back as they are.
    for (const Case& c : {Case{160, 214}, Case{150, 150}, Case{0, 0}})
        EXPECT_EQ(psx_ws_local_viewport_width(c.loaded), c.want) << c.loaded;
    // Native wide leaves the loaded width alone, and so does squash once no local viewport is
    // configured.
    native_wide(16, 9);
    EXPECT_EQ(psx_ws_local_viewport_width(160), 160u);
    gpu_ws_configure(16, 9, 0, 0, 1);
    gpu_ws_set_netplay_local_viewport(0, 0);
    EXPECT_EQ(psx_ws_local_viewport_width(160), 160u);
}

} // namespace
