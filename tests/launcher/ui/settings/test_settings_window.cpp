// The DISPLAY card in a real window under Xvfb with Mesa's llvmpipe, clicked by xdotool and read
// back with ImageMagick's import: the row form measured in the pixels by row_form.py (each
// control ends at the card's right edge, at least space_m after its label, also when the card
// is too narrow for both), the basic VSync box over Adaptive turning vsync off, and Rewind's
// buttons dimmed by a real click. Screenshots are kept where LAUNCHER_TEST_KEEP_SHOTS names.
#include <cstdio>
#include <sstream>

#include "tests/launcher/ui/cards/card_window.h"
#include "tests/launcher/ui/frame_boxes.h"
#include "tests/launcher/ui/settings/settings_ui.h"

namespace {

class SettingsWindow : public CardWindow<SettingsUi> {
protected:
    void SetUp() override
    {
        CardWindow<SettingsUi>::SetUp();
        // The pointer counts only for the real clicks: an earlier test leaves it over the rows,
        // and a tooltip would cover the pictures.
        before_frame = [step = before_frame, this] {
            step();
            if (!clicking_)
                ImGui::GetIO().MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        };
    }
    template <class Done> void real_click(ImGuiID item, Done done)
    {
        clicking_ = true;
        xclick("page", item, done);
        clicking_ = false;
    }
    bool clicking_ = false;
    struct Form {
        int label_end = -1, start = -1, end = -1;
    };
    float k() const { return float(p.pixel_width) / float(p.logical_width); }
    // The row form of each labelled row in the picture (row_form.py), in logical pixels.
    std::vector<Form> forms(const std::string& png, const std::vector<const char*>& labels)
    {
        std::vector<std::string> argv{CORVANE_IMAGE_PYTHON, LAUNCHER_SETTINGS_TEST_DIR "/row_form.py", png};
        const float h = ImGui::GetFontSize();
        const std::string past = std::to_string(int((window("page")->ContentRegionRect.Max.x + 4) * k()));
        for (const char* l : labels) {
            const Run* r = run(l);
            EXPECT_NE(r, nullptr) << l << "\n" << text;
            if (!r)
                return {};
            argv.push_back(std::to_string(int(r->at.x * k())) + "," + std::to_string(int((r->at.y + 2) * k())) + "," +
                           std::to_string(int((r->at.y + h - 2) * k())) + "," + past);
        }
        const ProcessRun out = run_process(argv);
        EXPECT_EQ(out.status, 0) << out.err;
        std::vector<Form> found;
        std::istringstream lines(out.out);
        std::string line;
        while (std::getline(lines, line)) {
            Form f;
            if (std::sscanf(line.c_str(), "%d %d %d", &f.label_end, &f.start, &f.end) == 3) {
                f.label_end = int(f.label_end / k());
                f.start = int(f.start / k());
                f.end = int(f.end / k());
            }
            found.push_back(f);
        }
        EXPECT_EQ(found.size(), labels.size()) << out.out;
        return found;
    }
    void expect_row_form(const std::string& png, const std::vector<const char*>& labels, bool fits)
    {
        const float right = window("page")->ContentRegionRect.Max.x;
        const std::vector<Form> f = forms(png, labels);
        for (size_t i = 0; i < f.size(); i++) {
            SCOPED_TRACE(labels[i]);
            ASSERT_GE(f[i].start, 0);
            EXPECT_GE(f[i].start - f[i].label_end, theme.space_m - 1) << "at least space_m after the label";
            if (fits)
                EXPECT_NEAR(f[i].end, right, 2) << "right-aligned";
            else
                EXPECT_LE(f[i].start - f[i].label_end, theme.space_m + 2) << "just space_m when it does not fit";
        }
    }
    // The brightest pixel's channel sum inside the item (shot_colour.py).
    int brightest(const std::string& png, ImGuiID item)
    {
        const ImRect r = rect("page", item);
        const ProcessRun run = run_process({CORVANE_IMAGE_PYTHON, LAUNCHER_UI_TEST_DIR "/controls/shot_colour.py", png,
                                            std::to_string(int(r.Min.x * k())), std::to_string(int(r.Min.y * k())),
                                            std::to_string(int(r.Max.x * k())), std::to_string(int(r.Max.y * k())),
                                            "0", "0", "0"});
        EXPECT_EQ(run.status, 0) << run.err;
        int count = 0, max = -1;
        std::sscanf(run.out.c_str(), "%d %d", &count, &max);
        return max;
    }
};

TEST_F(SettingsWindow, BasicRowsRightAlignedAndVsyncClickedOff)
{
    LauncherModel& m = bare();
    m.offers_run_ahead = m.offers_vsync = true;
    m.settings.vsync = 3;
    display(m);
    const std::vector<const char*> rows = {"Window scale", "Fullscreen", "Linear filtering", "Run-ahead", "VSync"};
    expect_row_form(shot("settings-display-basic.png"), rows, true);

    real_click(id("page", {"##vsync"}), [&] { return m.settings.vsync != 3; });
    EXPECT_EQ(m.settings.vsync, 2) << "Adaptive was ticked; the click turns vsync off";

    page_w = 230; // narrower than a label and its control
    frame(2);
    expect_row_form(shot("settings-display-narrow.png"), {"Window scale", "Fullscreen"}, false);
}

TEST_F(SettingsWindow, ExtendedRowsAndARealClickOnRewind)
{
    LauncherModel& m = bare();
    m.offers_rewind = m.offers_skip_fmv = m.offers_antialiasing = m.offers_fmv_filter = true;
    m.settings.antialiasing = 0;
    m.settings.rewind_enabled = 1;
    page_w = 700;
    display(m);
    const std::string before = shot("settings-display-extended.png");
    expect_row_form(before,
                    {"Window scale", "Fullscreen", "Linear filtering", "Antialiasing", "FMV filtering", "Skip FMVs",
                     "Rewind", "Rewind buffer", "Rewind interval"},
                    true);
    const std::string depth = std::string(launcher_model_rewind_depth_label(&m)) + "##rewind_depth";
    const int lit = brightest(before, id("page", {depth.c_str()}));

    real_click(id("page", {"##rewind_enabled"}), [&] { return m.settings.rewind_enabled == 0; });
    ASSERT_EQ(m.settings.rewind_enabled, 0);
    const std::string after = shot("settings-display-rewind-off.png");
    const int dim = brightest(after, id("page", {depth.c_str()}));
    EXPECT_LT(dim, lit - 60) << "the buffer button drawn disabled";
    const int nearest = brightest(after, id("page", {"fmv_filter", "Nearest"}));
    EXPECT_LT(nearest, lit - 60) << "FMV filtering fixed while antialiasing is off";
}

} // namespace
