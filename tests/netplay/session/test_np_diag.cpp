// The match diagnostics: the diagnostics file parsed back line by line by Python's json (a
// bind text with quotes and backslashes), its line rate and the truncation of a second match;
// the pad, Start and CD bisect switches, each read once per process, so every case runs in a
// child process of its own whose standard error is matched.
#include "netplay/session/netplay.h"
#include "netplay/session/netplay_cd_bisect.h"
#include "netplay/session/netplay_diag.h"
#include "netplay/session/np_diag.h"
#include "netplay/session/np_state.h"

#include "tests/netplay/session/np_match_env.h"
#include "tests/support/files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

SkntSession* g_peer;

// A running match against the loopback peer (or exit 2), in the child.
void run_match(void)
{
    const int a = free_udp_port(), b = free_udp_port();
    if (start_loopback_match(a, b, nullptr, nullptr) != 0)
        std::exit(2);
    g_peer = loopback_peer(b, a, g_np.session_word);
    if (!g_peer || !pump_until_running(g_np.session, g_peer))
        std::exit(2);
}

void pump_ms(int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        sknt_session_pump(g_peer);
        psx_netplay_pump();
        psx_netplay_wait_recv(1);
    }
}

void end_match(void)
{
    psx_netplay_shutdown();
    sknt_session_destroy(g_peer);
    g_peer = nullptr;
}

// A folder of the process's scratch folder by name, removed by the test: the same path in a
// death test's child, which runs the test again from its start in a process of its own (the
// diagnostics' switches are read once per process, so a forked child would inherit the
// parent's answers).
struct NamedDir {
    explicit NamedDir(const std::string& name) : path(std::filesystem::path(testing::TempDir()) / name)
    {
        std::filesystem::create_directories(path);
    }
    ~NamedDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
    const std::filesystem::path path;
};

void diag_child(const NamedDir& dir, const char* hz, int ms, int matches, const char* bind)
{
    ScopedEnv env({{"PSX_NET_DIAG", "1"}, {"PSX_NET_DIAG_HZ", hz}});
    std::filesystem::current_path(dir.path);
    for (int m = 0; m < matches; m++) {
        run_match();
        if (bind)
            std::snprintf(g_np.bind_text, sizeof g_np.bind_text, "%s", bind);
        pump_ms(ms);
        end_match();
    }
    std::exit(0);
}

// Lines of the file after matches of ms milliseconds in a child with the switches set.
std::string diag_lines(const NamedDir& dir, const char* hz, int ms, int matches, const char* bind)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(diag_child(dir, hz, ms, matches, bind), testing::ExitedWithCode(0),
                "psx_netplay: diag writing saves/netplay/net_diag.jsonl");
    return read_file_text(dir / "saves" / "netplay" / "net_diag.jsonl");
}

} // namespace

TEST(NetplayDiagFile, EveryLineParsesTheSummaryFirstAndASecondMatchTruncates)
{
    const NamedDir dir("net_diag_two_matches");
    const std::string text = diag_lines(dir, "10", 600, 2, "0.0.0.0:\"77\\77\"\x01");
    const std::string check = python(
        "import json, sys\n"
        "lines = open(" + std::string("'") + (dir / "saves" / "netplay" / "net_diag.jsonl").string() +
        "').read().splitlines()\n"
        "rows = [json.loads(l) for l in lines]\n"
        "assert rows[0]['type'] == 'summary', rows[0]\n"
        "assert sum(1 for r in rows if r.get('type') == 'summary') == 1\n"
        "assert rows[0]['bind'] == '0.0.0.0:\"77\\\\77\"', rows[0]['bind']\n"
        "assert rows[0]['transport'] == 'lan' and rows[0]['ice_nat'] == 'lan'\n"
        "st = rows[1:]\n"
        "assert st and all(r['running'] == 1 and r['transport'] == 'lan' for r in st)\n"
        "print('ok', len(st))\n");
    EXPECT_EQ(check.rfind("ok ", 0), 0u) << check << text;
}

TEST(NetplayDiagFile, TheLineRateIsCappedAtThirtyAndZeroCountsAsOne)
{
    struct Case {
        const char* hz;
        int most, least;
    };
    for (const Case c : {Case{"100", 31, 15}, Case{"0", 2, 1}}) {
        const NamedDir dir(std::string("net_diag_hz_") + c.hz);
        const std::string text = diag_lines(dir, c.hz, 1000, 1, nullptr);
        int status = 0;
        for (size_t at = 0; (at = text.find("{\"t_ms\":", at)) != std::string::npos; at++)
            status++;
        EXPECT_LE(status, c.most) << c.hz;
        EXPECT_GE(status, c.least) << c.hz;
    }
}

