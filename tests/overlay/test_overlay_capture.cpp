// Overlay captures from evidence set in guest RAM: the store file read back by Python (json,
// base64, the lists rebuilt from the bitmaps, the signature naming its store copy), windows
// split at page 16 and at the overlay floor, the guard rule, equal captures stored once, an
// older snapshot never replacing the latest file, preservation before a DMA write, the
// history lines of both versions, and autocapture's gates and waits on an injected clock and
// its writer at exit.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/interp/interp.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_capture_internal.h"
#include "tests/support/files.h"
#include "tests/support/machine_fixture.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;

namespace {

void note_exec(u32 off) { dirty_ram_note_exec_pc(off); }
void note_dispatch(u32 off, int plane)
{
    g_dirty_ram_dispatch_pc_bitmap[off >> 7] |= 1u << ((off >> 2) & 31);
    g_dirty_ram_dispatch_seg_bitmap[plane][off >> 7] |= 1u << ((off >> 2) & 31);
}

std::string slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void dump(const fs::path& p, const void* data, size_t n)
{
    std::ofstream(p, std::ios::binary).write(static_cast<const char*>(data), std::streamsize(n));
}

class OverlayCapture : public MachineTest {
protected:
    ScratchDir dir;
    fs::path store;
    u32 saved_floor = 0;

    void SetUp() override
    {
        MachineTest::SetUp();
        overlay_capture_reset_for_tests();
        saved_floor = g_overlay_region_floor;
        g_overlay_region_floor = 0x40000;
        fs::create_directories(dir / "s");
        store = dir / "s" / "overlay_captures.json";
        ASSERT_EQ(overlay_capture_set_path(store.c_str()), 1);
        overlay_capture_set_enabled(1);
        fntrace_restore_game_started(1);
        u8* ram = memory_get_ram_ptr();
        for (u32 i = 0; i < g_psx_ram_size; i++)
            ram[i] = u8(i * 7 + (i >> 12));
        capture_clear_all_evidence();
        activate();
    }
    void TearDown() override
    {
        overlay_capture_reset_for_tests();
        capture_clear_all_evidence();
        g_overlay_region_floor = saved_floor;
        fntrace_restore_game_started(0);
        MachineTest::TearDown();
    }
    void activate() { overlay_capture_on_dma(0x1F0000, 4, memory_get_ram_ptr() + 0x1F0000); }

