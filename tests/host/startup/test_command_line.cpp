// The command line through the parser: joined path values (a path the shell split at its
// spaces taken back whole, the longest existing run winning), value options as the last
// argument, atoi readings, later options winning and the bare-argument rules; then the
// netplay record from the environment and PSX_HEADLESS.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/host_settings.h"
#include "host/startup/startup_phases.h"
#include "tests/support/files.h"

namespace {

// Input and results of one parser run. Option pointers in st can lead into args, so args is
// declared first and destroyed last. Take a new Parsed for each run: parse() resets only the
// netplay record of st.
struct Parsed {
    std::vector<std::string> args; // the arguments live as long as the state, as main's argv does
    StartupState st;
    std::string err;
};

// Runs the parser over argv (the program name first) with fresh window flags.
void parse(Parsed& p, std::vector<std::string> args)
{
    // These are globals, so a --headless from one run would still be set when the next one is
    // checked.
    g_headless = g_headless_opengl = g_hidden_window = false;
    // The strings move into p before any pointer to them is taken; pointers into the parameter
    // would dangle after the return.
    p.args = std::move(args);
    std::vector<char*> argv;
    for (std::string& a : p.args)
        argv.push_back(a.data());
    // The defaults go in before the parser runs, so a field no argument touches still shows its
    // default: delay 2, input player -1, session 1.
    psx_netplay_config_defaults(&p.st.netplay);
    testing::internal::CaptureStderr();
    startup_command_line(p.st, int(argv.size()), argv.data());
    p.err = testing::internal::GetCapturedStderr();
}

// Turns null into "(none)", so the tables can tell an option not given from one given as an empty
// string.
std::string text(const char* p) { return p ? p : "(none)"; }

} // namespace