namespace {

const PsxNetPad k_released{0xFFFF, 0x80, 0x80, 0x80, 0x80, 1, 1};
const PsxNetPad k_start{0xFFF7, 0x80, 0x80, 0x80, 0x80, 1, 1};

// A death test's child ends by exit, which runs no destructors: the folder it made goes first.
[[noreturn]] void leave_child(const ScratchDir& dir, int code)
{
    std::error_code ec;
    std::filesystem::remove_all(dir.path(), ec);
    std::exit(code);
}

// Exits 0 when the pad lines are there (on) or absent (off).
void pad_trace_child(const char* value, bool on)
{
    const char* want[] = {
        "corvane: rb pad-edge local slot=0 sim=0 buttons=ffff→fff7 press=0008 release=0000 START↓\n",
        "corvane: rb pad-edge sio slot=0 sim=0 buttons=ffff→fff7 press=0008 release=0000 START↓\n",
        "VERDICT sample_vs_apply stage_sim=0 sio_sim=0 delta=0 D=",
        "VERDICT dup_sio slot=0 sim=0 apply_n=1 ",
    };
    ScopedEnv env(EnvCase{{"PSX_RB_PAD_TRACE", value}});
    run_match();
    ScratchDir dir;
    const std::string log = (dir / "stderr.txt").string();
    if (!std::freopen(log.c_str(), "w", stderr))
        leave_child(dir, 2);
    psx_netplay_stage_local(&k_start);
    apply_pad_slot(0, &k_released);
    apply_pad_slot(0, &k_start);
    apply_pad_slot(0, &k_start);
    std::fflush(stderr);
    const std::string err = read_file_text(log);
    bool ok = on || err.find("pad-") == std::string::npos;
    for (const char* w : want)
        ok = ok && (err.find(w) != std::string::npos) == on;
    leave_child(dir, ok ? 0 : 1);
}

void start_child(void)
{
    ScopedEnv env({{"PSX_START_BISECT", "1"}, {"PSX_START_CONSUMER", "1"}});
    run_match();
    psx_netplay_stage_local(&k_start);
    apply_pad_slot(1, &k_released);
    apply_pad_slot(1, &k_released);
    apply_pad_slot(1, &k_start);
    std::exit(0);
}

// Exits 0 when the window is lo..hi with the default span, off outside a match and at tick 0,
// on once armed.
void cd_child(const char* value, u32 want_lo, u32 want_hi)
{
    ScopedEnv env({{"PSX_RB_CD_BISECT", value}, {"PSX_RB_CD_BISECT_ARM", "5000"}});
    u32 lo = 0, hi = 0, span = 0;
    np_cd_bisect_window(&lo, &hi, &span);
    if (lo != want_lo || hi != want_hi || span != 48)
        std::exit(1);
    if (psx_netplay_cd_bisect_active())
        std::exit(3);
    run_match();
    if (psx_netplay_cd_bisect_active())
        std::exit(4);
    psx_netplay_cd_bisect_arm(0, 0);
    std::exit(psx_netplay_cd_bisect_active() ? 0 : 5);
}

void set_tick(u32 t) { sknt_session_set_sim_tick(g_np.session, t); }

// Exits 0 when the trace lines of each stage and the Start verdicts are there, and the ones a
// too long gap or a staged Start rules out are not; the failing text goes to standard output.
void stage_trace_child(void)
{
    ScopedEnv env(EnvCase{{"PSX_RB_PAD_TRACE", "1"}});
    run_match();
    ScratchDir dir;
    const std::string log = (dir / "stderr.txt").string();
    if (!std::freopen(log.c_str(), "w", stderr))
        leave_child(dir, 2);
    psx_netplay_stage_local(&k_released); // tick 0's tip
    psx_netplay_stage_local(&k_start);    // after it went out: latched
    const struct {
        u32 tick;
        const PsxNetPad* pad;
    } staged[] = {{1, &k_start}, {2, &k_released}, {3, &k_start}, {4, &k_released}, {20, &k_start}};
    for (const auto& st : staged) {
        set_tick(st.tick);
        psx_netplay_stage_local(st.pad);
    }
    const struct {
        u32 tick;
        const PsxNetPad* pad;
    } dev[] = {{30, &k_start},    {31, &k_released}, {91, &k_start}, {92, &k_released},
               {153, &k_start},   {154, &k_released}, {156, &k_start}};
    for (const auto& d : dev) {
        set_tick(d.tick);
        psx_netplay_pad_trace_dev(1, 0, !(d.pad->buttons & 8), d.pad->buttons);
    }
    set_tick(200);
    np_pad_diag_tip(&k_start, 200, 202); // Start staged at tick 20
    set_tick(201);
    psx_netplay_stage_local(&k_released);
    np_pad_diag_tip(&k_released, 201, 203);
    np_pad_diag_tip(&k_start, 202, 204);
    std::fflush(stderr);
    const std::string err = read_file_text(log);
    const char* want[] = {
        "corvane: rb pad-trace live-only sim=0 (latched) buttons=ffff→fff7 START↓ tip_hold=",
        "corvane: rb pad-trace stage sim=1 buttons=ffff→fff7 latch=new START↓ tip_hold=",
        "corvane: rb pad-trace stage sim=2 buttons=fff7→ffff latch=new START↑ tip_hold=",
        "corvane: rb pad-trace VERDICT pulse src=stage sim=3 gap_after_up=1 (bounce/debounce hole ≤2) tip_hold=",
        "corvane: rb pad-trace VERDICT multipress src=stage sim=20 gap_after_up=16 (capture saw multiple Start "
        "periods) tip_hold=",
        " card=1 fallback=0 sdl_start=1 start_bit=1 buttons=ffff→fff7 START↓ tip_hold=",
        "corvane: rb pad-trace VERDICT multipress src=dev sim=91 gap_after_up=60 ",
        "corvane: rb pad-trace VERDICT pulse src=dev sim=156 gap_after_up=2 ",
        "corvane: rb pad-trace tip-produce sim=200 wire=202 buttons=ffff→fff7 START↓ path=replay/finish tip_hold=",
        "corvane: rb pad-trace VERDICT tip_without_stage sim=202 (produce Start↓ with no staged Start — §58-class "
        "bypass) tip_hold=",
    };
    const char* never[] = {"stage sim=0 ", "live-only sim=1", "src=dev sim=153", "src=dev sim=30",
                           "tip_without_stage sim=200", "src=stage sim=1 "};
    bool ok = err.find("corvane: rb pad-trace dev sim=30 ms=") != std::string::npos;
    for (const char* w : want)
        ok = ok && err.find(w) != std::string::npos;
    for (const char* n : never)
        ok = ok && err.find(n) == std::string::npos;
    if (!ok)
        std::fputs(err.c_str(), stdout);
    leave_child(dir, ok ? 0 : 1);
}

// Exits 0 when the five bisect switches answer on (value "1") or off, the catch-up budget
// with them.
void bisect_switches_child(const char* value)
{
    ScopedEnv env({{"PSX_START_BISECT_SPIN", value},
                   {"PSX_START_BISECT_NO_GC_UPDATE_IN_ADMIT", value},
                   {"PSX_START_BISECT_NO_TIPHOLD_CAPTURE", value},
                   {"PSX_START_BISECT_NO_CATCHUP", value},
                   {"PSX_START_BISECT_NO_REPLAY_PRODUCE", value},
                   {"PSX_NET_CATCHUP_CAP", "8"}});
    run_match();
    g_starv.burst = 3;
    const bool on = !std::strcmp(value, "1");
    const bool answers = psx_start_bisect_spin_log() == on && psx_start_bisect_no_gc_update_in_admit() == on &&
                         psx_start_bisect_no_tiphold_capture() == on && psx_start_bisect_no_catchup() == on &&
                         psx_start_bisect_no_replay_produce() == on;
    std::exit(answers && (psx_netplay_catchup_budget() == 0) == on ? 0 : 1);
}

// One CD bisect line per active tick once a CPU is bound, none outside the window.
void cd_line_child(void)
{
    ScopedEnv env(EnvCase{{"PSX_RB_CD_BISECT", "0-5"}});
    run_match();
    static CPUState cpu{};
    cpu.pc = 0x80012340u;
    np_cd_bisect_tick(0);
    psx_netplay_bind_cpu(&cpu);
    for (u32 t : {0u, 0u, 6u, 5u})
        np_cd_bisect_tick(t);
    std::exit(0);
}

} // namespace

