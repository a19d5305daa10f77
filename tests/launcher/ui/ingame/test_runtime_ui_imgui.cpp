// The in-game menu's Dear ImGui renderer in a small host of ours (imgui_host/) under Xvfb
// with llvmpipe: the pad layout's two panes and its one pane with "< Back", the touch
// layout's sizes at several display sizes, clicks sent by xdotool turned into the host's
// callbacks, the inline text editor's Enter, Escape and click-away, a disabled range without
// step buttons, and a zero-sized display that draws nothing. Screenshots are kept in the
// build folder's ingame_imgui_shots/ for a look.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

extern char** environ;

namespace {

struct Rect {
    float x = 0, y = 0, w = 0, h = 0, font_scale = 0;
};

std::map<std::string, std::string> fields(const std::string& line)
{
    std::map<std::string, std::string> out;
    std::istringstream in(line);
    std::string word;
    in >> word;
    while (in >> word) {
        size_t eq = word.find('=');
        if (eq != std::string::npos)
            out[word.substr(0, eq)] = word.substr(eq + 1);
    }
    return out;
}

// One run of the host: its window, its log, the mouse and keys sent to it.
class Host {
public:
    explicit Host(std::vector<std::string> args)
    {
        std::string error;
        display_ = xvfb_display(&error);
        if (display_.empty()) {
            ADD_FAILURE() << error;
            return;
        }
        static int runs = 0;
        title_ = "ingame-ui-host-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
        log_ = dir_ / "host.log";
        std::vector<std::string> argv = {INGAME_IMGUI_HOST, log_.string(), title_};
        argv.insert(argv.end(), args.begin(), args.end());
        std::vector<char*> cargv;
        for (std::string& a : argv)
            cargv.push_back(a.data());
        cargv.push_back(nullptr);
        // The host draws through Mesa, whose drivers keep memory to the end: no leak report.
        std::vector<std::string> env = {"ASAN_OPTIONS=detect_leaks=0"};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
                env.push_back(*e);
        std::vector<char*> cenv;
        for (std::string& e : env)
            cenv.push_back(e.data());
        cenv.push_back(nullptr);
        if (posix_spawn(&pid_, INGAME_IMGUI_HOST, nullptr, nullptr, cargv.data(), cenv.data()) != 0) {
            ADD_FAILURE() << "the host did not start";
            pid_ = 0;
            return;
        }
        ProcessRun found = run_process({"xdotool", "search", "--sync", "--name", title_}, 30000);
        window_ = std::strtoul(found.out.c_str(), nullptr, 10);
        EXPECT_NE(window_, 0ul) << found.err;
        wait_frames(3);
    }
    ~Host()
    {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status = 0;
            waitpid(pid_, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "host status " << status;
        }
    }

