// corvane's launcher round trip, run as the program in folder trees the tests make: the
// netplay hand-off query answered without a window (answers parsed by Python's json), the
// decision whether the launcher shows, and the real launcher under the fixture's Xvfb driven
// by xdotool (Settings, back, a choice changed, PLAY: the disc boots and settings.toml, read
// by Python's tomllib, holds the change and keeps the rest), closed by WM_DELETE_WINDOW,
// opened over broken files, and its display killed under it (what was set is kept) or under
// the game's window (the run ends with the display-loss status).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "host/startup/startup_handoff.h"
#include "runtime/media/disc/disc_identity.h"
#include "tests/host/startup/boot_tree.h"
#include "tests/support/xvfb_display.h"

namespace fs = std::filesystem;

namespace {

const char* const k_launcher_title = "PSX - Launcher";

const char* const k_two_players = R"([game]
name = ""
exe = "m.exe"
load_address = "0x80010000"
text_size = "0x1000"
players = 2

[recompiler]
seeds = "s"
)";

const char* const k_settings = R"([launcher]
skip_launcher = true

[video]
fov_scale = 1.25

[netplay]
lobby_url = "wss://lobby.example/ws"
)";

// Python evaluates expr over d, the parsed file (json or tomllib by the loader), and prints it.
std::string python_read(const char* loader, const fs::path& file, const std::string& expr)
{
    const std::string script = std::string("import sys, json, tomllib\nd = ") + loader +
                               "(open(sys.argv[1], 'rb'))\nprint(" + expr + ")\n";
    const ProcessRun r = run_process({"python3", "-c", script, file.string()});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

// The id of the top-level window named title on the process's Xvfb, 0 when there is none.
unsigned long window_named(const char* title)
{
    const ProcessRun r = run_process({"xdotool", "search", "--name", std::string("^") + title + "$"});
    return r.status == 0 ? std::stoul(r.out) : 0;
}

unsigned long wait_window(const char* title, int seconds)
{
    for (int i = 0; i < seconds * 10; i++) {
        if (const unsigned long id = window_named(title))
            return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return 0;
}

void click(unsigned long id, int x, int y)
{
    xdotool({"mousemove", "--window", std::to_string(id), std::to_string(x), std::to_string(y), "click", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
}

std::vector<std::string> display_env(const std::string& display)
{
    return {"DISPLAY=" + display, "LIBGL_ALWAYS_SOFTWARE=1", "SDL_AUDIODRIVER=dummy", "SDL_RENDER_DRIVER=software"};
}

class LauncherRoundTrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        display_ = xvfb_display(&error);
        ASSERT_FALSE(display_.empty()) << error;
    }
    // corvane with its launcher on disc (the cards in the relative folder "cards"), r its run.
    std::thread launch(const BootTree& t, const fs::path& disc, ProcessRun& r) const
    {
        return std::thread([&t, disc, &r, this] {
            r = t.run({t.corvane().string(), "--launcher", "--disc", disc.string(), "--memcard-dir", "cards"},
                      display_env(display_));
        });
    }
    std::string display_;
};

TEST(HandoffAnswer, JsonStrings)
{
    struct Case {
        std::string text, want;
    } cases[] = {
        {"", "\"\""},
        {"a \"b\" \\c", "\"a \\\"b\\\" \\\\c\""},
        {"tab\there\nline\r\x01\x7f", "\"tab here line  \x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(handoff_json_string(c.text), c.want) << c.text;
}

TEST_F(LauncherRoundTrip, HandoffQueryAnswersWithoutAWindow)
{
    BootTree t;
    write_file(t.bin() / "game.toml", std::string(k_two_players));
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
    const CorvaneV4::NetplayDiscExpect expect;
    const std::string fp = CorvaneV4::identify_disc(disc, "", 0, false, false, &expect).toc_fingerprint;
    ASSERT_EQ(fp.size(), 64u);
    struct Case {
        const char* name;
        std::string query;
        std::vector<std::string> args;
        std::string want; // Python's view of the answer
    } cases[] = {
        {"identity without a disc", R"({"handoff_query":"identity"})", {}, "['', False, '']"},
        {"identity with the disc of the query",
         std::string(R"({"handoff_query": "identity", "handoff_disc": ")") + disc.string() + "\"}", {},
         "['" + fp + "', True, '']"},
        {"identity with the disc given to corvane", R"({"handoff_query":"identity"})", {"--disc", disc.string()},
         "['" + fp + "', True, '']"},
        {"unknown query", R"({"handoff_query":"dance"})", {}, "unknown query"},
        {"no query at all", "not json", {}, "unknown query"},
        {"settle without a player", R"({"handoff_query":"settle"})", {}, "the launch record names no player"},
        {"too large", R"({"handoff_query":"identity"})" + std::string(HANDOFF_QUERY_MAX_BYTES, ' '), {},
         "the query file is too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path query = t.work() / "q.json", answer = t.work() / "q.json.answer";
        write_file(query, c.query);
        std::atomic<bool> done{false}, seen{false};
        std::thread watcher([&] {
            while (!done) {
                seen = seen || window_named(k_launcher_title) != 0;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        std::vector<std::string> argv = {t.corvane().string(), "--netplay-query", query.string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessRun r = t.run(argv, display_env(display_));
        done = true;
        watcher.join();
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(seen) << "a window appeared";
        const std::string text = read_file_text(answer);
        EXPECT_EQ(text.rfind("{\"v\":1,\"engine\":\"corvane\",\"handoff\":1", 0), 0u) << text;
        EXPECT_EQ(text.back(), '\n');
        const bool error = c.want.front() != '[';
        EXPECT_EQ(python_read("json.load", answer,
                              error ? "d['error']" : "[d['join_fields']['disc_fp'], d['disc_ok'], d['disc_detail']]"),
                  c.want + "\n");
    }
    EXPECT_EQ(window_named(k_launcher_title), 0u);

    // A folder where the answer goes: nothing can be written, status 1.
    write_file(t.work() / "q.json", std::string(R"({"handoff_query":"identity"})"));
    fs::remove(t.work() / "q.json.answer");
    fs::create_directories(t.work() / "q.json.answer");
    const ProcessRun blocked = t.run({t.corvane().string(), "--netplay-query", "q.json"}, display_env(display_));
    EXPECT_EQ(blocked.status, 1) << blocked.err;
    EXPECT_TRUE(fs::is_directory(t.work() / "q.json.answer"));
}

// Whether the launcher was tried (its SDL start marked) and the boot went on, with a disc
// whose program ends after a few frames; the dummy video driver opens no window, so the boot
// goes on as without a launcher and nothing is saved.
TEST(LauncherDecision, WhenTheLauncherShows)
{
    BootTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 30);
    struct Case {
        const char* name;
        std::vector<std::string> args, env;
        const char* settings;
        bool tried;
    } cases[] = {
        {"by default", {}, {}, nullptr, true},
        {"PSX_NO_LAUNCHER empty", {}, {"PSX_NO_LAUNCHER="}, nullptr, false},
        {"--launcher over PSX_NO_LAUNCHER", {"--launcher"}, {"PSX_NO_LAUNCHER="}, nullptr, true},
        {"skip_launcher", {}, {}, "[launcher]\nskip_launcher = true\n", false},
        {"--launcher over skip_launcher", {"--launcher"}, {}, "[launcher]\nskip_launcher = true\n", true},
        {"--no-launcher", {"--no-launcher"}, {}, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* f : {"settings.toml", "bios.cfg", "disc.cfg"})
            fs::remove(t.bin() / f);
        if (c.settings)
            write_file(t.bin() / "settings.toml", std::string(c.settings));
        std::vector<std::string> argv = {t.corvane().string(), "--disc", disc.string(), "--memcard-dir", "cards",
                                         "--renderer", "software"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::vector<std::string> env = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "PSX_LAUNCHER_BOOT_TIMING=1"};
        env.insert(env.end(), c.env.begin(), c.env.end());
        const ProcessRun r = t.run(argv, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("host:before_sdl_init") != std::string::npos, c.tried) << r.err;
        EXPECT_EQ(r.err.find("host:after_run_window") != std::string::npos, c.tried) << r.err;
        EXPECT_NE(r.out.find("corvane runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
        EXPECT_EQ(fs::exists(t.bin() / "settings.toml"), c.settings != nullptr);
        if (c.settings)
            EXPECT_EQ(read_file_text(t.bin() / "settings.toml"), c.settings);
        EXPECT_FALSE(fs::exists(t.bin() / "bios.cfg"));
        EXPECT_FALSE(fs::exists(t.bin() / "disc.cfg"));
    }
}

TEST_F(LauncherRoundTrip, SettingsBackAChoiceAndPlayBootTheDisc)
{
    BootTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 60);
    write_file(t.bin() / "settings.toml", std::string(k_settings));
    ProcessRun r;
    std::thread program = launch(t, disc, r);
    const unsigned long id = wait_window(k_launcher_title, 30);
    if (id) {
        const ProcessRun geometry = run_process({"xdotool", "getwindowgeometry", "--shell", std::to_string(id)});
        const size_t w = geometry.out.find("WIDTH="), h = geometry.out.find("HEIGHT=");
        const int width = std::atoi(geometry.out.c_str() + w + 6), height = std::atoi(geometry.out.c_str() + h + 7);
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // a few frames drawn
        click(id, width - 79, 47);        // Settings
        click(id, width - 79, 47);        // back to the dashboard
        click(id, 40, height - 62);       // "Skip launcher on boot" off
        click(id, width - 129, height - 62); // PLAY
    }
    program.join();
    ASSERT_NE(id, 0u) << "the launcher's window never appeared\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("corvane runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("corvane runtime: loading BIOS from "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("OpenBIOS.BIN"), std::string::npos) << r.out;
    EXPECT_EQ(python_read("tomllib.load", t.bin() / "settings.toml",
                          "d['launcher']['skip_launcher'], d['video']['fov_scale'], d['netplay']['lobby_url']"),
              "False 1.25 wss://lobby.example/ws\n");
    EXPECT_EQ(read_file_text(t.bin() / "bios.cfg"), "\n") << "no BIOS chosen";
    EXPECT_TRUE(fs::exists(t.bin() / "disc.cfg"));
}

// Every setting of the Settings page and the dashboard changed by clicks, PLAY (a run with
// --memcard-dir), then the launcher opened again and closed twice, the second time under
// another --memcard-dir: the file, read by Python's tomllib, holds each choice after the
// first run; the launcher opens on them (closing it saves nothing different); the user's own
// card stays and no command-line folder enters the file, which the last run leaves as it was.
TEST_F(LauncherRoundTrip, EverySettingShownSurvivesARestart)
{
    BootTree t;
    // The launcher's fonts and pictures as the build places them, so its rows sit where a
    // user sees them.
    fs::create_directory_symlink(fs::path(CORVANE_MAIN).parent_path() / "assets", t.bin() / "assets");
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 60);
    write_file(t.bin() / "settings.toml", std::string("[memcard]\ncard1 = \"mine.mcd\"\n"));
    ProcessRun r;
    std::thread program = launch(t, disc, r);
    const unsigned long id = wait_window(k_launcher_title, 30);
    if (id) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // a few frames drawn
        const std::pair<int, int> settings_page[] = {
            {900, 47},                          // Settings
            {904, 203}, {904, 203}, {904, 203}, // Volume: 85%
            {962, 161},                         // Sample rate: 48000 Hz
            {1020, 245},                        // High-quality SPU
            {435, 161},                         // Window size: 1280 x 960
            {435, 499},                         // Texture filtering: Bilinear
            {435, 541},                         // Antialiasing: Off
            {493, 625},                         // Perspective textures
            {400, 667},                         // Screen model: CRT
            {142, 709},                         // Scanlines
            {377, 331},                         // Render thread
        };
        for (const auto& [x, y] : settings_page)
            click(id, x, y);
        xdotool({"mousemove", "--window", std::to_string(id), "250", "600"});
        for (int i = 0; i < 10; i++)
            xdotool({"click", "5"}); // to the DISPLAY card's end
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        const std::pair<int, int> card_end[] = {
            {300, 531},                         // Scanline strength: above 50%
            {493, 615},                         // Rewind
            {435, 657},                         // Rewind buffer: 100
            {435, 699},                         // Rewind interval: 30
            {435, 573}, {388, 623},             // VSync: Off
            {1020, 47},                         // back to the dashboard
            {883, 474},                         // memory card 2 off
            {40, 818}, {532, 492},              // Skip launcher on boot, confirmed
            {970, 818},                         // PLAY
        };
        for (const auto& [x, y] : card_end)
            click(id, x, y);
    }
    program.join();
    ASSERT_NE(id, 0u) << "the launcher's window never appeared\n" << r.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("corvane runtime: executing from PC=0xBFC00000\n"), std::string::npos) << r.out;
    const fs::path file = t.bin() / "settings.toml";
    EXPECT_EQ(python_read("tomllib.load", file,
                          "[d['audio'][k] for k in ('volume', 'frequency', 'spu_hq')], "
                          "[d['video'][k] for k in ('window_width', 'texture_filtering', 'antialiasing', "
                          "'perspective_texturing', 'crt_filter', 'scanlines', 'render_thread', 'rewind', "
                          "'rewind_depth', 'rewind_interval', 'vsync')], d['video']['scanline_strength'] > 0.5, "
                          "d['launcher']['skip_launcher'], d['memcard'], d['controller']['p1_device']"),
              "[85, 48000, True] [1280, 'bilinear', False, True, 'crt', True, True, True, 100, 30, 'immediate'] "
              "True True {'card1': 'mine.mcd', 'enable1': True, 'enable2': False} keyboard\n");
    // The whole file but the dead zones of players 3 to 5, which the reader spreads from the
    // global dead zone and the next save writes out.
    const std::string whole = "json.dumps({t: {k: v for k, v in d[t].items() if not k.startswith(('p3_', 'p4_', "
                              "'p5_'))} for t in d}, sort_keys=True)";
    const std::string first = python_read("tomllib.load", file, whole);

    // The launcher opens on the saved choices: closing it saves them unchanged. A second close
    // under another --memcard-dir leaves the file as it was, byte for byte.
    for (const char* cards : {"", "other cards"}) {
        SCOPED_TRACE(cards);
        std::vector<std::string> argv = {t.corvane().string(), "--launcher"};
        if (*cards)
            argv.insert(argv.end(), {"--memcard-dir", cards});
        const std::string before = read_file_text(file);
        ProcessRun again;
        std::thread reopened([&] { again = t.run(argv, display_env(display_)); });
        const ProcessRun close = run_process(
            {"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/host/startup/close_window.py", k_launcher_title, "1"});
        reopened.join();
        EXPECT_EQ(close.status, 0) << close.err;
        EXPECT_NE(again.out.find("corvane: launcher closed; exiting.\n"), std::string::npos) << again.out;
        EXPECT_EQ(python_read("tomllib.load", file, whole), first);
        if (*cards)
            EXPECT_EQ(read_file_text(file), before);
    }
}

TEST_F(LauncherRoundTrip, ClosingTheWindowEndsTheRunAndSaves)
{
    BootTree t;
    write_file(t.bin() / "settings.toml", std::string(k_settings));
    // Broken files beside the program do not keep the launcher from opening.
    write_file(t.bin() / "config.ini", std::string("\x01\x02[[[garbage\n=\n"));
    write_file(t.bin() / "keybinds.ini", std::string("\xff\xfe not a binding\n"));
    ProcessRun r;
    std::thread program([&] { r = t.run({t.corvane().string(), "--launcher"}, display_env(display_)); });
    const ProcessRun close =
        run_process({"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/host/startup/close_window.py", k_launcher_title, "1"});
    program.join();
    EXPECT_EQ(close.status, 0) << close.err;
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("corvane: launcher closed; exiting.\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("executing from PC"), std::string::npos) << "nothing boots";
    EXPECT_EQ(python_read("tomllib.load", t.bin() / "settings.toml",
                          "d['launcher']['skip_launcher'], d['video']['fov_scale'], d['netplay']['lobby_url']"),
              "True 1.25 wss://lobby.example/ws\n");
    // The launcher rewrites an unreadable keybinds.ini and keeps the old one beside it.
    EXPECT_NE((read_file_text(t.bin() / "keybinds.ini") + read_file_text(t.bin() / "keybinds.ini.bak")).find("not a binding"),
              std::string::npos);

    // A settings.toml that cannot be parsed is moved aside by start-up, which says so in a
    // message box; once that is closed the launcher opens.
    write_file(t.bin() / "settings.toml", std::string("[video\nrenderer = \n"));
    std::thread again([&] { r = t.run({t.corvane().string(), "--launcher"}, display_env(display_)); });
    std::string box;
    for (int i = 0; i < 300 && box.empty(); i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const ProcessRun info = run_process({"xwininfo", "-name", "Settings file ignored"});
        const size_t at = info.out.find("Window id: ");
        if (info.status == 0 && at != std::string::npos)
            box = info.out.substr(at + 11, info.out.find(' ', at + 11) - at - 11);
    }
    ASSERT_FALSE(box.empty()) << "no message box about the broken file";
    xdotool({"windowfocus", "--sync", box, "key", "Return"});
    const ProcessRun close2 =
        run_process({"/usr/bin/python3", CORVANE_SOURCE_DIR "/tests/host/startup/close_window.py", k_launcher_title, "1"});
    again.join();
    EXPECT_EQ(close2.status, 0) << close2.err;
    EXPECT_EQ(r.status, 0) << r.err;
    bool kept = false;
    for (const auto& entry : fs::directory_iterator(t.bin()))
        kept = kept || (entry.is_regular_file() && read_file_text(entry.path()) == "[video\nrenderer = \n");
    EXPECT_TRUE(kept) << "the broken settings.toml is kept beside the program";
    EXPECT_NE(r.out.find("corvane: launcher closed; exiting.\n"), std::string::npos) << r.out;
}

// corvane run on an Xvfb of the test's own, which the test kills under it.
class OwnDisplayRun {
public:
    OwnDisplayRun(const BootTree& t, const std::vector<std::string>& args)
    {
        std::string error;
        display_ = xvfb_start(&xvfb_, &error);
        EXPECT_FALSE(display_.empty()) << error;
        if (display_.empty())
            return;
        std::vector<std::string> argv = {t.corvane().string()};
        argv.insert(argv.end(), args.begin(), args.end());
        program_ = std::thread([this, &t, argv] { run_ = t.run(argv, display_env(display_)); });
    }
    ~OwnDisplayRun() { end(); }
    // xdotool with args against this display.
    ProcessRun xdotool_here(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = {"env", "DISPLAY=" + display_, "xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run_process(argv);
    }
    // The first window xdotool's search with args finds within 30 s, or empty.
    std::string window(const std::vector<std::string>& search) const
    {
        std::vector<std::string> args = {"search"};
        args.insert(args.end(), search.begin(), search.end());
        for (int i = 0; i < 300 && !display_.empty(); i++) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const ProcessRun found = xdotool_here(args);
            if (found.status == 0)
                return found.out.substr(0, found.out.find('\n'));
        }
        return std::string();
    }
    // The server killed and the program's run once it ended.
    const ProcessRun& end()
    {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGKILL);
            waitpid(xvfb_, nullptr, 0);
            xvfb_ = 0;
        }
        if (program_.joinable())
            program_.join();
        return run_;
    }

private:
    int xvfb_ = 0;
    std::string display_;
    std::thread program_;
    ProcessRun run_;
};

// A run whose display went: status 1 with the line saying so, no signal (no abort at exit).
void expect_display_lost(const ProcessRun& r)
{
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("corvane: the display was lost"), std::string::npos) << r.err;
}

// The launcher's display killed while the window is up: untouched, or after "Skip launcher on
// boot" is clicked off. settings.toml (read by Python's tomllib) holds the change with the
// rest kept, and stays byte for byte when nothing was changed.
TEST(LauncherDisplayGone, TheRunEndsAndKeepsWhatWasSet)
{
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change ? "a choice changed" : "nothing changed");
        BootTree t;
        write_file(t.bin() / "settings.toml", std::string(k_settings));
        const auto started = std::chrono::steady_clock::now();
        OwnDisplayRun run(t, {"--launcher"});
        const std::string id = run.window({"--name", std::string("^") + k_launcher_title + "$"});
        std::this_thread::sleep_for(std::chrono::milliseconds(1000)); // a few frames drawn
        if (change && !id.empty()) {
            const ProcessRun geometry = run.xdotool_here({"getwindowgeometry", "--shell", id});
            const size_t h = geometry.out.find("HEIGHT=");
            const int height = std::atoi(geometry.out.c_str() + h + 7);
            run.xdotool_here({"mousemove", "--window", id, "40", std::to_string(height - 62), "click", "1"});
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
        }
        const ProcessRun& r = run.end();
        ASSERT_FALSE(id.empty()) << "the launcher's window never appeared\n" << r.err;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(60));
        expect_display_lost(r);
        EXPECT_EQ(r.out.find("executing from PC"), std::string::npos) << "nothing boots";
        if (change)
            EXPECT_EQ(python_read("tomllib.load", t.bin() / "settings.toml",
                                  "d['launcher']['skip_launcher'], d['video']['fov_scale'], d['netplay']['lobby_url']"),
                      "False 1.25 wss://lobby.example/ws\n");
        else
            EXPECT_EQ(read_file_text(t.bin() / "settings.toml"), k_settings);
    }
}

// The game's window killed while the disc runs: the run ends (no abort at exit, no hang) with
// the display-loss status and its line.
TEST(LauncherDisplayGone, TheGamesRunEndsWithItsStatus)
{
    BootTree t;
    const fs::path disc = t.make_disc("SLUS_990.01", "BOOT = cdrom:\\SLUS_990.01;1", 0);
    write_file(t.bin() / "settings.toml", std::string(k_settings));
    OwnDisplayRun run(t, {"--disc", disc.string()});
    const std::string id = run.window({"--onlyvisible", "--name", "."});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500)); // the disc booting
    const ProcessRun& r = run.end();
    ASSERT_FALSE(id.empty()) << "the game's window never appeared\n" << r.err;
    EXPECT_NE(r.out.find("executing from PC"), std::string::npos) << r.out;
    expect_display_lost(r);
}

} // namespace