TEST(NetplayDiagSwitches, TraceLinesOfEveryStageAndTheStartVerdicts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: switches are read once
    EXPECT_EXIT(stage_trace_child(), testing::ExitedWithCode(0), "");
}

TEST(NetplayDiagSwitches, StartBisectNoSwitchesAndTheCatchUpBudget)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: switches are read once
    EXPECT_EXIT(bisect_switches_child("1"), testing::ExitedWithCode(0),
                "corvane: start-bisect NO GameControllerUpdate in admit spin\n(.*\n)*corvane: start-bisect NO TipHold "
                "capture refresh\n(.*\n)*corvane: start-bisect NO catch-up budget\n(.*\n)*corvane: start-bisect NO "
                "Replay tip produce\n");
    EXPECT_EXIT(bisect_switches_child("1x"), testing::ExitedWithCode(0), "");
}

TEST(NetplayDiagSwitches, CdBisectLineOncePerActiveTick)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: switches are read once
    EXPECT_EXIT(cd_line_child(), testing::ExitedWithCode(0),
                "rb CD bisect ON sim=0..5 (.*\n)*corvane: rb cd-bisect sim=0 cyc=[0-9]+ csv=[0-9]+ pc=80012340 "
                "i_stat=[0-9a-f]{8} clk=[0-9a-f]{8} cd=[0-9a-f]{8} rd=-?[0-9]+ reading=-?[0-9]+ present_d=-?[0-9]+ "
                "pend=-?[0-9]+/-?[0-9]+ pend_cmd=[0-9a-f]{2} div=-?[0-9]+ lba=-?[0-9]+ rMSF=[0-9]{2}:[0-9]{2}:[0-9]{2} "
                "mode=[0-9a-f]{2} irq_f=[0-9a-f]{2} irq_e=[0-9a-f]{2} sec_av=-?[0-9]+ sec_pos=-?[0-9]+ mdec_age=[0-9]+ "
                "mdec_busy=[0-9]+ in=[0-9]+ out=[0-9]+/[0-9]+ depth24=[01] xa=[01] fmv_pend=[01]\ncorvane: rb "
                "cd-bisect sim=5 ");
}