    std::vector<std::string> lines() const
    {
        std::vector<std::string> out;
        std::istringstream in(read_file_text(log_));
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
    // The last complete line starting with prefix, waiting up to ten seconds for one that
    // passes ok.
    std::string wait_line(const std::string& prefix, const std::function<bool(const std::string&)>& ok)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;) {
            std::vector<std::string> all = lines();
            for (auto l = all.rbegin(); l != all.rend(); ++l)
                if (l->rfind(prefix, 0) == 0 && ok(*l))
                    return *l;
            if (std::chrono::steady_clock::now() > end) {
                ADD_FAILURE() << "no line '" << prefix << "' as wanted; last: " << (all.empty() ? "" : all.back());
                return "";
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    long frame()
    {
        std::string s = wait_line("state ", [](const std::string&) { return true; });
        return std::atol(fields(s)["frame"].c_str());
    }
    std::map<std::string, std::string> wait_frames(int n)
    {
        long until = frame() + n;
        return fields(wait_line("state ", [&](const std::string& l) {
            return std::atol(fields(l)["frame"].c_str()) >= until;
        }));
    }
    std::map<std::string, std::string> state() { return wait_frames(2); }
    std::map<std::string, Rect> windows()
    {
        std::map<std::string, Rect> out;
        for (auto& [name, v] : fields(wait_line("windows", [](const std::string&) { return true; }))) {
            Rect r;
            std::sscanf(v.c_str(), "%f,%f,%f,%f,%f", &r.x, &r.y, &r.w, &r.h, &r.font_scale);
            out[name] = r;
        }
        return out;
    }
    void move(float x, float y)
    {
        const int ix = int(std::lround(x)), iy = int(std::lround(y));
        xdotool({"mousemove", "--window", std::to_string(window_), std::to_string(ix), std::to_string(iy)});
        const std::string want = "mouse=" + std::to_string(ix) + "," + std::to_string(iy);
        wait_line("state ", [&](const std::string& l) { return l.find(want + " ") != std::string::npos; });
    }
    void click(float x, float y)
    {
        move(x, y);
        xdotool({"click", "1"});
        wait_frames(3);
    }
    // Keys go to the focused window (no window manager: the host's window is given the focus).
    void type(const std::string& text)
    {
        xdotool({"windowfocus", "--sync", std::to_string(window_)});
        xdotool({"type", text});
        wait_frames(3);
    }
    // A key held over frames: this ImGui reads key state once a frame, so a press and release
    // between two frames would go unseen.
    void key(const std::string& name)
    {
        xdotool({"windowfocus", "--sync", std::to_string(window_)});
        xdotool({"keydown", name});
        wait_frames(3);
        xdotool({"keyup", name});
        wait_frames(3);
    }
    // The calls the host's callbacks logged, in order.
    std::vector<std::string> calls() const
    {
        std::vector<std::string> out;
        for (const std::string& l : lines())
            if (l.rfind("set ", 0) == 0 || l.rfind("activate ", 0) == 0 || l.rfind("text ", 0) == 0 ||
                l == "opened" || l == "closed")
                out.push_back(l);
        return out;
    }
    int vertices()
    {
        wait_frames(3);
        std::string l = wait_line("vertices ", [](const std::string&) { return true; });
        return std::atoi(l.c_str() + 9);
    }
    // Saves the window as PNG and returns its pixels (0xFFRRGGBB, rows of w).
    std::vector<uint32_t> screenshot(const std::string& name, int w, int h)
    {
        const std::string shots = CORVANE_BINARY_DIR "/ingame_imgui_shots";
        std::filesystem::create_directories(shots);
        std::vector<uint32_t> px = xvfb_window_pixels(window_, w, h, dir_ / (name + ".rgb"));
        EXPECT_EQ(px.size(), size_t(w) * h);
        ProcessRun png = run_process({"convert", "-size", std::to_string(w) + "x" + std::to_string(h), "-depth", "8",
                                      "rgb:" + (dir_ / (name + ".rgb")).string(),
                                      shots + "/" + name + ".png"});
        EXPECT_EQ(png.status, 0) << png.err;
        return px;
    }
    // The rows of a pane by item index, found by moving down the pane: a row is a stretch
    // over which one widget is hovered (the host logs its ImGui id) while the menu has made
    // that item current; the last such stretch of an index is its row (a "< Back" button above
    // the first row also leaves item 0 current). Disabled rows take no hover and are missing.
    std::map<int, std::pair<float, float>> rows(const Rect& pane)
    {
        std::map<int, std::pair<float, float>> out;
        std::string last_id;
        for (float y = pane.y + 4; y < pane.y + pane.h - 4; y += 4) {
            move(pane.x + 60, y);
            auto s = state();
            if (s["in_section"] != "1" || s["hover"] == "0") {
                last_id.clear();
                continue;
            }
            int item = std::atoi(s["item"].c_str());
            if (s["hover"] != last_id)
                out[item] = {y, y};
            out[item].second = y;
            last_id = s["hover"];
        }
        return out;
    }

private:
    ScratchDir dir_;
    std::filesystem::path log_;
    std::string display_, title_;
    pid_t pid_ = 0;
    unsigned long window_ = 0;
};

float middle(const std::pair<float, float>& r)
{
    return (r.first + r.second) / 2;
}

TEST(RuntimeUiImgui, PadLayoutClicksReachTheHostThroughTheMenu)
{
    Host host({"800", "600", "enter=0"});
    auto win = host.windows();
    ASSERT_TRUE(win.count("##sections") && win.count("##items")) << "800 wide: two panes";
    EXPECT_EQ(win["##skiff-runtime-ui"].w, 752); // min(800 - 48, 780)
    EXPECT_EQ(win["##skiff-runtime-ui"].h, 552); // min(600 - 48, 680)
    EXPECT_EQ(win["##sections"].w, 190);
    const Rect items = win["##items"];
    auto rows = host.rows(items);
    ASSERT_EQ(rows.size(), 5u) << "six items in the first section, one disabled (no hover)";
    ASSERT_FALSE(rows.count(3));
    rows[3] = {rows[2].second + 8, rows[4].first - 8};
    const float right = items.x + items.w - 24; // the row's right edge inside the pane's padding
    const float minus_x = right - 8 - 2 * 38 - 6 + 19, plus_x = minus_x + 38 + 6;

    // Step buttons stand on the enabled range row only: at a button's corner the picture
    // differs from the row's plain background further left, except on the disabled one.
    host.move(items.x + 4, items.y + 4); // nothing hovered
    std::vector<uint32_t> px = host.screenshot("pad_two_panes", 800, 600);
    ASSERT_EQ(px.size(), 800u * 600u);
    auto at = [&](float x, float y) { return px[size_t(std::lround(y)) * 800 + size_t(std::lround(x))]; };
    for (int row : {0, 1, 2, 3}) {
        const float y = middle(rows[row]) + 6, x = plus_x - 14;
        EXPECT_EQ(at(x, y) != at(x - 120, y), row == 1) << "row " << row;
    }

    host.click(items.x + 60, middle(rows[0])); // toggle
    host.click(plus_x, middle(rows[1]));       // range "+"
    host.click(minus_x, middle(rows[1]));      // and "-"
    host.click(items.x + 60, middle(rows[1])); // a range row's own click changes nothing
    host.click(items.x + 60, middle(rows[2])); // choice 8 -> 16
    host.click(plus_x, middle(rows[3]));       // disabled range: no step buttons
    host.click(items.x + 60, middle(rows[3]));
    host.click(items.x + 60, middle(rows[5])); // action
    std::string where;
    for (auto& [i, r] : rows)
        where += " " + std::to_string(i) + ":" + std::to_string(int(r.first)) + "-" + std::to_string(int(r.second));
    EXPECT_EQ(host.calls(), (std::vector<std::string>{"opened", "set display.fullscreen 1", "set audio.volume 55",
                                                      "set audio.volume 50", "set graphics.filter 16",
                                                      "activate system.reset"}))
        << "rows" << where;

    // Hovering a section in the two-pane layout switches the items pane without entering.
    host.move(win["##sections"].x + 60, win["##sections"].y + 24 + 44 + 8 + 22);
    auto s = host.state();
    EXPECT_EQ(s["section"], "1");

    // The Resume button at the footer's right closes the menu.
    const Rect& main = win["##skiff-runtime-ui"];
    host.click(main.x + main.w - 24 - 20, items.y + items.h + 8 + 1 + 8 + 8);
    EXPECT_EQ(host.calls().back(), "closed");
}

TEST(RuntimeUiImgui, InlineTextCommitsOnEnterOnly)
{
    Host host({"800", "600", "enter=0"});
    const Rect items = host.windows()["##items"];
    auto rows = host.rows(items);
    ASSERT_EQ(rows.size(), 5u);
    const float name_y = middle(rows[4]);
    host.click(items.x + 60, name_y);
    EXPECT_EQ(host.state()["text_active"], "1");
    host.screenshot("pad_text_edit", 800, 600);
    host.type("Ann");
    host.key("Return");
    EXPECT_EQ(host.state()["text_active"], "0");
    EXPECT_EQ(host.calls().back(), "text player.name Ann");

    host.click(items.x + 60, name_y);
    host.type("Bob");
    host.key("Escape");
    EXPECT_EQ(host.state()["text_active"], "0");
    host.click(items.x + 60, name_y);
    host.type("Eve");
    host.click(items.x + 60, middle(rows[0])); // another row: editing ends there
    EXPECT_EQ(host.state()["text_active"], "0");
    std::vector<std::string> calls = host.calls();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string& c) { return c.rfind("text ", 0) == 0; }),
              1)
        << "Escape and the click away commit nothing";
    EXPECT_EQ(calls.back(), "set display.fullscreen 1");
}

