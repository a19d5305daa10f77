// The freeze watchdog's passes in this process (warm-up, a hard freeze's dump, pauses, a
// fatal reason), and the real watchdog thread in a child that freezes twice: one hard-freeze
// dump whose main-thread frames name the spinning function, the second freeze suppressed,
// and a Python reader that always finds a whole heartbeat file while it is rewritten.
#include "host/diag/freeze_heartbeat.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "host/psx_fatal.h"
#include "host/host_shell.h"
#include "runtime/dispatch/psx_dispatch.h"
#include "tests/host/diag/diag_test_util.h"

namespace {

// Heartbeats and dumps land in the working folder, so each test moves into its own folder and
// finds only its own files there.
struct InFolder {
    std::filesystem::path old = std::filesystem::current_path();
    explicit InFolder(const ScratchDir& d) { std::filesystem::current_path(d.path()); }
    ~InFolder() { std::filesystem::current_path(old); }
};

// Runs n watchdog passes on the calling thread without waiting between them. With frames_move each
// pass looks healthy: the frame counter gains 6 and the current function moves, so a comparison
// over 19 passes sees 114 frames and a changed function. Without it both stand still, which reads
// as a hard freeze once enough samples are held.
void passes(int n, bool frames_move)
{
    for (int i = 0; i < n; i++) {
        if (frames_move) {
            s_frame_count += 6;
            g_debug_current_func_addr += 4;
        }
        freeze_heartbeat_pass();
    }
}

} // namespace

TEST(FreezeHeartbeat, WarmsUpThenDumpsAHardFreeze)
{
    const ScratchDir dir;
    const InFolder in(dir);
    // A pause empties the ring earlier tests of the binary filled, so the warm-up starts afresh.
    freeze_heartbeat_set_paused(1);
    // One pass has to run between pausing and resuming, so that the watchdog meets the paused
    // state.
    freeze_heartbeat_pass();
    freeze_heartbeat_set_paused(0);
    s_frame_count = 5;
    // A verdict compares the newest sample with the one 19 passes before it, so it takes 20
    // samples. Nineteen are one short; the single pass after them brings the first verdict, and
    // with the frame counter stuck at 5 that is a hard freeze.
    passes(19, false);
    EXPECT_TRUE(files_starting(dir, "psx_freeze_dump_").empty()) << "nothing is judged in the first 1.9 s";
    passes(1, false);
    const auto dumps = files_starting(dir, "psx_freeze_dump_psx-runtime_");
    ASSERT_EQ(dumps.size(), 1u);
    // The sequence number and the dump counters belong to the process, so this test must be the
    // first in it to cause a dump.
    EXPECT_NE(dumps[0].filename().string().find("_0.json"), std::string::npos) << "the first sequence number";
    const nlohmann::json d = parse_with_python(dumps[0]);
    EXPECT_EQ(d["wedge_kind"], 1);
    EXPECT_EQ(d["wedge_kind_name"], "hard_freeze");
    EXPECT_EQ(d["frame_count"], 5);
    EXPECT_EQ(d["heartbeat_ring"].size(), 20u);
    EXPECT_EQ(d["caps"]["dirty_block"], 262144);
    // Only the type is checked: a trace with nothing recorded must still be an array, so that
    // readers need no special case.
    for (const char* s : { "wtrace_all", "wtrace", "frame_history", "sio_pc_trace", "thread_trace", "restore_trace",
             "fn_entry", "dirty_block" })
        EXPECT_TRUE(d[s].is_array()) << s;
    EXPECT_TRUE(d["main_stack"].empty()) << "not started: no main thread to sample";
    EXPECT_TRUE(d["main_stack_samples"].empty());
    EXPECT_EQ(d["cpu"]["gpr"].size(), 32u);
    EXPECT_EQ(d["cpu"]["pc"], "0x00000000") << "no CPU bound: all zero";
    // The scratchpad's 1024 bytes take two hex digits each.
    EXPECT_EQ(d["scratchpad"].get<std::string>().size(), 2048u);
    EXPECT_EQ(d["ram_peeks"]["jal_target"]["len"], 0);
    EXPECT_EQ(d["ram_peeks"]["overlay_80165000"]["addr"], "0x80165000");
    EXPECT_EQ(d["ram_peeks"]["overlay_80165000"]["len"], 64);
    EXPECT_FALSE(d.contains("post_exception_cooldown")) << "a heartbeat-only member";

    const nlohmann::json h = parse_with_python(dir / "psx_freeze_heartbeat.json");
    // The heartbeat written by the same pass already counts the dump just made.
    EXPECT_EQ(h["automatic_freeze_dumps"], 1);
    EXPECT_EQ(h["automatic_freeze_dump_limit"], 2);
    EXPECT_TRUE(h["fatal"].is_null());
    EXPECT_EQ(h["ring"].size(), 20u);
    EXPECT_EQ(h["ring"][0]["frame"], 5);
    EXPECT_TRUE(h.contains("post_exception_cooldown"));
    EXPECT_FALSE(h.contains("wedge_kind")) << "a dump-only member";
    // The finished heartbeat must leave no temporary file beside it.
    EXPECT_FALSE(std::filesystem::exists(dir / "psx_freeze_heartbeat.json.tmp"));
}

