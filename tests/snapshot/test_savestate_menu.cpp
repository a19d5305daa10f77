// The slot menu and rewind browser images: dumped as PNG files (RGB) for a look, and checked
// at anchor pixels: bands, the selected row's border, thumbnail boxes scaled from the
// thumbnails, "NEW" boxes, the mark of an unreadable slot file, hint icons, the range labels of
// the first and last slots, the strip of rewind thumbnails; setting the same state twice does
// not redraw.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "host/host_font8x8.h"
#include "host/host_png.h"
#include "runtime/gpu/gpu.h"
#include "runtime/snapshot/rewind_internal.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/savestate_fixture.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 k_band = 0xFF171B25u, k_accent = 0xFFFFD24Du, k_light = 0xFFE2E5EBu, k_dim = 0xFF707887u;

struct Image {
    const u32* px = nullptr;
    int w = 0, h = 0;
    u32 at(int x, int y) const { return px[y * w + x]; }
};

void dump_png(const Image& im, const std::string& name)
{
    std::vector<u8> rgb;
    for (int i = 0; i < im.w * im.h; i++) {
        rgb.push_back(u8(im.px[i] >> 16));
        rgb.push_back(u8(im.px[i] >> 8));
        rgb.push_back(u8(im.px[i]));
    }
    const std::string path = testing::TempDir() + name;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(f);
    png_write_rgb(f, rgb.data(), u32(im.w), u32(im.h));
    std::fclose(f);
    std::printf("picture: %s\n", path.c_str());
}

// The text at (x, y), scale 1: every set glyph bit in colour, no unset one.
bool text_at(const Image& im, int x, int y, const char* text, u32 colour)
{
    for (int i = 0; text[i]; i++)
        for (int r = 0; r < 8; r++)
            for (int c = 0; c < 8; c++) {
                const bool on = font8x8_glyph(u8(text[i]))[r] & (1u << c);
                const int px = x + i * 8 + c, py = y + r;
                if (px >= im.w || py >= im.h)
                    continue;
                if (on != (im.at(px, py) == colour))
                    return false;
            }
    return true;
}

std::vector<u32> pattern_thumb(u32 seed)
{
    std::vector<u32> t(128 * 96);
    for (u32 i = 0; i < t.size(); i++)
        t[i] = 0xFF000000u | ((i * 2654435761u + seed) & 0xFFFFFFu);
    return t;
}

class MenuTest : public SavestateTest {
protected:
    Image menu()
    {
        Image im;
        EXPECT_EQ(psx_savestate_menu_overlay_image(&im.px, &im.w, &im.h), 1);
        return im;
    }
    void TearDown() override
    {
        psx_savestate_menu_set_state(0, 0);
        psx_savestate_menu_set_unavailable(nullptr);
        SavestateTest::TearDown();
    }
};

