// The binding files against bad input and sudden death: CRLF, NUL bytes, 3,000-character
// lines, binary garbage and duplicate keys never crash a reader and what is written after
// them reads back with Python's configparser; rewrites killed with SIGKILL leave the old
// file or the new one, never a part.
#include "tests/launcher/core/binds_fixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <thread>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_generic_binds.h"
#include "launcher/core/launcher_pad_binds.h"
#include "launcher/core/launcher_psx_binds.h"

namespace {

const char k_guid[] = "030000005e0400008e02000010010000";

// Inputs bad in every way the readers meet; none holds "[" so that a managed section stays
// managed to its end.
std::vector<std::string> bad_inputs()
{
    // A fixed seed gives the same garbage on every run, so a failure can be repeated.
    std::mt19937 rng(112);
    std::string garbage;
    for (int i = 0; i < 6000; i++) {
        char c = (char)(rng() & 0xFF);
        garbage.push_back(c == '[' ? ']' : c);
    }
    // The second text passes its length, 24, because it contains NUL bytes; without it the string
    // would end at the first one. The fifth repeats keys, to check which value wins.
    return {
        "up = W\r\ncross = X\r\nrs_up = None, Mouse2\r\n",
        std::string("up = W\0\0X\ncross\0 = X\n\0\0\n", 24),
        "up = " + std::string(3000, 'W') + "\ncross = " + std::string(3000, ',') + "\n" + std::string(5000, '=') + "\n",
        garbage,
        "up = W\nup = S\nup = Q, E\ncross = X\ncross = Z\n",
        "= = =\n==\n , , \nup ==== , ,\n",
    };
}

class BindsRobustTest : public LauncherModelTest {};

TEST_F(BindsRobustTest, BadInputNeverCrashesAndWhatIsWrittenStaysReadable)
{
    int n = 0;
    for (const std::string& bad : bad_inputs()) {
        const std::string tag = std::to_string(++n);
        const std::string keys = (dir_ / ("keybinds" + tag + ".ini")).string();
        // The good cross line comes last in player 2's section. It must win over the earlier
        // duplicates, and the check for "X" below depends on that.
        write_file(keys, "[player1]\n" + bad + "\n[player2]\n" + bad + "\ncross = X\n");
        skf_psx_binds_init(keys.c_str());
        // These functions count players from 0, unlike the launcher_binds calls: 1 is player 2,
        // control 4 is triangle and code 10 is G.
        skf_psx_binds_set(keys.c_str(), 1, 4, 10);

        const std::string pads = (dir_ / ("input" + tag + ".ini")).string();
        write_file(pads, "[controller]\nenabled = true\n[mapping]\n" + bad + "\n[mapping." + k_guid + "]\n" + bad +
                             "\n[gamepads]\n" + bad);
        skf_psx_pad_binds_init(pads.c_str());
        skf_psx_pad_binds_set(pads.c_str(), k_guid, 6, 1, 0, 0);
        // The bad text also serves as the pad's name, so line breaks and equals signs arrive
        // through an argument as well as from the file. As a C string it ends at its first NUL.
        skf_psx_pad_binds_remember(pads.c_str(), k_guid, bad.c_str(), -1);

        const std::string generic_folder = (dir_ / ("g" + tag)).string();
        std::filesystem::create_directory(generic_folder);
        write_file(generic_folder + "/keybinds.ini", "[player1]\n" + bad + "\n[player2]\n" + bad);
        testing::internal::CaptureStdout();
        // Only the folder part of this path matters: the rows are read from and saved to
        // keybinds.ini in it, and "x" need not exist.
        skiffui_keybinds_init((generic_folder + "/x").c_str());
        skiffui_keybinds_save();
        testing::internal::GetCapturedStdout();

        const std::string config = (dir_ / ("config" + tag + ".ini")).string();
        write_file(config, "[KeyMap]\n" + bad + "\n[Video]\nscale = 1\n");
        LauncherModel& m = init();
        launcher_binds_load(&m, config.c_str(), keys.c_str());
        // Hotkey 1 is Reset, and 'r' with modifier 0x40 is written as Ctrl+R. The call after it
        // passes key 0, which clears hotkey 2.
        launcher_binds_set_hotkey(&m, 1, 'r', 0x40);
        launcher_binds_set_hotkey(&m, 2, 0, 0);
        // The inputs hold values of up to 3,000 characters, so each label must have been cut and
        // terminated to stay below 32.
        for (const auto& label : m.hotkey_labels)
            EXPECT_LT(std::strlen(label), 32u);
        const std::string after = read_file_text(config);
        EXPECT_NE(after.find("\nReset = Ctrl+R\n"), std::string::npos) << tag;
        // The section after the bad one must come through the rewrite unchanged.
        EXPECT_NE(after.find("\n[Video]\nscale = 1\n"), std::string::npos) << tag;

        const nlohmann::json j = configparser_read({keys, pads, generic_folder + "/keybinds.ini"});
        ASSERT_EQ(j.size(), 3u) << tag;
        EXPECT_EQ(j[0]["player2"]["triangle"], "G") << tag;
        EXPECT_EQ(j[0]["player2"]["cross"], "X") << tag;
        EXPECT_EQ(j[1][std::string("mapping.") + k_guid]["cross"], "a") << tag;
        // Exactly 24 entries, one for each control, means the junk keys were dropped from the
        // section and missing controls filled in.
        EXPECT_EQ(j[1]["mapping"].size(), 24u) << tag;
        EXPECT_EQ(j[2]["player1"].size(), 16u) << tag;
    }
}

// Runs write in a child again and again, kills it at a random moment, and checks the file
// is one of the two texts the writes alternate between.
void kill_mid_rewrite(const std::string& path, const std::function<void(int)>& write, const std::string& a,
                      const std::string& b)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 12; round++) {
        // Flushes stdio before the fork, so the child does not inherit buffered output that could
        // be printed twice.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // The loop has no exit, so the child can't return into the test framework and run the
            // remaining tests a second time.
            for (int i = 0;; i++)
                write(i & 1);
        }
        ASSERT_GT(pid, 0);
        // Waits 2 to 22 milliseconds, so over the twelve rounds the kill falls at different points
        // of a rewrite.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 20000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        // Confirms that the child died from a signal and did not exit by itself. A failed ASSERT
        // leaves only this helper, and the calling test carries on.
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string now = read_file_text(path);
        EXPECT_TRUE(now == a || now == b) << "round " << round << ": " << now.size() << " bytes";
    }
}