    // The Python reader's verdict over the current store file and live evidence.
    std::string check()
    {
        dump(dir / "ram.bin", memory_get_ram_ptr(), g_psx_ram_size);
        dump(dir / "ex.bin", g_dirty_ram_exec_pc_bitmap, sizeof g_dirty_ram_exec_pc_bitmap);
        dump(dir / "di.bin", g_dirty_ram_dispatch_pc_bitmap, sizeof g_dirty_ram_dispatch_pc_bitmap);
        dump(dir / "seg.bin", g_dirty_ram_dispatch_seg_bitmap, sizeof g_dirty_ram_dispatch_seg_bitmap);
        const ProcessRun r = run_process({"python3", CORVANE_SOURCE_DIR "/tests/overlay/capture_model.py",
                                          store.string(), (dir / "ram.bin").string(), (dir / "ex.bin").string(),
                                          (dir / "di.bin").string(), (dir / "seg.bin").string(), "0x40000"});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    std::vector<std::string> store_names()
    {
        std::vector<std::string> n;
        for (const auto& e : fs::directory_iterator(store.string() + ".d"))
            n.push_back(e.path().filename().string());
        std::sort(n.begin(), n.end());
        return n;
    }
};

TEST_F(OverlayCapture, WindowsSplitAtPageSixteenAndTheFloorAndMatchAnIndependentReader)
{
    // Pages 15 and 16 touch, as do 63 and 64 (the floor's page); the last page of RAM has no
    // guard; dispatch entries in the kuseg, kseg0 and kseg1 planes.
    for (u32 off : {0xF000u + 8, 0x10000u + 4, 0x3F000u + 0x20, 0x40000u, 0x41FFCu})
        note_exec(off);
    note_exec(g_psx_ram_size - 4);
    note_dispatch(0x10000 + 4, 0);
    note_dispatch(0x40000, 1);
    note_dispatch(0x40000, 2);
    note_dispatch(0x90000 + 0x10, 1);
    const u64 sig = overlay_capture_write_current("t", 0, g_psx_ram_size, 0);
    ASSERT_NE(sig, 0u);
    const std::string out = check();
    char want[32];
    std::snprintf(want, sizeof want, "ok %016llX ", (unsigned long long)sig);
    EXPECT_EQ(out.substr(0, 20), std::string(want).substr(0, 20));
    // 15 | 16 | 63 | 64-65 | last page; a page with only a dispatch entry is not selected.
    EXPECT_EQ(out.substr(20), "5\n");
    const std::string text = slurp(store);
    EXPECT_NE(text.find("\"load_addr\": \"0x801FF000\",\n    \"size\": 4096,\n    \"guard_bytes\": 0"),
              std::string::npos);
    EXPECT_NE(text.find("\"load_addr\": \"0x80040000\",\n    \"size\": 8196,\n    \"guard_bytes\": 4"),
              std::string::npos);
}

TEST_F(OverlayCapture, NoCodeGivesTheEmptyArrayAndEqualCapturesAreStoredOnce)
{
    ASSERT_NE(overlay_capture_write_current("a", 0, g_psx_ram_size, 0), 0u);
    EXPECT_EQ(slurp(store), "[\n\n]\n");
    note_exec(0x50000);
    const u64 a = overlay_capture_write_current("a", 0, g_psx_ram_size, 0);
    const u64 b = overlay_capture_write_current("b", 0, g_psx_ram_size, 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(store_names().size(), 2u);
    // A store copy already holding other bytes under the name: the second form, "-1".
    memory_get_ram_ptr()[0x50000] ^= 0xFF;
    const std::string text_before = slurp(store);
    char name[64];
    const u64 c_sig = capture_signature(nullptr, 0);
    (void)c_sig;
    {
        // Compute the next capture's signature by writing it, then plant a squatter under it.
        const u64 c = overlay_capture_write_current("c", 0, g_psx_ram_size, 0);
        std::snprintf(name, sizeof name, "%016llX.json", (unsigned long long)c);
        fs::path squat = fs::path(store.string() + ".d") / name;
        std::ofstream(squat, std::ios::binary | std::ios::trunc) << "other";
        EXPECT_EQ(overlay_capture_write_current("c", 0, g_psx_ram_size, 0), c);
        std::snprintf(name, sizeof name, "%016llX-1.json", (unsigned long long)c);
        EXPECT_EQ(slurp(fs::path(store.string() + ".d") / name), slurp(store));
    }
    EXPECT_NE(text_before, slurp(store));
}

TEST_F(OverlayCapture, AnOlderSnapshotNeverReplacesTheLatestFile)
{
    note_exec(0x60000);
    CaptureSnapshot* older = capture_snapshot_create(0, g_psx_ram_size);
    memory_get_ram_ptr()[0x60000] ^= 0x5A;
    const u64 newer = overlay_capture_write_current("n", 0, g_psx_ram_size, 0);
    const std::string latest = slurp(store);
    const u64 old_sig = write_and_commit_snapshot(capture_source_of(*older), "o", older->seq);
    delete older;
    ASSERT_NE(old_sig, 0u);
    EXPECT_NE(old_sig, newer);
    EXPECT_EQ(slurp(store), latest);
    EXPECT_EQ(store_names().size(), 2u);
}

TEST_F(OverlayCapture, PreservationKeepsTheOutgoingCodeAndClearsItsEvidence)
{
    // A transfer into pages without executed code does nothing.
    note_exec(0x80000 + 0x40);
    note_dispatch(0x80000 + 0x40, 1);
    overlay_capture_before_dma(0x800A0000, 0x800);
    overlay_capture_wait_pending();
    EXPECT_FALSE(fs::exists(store));
    const std::string first_code = std::string(reinterpret_cast<char*>(memory_get_ram_ptr()) + 0x80000, 4096);
    overlay_capture_before_dma(0x80080000, 0x1000);
    // The executed bits are gone before the new bytes land.
    EXPECT_FALSE(dirty_ram_exec_pc_known(0x80040));
    EXPECT_EQ(g_dirty_ram_dispatch_seg_bitmap[1][0x80040 >> 7], 0u);
    std::memset(memory_get_ram_ptr() + 0x80000, 0xEE, 4096);
    overlay_capture_wait_pending();
    const std::string text = slurp(store);
    std::string b64 = "";
    ASSERT_NE(text.find("\"load_addr\": \"0x80080000\""), std::string::npos) << text.substr(0, 300);
    const ProcessRun r = run_process({"python3", "-c",
                                      "import json,sys,base64;e=json.load(open(sys.argv[1]));"
                                      "sys.stdout.buffer.write(base64.b64decode(e[0]['bytes_b64'])[:4096])",
                                      store.string()});
    EXPECT_EQ(r.out, first_code);
}

TEST_F(OverlayCapture, HistoryLinesOfBothVersionsParse)
{
    fs::create_directories(dir / "imm");
    overlay_capture_configure_history(1, nullptr, "SLUS-990.01 x\xC3\xA9");
    const fs::path hist = dir / "s" / "overlay_captures.addendum.jsonl";
    std::ofstream(hist, std::ios::binary) << "{\"old\":1}"; // no final line feed
    note_exec(0x70000);
    ASSERT_NE(overlay_capture_write_current("autocap", 0, g_psx_ram_size, 0), 0u);
    ASSERT_NE(overlay_capture_write_current("autocap", 0, g_psx_ram_size, 0), 0u); // same: no line
    overlay_capture_configure_history(1, (dir / "imm").c_str(), std::string(70, 'g').c_str());
    memory_get_ram_ptr()[0x70000] ^= 1;
    const u64 sig = overlay_capture_write_current("preserve-outgoing", 0, g_psx_ram_size, 0);
    overlay_capture_configure_history(1, nullptr, "");
    memory_get_ram_ptr()[0x70000] ^= 2;
    ASSERT_NE(overlay_capture_write_current("x", 0, g_psx_ram_size, 0), 0u);
    const ProcessRun r = run_process(
        {"python3", "-c",
         "import json,sys\n"
         "lines=open(sys.argv[1],'rb').read().split(b'\\n')\n"
         "assert lines[-1]==b'', lines[-1][:40]\n"
         "rows=[json.loads(l) for l in lines[1:-1]]\n"
         "print(json.loads(lines[0]))\n"
         "for r in rows: print(r['schema'][-2:], r['game'], r['sequence'], r['reason'], r['fnv64'],"
         " len(r.get('captures',[])), r['snapshot'].rsplit('/',1)[1] if 'snapshot' in r else '-')\n",
         hist.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    char sigbuf[20];
    std::snprintf(sigbuf, sizeof sigbuf, "%016llX", (unsigned long long)sig);
    const size_t at = r.out.find(std::string(63, 'g') + "_") + 64;
    const std::string session = r.out.substr(at, r.out.find("_0001_") - at);
    EXPECT_EQ(r.out, "{'old': 1}\n"
                     "v1 SLUS-990_01_x__ 1 autocap " + r.out.substr(r.out.find("autocap ") + 8, 16) + " 1 -\n"
                     "v2 " + std::string(63, 'g') + " 1 preserve-outgoing " + sigbuf + " 0 " + std::string(63, 'g') +
                         "_" + session + "_0001_" + sigbuf + ".json\n"
                     "v1 UNKNOWN 1 x " + r.out.substr(r.out.rfind(" x ") + 3, 16) + " 1 -\n");
}

// A full disk: every capture of a child whose file size limit is tiny fails with its
// message, the stored files stay as they were.
TEST_F(OverlayCapture, AFullDiskFailsCapturesAndChangesNothingStored)
{
    note_exec(0x30000);
    ASSERT_NE(overlay_capture_write_current("a", 0, g_psx_ram_size, 0), 0u);
    const std::string before = slurp(store);
    const auto names = store_names();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{1024, 1024};
        setrlimit(RLIMIT_FSIZE, &lim);
        memory_get_ram_ptr()[0x30000] ^= 1;
        const u64 a = overlay_capture_write_current("b", 0, g_psx_ram_size, 0);
        // Preservation through the queue: its writer retries without end, so the queue stays
        // bounded and the synchronous fallback reports its failure.
        for (int i = 0; i < 8; i++) {
            note_exec(0x30000);
            overlay_capture_before_dma(0x30000, 4);
        }
        _exit(a == 0 ? 0 : 3);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(slurp(store), before);
    EXPECT_EQ(store_names(), names);
}

// Autocapture on an injected clock.
u64 g_frame = 0, g_ms = 0;
u64 frames() { return g_frame; }
u64 ms() { return g_ms; }
int g_accept = 1, g_requests = 0, g_busy = 0;

class Autocapture : public OverlayCapture {
protected:
    void SetUp() override
    {
        OverlayCapture::SetUp();
        g_frame = 0;
        g_ms = 0;
        g_dirty_window_dispatches = 0; // the first sample's deltas count from zero
        g_dirty_ram_insns_run = 0;
        overlay_autocapture_set_clock(frames, ms);
        overlay_autocapture_set_enabled(1);
    }
    // Ticks until frame f.
    void run_to(u64 f)
    {
        while (g_frame < f) {
            g_frame++;
            overlay_autocapture_tick();
        }
    }
    void hot(u64 dispatches, u64 insns)
    {
        g_dirty_window_dispatches += dispatches;
        g_dirty_ram_insns_run += insns;
    }
    u32 triggers()
    {
        u32 t = 0;
        overlay_autocapture_get_status(nullptr, &t, nullptr);
        return t;
    }
};

TEST_F(Autocapture, ColdInterpretationStartsNothingAndHotStartsAWriteAfterTheInterval)
{
    note_exec(0x48000);
    run_to(119);
    EXPECT_STREQ(overlay_autocapture_gate_name(), "interval");
    hot(127, 99999);
    run_to(120); // a sample, cold
    int job = 0, state = 0;
    overlay_autocapture_get_gates(nullptr, &state, &job, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, 0);
    EXPECT_EQ(overlay_autocapture_last_insns_delta(), 99999u);
    hot(128, 0);
    run_to(240);
    overlay_autocapture_get_gates(nullptr, &state, &job, nullptr, nullptr, nullptr);
    EXPECT_TRUE(job);
    // The write finishes on its thread; the next tick joins it and asks the provider.
    while (state == 1)
        overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
    run_to(241);
    EXPECT_STREQ(overlay_autocapture_gate_name(), "write-join");
    EXPECT_TRUE(fs::exists(store));
    EXPECT_FALSE(dirty_ram_exec_pc_known(0x48000)); // evidence starts afresh
}

// A child forked while the writer thread runs has no such thread, but LeakSanitizer's exit
// check (sanitizer builds) would try to stop it and may wait for ever; the children below
// turn that check off, so what is timed is the program's own exit.
bool s_forked_child;
} // namespace
extern "C" int __lsan_is_turned_off() { return s_forked_child; }
namespace {

// A forked child's exit status once it ends within 20 s: -1 when a signal ended it, -2 when
// it hung and was killed.
int child_exit_status(pid_t pid)
{
    int status = 0;
    for (int i = 0; i < 2000; i++) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
}

// exit() while an autocapture write runs: the process that started it lets the write finish
// and joins it (its exit status, no abort), leaving the store whole (Python's json) with no
// temporary file beside it; a child forked while the parent's write runs has the thread
// object but not the thread, and exits at once without joining it.
TEST_F(Autocapture, ExitDuringAWriteEndsCleanlyInTheStarterAndInAForkedChild)
{
    note_exec(0x48000);
    hot(128, 0);
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        s_forked_child = true;
        run_to(120);
        int state = 0;
        overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
        std::exit(state == 0 ? 3 : 5); // mid-write, or written and not yet joined
    }
    ASSERT_EQ(child_exit_status(pid), 5) << "5: exited; -1: a signal (abort); -2: hung";
    const ProcessRun r = run_process({"python3", "-c", "import json, sys\nprint(len(json.load(open(sys.argv[1]))) > 0)",
                                      store.string()});
    EXPECT_EQ(r.out, "True\n") << r.err;
    std::vector<std::string> temporary;
    for (const fs::path& d : {store.parent_path(), fs::path(store.string() + ".d")})
        if (fs::is_directory(d))
        for (const auto& e : fs::directory_iterator(d, std::filesystem::directory_options::skip_permission_denied))
            if (e.path().filename().string().find("tmp") != std::string::npos)
                temporary.push_back(e.path().string());
    EXPECT_TRUE(temporary.empty()) << temporary[0];

    run_to(120);
    int state = 0;
    overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(state, 0) << "a write runs or waits for its join";
    std::fflush(nullptr);
    const auto forked = std::chrono::steady_clock::now();
    pid = fork();
    if (pid == 0) {
        s_forked_child = true;
        std::exit(6);
    }
    EXPECT_EQ(child_exit_status(pid), 6) << "-1: a signal (abort); -2: hung";
    EXPECT_LT(std::chrono::steady_clock::now() - forked, std::chrono::seconds(2)) << "the child waited for a write it does not run";
    while (state == 1)
        overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
    run_to(121);
    EXPECT_STREQ(overlay_autocapture_gate_name(), "write-join");
}

// Runs frames, keeping interpretation hot and letting each write finish before the next
// tick; the provider's runs are finished by its poll. Returns the frames at which writes began.
struct Tracker {
    std::vector<u64> writes;
    std::vector<std::pair<u64, u32>> futile; // frame, multiplier after it
};

TEST_F(Autocapture, RefusedRequestsRetryAfterSixToSixtyFramesAndFutileOnesBackOff)
{
    note_exec(0x48000);
    hot(1000, 0);
    run_to(120);
    int state = 1;
    while (state == 1)
        overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
    // Autocompile is not configured: every request is refused and retried.
    std::vector<u64> retries;
    u32 last_attempts = 0;
    for (u64 f = 121; f < 1200; f++) {
        run_to(f);
        u32 attempts = 0;
        overlay_autocapture_get_gates(nullptr, nullptr, nullptr, nullptr, nullptr, &attempts);
        if (attempts != last_attempts)
            retries.push_back(f);
        last_attempts = attempts;
    }
    ASSERT_GE(retries.size(), 13u);
    for (size_t i = 1; i < 13; i++)
        EXPECT_EQ(retries[i] - retries[i - 1], std::min<u64>(6 * i, 60)) << i;
    EXPECT_STREQ(overlay_autocapture_gate_name(), "provider-pending");

    // Configured with a child that compiles nothing: the first request is accepted, later
    // captures of the same (now empty) evidence are futile and space autocapture out.
    testing::internal::CaptureStdout();
    autocompile_configure("echo 'PSX_SHARD_RESULT ok=0 failed=0 skipped=0'", nullptr);
    testing::internal::GetCapturedStdout();
    Tracker t;
    u32 last_futile = 0;
    for (u64 f = g_frame + 1; f < 200000 && t.futile.size() < 10; f++) {
        hot(1000, 0);
        run_to(f);
        int job = 0;
        overlay_autocapture_get_gates(nullptr, &state, &job, nullptr, nullptr, nullptr);
        if (state == 1)
            t.writes.push_back(f);
        while (state == 1)
            overlay_autocapture_get_gates(nullptr, &state, nullptr, nullptr, nullptr, nullptr);
        while (autocompile_busy())
            autocompile_poll_main();
        u32 m = 0, futile = 0;
        overlay_autocapture_get_futility(&m, &futile);
        if (futile != last_futile)
            t.futile.emplace_back(f, m);
        last_futile = futile;
    }
    ASSERT_EQ(t.futile.size(), 10u);
    u32 want = 2;
    for (const auto& [frame, m] : t.futile) {
        EXPECT_EQ(m, want);
        const auto next = std::upper_bound(t.writes.begin(), t.writes.end(), frame);
        if (next != t.writes.end()) {
            EXPECT_GE(*next - frame, 300u * m);
            EXPECT_LT(*next - frame, 300u * m + 125);
        }
        want = std::min<u32>(want * 2, 128);
    }
    u32 triggers = 0;
    overlay_autocapture_get_status(nullptr, &triggers, nullptr);
    EXPECT_EQ(triggers, 2u); // the first two captures differ (code, then none)
    autocompile_reset_for_tests();
}

} // namespace