TEST_F(MenuTest, MenuShowsThreeSlotsAroundTheSelection)
{
    configure();
    const std::vector<u32> thumb = pattern_thumb(5);
    std::vector<u32> file = {0x48545350u, 128, 96};
    file.insert(file.end(), thumb.begin(), thumb.end());
    write_file(slot_path(1, ".thumb"), file.data(), file.size() * 4);
    write_file(slot_path(1), std::string("x"));
    write_file(slot_path(2), std::string("x")); // a save without a thumbnail: the NEW box and a date

    Image closed;
    EXPECT_EQ(psx_savestate_menu_overlay_image(&closed.px, &closed.w, &closed.h), 0);
    EXPECT_EQ(closed.px, nullptr);
    EXPECT_EQ(psx_savestate_menu_needs_present(), 0);
    psx_savestate_menu_set_state(1, 1);
    EXPECT_EQ(psx_savestate_menu_needs_present(), 1);
    const Image im = menu();
    ASSERT_EQ(im.w, 640);
    ASSERT_EQ(im.h, 480);
    dump_png(im, "savestate_menu.png");

    EXPECT_EQ(im.at(5, 5), k_band);
    EXPECT_EQ(im.at(5, 45), k_band);
    EXPECT_EQ(im.at(5, 46), 0xFF0F1118u);
    EXPECT_EQ(im.at(5, 470), k_band);
    EXPECT_TRUE(text_at(im, 24, 42, "01-03 / 12", 0xFF7F8796u));
    // Rows: slot 1 (row 1) selected, slots 0 and 2 not.
    EXPECT_EQ(im.at(28, 58), 0xFF303746u);
    EXPECT_EQ(im.at(611, 165), 0xFF303746u);
    EXPECT_EQ(im.at(28, 172), k_accent);
    EXPECT_EQ(im.at(611, 279), k_accent);
    EXPECT_EQ(im.at(300, 174), 0xFF2B2830u);
    EXPECT_EQ(im.at(300, 60), 0xFF191D27u);
    EXPECT_TRUE(text_at(im, 46, 190, "SLOT 02", k_accent));
    EXPECT_TRUE(text_at(im, 46, 76, "SLOT 01", k_light));
    EXPECT_TRUE(text_at(im, 524, 254, "SELECT", k_accent));
    // Slot 1's thumbnail scaled into 136 x 102 at (146, 175).
    for (int j = 0; j < 102; j += 17)
        for (int i = 0; i < 136; i += 9)
            ASSERT_EQ(im.at(146 + i, 175 + j), thumb[(j * 96 / 102) * 128 + i * 128 / 136]) << i << "," << j;
    // Slots 0 and 2: no thumbnail, the NEW box; only slot 2 has a date.
    for (int h : {0, 228}) {
        EXPECT_EQ(im.at(146, h + 61), 0xFF3A4352u);
        EXPECT_EQ(im.at(281, h + 162), 0xFF3A4352u);
        EXPECT_EQ(im.at(150, h + 65), 0xFF242A35u);
        EXPECT_TRUE(text_at(im, 197, h + 104, "NEW", k_dim));
    }
    EXPECT_TRUE(text_at(im, 306, 100, "NEW SLOT", 0xFFB2B8C2u));
    EXPECT_FALSE(text_at(im, 306, 328, "NEW SLOT", 0xFFB2B8C2u));
    // Hint icons on row 433 and their words.
    EXPECT_EQ(im.at(41, 433), 0xFFD7DCE6u);  // d-pad centre
    EXPECT_EQ(im.at(34, 433), 0xFFD7DCE6u);  // its left bar end
    EXPECT_EQ(im.at(141, 433), 0xFF5FA8FFu); // cross centre
    EXPECT_EQ(im.at(233, 433), 0xFFFF7EB6u); // square's left side
    EXPECT_EQ(im.at(239, 433), k_band);      // and its hollow inside
    EXPECT_EQ(im.at(343, 433), 0xFFFF6B6Bu); // circle ring
    EXPECT_EQ(im.at(337, 433), k_band);      // its inside
    EXPECT_TRUE(text_at(im, 156, 428, "LOAD", k_light));
    EXPECT_TRUE(text_at(im, 432, 18, "F7 MENU", 0xFFB8BDC8u));

    // Unavailable: the words dim and the reason in the accent colour.
    psx_savestate_menu_set_unavailable("NOT IN THIS MODE");
    const Image un = menu();
    EXPECT_TRUE(text_at(un, 156, 428, "LOAD", k_dim));
    EXPECT_TRUE(text_at(un, 254, 428, "SAVE", k_dim));
    EXPECT_TRUE(text_at(un, 32, 454, "NOT IN THIS MODE", k_accent));
    int open = 0, sel = 0, unavailable = 0;
    psx_savestate_menu_get_state(&open, &sel, &unavailable);
    EXPECT_EQ(open + sel + unavailable, 3);
}

// A slot file that is no snapshot this run can load (garbage, another BIOS's save) still shows
// its date, with the mark that loading it fails; a real save has no mark.
TEST_F(MenuTest, UnreadableSlotFilesAreMarkedUnderTheirDate)
{
    configure();
    CPUState saved = cpu;
    ASSERT_EQ(boot_state_save(&saved, k_bios, k_entry, slot_path(0).c_str()), 1);
    write_file(slot_path(1), std::string("garbage that is no snapshot at all, longer than a header"));
    ASSERT_EQ(boot_state_save(&saved, k_bios ^ 1, k_entry, slot_path(2).c_str()), 1);
    psx_savestate_menu_set_state(1, 1);
    const Image im = menu();
    const char* mark = "UNREADABLE - LOADING IT FAILS";
    EXPECT_FALSE(text_at(im, 306, 120, mark, 0xFFFF6B6Bu));
    EXPECT_TRUE(text_at(im, 306, 234, mark, 0xFFFF6B6Bu));
    EXPECT_TRUE(text_at(im, 306, 348, mark, 0xFFFF6B6Bu));
    EXPECT_FALSE(text_at(im, 306, 100, "NEW SLOT", 0xFFB2B8C2u));
    EXPECT_FALSE(text_at(im, 306, 214, "NEW SLOT", 0xFFFFFFFFu)); // the date of the garbage file
}