TEST(NetplayDiagSwitches, PadTraceOnOnlyForExactlyOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: switches are read once
    EXPECT_EXIT(pad_trace_child("1", true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(pad_trace_child("1x", false), testing::ExitedWithCode(0), "");
}

TEST(NetplayDiagSwitches, StartBisectAndConsumerLines)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: switches are read once
    EXPECT_EXIT(start_child(), testing::ExitedWithCode(0),
                "start-bisect ON(.*\n)*corvane: start-bisect n=1 mode=online path=stage wall_ms=[0-9]+ sim=0 "
                "sdl=na cap=na deb=na sio=1 latch=-1(.*\n)*corvane: start-consumer n=1 mode=online sim=0 slot=1 "
                "start=0 edge=- buttons=ffff(.*\n)*corvane: start-consumer n=2 mode=online sim=0 slot=1 start=1 "
                "edge=↓ buttons=fff7");
}

TEST(NetplayDiagSwitches, CdBisectWindowAndArming)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a process of its own: switches are read once
    EXPECT_EXIT(cd_child("300-200", 150, 250), testing::ExitedWithCode(0), "rb CD bisect arm sim=0..48");
    EXPECT_EXIT(cd_child("10-20", 10, 20), testing::ExitedWithCode(0), "rb CD bisect ON sim=10..20 \\+arm=48");
    EXPECT_EXIT(cd_child("1", 150, 250), testing::ExitedWithCode(0), "");
}

TEST(NetplayDiagFile, JsonTextsAreEscapedAndCutWholeToTheirField)
{
    struct Case {
        const char* in;
        size_t cap;
        const char* want;
    };
    for (const Case c : {Case{"a\"b\\c\x01", 16, "a\\\"b\\\\c"}, Case{"abcd", 5, "abcd"}, Case{"abc\"", 5, "abc"},
                         Case{"abc\"", 6, "abc\\\""}, Case{"", 1, ""}}) {
        char out[32];
        np_json_escape(c.in, out, c.cap);
        EXPECT_STREQ(out, c.want) << c.in << " cap " << c.cap;
    }
}