TEST(FreezeHeartbeat, APauseEmptiesTheRing)
{
    const ScratchDir dir;
    const InFolder in(dir);
    s_frame_count = 100;
    passes(30, true);
    freeze_heartbeat_set_paused(1);
    // These passes see a frame counter that stands still, yet a pause is no freeze. Heartbeats go
    // on being written meanwhile, with an empty ring.
    passes(25, false);
    EXPECT_TRUE(parse_with_python(dir / "psx_freeze_heartbeat.json")["ring"].empty());
    EXPECT_EQ(freeze_heartbeat_set_paused(0), 0);
    // Frames before the pause reached 100 + 30 * 6 = 280. The jump to 100000 makes any sample left
    // over from then easy to tell from the new ones, which start at 100006.
    s_frame_count = 100000;
    passes(3, true);
    const nlohmann::json h = parse_with_python(dir / "psx_freeze_heartbeat.json");
    ASSERT_EQ(h["ring"].size(), 3u);
    for (const auto& s : h["ring"])
        EXPECT_GT(s["frame"].get<u64>(), 100000u) << "only samples since the pause ended";
    EXPECT_LT(h["ring"][0]["frame"].get<u64>(), h["ring"][2]["frame"].get<u64>()) << "oldest first";
    // Three samples plus these 16 make 19, one short of the first verdict, so the frozen frames go
    // unjudged.
    passes(16, false);
    EXPECT_TRUE(files_starting(dir, "psx_freeze_dump_").empty()) << "the warm-up starts again after a pause";
}

TEST(FreezeHeartbeat, AFatalReasonShowsAndStopsAutomaticDumps)
{
    const ScratchDir dir;
    const InFolder in(dir);
    // The reason holds what would spoil the JSON if copied raw: a quote, a line break and a byte
    // that is not valid UTF-8 by itself. The quote is escaped, the line break turns into a space
    // and byte 0xFF is written as U+00FF.
    g_psx_fatal_reason.store("boom \"q\"\nx\xFF");
    s_frame_count = 7;
    passes(1, false);
    // The count is taken after one pass and compared after 30 more. Those are enough to complete a
    // warm-up and report a hard freeze if the fatal reason did not hold it back.
    const auto written = parse_with_python(dir / "psx_freeze_heartbeat.json")["automatic_freeze_dumps"];
    passes(30, false);
    EXPECT_TRUE(files_starting(dir, "psx_freeze_dump_").empty());
    const nlohmann::json h = parse_with_python(dir / "psx_freeze_heartbeat.json");
    EXPECT_EQ(h["fatal"], "boom \"q\" x\u00ff");
    EXPECT_EQ(h["automatic_freeze_dumps"], written) << "the counters are the process's: earlier tests' dumps stay";
    // The reason is global. Left set, it would stop automatic dumps in later tests of this
    // process.
    g_psx_fatal_reason.store(nullptr);
}

