// psx-run --window end to end under the test process's Xvfb: the host frame runs on every
// vblank of a guest that never ends, keys typed by xdotool into the real SDL window reach its
// hotkeys (Ctrl+C's CD reinsert line, F's FPS readout, F7's menu), and SIGTERM, polled by the
// menu's pause loop, ends the run by the normal path with status 0 and its exit origin. With
// PSX_REWIND=1 the rewind browser on F8 has snapshots to go back to.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/app/window_run.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"
#include "tests/support/xvfb_display.h"

namespace {

const std::string k_runner = std::string(CORVANE_BINARY_DIR) + "/app/psx-run";
const std::string k_guest = CORVANE_GUEST_DIR;

// The runner in the background, the keys, then SIGTERM; prints the runner's status.
const char* const k_script = R"(
cd "$1"
"$2" --window "$3" > out.txt 2> err.txt &
pid=$!
id=$(timeout 20 xdotool search --sync --name '^psx-run$' | head -n 1)
[ -n "$id" ] || { kill -KILL $pid; echo "no window"; exit 1; }
xdotool windowfocus --sync "$id"
sleep 0.3
xdotool key ctrl+c
xdotool key f
sleep 1.5
xdotool key F7
sleep 0.5
kill -TERM $pid
wait $pid
echo "status=$?"
)";

TEST(PsxRunWindow, HotkeysReachTheHostFrameAndSigtermLeavesByTheNormalPath)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    const ProcessRun r =
        run_process({"bash", "-c", k_script, "window", dir.path().string(), k_runner, k_guest + "/irqcount.exe"});
    EXPECT_EQ(r.out, "status=0\n") << r.err;
    const std::string out = read_file_text(dir / "out.txt"), err = read_file_text(dir / "err.txt");
    EXPECT_NE(out.find("[DEBUG] Forzando reinserci\xC3\xB3n de CD...\n"), std::string::npos) << out;
    EXPECT_NE(err.find("[FPS] game: "), std::string::npos) << err;
    const std::string report = read_file_text(dir / "psx_last_run_report.json");
    EXPECT_NE(report.find("\"exit_origin\": \"signal_sigterm\""), std::string::npos) << report;
}

TEST(PsxRunWindow, RewindOnAsksForARingAndF8GoesBack)
{
    std::string error;
    ASSERT_FALSE(xvfb_display(&error).empty()) << error;
    ScratchDir dir;
    ChildProgram run;
    run.start(dir.path(), {k_runner, "--window", k_guest + "/irqcount.exe"},
              {"PSX_REWIND=1", "PSX_REWIND_INTERVAL=1", "SDL_AUDIODRIVER=dummy"});
    const unsigned long id = focused_window("^psx-run$");
    ASSERT_NE(id, 0u) << run.err();
    EXPECT_TRUE(run.log_has("err", "corvane: rewind on (interval=1 ", 10)) << run.err();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    tap("F8");
    EXPECT_EQ(window_toast(id, dir / "window.rgb", "Rewind", 20), "Rewind");
    tap("Left");
    tap("Return");
    EXPECT_EQ(window_toast(id, dir / "window.rgb", "Rewind loaded", 20), "Rewind loaded") << run.err();
    EXPECT_EQ(run.stop(), 0) << run.err();
}

} // namespace
