// Autocompile end to end: the overlay image in guest RAM is captured with its dispatch
// entries, the built command runs our compile script with the real toolchain (recomp and the
// C++ compiler), and the module it publishes is prepared off the main thread, committed by
// the main thread's poll and then runs natively with the interpreter's result.
#include <chrono>
#include <thread>

#include "host/host_overlay_worker.h"
#include "platform/plat_exe_dir.h"
#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/psx_fntrace.h"
#include "runtime/overlay/autocompile.h"
#include "runtime/overlay/overlay_capture.h"
#include "runtime/overlay/overlay_loader.h"
#include "tests/overlay/overlay_run_fixture.h"

namespace fs = std::filesystem;

namespace {

// Takes one overlay image the whole way from guest RAM to native code and compares the native
// result with the interpreter's. The test marks the image's entries as executed and dispatched,
// writes a capture, runs the built command through autocompile, and polls until the run is over.
// Capture, autocompile and loader states are global, so the test clears the first two before and
// after its work, and the fixture clears the loader's.
class AutocompileEndToEnd : public OverlayRunTest {};

TEST_F(AutocompileEndToEnd, TheCapturedOverlayIsCompiledCommittedAndRunsNatively)
{
    ScratchDir dir;
    overlay_capture_reset_for_tests();
    autocompile_reset_for_tests();
    const fs::path store = dir / "overlay_captures.json";
    ASSERT_EQ(overlay_capture_set_path(store.c_str()), 1);
    overlay_capture_set_enabled(1);
    fntrace_restore_game_started(1);
    overlay_capture_on_dma(0x1F0000, 4, memory_get_ram_ptr() + 0x1F0000);
    for (u32 entry : {s_image.sum, s_image.dev, s_image.store}) {
        const u32 off = entry & 0x1FFFFF;
        dirty_ram_note_exec_pc(off);
        // One bit stands for one instruction word and one array element for 128 bytes: offset
        // 0x100000 is bit 0 of element 0x2000. Plane 1 of the segment map is kseg0, where the
        // image's addresses lie.
        g_dirty_ram_dispatch_pc_bitmap[off >> 7] |= 1u << ((off >> 2) & 31);
        g_dirty_ram_dispatch_seg_bitmap[1][off >> 7] |= 1u << ((off >> 2) & 31);
    }
    ASSERT_NE(overlay_capture_write_current("autocap", 0, g_psx_ram_size, 0), 0u);
    // Taken before autocompile has made a module, with native execution off, so the value comes
    // from the interpreter.
    const u32 want = interpret(s_image.sum, 200);

    const fs::path root = dir / "cache";
    fs::create_directories(root);
    start_loader(root);
    const std::string t = plat_executable_dir() + "/overlay_toolchain";
    autocompile_set_cache_paths(root.c_str(), store.c_str());
    testing::internal::CaptureStdout();
    autocompile_configure(host_overlay_built_command("python3", t, store.string(), "", root.string(), "gcc", "", false)
                              .c_str(),
                          dir.path().c_str());
    testing::internal::GetCapturedStdout();
    const int before = overlay_loader_registered_count();
    ASSERT_EQ(autocompile_request(), 1);
    int commits = 0, last = before;
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (autocompile_busy() && std::chrono::steady_clock::now() < until) {
        autocompile_poll_main();
        const int now = overlay_loader_registered_count();
        // Counts polls that raised the registered total. One commit for three functions means they
        // were registered together in a single poll.
        commits += now > last;
        last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    char status[4096];
    ASSERT_GT(autocompile_status_json(status, sizeof status), 0);
    EXPECT_NE(std::string(status).find("\"consecutive_fails\":0,"), std::string::npos) << status;
    // The closing comma keeps 1 from matching a longer number such as 10.
    EXPECT_NE(std::string(status).find("\"shard_ok\":1,"), std::string::npos) << status;
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(overlay_loader_registered_count() - before, 3);
    ASSERT_GE(cand_at(s_image.sum), 0);
    EXPECT_EQ(offer(s_image.sum, 200), 1);
    EXPECT_EQ(cpu.gpr[2], want);
    autocompile_reset_for_tests();
    overlay_capture_reset_for_tests();
    fntrace_restore_game_started(0);
}

} // namespace
