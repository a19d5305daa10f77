// The in-game menu's software renderer against menu_argb_model.py (our reading of the
// primitives, font and layout in numpy), byte for byte and through ImageMagick's compare of
// both as PNG, over menus at several sizes, lists longer than the page, toasts and backdrop
// dims; with the panel geometry and the dims' arithmetic asserted here too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "launcher/ui/ingame/runtime_ui.h"
#include "launcher/ui/launcher_theme.h"
#include "tests/launcher/ui/ingame/runtime_ui_host.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace {

std::string js(const char* s)
{
    if (!s)
        return "null";
    std::string out = "\"";
    // Read as unsigned, because where char is signed the byte 0xC8 would be printed as ffffffc8
    // and cut short by buf, which has room for the six characters of one escape and its end.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p; ++p) {
        char buf[8];
        if (*p < 32 || *p >= 127 || *p == '"' || *p == '\\') {
            std::snprintf(buf, sizeof buf, "\\u%04x", *p);
            out += buf;
        } else {
            out += char(*p);
        }
    }
    return out + "\"";
}

// Hands a float over as the decimal value of its 32 bits, so 1.0f is written as 1065353216. The
// model then starts from exactly the same number, with no rounding on the way through text.
std::string bits(float f)
{
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return std::to_string(u);
}

std::string colour(const LauncherThemeColor& c)
{
    return "[" + bits(c.r) + "," + bits(c.g) + "," + bits(c.b) + "]";
}

// The menu as the model needs it: the state and the rows of the list being shown.
std::string describe(const SkiffRuntimeUi* ui, int w, int h, int stride, int status_frames)
{
    // The theme's colours are looked up here and written into the case, so the model is given
    // numbers and not just a theme name.
    LauncherTheme th;
    launcher_theme_by_name(&th, ui->theme_name);
    std::string rows;
    // Inside a section each row is an object describing an item; in the section list each row is
    // just a name. The model can tell which from in_section.
    if (ui->in_section) {
        for (uint32_t i = 0; i < skiff_runtime_ui_section_item_count(ui, ui->section); ++i) {
            const SkiffRuntimeUiItem* it = skiff_runtime_ui_section_item(ui, ui->section, i);
            // When the read fails, v stays 0 but the case says null, so an unreadable row stays
            // distinct from one whose value is 0.
            int32_t v = 0;
            bool got = skiff_runtime_ui_current_value(ui, it, &v);
            std::string labels = "null", values = "null";
            if (it->choice_labels) {
                labels = "[";
                // Without a choice_count there is one label for each value from min to max: the
                // "mode" item, 1 to 3, gives 3 labels. The label array must be at least that long,
                // as nothing here checks it.
                uint32_t n = it->choice_count ? it->choice_count : uint32_t(it->max - it->min + 1);
                for (uint32_t k = 0; k < n; ++k)
                    labels += (k ? "," : "") + js(it->choice_labels[k]);
                labels += "]";
            }
            if (it->choice_values) {
                values = "[";
                for (uint32_t k = 0; k < it->choice_count; ++k)
                    values += (k ? "," : "") + std::to_string(it->choice_values[k]);
                values += "]";
            }
            rows += std::string(i ? "," : "") + "{\"kind\":" + std::to_string(it->kind) + ",\"label\":" +
                    js(it->label) + ",\"help\":" + js(it->help) + ",\"min\":" + std::to_string(it->min) +
                    ",\"max\":" + std::to_string(it->max) + ",\"count\":" + std::to_string(it->choice_count) +
                    ",\"labels\":" + labels + ",\"values\":" + values +
                    ",\"value\":" + (got ? std::to_string(v) : "null") +
                    ",\"enabled\":" + (skiff_runtime_ui_item_enabled(ui, it) ? "true" : "false") + "}";
        }
    } else {
        for (uint32_t i = 0; i < ui->section_count; ++i)
            rows += (i ? "," : "") + js(ui->section_names[i]);
    }
    return "{\"w\":" + std::to_string(w) + ",\"h\":" + std::to_string(h) + ",\"stride\":" + std::to_string(stride) +
           ",\"theme\":{\"panel\":" + colour(th.panel) + ",\"link\":" + colour(th.link) + ",\"border\":" +
           colour(th.border) + ",\"frame_hover\":" + colour(th.frame_hover) + ",\"text\":" + colour(th.text) +
           ",\"text_dim\":" + colour(th.text_dim) + "},\"open\":" + (ui->open ? "true" : "false") +
           ",\"in_section\":" + (ui->in_section ? "true" : "false") + ",\"section\":" + std::to_string(ui->section) +
           ",\"item\":" + std::to_string(ui->item) + ",\"title\":" + js(ui->menu_title) +
           ",\"subtitle\":" + js(ui->menu_subtitle) + ",\"status\":" + js(ui->status_message) +
           ",\"status_frames\":" + std::to_string(status_frames) + ",\"toast_title\":" + js(ui->toast_title) +
           ",\"toast_text\":" + js(ui->toast_text) + ",\"dim\":" + bits(ui->backdrop_dim) +
           ",\"opacity\":" + bits(ui->panel_opacity) + ",\"rows\":[" + rows + "]}";
}