TEST_F(BindsRobustTest, RewritesKilledMidwayLeaveTheOldOrTheNewFile)
{
    const std::string keys = (dir_ / "keybinds.ini").string();
    skf_psx_binds_init(keys.c_str());
    // Both expected texts are produced by the same calls the child repeats, so they can be
    // compared byte for byte. Codes 4 and 5 share one slot, so every write replaces the other's
    // value.
    skf_psx_binds_set(keys.c_str(), 0, 0, 4);
    const std::string keys_a = read_file_text(keys);
    skf_psx_binds_set(keys.c_str(), 0, 0, 5);
    const std::string keys_b = read_file_text(keys);
    kill_mid_rewrite(keys, [&](int i) { skf_psx_binds_set(keys.c_str(), 0, 0, i ? 5 : 4); }, keys_a, keys_b);

    const std::string pads = (dir_ / "input.ini").string();
    skf_psx_pad_binds_init(pads.c_str());
    skf_psx_pad_binds_set(pads.c_str(), k_guid, 0, 1, 0, 0);
    const std::string pads_a = read_file_text(pads);
    skf_psx_pad_binds_set(pads.c_str(), k_guid, 0, 1, 1, 0);
    const std::string pads_b = read_file_text(pads);
    // Here i is passed directly as the button code, 0 or 1, matching the two texts above.
    kill_mid_rewrite(pads, [&](int i) { skf_psx_pad_binds_set(pads.c_str(), k_guid, 0, 1, i, 0); }, pads_a, pads_b);

    const std::string config = (dir_ / "config.ini").string();
    // The 200,000-character line makes each rewrite longer and so gives the kill more time to land
    // inside one. It must also come through whole.
    write_file(config, "[Video]\n" + std::string(200000, '#') + "\n");
    launcher_ini_kv_write(config.c_str(), "KeyMap", "Reset", "A");
    const std::string config_a = read_file_text(config);
    launcher_ini_kv_write(config.c_str(), "KeyMap", "Reset", "B");
    const std::string config_b = read_file_text(config);
    kill_mid_rewrite(config, [&](int i) { launcher_ini_kv_write(config.c_str(), "KeyMap", "Reset", i ? "B" : "A"); },
                     config_a, config_b);
}

} // namespace
