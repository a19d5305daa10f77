// The save-state tests' shared set-up (savestate_fixture.h).
#include "tests/snapshot/savestate_fixture.h"

#include "tests/support/process_run.h"

u32 g_ss_test_now = 1000;
u32 ss_test_clock(void) { return g_ss_test_now; }

namespace {

u32 s_osd_now = 1;
u32 osd_clock(void) { return s_osd_now; }

std::vector<u32> osd_picture(void)
{
    const u32* px;
    int w, h;
    if (!host_osd_image(&px, &w, &h))
        return {};
    std::vector<u32> v(px, px + size_t(w) * size_t(h));
    v.push_back(u32(w));
    return v;
}

} // namespace

bool osd_toast_none(void) { return osd_picture().empty(); }

bool osd_toast_is(const char* text)
{
    const std::vector<u32> now = osd_picture();
    host_osd_push(text, 2000);
    return !now.empty() && osd_picture() == now;
}

void savestate_test_reset(void)
{
    savestate_set_title_blocked(1); // drops every request and staged blob
    savestate_set_title_blocked(0);
    savestate_take_save_failed();
    savestate_take_load_failed();
    savestate_take_load_completed();
    g_ss_cfg = SavestateConfig{};
    host_osd_set_clock(osd_clock);
    s_osd_now += 1000000; // every toast has expired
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
    savestate_test_reset();
    savestate_set_clock(nullptr);
    MachineTest::TearDown();
}

void SavestateTest::configure(const char* token)
{
    savestate_configure(root.path().c_str(), k_bios, k_entry, token, 0);
}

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