TEST(FreezeHeartbeat, ChildFreezingTwiceLeavesOneHardFreezeDumpOfItsSpin)
{
    const ScratchDir dir;
    ProcessRun poll;
    // The reader has to run while the child rewrites its heartbeat, hence the thread. It writes
    // into poll by reference, so poll may be read only after the join.
    std::thread poller([&] {
        poll = run_process(
            { "python3", std::string(CORVANE_DIAG_TEST_DIR) + "/heartbeat_poller.py", dir.path().string(), "8.0" });
    });
    const ProcessRun r = run_diag_child("freeze", dir);
    poller.join();
    EXPECT_EQ(r.status, 0) << r.err;

    // Frames that stop at 60 a second may pass through a sample or two of slow frames first
    // (whether one falls there depends on the watchdog's pace): that episode's dump (the
    // other class), then the hard freeze's. The second freeze finds both classes closed.
    nlohmann::json d;
    int hard = 0, other = 0;
    for (const auto& file : files_starting(dir, "psx_freeze_dump_")) {
        const nlohmann::json one = parse_with_python(file);
        if (one["wedge_kind_name"] == "hard_freeze") {
            d = one;
            hard++;
            continue;
        }
        // The two kinds of dump carry their stacks differently: slow frames fill
        // main_stack_samples and leave main_stack empty, a hard freeze does the reverse.
        EXPECT_EQ(one["wedge_kind_name"], "slow_frames");
        EXPECT_TRUE(one["main_stack"].empty());
        EXPECT_EQ(one["main_stack_samples"].size(), 8u) << "eight samples of a slow-frames wedge";
        other++;
    }
    ASSERT_EQ(hard, 1);
    EXPECT_LE(other, 1);
    EXPECT_TRUE(d["main_stack_samples"].empty());
    std::vector<std::string> rvas;
    for (const auto& f : d["main_stack"]) {
        EXPECT_TRUE(f.contains("depth") && f.contains("addr"));
        // Only frames inside the child's own executable are kept, because the addresses are
        // resolved against that one file below. Frames in system libraries would give wrong names
        // there.
        if (f.contains("module") && f["module"].get<std::string>().find("corvane_diag_child") != std::string::npos)
            rvas.push_back(f["rva"]);
    }
    ASSERT_FALSE(rvas.empty()) << d["main_stack"].dump();
    const std::vector<std::string> names = addr2line_functions(CORVANE_DIAG_CHILD, rvas);
    ASSERT_FALSE(names.empty());
    EXPECT_NE(names[0].find("diag_child_spin"), std::string::npos) << "the first frame is the spin: " << names[0];

    const nlohmann::json h = parse_with_python(dir / "psx_freeze_heartbeat.json");
    // The counter must agree with the files found, so no dump is counted without its file or
    // written without being counted.
    EXPECT_EQ(h["automatic_freeze_dumps"], hard + other);
    const int suppressed = h["suppressed_freeze_events"];
    EXPECT_GE(suppressed, 1) << "the second freeze, counted";
    EXPECT_LE(suppressed, 2) << "the second freeze, and perhaps its slow frames before it";
    EXPECT_EQ(h["failed_freeze_dumps"], 0);

    const nlohmann::json p = nlohmann::json::parse(poll.out);
    // Zero failures mean little after a few reads, so a minimum number is required as well.
    EXPECT_GE(p["reads"].get<int>(), 1000);
    EXPECT_EQ(p["failures"], 0) << "a reader never meets half a file";
}
