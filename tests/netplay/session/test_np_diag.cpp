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

void diag_child(const ScratchDir& dir, const char* hz, int ms, int matches, const char* bind)
{
    ScopedEnv env({{"PSX_NET_DIAG", "1"}, {"PSX_NET_DIAG_HZ", hz}});
    std::filesystem::current_path(dir.path());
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
std::string diag_lines(const ScratchDir& dir, const char* hz, int ms, int matches, const char* bind)
{
    EXPECT_EXIT(diag_child(dir, hz, ms, matches, bind), testing::ExitedWithCode(0),
                "psx_netplay: diag writing saves/netplay/net_diag.jsonl");
    return read_file_text(dir / "saves" / "netplay" / "net_diag.jsonl");
}

} // namespace

TEST(NetplayDiagFile, EveryLineParsesTheSummaryFirstAndASecondMatchTruncates)
{
    ScratchDir dir;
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
        ScratchDir dir;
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
        std::exit(2);
    psx_netplay_stage_local(&k_start);
    apply_pad_slot(0, &k_released);
    apply_pad_slot(0, &k_start);
    apply_pad_slot(0, &k_start);
    std::fflush(stderr);
    const std::string err = read_file_text(log);
    bool ok = on || err.find("pad-") == std::string::npos;
    for (const char* w : want)
        ok = ok && (err.find(w) != std::string::npos) == on;
    std::exit(ok ? 0 : 1);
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

} // namespace

TEST(NetplayDiagSwitches, PadTraceOnOnlyForExactlyOne)
{
    EXPECT_EXIT(pad_trace_child("1", true), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(pad_trace_child("1x", false), testing::ExitedWithCode(0), "");
}

TEST(NetplayDiagSwitches, StartBisectAndConsumerLines)
{
    EXPECT_EXIT(start_child(), testing::ExitedWithCode(0),
                "start-bisect ON(.*\n)*corvane: start-bisect n=1 mode=online path=stage wall_ms=[0-9]+ sim=0 "
                "sdl=na cap=na deb=na sio=1 latch=-1(.*\n)*corvane: start-consumer n=1 mode=online sim=0 slot=1 "
                "start=0 edge=- buttons=ffff(.*\n)*corvane: start-consumer n=2 mode=online sim=0 slot=1 start=1 "
                "edge=↓ buttons=fff7");
}

TEST(NetplayDiagSwitches, CdBisectWindowAndArming)
{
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
