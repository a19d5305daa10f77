// The save-state tests' shared set-up (savestate_fixture.h).
#include "tests/snapshot/savestate_fixture.h"

#include "tests/support/osd_toast.h"
#include "tests/support/process_run.h"

// Gives save-state tests a clock that moves when a test changes g_ss_test_now, and clears the
// store's leftover state both before and after a test.
u32 g_ss_test_now = 1000;
u32 ss_test_clock(void) { return g_ss_test_now; }

void savestate_test_reset(void)
{
    savestate_set_title_blocked(1); // drops every request and staged blob
    savestate_set_title_blocked(0);
    // Called for their side effect: taking a pending result clears it, so the next test does not
    // see it.
    savestate_take_save_failed();
    savestate_take_load_failed();
    savestate_take_load_completed();
    g_ss_cfg = SavestateConfig{};
    osd_toast_expire_all();
    g_audio_cycle_resync = 0;
}

void SavestateTest::SetUp()
{
    MachineTest::SetUp();
    savestate_test_reset();
    g_ss_test_now = 1000;
    savestate_set_clock(ss_test_clock);
}

void SavestateTest::TearDown()
{
    // Runs while the test clock is still installed and the machine still exists; the base class is
    // torn down last.
    savestate_test_reset();
    savestate_set_clock(nullptr);
    MachineTest::TearDown();
}

void SavestateTest::configure(const char* token)
{
    savestate_configure(root.path().c_str(), k_bios, k_entry, token, 0);
}

// An empty string means that ss_slot_file could not produce a path.
std::string SavestateTest::slot_path(int slot, const char* ext)
{
    char buf[SAVESTATE_PATH_CAP];
    return ss_slot_file(slot, ext, buf, sizeof buf) ? std::string(buf) : std::string();
}

ProcessRun run_ss_checks(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {"python3", std::string(CORVANE_SOURCE_DIR) + "/tests/snapshot/savestate_checks.py"};
    argv.insert(argv.end(), args.begin(), args.end());
    return run_process(argv);
}