// A picture before and after drawing, both with the same layout. The stride is in bytes and may
// exceed 4 * w. Pixels are copied out of the byte arrays with memcpy, and x and y must lie inside
// the picture, since neither reader checks them.
struct Drawn {
    int w, h, stride;
    std::vector<uint8_t> before, after;
    uint32_t at(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, after.data() + size_t(y) * stride + 4 * x, 4);
        return v;
    }
    uint32_t was(int x, int y) const
    {
        uint32_t v;
        std::memcpy(&v, before.data() + size_t(y) * stride + 4 * x, 4);
        return v;
    }
};

// Draws the menu over a random picture and has the model draw it too; both must agree.
Drawn draw_and_check(SkiffRuntimeUi* ui, int w, int h, int pad = 0)
{
    // pad adds bytes to the end of each row: 320 wide with a pad of 12 gives a stride of 1292.
    // Those bytes are random too, so a write beyond a row's last pixel would change out.raw.
    Drawn d{w, h, 4 * w + pad, {}, {}};
    // The seed comes from the size alone, 320 * 31 + 240 = 10160 for 320x240, so a failing case
    // has the same background on the next run.
    std::mt19937 rng(uint32_t(w * 31 + h));
    d.before.resize(size_t(d.stride) * h);
    for (uint8_t& b : d.before)
        b = uint8_t(rng());
    // The renderer draws over what is already there, so it starts from a copy and the untouched
    // picture stays available to the model and to was().
    d.after = d.before;
    ScratchDir dir;
    // The case has to be written before the renderer runs: drawing counts status_frames down, and
    // a description made afterwards would give the model the next frame's state.
    write_file(dir / "case.json", describe(ui, w, h, d.stride, ui->status_frames));
    write_file(dir / "in.raw", d.before.data(), d.before.size());
    skiff_runtime_ui_render_argb8888(ui, reinterpret_cast<uint32_t*>(d.after.data()), w, h, d.stride);
    write_file(dir / "out.raw", d.after.data(), d.after.size());
    // The script gets only the folder, with case.json, in.raw and out.raw in it. It has to leave
    // model.bgra and ours.bgra there, which the conversions below read.
    ProcessRun model = run_process({CORVANE_NUMPY_PYTHON, LAUNCHER_INGAME_TEST_DIR "/menu_argb_model.py",
                                    dir.path().string()});
    // Expectations and not assertions from here on: gtest's ASSERT macros need a function
    // returning void, and this one returns the picture to its caller.
    EXPECT_EQ(model.status, 0) << model.err << model.out;
    std::string size = std::to_string(w) + "x" + std::to_string(h);
    // convert is told only width, height and depth, so the .bgra files must be packed rows of 4 *
    // w bytes without the stride's padding.
    for (const char* name : {"model", "ours"}) {
        ProcessRun png = run_process({"convert", "-size", size, "-depth", "8",
                                      "BGRA:" + (dir / (std::string(name) + ".bgra")).string(),
                                      (dir / (std::string(name) + ".png")).string()});
        EXPECT_EQ(png.status, 0) << png.err;
    }
    // compare writes the AE metric, the number of differing pixels, to its error stream, which is
    // why err is expected to read "0". Its exit status is 0 for equal pictures and 1 for different
    // ones.
    ProcessRun cmp = run_process({"compare", "-metric", "AE", (dir / "model.png").string(),
                                  (dir / "ours.png").string(), (dir / "diff.png").string()});
    EXPECT_EQ(cmp.status, 0) << cmp.err;
    EXPECT_EQ(cmp.err, "0") << "pixels differing as ImageMagick counts them";
    return d;
}