TEST(StartupCommandLine, ArgumentTable)
{
    ScratchDir dir;
    const std::string bios = (dir / "My BIOS  v2.bin").string(); // two spaces: an empty piece between
    const std::string game = (dir / "game dir").string();
    // Joining depends on what exists on disk, so file and folder are made before any row runs. The
    // pieces My, BIOS, an empty one and v2.bin, joined by single spaces, give back the name with
    // its two spaces.
    write_file(bios, std::string("x"));
    std::filesystem::create_directory(game);
    const std::string half = (dir / "My").string();
    const std::string warn = "corvane: ignoring unexpected positional argument after BIOS selection: ";

    // "(none)" stands for a null pointer and renderer -1 for no override. With "no" and "such", no
    // path "no such" exists, so the option keeps "no" and "such" becomes the BIOS as a bare
    // argument. In the atoi row "3x" reads as 3, and "abc" as 0, which replaces the default delay
    // of 2.
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string bios, game, disc, memcard, title, err;
        bool bios_set;
        int renderer, net_enabled, slot, delay, input_player;
        unsigned session;
    } cases[] = {
        {"defaults", {}, "bios/OpenBIOS.BIN", "(none)", "(none)", "(none)", "(none)", "", false, -1, 0, 0, 2, -1, 1},
        {"joined bios then disc", {"--bios", half, "BIOS", "", "v2.bin", "--disc", "a b.cue"}, bios, "(none)", "a b.cue",
         "(none)", "(none)", "", true, -1, 0, 0, 2, -1, 1},
        {"joined folder, then bare arguments", {"--game", (dir / "game").string(), "dir", "x", "y"}, "x", game,
         "(none)", "(none)", "(none)", warn + "y\n", true, -1, 0, 0, 2, -1, 1},
        {"nothing joined exists", {"--memcard-dir", "no", "such", "--no-launcher"}, "such", "(none)", "(none)", "no",
         "(none)", "", true, -1, 0, 0, 2, -1, 1},
        {"the longest existing run wins", {"--bios", half, "BIOS", "", "v2.bin", "tail"}, bios, "(none)", "(none)",
         "(none)", "(none)", warn + "tail\n", true, -1, 0, 0, 2, -1, 1},
        {"value option last", {"--net-delay"}, "bios/OpenBIOS.BIN", "(none)", "(none)", "(none)", "(none)", "", false,
         -1, 0, 0, 2, -1, 1},
        {"path option last is ignored", {"--disc"}, "bios/OpenBIOS.BIN", "(none)", "(none)", "(none)", "(none)", "",
         false, -1, 0, 0, 2, -1, 1},
        {"atoi readings", {"--net-slot", "3x", "--net-delay", "abc", "--net-input-player", "-1", "--net-session-id",
                           "4294967297"},
         "bios/OpenBIOS.BIN", "(none)", "(none)", "(none)", "(none)", "", false, -1, 1, 3, 0, -1, 1},
        {"later options win", {"--renderer", "vulkan", "--renderer", "Software", "--window-title", "A",
                               "--window-title", "B b", "--disc", "1", "--disc", "2"},
         "bios/OpenBIOS.BIN", "(none)", "2", "(none)", "B b", "", false, 2, 0, 0, 2, -1, 1},
        {"software then opengl", {"--renderer", "software", "--renderer", "opengl", "--debug-port", "9", "--audit-mod-plugins"},
         "bios/OpenBIOS.BIN", "(none)", "(none)", "(none)", "(none)", "", false, 1, 0, 0, 2, -1, 1},
        {"two bare arguments", {"first.bin", "second.bin"}, "first.bin", "(none)", "(none)", "(none)", "(none)",
         warn + "second.bin\n", true, -1, 0, 0, 2, -1, 1},
        {"a bare argument after --bios", {"--bios", "b.bin", "c.bin"}, "b.bin", "(none)", "(none)", "(none)", "(none)",
         warn + "c.bin\n", true, -1, 0, 0, 2, -1, 1},
        {"netplay with its values", {"--net-bind", std::string(80, 'b'), "--net-peer", "10.0.0.2:7000", "--net-session-id",
                                     "77"},
         "bios/OpenBIOS.BIN", "(none)", "(none)", "(none)", "(none)", "", false, -1, 1, 0, 2, -1, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Parsed p;
        // The rows leave out argv[0], so the program name is put in front here.
        parse(p, [&] {
            std::vector<std::string> a = {"corvane"};
            a.insert(a.end(), c.args.begin(), c.args.end());
            return a;
        }());
        EXPECT_EQ(p.st.bios_arg, c.bios);
        // A bare argument taken as the BIOS sets both flags just as --bios does; the default path
        // leaves both false.
        EXPECT_EQ(p.st.bios_explicit, c.bios_set);
        EXPECT_EQ(p.st.bios_from_cmdline, c.bios_set);
        EXPECT_EQ(text(p.st.game_arg), c.game);
        EXPECT_EQ(text(p.st.disc_arg), c.disc);
        EXPECT_EQ(text(p.st.memcard_dir_arg), c.memcard);
        EXPECT_EQ(text(p.st.window_title_arg), c.title);
        // The whole captured text is compared, so a row with an empty err also demands that the
        // parser prints nothing to stderr.
        EXPECT_EQ(p.err, c.err);
        EXPECT_EQ(p.st.renderer_override, c.renderer);
        // A lone --net-delay without its value leaves netplay off and the delay at 2; the rows
        // that give netplay values expect it on.
        EXPECT_EQ(p.st.netplay.enabled, c.net_enabled);
        EXPECT_EQ(p.st.netplay.local_slot, c.slot);
        EXPECT_EQ(p.st.netplay.input_delay, c.delay);
        EXPECT_EQ(p.st.netplay.input_player, c.input_player);
        EXPECT_EQ(p.st.netplay.session_id, c.session);
    }
    Parsed bind;
    parse(bind, {"corvane", "--net-bind", std::string(80, 'b')});
    EXPECT_EQ(std::string(bind.st.netplay.bind), std::string(63, 'b'));
    // The 3 is the length of argv here. A vector that grew while values were being stored would
    // move its strings, and a pointer to an earlier one could dangle.
    EXPECT_EQ(bind.st.arg_store.capacity(), 3u) << "room for every argument before any value is stored";
}

