// The lockstep verifier: the access trace through the shadow-run operations (the full
// trace, a replay with one access too many or too few, a wrong written value, the first
// divergence kept, the refusals), function checks of translated guest programs against the
// interpreter, and the two JSON reports read by Python's json.
#include <cstdio>
#include <string>

#include "runtime/dispatch/lockstep.h"
#include "tests/support/files.h"
#include "tests/support/guest_runner.h"
#include "tests/support/process_run.h"

namespace guest_hello {
extern const PsxGameTables k_psx_game_tables;
}
namespace guest_arith {
extern const PsxGameTables k_psx_game_tables;
}
namespace guest_recursion {
extern const PsxGameTables k_psx_game_tables;
}
namespace guest_lockcheck {
extern const PsxGameTables k_psx_game_tables;
}
namespace guest_lockcheck_wrong {
extern const PsxGameTables k_psx_game_tables;
}

namespace {

struct ReplayEnd {
    int ok;
    u32 position, kind, pc, addr, expected, actual;
};

ReplayEnd replay_end()
{
    ReplayEnd r{};
    r.ok = ls_shadow_replay_end(&r.position, &r.kind, &r.pc, &r.addr, &r.expected, &r.actual);
    return r;
}

// Records a read of 0x11 at 0x80010000 and a write of 0x22 at 0x80010004.
void record_two()
{
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(ls_read_hook(0x80010000u, 4, 0x11u), 0x11u);
    ls_write_hook(0x80010004u, 2, 0x22u);
    u32 count = 0;
    int saw = 1;
    ASSERT_EQ(ls_shadow_record_end(&count, &saw), 1);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(saw, 0);
}

TEST(LockstepTrace, ReplayAgainstTheRecord)
{
    struct Case {
        const char* what;
        int accesses;       // 0 none, 1 the read only, 2 both, 3 both and one read more
        u32 write_value;
        int ok;
        u32 kind;
    } cases[] = {
        {"exact", 2, 0x22, 1, 0},
        {"one access fewer", 1, 0x22, 0, 0},
        {"one read more", 3, 0x22, 0, 0},
        {"written value differs", 2, 0x23, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        record_two();
        ASSERT_EQ(ls_shadow_replay_begin(), 1);
        EXPECT_EQ(g_ls_replay_active, 1);
        EXPECT_EQ(ls_read_hook(0x80010000u, 4, 0), 0x11u) << "the recorded value is served";
        if (c.accesses >= 2)
            ls_write_hook(0x80010004u, 2, c.write_value);
        if (c.accesses == 3)
            EXPECT_EQ(ls_read_hook(0x80010008u, 4, 0), 0u);
        const ReplayEnd r = replay_end();
        EXPECT_EQ(r.ok, c.ok);
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.position, c.accesses == 1 ? 1u : 2u);
        if (c.kind == 3) {
            EXPECT_EQ(r.addr, 0x80010004u);
            EXPECT_EQ(r.expected, 0x23u) << "the replay's value";
            EXPECT_EQ(r.actual, 0x22u) << "the recorded value";
        }
        EXPECT_EQ(g_ls_mode, 0);
        EXPECT_EQ(g_ls_replay_active, 0);
    }
}

TEST(LockstepTrace, FirstMismatchIsKept)
{
    record_two();
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    ls_read_hook(0x80020000u, 4, 0); // wrong address: kind 1
    ls_write_hook(0x80010004u, 1, 0x22u); // wrong size too: kind 2, not latched
    const ReplayEnd r = replay_end();
    EXPECT_EQ(r.ok, 0);
    EXPECT_EQ(r.kind, 1u);
    EXPECT_EQ(r.expected, 0x80020000u);
    EXPECT_EQ(r.actual, 0x80010000u);
}

TEST(LockstepTrace, FullTraceAndRefusals)
{
    ASSERT_EQ(ls_shadow_record_begin(), 1);
    EXPECT_EQ(ls_shadow_record_begin(), 0) << "the trace is taken";
    EXPECT_EQ(ls_shadow_replay_begin(), 0);
    for (u32 i = 0; i < 65537; i++)
        ls_write_hook(0x80010000u + 4 * (i & 0xFF), 4, i);
    u32 count = 0;
    EXPECT_EQ(ls_shadow_record_end(&count, nullptr), 0) << "overflowed";
    EXPECT_EQ(count, 65536u) << "the 65,537th access is not stored";
    EXPECT_EQ(ls_shadow_replay_begin(), 0) << "an overflowed recording is not replayed";

    ASSERT_EQ(ls_shadow_record_begin(), 1);
    ls_shadow_record_unreplayable();
    EXPECT_EQ(ls_shadow_record_end(nullptr, nullptr), 0);
    EXPECT_EQ(ls_shadow_replay_begin(), 0) << "an unreplayable recording is not replayed";

    ASSERT_EQ(ls_shadow_record_begin(), 1);
    ls_note_exception_entry();
    int saw = 0;
    EXPECT_EQ(ls_shadow_record_end(nullptr, &saw), 1);
    EXPECT_EQ(saw, 1) << "the exception is reported";
    EXPECT_EQ(ls_shadow_replay_end(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << "not the owner";
    ASSERT_EQ(ls_shadow_replay_begin(), 1);
    ls_shadow_abort();
    EXPECT_EQ(g_ls_mode, 0);
    EXPECT_EQ(g_ls_replay_active, 0);

    ls_suppress_end();
    EXPECT_EQ(g_ls_suppress_record, 0) << "never below 0";
    ls_suppress_begin();
    EXPECT_EQ(g_ls_suppress_record, 1);
    ls_suppress_end();
}

void expect_json(const std::string& text, const char* name)
{
    const std::string path = write_test_file(name, text);
    const ProcessRun r = run_process({"python3", "-c", "import json,sys; json.load(open(sys.argv[1]))", path});
    EXPECT_EQ(r.status, 0) << text << "\n" << r.err;
}

class LockstepPrograms : public DispatchTest {
protected:
    void replay_programs_without_divergence(void);
};

// Every translated function the dispatcher enters is recorded from its first block and
// replayed by the interpreter where the native run went back to the dispatcher (a call,
// a return). Latched divergences last as long as the process, so the check runs in a
// re-executed copy of this binary: one an earlier test latched is not this test's.
void LockstepPrograms::replay_programs_without_divergence(void)
{
    ls_func_set_window(0, 0xFFFFFFFFu);
    const struct {
        const char* name;
        const PsxGameTables* tables;
    } programs[] = {{"hello", &guest_hello::k_psx_game_tables},
                    {"recursion", &guest_recursion::k_psx_game_tables},
                    {"lockcheck", &guest_lockcheck::k_psx_game_tables}};
    for (const auto& p : programs) {
        run = GuestRun{};
        EXPECT_TRUE(run_guest(p.name, p.tables).exited) << p.name;
    }
    ls_func_set_window(0, 0);
    char buf[8192];
    const int n = ls_get_func_json(buf, sizeof buf);
    const std::string json(buf, size_t(n));
    EXPECT_NE(json.find("\"found\":0,"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"segments_checked\":0,"), std::string::npos) << "functions were checked: " << json;
    expect_json(json, "lockstep_func.json");
    const int m = ls_get_diverge_json(buf, sizeof buf);
    expect_json(std::string(buf, size_t(m)), "lockstep_block.json");
}

TEST_F(LockstepPrograms, TranslatedFunctionsReplayWithoutDivergence)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork of this one
    EXPECT_EXIT(
        {
            replay_programs_without_divergence();
            std::fflush(stdout);
            std::_Exit(testing::Test::HasFailure() ? 1 : 0);
        },
        testing::ExitedWithCode(0), "")
        << "the failures are above, in the re-executed run's output";
}

// Block checks between consecutive leaders: each recorded block's first stretch replays.
TEST_F(LockstepPrograms, BlockChecksFindNoDivergence)
{
    ls_set_window(0, 0xFFFFFFFFu);
    EXPECT_TRUE(run_guest("arith", &guest_arith::k_psx_game_tables).exited);
    ls_set_window(0, 0);
    char buf[8192];
    const std::string json(buf, size_t(ls_get_diverge_json(buf, sizeof buf)));
    EXPECT_NE(json.find("\"found\":0,"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"blocks_checked\":0,"), std::string::npos) << json;
    expect_json(json, "lockstep_blocks.json");
}

// The register write translated wrongly shows first where its value is stored: t2 =
// t1 + t0 goes to memory as 12, where the interpreter writes 11, at main+28.
TEST_F(LockstepPrograms, WrongRegisterWriteIsReported)
{
    ls_func_set_window(0, 0xFFFFFFFFu);
    const GuestRun& r = run_guest("lockcheck", &guest_lockcheck_wrong::k_psx_game_tables);
    ls_func_set_window(0, 0);
    EXPECT_TRUE(r.exited);
    char buf[8192];
    const std::string json(buf, size_t(ls_get_func_json(buf, sizeof buf)));
    const size_t entry = json.find("\"entry\":\"0x");
    ASSERT_NE(entry, std::string::npos) << json;
    const u32 main_at = u32(std::stoul(json.substr(entry + 11, 8), nullptr, 16));
    char pc[32];
    std::snprintf(pc, sizeof pc, "\"pc\":\"0x%08X\"", main_at + 28);
    EXPECT_NE(json.find("\"found\":1,\"kind\":\"write-val\""), std::string::npos) << json;
    EXPECT_NE(json.find(pc), std::string::npos) << json;
    EXPECT_NE(json.find("\"interp_expected\":11,\"compiled_actual\":12,"), std::string::npos) << json;
    EXPECT_NE(json.find("=0000000C\""), std::string::npos) << "the store is in the trace: " << json;
    expect_json(json, "lockstep_wrong.json");
}

} // namespace