TEST_F(MenuTest, RangeLabelsOfTheEdgesAndNoRedrawForTheSameState)
{
    configure();
    psx_savestate_menu_set_state(1, 0);
    EXPECT_TRUE(text_at(menu(), 24, 42, "01-03 / 12", 0xFF7F8796u));
    EXPECT_EQ(menu().at(28, 58), k_accent) << "slot 0 is the first row";
    psx_savestate_menu_set_state(1, 40); // clamped to 11
    const Image last = menu();
    EXPECT_TRUE(text_at(last, 24, 42, "10-12 / 12", 0xFF7F8796u));
    EXPECT_EQ(last.at(28, 286), k_accent) << "slot 11 is the third row";
    EXPECT_TRUE(text_at(last, 46, 304, "SLOT 12", k_accent));
    const u32 n = psx_savestate_menu_redraw_count();
    psx_savestate_menu_set_state(1, 11);
    menu();
    EXPECT_EQ(psx_savestate_menu_redraw_count(), n);
    psx_savestate_menu_note_slots_changed();
    menu();
    EXPECT_EQ(psx_savestate_menu_redraw_count(), n + 1);
}

TEST_F(SavestateTest, RewindBrowserShowsTheStripAroundTheSelection)
{
    psx_rewind_reset_for_tests();
    psx_rewind_set_enabled(1);
    psx_rewind_set_interval(1);
    ASSERT_EQ(psx_rewind_configure(k_bios, k_entry), 1);
    gpu_write_gp1(0x08000001u);
    gpu_write_gp1(0x03000000u);
    cpu.pc = 0x80010000u;
    for (u32 i = 0; i < 5; i++) {
        fill_machine(20 + i); // each thumbnail differs
        psx_rewind_note_frame();
        psx_rewind_poll(&cpu, cpu.pc);
    }
    ASSERT_EQ(psx_rewind_snap_count(), 5u);
    ASSERT_EQ(psx_rewind_toggle(), 1);
    psx_rewind_move(-1); // the selection one older than the newest
    psx_rewind_present_tick(500);
    psx_rewind_present_tick(700);
    Image im;
    ASSERT_EQ(psx_rewind_overlay_image(&im.px, &im.w, &im.h), 1);
    ASSERT_EQ(im.w, 640);
    ASSERT_EQ(im.h, 176);
    dump_png(im, "rewind_browser.png");
    EXPECT_EQ(im.at(630, 100), 0xE0101218u);
    EXPECT_TRUE(text_at(im, 12, 8, "REWIND", k_accent));
    EXPECT_TRUE(text_at(im, 120, 8, "4 / 5   F4", 0xFFE8E8E8u));
    EXPECT_EQ(im.at(257, 60), k_accent); // the selected entry's border
    EXPECT_EQ(im.at(259, 60), k_accent);
    EXPECT_EQ(im.at(153, 60), 0xFF3A3A3Au); // the older one's
    EXPECT_EQ(im.at(389, 60), 0xFF3A3A3Au); // the newer one's, 24 further right
    const u32* sel = psx_rewind_thumb(3);
    const u32* older = psx_rewind_thumb(2);
    for (int j = 0; j < 90; j += 11)
        for (int i = 0; i < 120; i += 13)
            ASSERT_EQ(im.at(260 + i, 20 + j), sel[(j * 96 / 90) * 128 + i * 128 / 120]) << i << "," << j;
    for (int j = 0; j < 72; j += 9)
        for (int i = 0; i < 96; i += 7)
            ASSERT_EQ(im.at(154 + i, 28 + j), older[(j * 96 / 72) * 128 + i * 128 / 96]) << i << "," << j;
    EXPECT_EQ(im.at(21, 163), 0xFFD7DCE6u);  // d-pad
    EXPECT_EQ(im.at(231, 163), 0xFFFF6B6Bu); // circle ring
    EXPECT_EQ(im.at(225, 163), 0xE0101218u);
    EXPECT_TRUE(text_at(im, 36, 159, "SEEK", 0xFFE2E5EBu));
    EXPECT_TRUE(text_at(im, 512, 159, "F8 MENU", 0xFFAAAAAAu));
    psx_rewind_reset_for_tests();
}

} // namespace