TEST(StartupCommandLine, WindowFlagsAndLauncher)
{
    // Each row checks all five flags, so side effects show too: --headless-opengl also sets the
    // plain headless flag, and the three window options suppress the launcher just as
    // --no-launcher does.
    struct Case {
        const char* arg;
        bool headless, headless_gl, hidden, forced, suppressed;
    } cases[] = {
        {"--headless", true, false, false, false, true},
        {"--headless-opengl", true, true, false, false, true},
        {"--hidden-window", false, false, true, false, true},
        {"--no-launcher", false, false, false, false, true},
        {"--launcher", false, false, false, true, false},
        {"--netplay", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        Parsed p;
        parse(p, {"corvane", c.arg});
        EXPECT_EQ(g_headless, c.headless);
        EXPECT_EQ(g_headless_opengl, c.headless_gl);
        EXPECT_EQ(g_hidden_window, c.hidden);
        EXPECT_EQ(p.st.launcher_forced, c.forced);
        EXPECT_EQ(p.st.launcher_suppressed, c.suppressed);
    }
    // This option takes a value, so it stands outside the table. It forces the launcher without
    // --launcher being given.
    Parsed q;
    parse(q, {"corvane", "--netplay-query", "q.json"});
    EXPECT_TRUE(q.st.launcher_forced);
    EXPECT_EQ(text(q.st.netplay_query), "q.json");
}

// The environment fills the netplay record before the command line; each case starts from
// the defaults and a fresh read of the switches.
TEST(StartupCommandLine, NetplayEnvironment)
{
    // In the second row "5z" gives delay 5 and the empty PSX_NET_SLOTS leaves 2 slots. "ICE"
    // selects the ICE transport there, while "Ice" in the third row leaves AUTO.
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        int enabled, slot, slots, delay, transport, mode, memcard, spectates;
        const char* bind;
    } cases[] = {
        {{}, 0, 0, 2, 2, PSX_NET_TRANSPORT_AUTO, PSX_NET_MODE_DELAY_SYNC, 0, 0, "0.0.0.0:7777"},
        {{{"PSX_NETPLAY", "1"}, {"PSX_NET_SLOT", "1"}, {"PSX_NET_SLOTS", ""}, {"PSX_NET_DELAY", "5z"},
          {"PSX_NET_TRANSPORT", "ICE"}, {"PSX_NET_MODE", "delay-sync"}, {"PSX_NET_GUEST_MEMCARD", "yes"},
          {"PSX_NET_HOST_SPECTATES", "0"}, {"PSX_NET_BIND", "1.2.3.4:99"}},
         1, 1, 2, 5, PSX_NET_TRANSPORT_ICE, PSX_NET_MODE_DELAY_SYNC, 1, 0, "1.2.3.4:99"},
        {{{"PSX_NETPLAY", "0"}, {"PSX_NET_TRANSPORT", "Ice"}, {"PSX_NET_MODE", "rb"}, {"PSX_NET_GUEST_MEMCARD", ""}},
         0, 0, 2, 2, PSX_NET_TRANSPORT_AUTO, PSX_NET_MODE_ROLLBACK, 0, 0, "0.0.0.0:7777"},
    };
    // Every variable a row sets must be listed here, since this list clears the environment
    // between rows and at the end.
    const char* names[] = {"PSX_NETPLAY", "PSX_NET_SLOT", "PSX_NET_SLOTS", "PSX_NET_DELAY", "PSX_NET_TRANSPORT",
                           "PSX_NET_MODE", "PSX_NET_GUEST_MEMCARD", "PSX_NET_HOST_SPECTATES", "PSX_NET_BIND"};
    for (const Case& c : cases) {
        for (const char* n : names)
            unsetenv(n);
        for (const auto& [k, v] : c.env)
            setenv(k, v, 1);
        // The reset must follow the environment changes and precede the read below, or a value
        // remembered from the previous row could answer for this one.
        psx_switches_reset_for_tests();
        StartupState st;
        startup_netplay_defaults(st);
        EXPECT_EQ(st.netplay.enabled, c.enabled);
        EXPECT_EQ(st.netplay.local_slot, c.slot);
        EXPECT_EQ(st.netplay.slot_count, c.slots);
        EXPECT_EQ(st.netplay.input_delay, c.delay);
        EXPECT_EQ(st.netplay.prediction, 4);
        EXPECT_EQ(st.netplay.transport, c.transport);
        EXPECT_EQ(st.netplay.mode, c.mode);
        EXPECT_EQ(st.netplay.guest_memcard, c.memcard);
        EXPECT_EQ(st.netplay.host_spectates, c.spectates);
        EXPECT_STREQ(st.netplay.bind, c.bind);
    }
    for (const char* n : names)
        unsetenv(n);
    // Done once the variables are gone, so later tests in this process do not see values from the
    // last row.
    psx_switches_reset_for_tests();
}