// Cuts each channel down instead of rounding, so 0.5 gives 127 and not 128, and sets full alpha.
// Components must be within 0 to 1, or a channel would spill into its neighbour.
uint32_t rgb_of(const LauncherThemeColor& c)
{
    return 0xFF000000u | uint32_t(int(c.r * 255)) << 16 | uint32_t(int(c.g * 255)) << 8 | uint32_t(int(c.b * 255));
}

// Keeps the host and the item array alive for as long as the menu made from them. The destructor's
// body runs before the members go, so the menu is destroyed while both still exist.
struct ArgbMenu {
    MenuHost host;
    std::vector<SkiffRuntimeUiItem> items;
    SkiffRuntimeUi* ui = nullptr;
    std::vector<std::string> ids;

    ArgbMenu(std::vector<SkiffRuntimeUiItem> list, const char* title, const char* subtitle, const char* theme)
        : items(std::move(list))
    {
        SkiffRuntimeUiDesc d{};
        host.fill(d);
        d.title = title;
        d.subtitle = subtitle;
        d.theme = theme;
        d.items = items.data();
        d.item_count = uint32_t(items.size());
        ui = skiff_runtime_ui_create(&d);
    }
    ~ArgbMenu() { skiff_runtime_ui_destroy(ui); }
};

const int32_t k_pow_values[] = {4, 8, 16};
const char* const k_pow_labels[] = {"Four", "Eight", "Sixteen"};
const char* const k_mode_labels[] = {"Low", "Mid", "High"};

// Eight rows in "Audio" covering kinds 0 to 3, plus two items outside it. The texts and choice
// tables are literals or file-level constants, so the pointers stay valid after the vector is
// returned or copied.
std::vector<SkiffRuntimeUiItem> every_kind()
{
    SkiffRuntimeUiItem vol = menu_item("vol", "Audio", 1, 0, 100, 5);
    vol.label = "Volume";
    vol.help = "Set the mixer volume.";
    SkiffRuntimeUiItem flag = menu_item("flag", "Audio", 0);
    flag.label = "Enabled";
    SkiffRuntimeUiItem pow = menu_item("pow", "Audio", 2, 4, 16);
    pow.label = "Buffers";
    pow.choice_values = k_pow_values;
    pow.choice_labels = k_pow_labels;
    pow.choice_count = 3;
    // Labels without a choice_count or values: they belong to 1, 2 and 3 in order. The "raw" item
    // below has neither labels nor values.
    SkiffRuntimeUiItem mode = menu_item("mode", "Audio", 2, 1, 3);
    mode.label = "Quality";
    mode.choice_labels = k_mode_labels;
    SkiffRuntimeUiItem raw = menu_item("raw", "Audio", 2, 0, 9);
    raw.label = "Raw choice";
    SkiffRuntimeUiItem broken = menu_item("broken", "Audio", 1, 0, 9);
    broken.label = "Unreadable";
    SkiffRuntimeUiItem act = menu_item("act", "Audio", 3);
    act.label = "Run it";
    SkiffRuntimeUiItem off = menu_item("off", "Audio", 1, 0, 9);
    off.label = "Disabled row";
    return {vol, flag, pow, mode, raw, broken, act, off, menu_item("x", "Video", 0), menu_item("y", "", 0)};
}

void fill_values(MenuHost& host)
{
    // "mode" is given 9, outside its range of 1 to 3, so it has no label to show. "broken" has no
    // entry here, unlike the other "Audio" rows.
    host.values = {{"vol", 35}, {"flag", 1}, {"pow", 8}, {"mode", 9}, {"raw", 6}, {"act", 0}, {"off", 3}};
    host.disabled = {"off"};
}