TEST(RuntimeUiImgui, NarrowPadLayoutShowsOnePaneWithBack)
{
    Host host({"687", "528", "enter=0"}); // window 639 wide: below the two-pane width
    auto win = host.windows();
    ASSERT_TRUE(win.count("##content"));
    EXPECT_FALSE(win.count("##items"));
    EXPECT_EQ(win["##skiff-runtime-ui"].w, 639);
    host.screenshot("pad_one_pane", 687, 528);
    const Rect content = win["##content"];
    host.click(content.x + 24 + 12, content.y + 24 + 6); // "< Back"
    auto s = host.state();
    EXPECT_EQ(s["in_section"], "0");
    EXPECT_EQ(host.windows().count("##content"), 1u);
    host.click(content.x + 60, content.y + 24 + 44 + 8 + 22); // the second section: entered
    s = host.state();
    EXPECT_EQ(s["in_section"], "1");
    EXPECT_EQ(s["section"], "1");

    Host wide({"688", "528", "enter=0"});
    EXPECT_TRUE(wide.windows().count("##items")) << "640 wide: two panes";
}

TEST(RuntimeUiImgui, TouchLayoutScalesWithTheDisplay)
{
    struct Size {
        int w, h;
    };
    for (Size sz : {Size{800, 600}, Size{1280, 720}, Size{1600, 1000}}) {
        SCOPED_TRACE(std::to_string(sz.w) + "x" + std::to_string(sz.h));
        Host host({std::to_string(sz.w), std::to_string(sz.h), "touch", "enter=0"});
        auto s = host.state();
        float dw = 0, dh = 0;
        std::sscanf(s["display"].c_str(), "%fx%f", &dw, &dh);
        ASSERT_GT(dw, 0);
        const float min_dim = std::min(dw, dh), margin = std::max(0.025f * min_dim, 20.0f);
        auto win = host.windows();
        const Rect main = win["##skiff-runtime-ui"];
        EXPECT_NEAR(main.w, dw - 2 * margin, 1.0f);
        EXPECT_NEAR(main.h, dh - 2 * margin, 1.0f);
        const float font_px = std::clamp(0.036f * min_dim, 34.0f, 48.0f);
        EXPECT_NEAR(main.font_scale, std::clamp(font_px / 13.0f, 1.0f, 4.0f), 0.002f) << "ImGui's 13-pixel font";
        if (main.w >= 900) {
            ASSERT_TRUE(win.count("##sections"));
            EXPECT_NEAR(win["##sections"].w, std::clamp(0.2f * main.w, 280.0f, 520.0f), 1.0f);
        } else {
            EXPECT_TRUE(win.count("##content"));
        }
        // Rows are 92 to 124 pixels high: the first row's hover covers it and its spacing.
        const Rect pane = win.count("##items") ? win["##items"] : win["##content"];
        auto rows = host.rows(pane);
        ASSERT_TRUE(rows.count(0));
        const float k = std::clamp(0.085f * min_dim, 92.0f, 124.0f) / 44.0f;
        EXPECT_NEAR(rows[0].second - rows[0].first, 44 * k + 8 * k, 6.0f);
        host.screenshot("touch_" + std::to_string(sz.w), sz.w, sz.h);
    }
}

TEST(RuntimeUiImgui, AZeroSizedDisplayDrawsNothingNotEvenTheToast)
{
    {
        Host host({"640", "480", "toast", "closed"});
        EXPECT_GT(host.vertices(), 4) << "a closed menu's toast is drawn over the picture";
        host.screenshot("toast_closed", 640, 480);
    }
    for (const char* open : {"closed", "enter=0"}) {
        Host host({"640", "480", "toast", "zero", open});
        EXPECT_EQ(host.vertices(), 0);
    }
}

} // namespace
