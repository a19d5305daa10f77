// The run report, from child processes that end every way a process can: a normal exit
// (with and without an exit origin), SIGSEGV on a known address, abort, SIGINT and SIGTERM
// with no host frame, SIGTERM with one that polls and with one that never does, a fatal
// halt whose reason needs escaping, and a crash inside the native stack walk. Each report is parsed by Python's json; the native offsets name the
// crashing path's functions through addr2line.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "tests/host/diag/diag_test_util.h"

namespace {

// Runs the child program once per case, each in a scratch folder of its own, then checks how the
// process ended and what its report holds. A table gives the expected status, signal, reason and
// origin of the ordinary endings, and one loop puts its rows through shared checks; the tests
// after it look closer at single modes. The child has to end before its report is read, under a
// fixed name, from the folder it worked in. Stack offsets become function names through a separate
// addr2line run.
struct Ending {
    const char* mode;
    int status; // exit status, -1 when killed
    // 0 when the process exited by itself; 11 is SIGSEGV and 6 is SIGABRT.
    int signal;
    const char* reason;
    const char* origin;
};

// The SIGINT and SIGTERM rows expect status 0: the child returns 3 when its waiting runs out, so 0
// shows that the request itself ended the run. In the fatal row the newline is dropped, which
// joins "line" and "feed", and the lone byte 0xFF comes back from the JSON as U+00FF.
const Ending k_endings[] = {
    { "normal", 0, 0, "atexit", "unknown" },
    { "normal_origin", 0, 0, "atexit", "sdl_window_close" },
    { "segv", -1, 11, "signal_11", "unknown" },
    { "abort", -1, 6, "signal_6", "unknown" },
    { "sigint_idle", 0, 0, "atexit", "signal_sigint" },
    { "sigterm_idle", 0, 0, "atexit", "signal_sigterm" },
    { "sigterm_polled", 0, 0, "atexit", "signal_sigterm" },
    { "sigterm_wedged", 0, 0, "atexit", "signal_sigterm" },
    { "fatal", 1, 0, "quote\" backslash\\ linefeed \u00ff end", "unknown" },
};

// The members every report has, whatever ended the run.
void expect_common_members(const nlohmann::json& r, const char* mode)
{
    SCOPED_TRACE(mode);
    EXPECT_TRUE(std::regex_match(r["timestamp"].get<std::string>(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
    EXPECT_NE(r["build"].get<std::string>().find("revision"), std::string::npos);
    EXPECT_EQ(r["autocompile_degraded"], 0);
    EXPECT_EQ(r["autocompile_degraded_reason"], "");
    EXPECT_EQ(r["interp_unsupported"]["reason"], "(none)");
    // The document is const here, and operator[] with a missing key is undefined on a const json,
    // so presence is asked with contains().
    for (const char* peek : { "ra", "s0", "jal_target", "overlay_80165000", "scratchpad" })
        EXPECT_TRUE(r["ram_peeks"].contains(peek)) << peek;
    EXPECT_EQ(r["ram_peeks"]["scratchpad"]["len"], 1024);
    // Two hex digits for each of the 1024 bytes.
    EXPECT_EQ(r["ram_peeks"]["scratchpad"]["hex"].get<std::string>().size(), 2048u);
    EXPECT_EQ(r["overlay_loader"]["loads_allowed"], 1);
    EXPECT_EQ(r["recursion_func"], "0x00000000");
    // The child never runs guest code, so the call and dispatch histories stay empty in every
    // mode.
    EXPECT_EQ(r["recent_fn"]["total"], 0);
    EXPECT_TRUE(r["recent_fn"]["addrs"].empty());
    EXPECT_EQ(r["dispatch_tail"]["total"], 0);
    EXPECT_TRUE(r["dispatch_tail"]["addrs"].empty());
    EXPECT_EQ(r["unknown_dispatch_tail"]["count"], 0);
    EXPECT_EQ(r["segment_misses"]["total"], 0);
    EXPECT_EQ(r["dirty_block_tail"]["total"], 0);
    EXPECT_TRUE(r["dirty_block_tail"]["entries"].empty());
    const nlohmann::json& ns = r["native_stack"];
    // A failed ASSERT leaves only this helper; the caller goes on with its own checks.
    ASSERT_TRUE(ns.is_object());
    EXPECT_NE(ns["text_hi_rva"], "0x0") << "the executable's .text was found";
    EXPECT_GT(ns["total_frames"].get<int>(), 0);
    EXPECT_EQ(ns["runs_emitted"].get<size_t>(), ns["frames"].size());
    EXPECT_FALSE(ns["histogram"].empty());
}

// Names come back in frame order, because addr2line answers its arguments in turn.
std::vector<std::string> native_stack_names(const nlohmann::json& r)
{
    std::vector<std::string> rvas;
    for (const auto& f : r["native_stack"]["frames"])
        rvas.push_back(f["rva"]);
    return addr2line_functions(CORVANE_DIAG_CHILD, rvas);
}

// Matches a part of the name: the demangled text also carries the anonymous namespace and the
// parameter list.
bool any_contains(const std::vector<std::string>& names, const std::string& what)
{
    for (const std::string& n : names)
        if (n.find(what) != std::string::npos)
            return true;
    return false;
}

} // namespace

TEST(CrashReport, EveryWayOutLeavesAReport)
{
    for (const Ending& e : k_endings) {
        SCOPED_TRACE(e.mode);
        // A new folder for each row, so a report left by an earlier mode can't pass for this
        // one's.
        const ScratchDir dir;
        const ProcessRun run = run_diag_child(e.mode, dir);
        EXPECT_EQ(run.status, e.status) << run.err;
        EXPECT_EQ(run.signal, e.signal);
        const nlohmann::json r = parse_with_python(dir / "psx_last_run_report.json");
        // parse_with_python gives a null document when the file is missing or malformed. Stopping
        // here also skips the rows that follow.
        ASSERT_TRUE(r.is_object());
        EXPECT_EQ(r["reason"], e.reason);
        EXPECT_EQ(r["exit_origin"], e.origin);
        expect_common_members(r, e.mode);
        // Only a fatal signal adds this member; SIGINT and SIGTERM end in an ordinary exit and
        // have none.
        EXPECT_EQ(r.contains("seh"), e.signal != 0);
        EXPECT_FALSE(std::filesystem::exists(dir / "psx_last_run_report.json.tmp"));
        // Only the fatal mode binds a guest CPU. Without one there are no registers to follow, so
        // the ra and s0 peeks sit at address zero and no JAL target is read. The std::string makes
        // this a comparison of text, not of pointers.
        if (std::string(e.mode) != "fatal") {
            EXPECT_TRUE(r["cpu"].is_null());
            EXPECT_EQ(r["ram_peeks"]["ra"]["addr"], "0x00000000");
            EXPECT_EQ(r["ram_peeks"]["s0"]["addr"], "0x00000000");
            EXPECT_EQ(r["ram_peeks"]["jal_target"]["len"], 0);
            EXPECT_EQ(r["ram_peeks"]["jal_target"]["hex"], "");
        }
    }
}

TEST(CrashReport, SegfaultNamesItsAddressAndPath)
{
    const ScratchDir dir;
    const ProcessRun run = run_diag_child("segv", dir);
    EXPECT_EQ(run.signal, 11);
    const nlohmann::json r = parse_with_python(dir / "psx_last_run_report.json");
    const nlohmann::json& seh = r["seh"];
    EXPECT_EQ(seh["signal"], 11);
    // The address the child stores to; "address" below is that of the faulting instruction
    // instead, hence equal to rip.
    EXPECT_EQ(seh["fault_addr"], "0x1230");
    EXPECT_EQ(seh["access"], "write");
    EXPECT_EQ(seh["address"], seh["rip"]);
    EXPECT_NE(seh["module"].get<std::string>().find("corvane_diag_child"), std::string::npos);
    for (const char* reg : { "rax", "rcx", "rdx", "r8", "r9" })
        EXPECT_TRUE(seh["registers"].contains(reg)) << reg;
    // The stack grows down, so its base lies above the stack pointer. Both are hex text, and base
    // 16 accepts the 0x prefix.
    EXPECT_GT(std::stoull(seh["stack_base"].get<std::string>(), nullptr, 16),
        std::stoull(seh["rsp"].get<std::string>(), nullptr, 16));
    ASSERT_FALSE(seh["stack_scan"].empty());
    EXPECT_LE(seh["stack_scan"].size(), 24u);
    EXPECT_TRUE(seh["stack_scan"][0].contains("module") && seh["stack_scan"][0].contains("offset"));

    const std::vector<std::string> at = addr2line_functions(CORVANE_DIAG_CHILD, { seh["module_offset"] });
    ASSERT_EQ(at.size(), 1u);
    EXPECT_NE(at[0].find("diag_child_level2_segv"), std::string::npos) << at[0];
    const std::vector<std::string> path = native_stack_names(r);
    // The caller is found by its return address, which lies inside it because the child does more
    // work after the call.
    EXPECT_TRUE(any_contains(path, "diag_child_level1_segv")) << ::testing::PrintToString(path);
    EXPECT_TRUE(any_contains(path, "main")) << ::testing::PrintToString(path);
}

TEST(CrashReport, AbortKeepsItsCallers)
{
    const ScratchDir dir;
    EXPECT_EQ(run_diag_child("abort", dir).signal, 6);
    const nlohmann::json r = parse_with_python(dir / "psx_last_run_report.json");
    EXPECT_EQ(r["seh"]["signal"], 6);
    // An abort has no faulting access, so neither its kind nor its address is known.
    EXPECT_EQ(r["seh"]["access"], "?");
    EXPECT_EQ(r["seh"]["fault_addr"], "0x0");
    const std::vector<std::string> path = native_stack_names(r);
    EXPECT_TRUE(any_contains(path, "diag_child_level1_abort")) << ::testing::PrintToString(path);
}

// The document is written whole before the native stack walk: a walk that faults leaves it,
// with "native_stack" null and the members after the walk missing.
TEST(CrashReport, AWalkThatFaultsLeavesTheFirstWrite)
{
    const ScratchDir dir;
    const ProcessRun run = run_diag_child("walk_crash", dir);
    // 7 is SIGBUS. A child whose walk did not fault exits with 3, and one that could not set up
    // its stack with 4, so the printed status tells the two apart.
    ASSERT_EQ(run.signal, 7) << run.status << run.err;
    const nlohmann::json r = parse_with_python(dir / "psx_last_run_report.json");
    ASSERT_TRUE(r.is_object());
    // Still the reason of the interrupted dump: the SIGBUS did not replace it with one of its own.
    EXPECT_EQ(r["reason"], "walk_crash");
    EXPECT_TRUE(r.contains("native_stack"));
    EXPECT_TRUE(r["native_stack"].is_null());
    EXPECT_EQ(r["overlay_loader"]["loads_allowed"], 1);
    EXPECT_FALSE(r.contains("dispatch_tail"));
}

TEST(CrashReport, FatalHaltShowsTheGuestAndHappensOnce)
{
    const ScratchDir dir;
    const ProcessRun run = run_diag_child("fatal", dir);
    EXPECT_EQ(run.status, 1);
    const nlohmann::json r = parse_with_python(dir / "psx_last_run_report.json");
    // The child's exit handler copies the report aside before it halts again, so a rewritten
    // report would differ from the copy.
    EXPECT_EQ(read_file_text(dir / "psx_last_run_report.json"), read_file_text(dir / "first_report.json"))
        << "the second fatal halt wrote no second report";
    const nlohmann::json& cpu = r["cpu"];
    EXPECT_EQ(cpu["pc"], "0x80010040");
    // The child sets SR to 0x401: bit 0 is the current interrupt enable and bit 10 is mask bit 2,
    // the two fields checked next.
    EXPECT_EQ(cpu["sr"], "0x00000401");
    EXPECT_EQ(cpu["iec"], 1);
    EXPECT_EQ(cpu["im2"], 1);
    EXPECT_EQ(cpu["gpr"][31], "0x80010108");
    const nlohmann::json& p = r["ram_peeks"];
    // The window starts 0x20 bytes before ra: 0x80010108 - 0x20 = 0x800100E8. The JAL at
    // 0x80010100 is then 24 bytes in, at hex digit 48.
    EXPECT_EQ(p["ra"]["addr"], "0x800100E8");
    EXPECT_EQ(p["ra"]["len"], 64);
    EXPECT_EQ(p["ra"]["hex"].get<std::string>().substr(48, 8), "0080000c") << "the JAL, little-endian";
    // s0 is 0x1F800010, so its window would start at 0x1F7FFFF0. The 16 bytes below the scratchpad
    // are cut off, which leaves 48 of 64.
    EXPECT_EQ(p["s0"]["addr"], "0x1F800000");
    EXPECT_EQ(p["s0"]["len"], 48);
    EXPECT_EQ(p["s0"]["hex"].get<std::string>().substr(0, 2), "ab");
    // Decoded from the JAL word 0x0C008000: its field 0x8000 times 4 is 0x20000, under the top
    // four bits of the code's address.
    EXPECT_EQ(p["jal_target"]["addr"], "0x80020000");
    EXPECT_EQ(p["jal_target"]["hex"].get<std::string>().substr(0, 8), "00010203");
    EXPECT_EQ(p["scratchpad"]["hex"].get<std::string>().substr(0, 2), "ab");

    const auto dumps = files_starting(dir, "psx_freeze_dump_");
    ASSERT_EQ(dumps.size(), 1u) << "one fatal dump, none for the second halt";
    const nlohmann::json d = parse_with_python(dumps[0]);
    EXPECT_EQ(d["wedge_kind_name"], "fatal");
    EXPECT_TRUE(d["main_stack"].empty()) << "written on the main thread";
    EXPECT_TRUE(d["main_stack_samples"].empty());
    EXPECT_EQ(d["cpu"]["pc"], "0x80010040");
}