TEST(RuntimeUiArgb, SectionListAt320x240DrawsThePanelAtScaleOne)
{
    ArgbMenu m(every_kind(), "Corvane", "Disc 1", "psx");
    skiff_runtime_ui_open(m.ui);
    skiff_runtime_ui_handle_input(m.ui, SKIFF_RUNTIME_UI_INPUT_DOWN, true, false);
    skiff_runtime_ui_set_status(m.ui, "Slot 2 saved");
    Drawn d = draw_and_check(m.ui, 320, 240, 12);
    LauncherTheme th;
    launcher_theme_by_name(&th, "psx");
    // The panel is centred: (320 - 244) / 2 = 38, and its last column is 38 + 243 = 281. Row 120
    // is halfway down, where the outline's vertical sides are met.
    EXPECT_EQ(d.at(38, 120), rgb_of(th.link)) << "the panel's outline starts at x 38";
    EXPECT_EQ(d.at(38 + 243, 120), rgb_of(th.link)) << "and is 244 wide";
    EXPECT_NE(d.at(37, 120), rgb_of(th.link));
    // A new status starts at 180, and draw_and_check renders once.
    EXPECT_EQ(m.ui->status_frames, 179) << "drawing counts the status down";
}

TEST(RuntimeUiArgb, ItemsOfEveryKindAt1280x960WithAToast)
{
    ArgbMenu m(every_kind(), nullptr, nullptr, nullptr);
    fill_values(m.host);
    skiff_runtime_ui_open(m.ui);
    skiff_runtime_ui_enter_section(m.ui, 0);
    skiff_runtime_ui_handle_input(m.ui, SKIFF_RUNTIME_UI_INPUT_RIGHT, true, false); // vol 35 -> 40, "Saved"
    skiff_runtime_ui_set_toast(m.ui, "Saved state", "Slot 1\nat 12:30");
    Drawn d = draw_and_check(m.ui, 1280, 960);
    LauncherTheme th;
    launcher_theme_by_name(&th, nullptr);
    // 976 is four times the 244 of scale one, which leaves 152 on each side; the right edge is
    // column 152 + 975 = 1127.
    int PX = (1280 - 976) / 2;
    EXPECT_EQ(d.at(PX, 480), rgb_of(th.link)) << "scale 4: the panel is 976 wide";
    EXPECT_EQ(d.at(PX + 975, 480), rgb_of(th.link));
    // The cursor on its third row: cycling to a disabled row keeps its texts dim.
    for (int i = 0; i < 7; ++i)
        skiff_runtime_ui_handle_input(m.ui, SKIFF_RUNTIME_UI_INPUT_DOWN, true, false);
    draw_and_check(m.ui, 1280, 960);
}

TEST(RuntimeUiArgb, NarrowBuffersWrappedSubtitlesAndLongLists)
{
    {
        ArgbMenu m(every_kind(), "Settings", "A subtitle", "gba");
        skiff_runtime_ui_open(m.ui);
        Drawn d = draw_and_check(m.ui, 200, 240);
        LauncherTheme th;
        launcher_theme_by_name(&th, "gba");
        // Columns 6 to 193 make 188 pixels, leaving 6 free on each side.
        EXPECT_EQ(d.at(6, 100), rgb_of(th.link)) << "a 200-wide buffer gets a panel 188 wide";
        EXPECT_EQ(d.at(193, 100), rgb_of(th.link));
    }
    {
        // Lower case folds to capitals, a byte of 200 is skipped without a gap and the codes
        // from 96 up that remain, like control bytes, draw the replacement glyph.
        ArgbMenu m(every_kind(), "Really long\ttitle \xc8here `{|}~", "and a subtitle that cannot share", "nes");
        // The \xc8 in the title ends there only because h is not a hex digit; a letter from a to f
        // after it would be read as part of the escape.
        skiff_runtime_ui_open(m.ui);
        draw_and_check(m.ui, 320, 240);
    }
    std::vector<SkiffRuntimeUiItem> eleven;
    static const char* const k_ids[] = {"i0", "i1", "i2", "i3", "i4", "i5", "i6", "i7", "i8", "i9", "i10"};
    for (const char* id : k_ids)
        eleven.push_back(menu_item(id, "Long", 0));
    ArgbMenu m(eleven, "List", nullptr, "n64");
    // The low bit of the character after the i switches the values between 0 and 1: "i3" gives 1,
    // "i4" gives 0, and "i10" gives 1 from its first digit.
    for (const char* id : k_ids)
        m.host.values[id] = id[1] & 1;
    skiff_runtime_ui_open(m.ui);
    skiff_runtime_ui_enter_section(m.ui, 0);
    // One step up from the first row wraps round to the last, index 10. The check below stops the
    // test if it doesn't, since the draw after it is there to show a scrolled page.
    skiff_runtime_ui_handle_input(m.ui, SKIFF_RUNTIME_UI_INPUT_UP, true, false); // onto the eleventh
    ASSERT_EQ(m.ui->item, 10u);
    draw_and_check(m.ui, 320, 230); // (230 - 6 - 28 - 38) / 15: ten rows, the second to the eleventh shown
}

TEST(RuntimeUiArgb, ToastsOnAClosedMenu)
{
    ArgbMenu m(every_kind(), nullptr, nullptr, "genesis");
    skiff_runtime_ui_set_toast(m.ui, "Title only", nullptr);
    Drawn d = draw_and_check(m.ui, 320, 240);
    EXPECT_EQ(d.at(0, 200), d.was(0, 200)) << "a closed menu draws only its toast";
    // Replaces the earlier toast and leaves out the title this time; the text also ends in a line
    // break, so the model and the renderer must agree on how a trailing one counts.
    skiff_runtime_ui_set_toast(m.ui, nullptr, "first line\nsecond line\n");
    draw_and_check(m.ui, 640, 480);
    skiff_runtime_ui_set_toast(m.ui, "Nine lines", "1\n2\n3\n4\n5\n6\n7\n8\n9");
    skiff_runtime_ui_set_backdrop(m.ui, 0.5f, 0.3f);
    draw_and_check(m.ui, 96, 100); // the box is cut to the buffer
}

TEST(RuntimeUiArgb, BackdropDimsTheGameBehindTheMenu)
{
    // Pairs a backdrop dim with the alpha of black it should come out as.
    struct Dim {
        float dim;
        int a;
    };
    for (Dim c : {Dim{1.0f, 220}, Dim{0.5882353f, 130}, Dim{0.0f, 0}}) {
        SCOPED_TRACE(c.dim);
        ArgbMenu m(every_kind(), nullptr, nullptr, "ps");
        skiff_runtime_ui_open(m.ui);
        skiff_runtime_ui_set_backdrop(m.ui, c.dim, 0.5f);
        Drawn d = draw_and_check(m.ui, 320, 240);
        // At 320 wide the panel starts at x 38, so pixel (2, 2) shows the dimmed background alone.
        uint32_t was = d.was(2, 2), now = d.at(2, 2);
        // Each colour channel is scaled and cut down to a whole number: a 200 becomes 200 * 35 /
        // 255 = 27 at alpha 220, 98 at alpha 130, and stays 200 at alpha 0.
        for (int shift : {0, 8, 16})
            EXPECT_EQ(now >> shift & 0xFF, (was >> shift & 0xFF) * uint32_t(255 - c.a) / 255);
        // The background's alpha was random, so this holds only if drawing makes the pixel opaque,
        // even with a dim of 0.
        EXPECT_EQ(now >> 24, 0xFFu);
    }
}

TEST(RuntimeUiArgb, BadBuffersDrawNothing)
{
    ArgbMenu m(every_kind(), nullptr, nullptr, nullptr);
    skiff_runtime_ui_open(m.ui);
    // The status is a second witness: its counter would drop if a refused draw still went through
    // the frame's bookkeeping.
    skiff_runtime_ui_set_status(m.ui, "kept");
    std::vector<uint32_t> px(64 * 64, 0x12345678u);
    struct Bad {
        int w, h, stride;
    };
    // The last one announces more than 2^32 pixels over a small buffer: nothing may be touched.
    for (Bad b : {Bad{64, 64, 255}, Bad{0, 64, 256}, Bad{64, -1, 256}, Bad{-64, 64, 256}, Bad{64, 64, -256},
                  Bad{65536, 65537, 1 << 20}}) {
        skiff_runtime_ui_render_argb8888(m.ui, px.data(), b.w, b.h, b.stride);
    }
    skiff_runtime_ui_render_argb8888(m.ui, nullptr, 64, 64, 256);
    skiff_runtime_ui_render_argb8888(nullptr, px.data(), 64, 64, 256);
    // All 4096 pixels must still hold the fill value after every call, those with a null buffer
    // and a null menu included.
    EXPECT_EQ(std::count(px.begin(), px.end(), 0x12345678u), long(px.size()));
    EXPECT_EQ(m.ui->status_frames, 180);
}

} // namespace
