// The other consoles' binding files against bad input and locked files: CRLF, NUL bytes,
// 3,000-character lines and binary garbage never crash a reader and what is written after
// them reads back with the independent readers; a file that exists but cannot be read is
// never written over; written names lose their line breaks.
#include "tests/launcher/core/binds_fixture.h"

#include <random>

#include "launcher/core/launcher_gb_binds.h"
#include "launcher/core/launcher_genesis_binds.h"
#include "launcher/core/launcher_n64_binds.h"
#include "launcher/core/launcher_nes_binds.h"
#include "launcher/core/launcher_snes_pad_binds.h"
#include "tests/support/child_process.h"

namespace {

// Feeds damaged binding files to the readers and writers of five consoles and checks what comes
// out on disk. For each bad input the first test writes one file per console, loads it, changes a
// binding and then looks for that change, either after a fresh load or through a separate reader.
// The second test takes files that exist but cannot be opened, applies changes in a child process
// and expects them to live in memory while the bytes on disk stay as they were. Loading comes
// before setting throughout, because the bindings are held in memory between calls.
const char k_guid[] = "030000005e0400008e02000010010000";

// No "[" in any of them, so a section stays a section to its end.
std::vector<std::string> bad_inputs()
{
    // A fixed seed gives the same 6,000 bytes in every run, so a failing input can be produced
    // again. Line breaks among those bytes cut the garbage into lines of uneven length.
    std::mt19937 rng(113);
    std::string garbage;
    for (int i = 0; i < 6000; i++) {
        const char c = (char)(rng() & 0xFF);
        garbage.push_back(c == '[' ? ']' : c);
    }
    // The second entry passes its length, as a string built from a plain pointer would end at the
    // first NUL. The 40 counts 39 written characters plus the literal's own terminator, so that
    // input also ends in a NUL after its last line break.
    return {
        "kb.A.0=key:6\r\nup = W\r\nkey.Up = 5\r\nkeyboard.up.0=key:9\r\n",
        std::string("kb.A.0=key:6\0\0\nup = W\0X\nkey.Up\0 = 5\n\0\0\n", 40),
        "up = " + std::string(3000, 'W') + "\nkey.Up = " + std::string(3000, '5') + "\nkb.A.0=key:" +
            std::string(3000, '7') + "\n" + std::string(5000, '=') + "\n",
        garbage,
        "= = =\n==\n.=.\n..=:\nkb..0=key:1\nkeyboard..=key:\n",
    };
}

class ConsoleBindsRobustTest : public LauncherModelTest {};

TEST_F(ConsoleBindsRobustTest, BadInputNeverCrashesAndWhatIsWrittenStaysReadable)
{
    int n = 0;
    for (const std::string& bad : bad_inputs()) {
        // The number goes into each file name and into the failure messages, so no input meets a
        // file left by the one before it and a failure names its input.
        const std::string tag = std::to_string(++n);
        const std::string cfg = (dir_ / ("input" + tag + ".cfg")).string();
        write_file(cfg, bad);
        skf_n64_binds_init(cfg.c_str());
        // These arguments are the ones read back below as kb.B.0=key:44. The inputs carry a line
        // for kb.A.0 instead, so the writer has to add a line beside the damaged ones.
        skf_n64_binds_set(cfg.c_str(), 0, 1, 0, 1, 44);

        const std::string nes = (dir_ / ("keybinds" + tag + ".ini")).string();
        // The same bad text sits under three headers, so each of these sections has to cope with
        // it, while [player2] starts out empty.
        write_file(nes, "[player1]\n" + bad + "\n[zapper]\n" + bad + "\n[camera]\n" + bad + "\n[player2]\n");
        skf_nes_binds_init(nes.c_str());
        skf_nes_binds_set(nes.c_str(), 1, 4, 44);
        skf_nes_zapper_set(nes.c_str(), 0, 1);

        const std::string gen = (dir_ / ("settings" + tag + ".ini")).string();
        // The [video] section after the bad ones shows whether rewriting a player's section spills
        // into its neighbour; its text is looked for below.
        write_file(gen, "[input.p1]\n" + bad + "\n[input.p2]\n" + bad + "\n[video]\nscale = 2\n");
        skf_genesis_binds_init(gen.c_str());
        skf_genesis_binds_set_key(gen.c_str(), 1, 4, 44);

        const std::string gb = (dir_ / ("prefs" + tag + ".ini")).string();
        write_file(gb, bad);
        skf_gb_binds_init(gb.c_str());
        skf_gb_binds_set(gb.c_str(), 4, 44);

        const std::string pads = (dir_ / ("pads" + tag + ".ini")).string();
        write_file(pads, "[mapping]\n" + bad + "\n[gamepads]\n" + bad);
        skf_snes_pad_binds_init(pads.c_str());
        skf_snes_pad_binds_set(pads.c_str(), k_guid, 6, 1, 0, 0);
        // Written as it stands, this name would open a second [mapping] section and add the line a
        // = x to it. With the line breaks gone it stays one value, Pad[mapping]a = x.
        skf_snes_pad_binds_remember(pads.c_str(), k_guid, "Pad\r\n[mapping]\na = x", -1);

        // What was written reads back.
        EXPECT_NE(read_file_text(gen).find("\nkey.A = 44\n"), std::string::npos) << tag;
        EXPECT_NE(read_file_text(gen).find("\n[video]\nscale = 2\n"), std::string::npos) << tag;
        EXPECT_NE(read_file_text(gb).find("\nkeyboard.a.0=key:44\n"), std::string::npos) << tag;
        // Loading again replaces the bindings in memory, so the 44 below has to come from the
        // file.
        skf_n64_binds_init(cfg.c_str());
        int32_t kind = 0, value = 0;
        skf_n64_binds_get(cfg.c_str(), 0, 1, 0, &kind, &value);
        EXPECT_EQ(value, 44) << tag;
        EXPECT_EQ(line_read({cfg})[0]["kb.B.0"], "key:44") << tag;
        skf_nes_binds_init(nes.c_str());
        EXPECT_EQ(skf_nes_binds_get(nes.c_str(), 1, 4), 44) << tag;
        const nlohmann::json j = configparser_read({pads});
        ASSERT_EQ(j.size(), 1u) << tag;
        EXPECT_EQ(j[0][std::string("mapping.") + k_guid]["a"], "a") << tag;
        EXPECT_EQ(j[0]["gamepads"][k_guid], "Pad[mapping]a = x") << tag;
    }
}

TEST_F(ConsoleBindsRobustTest, AFileThatCannotBeReadIsNeverWrittenOver)
{
    // One text serves all four formats. None of its lines holds 7, the code set below, so a 7 read
    // back can only come from the set calls.
    const std::string mine = "# mine\n[input.p1]\nkey.Up = 5\nkb.A.0=key:6\nkeyboard.up.0=key:9\n";
    // Each file gets a folder of its own, so that anything left beside it can be traced to one
    // writer.
    const std::string cfg = unreadable_file(dir_ / "a", "input.cfg", mine);
    const std::string nes = unreadable_file(dir_ / "b", "keybinds.ini", mine);
    const std::string gen = unreadable_file(dir_ / "c", "settings.ini", mine);
    const std::string gb = unreadable_file(dir_ / "d", "runtime_prefs.ini", mine);
    // The child answers 1 only if each part of the returned condition holds; the parent then
    // inspects the files themselves.
    EXPECT_EQ(in_child(
                  [&] {
                      skf_n64_binds_init(cfg.c_str());
                      skf_n64_binds_set(cfg.c_str(), 0, 0, 0, 1, 7);
                      // Runs after the set on purpose: value must still be 7 at the end, so this
                      // reset may not touch the binding just made.
                      skf_n64_binds_reset_device(cfg.c_str(), 1);
                      skf_nes_binds_init(nes.c_str());
                      skf_nes_binds_set(nes.c_str(), 0, 0, 7);
                      skf_nes_camera_bind_reset(nes.c_str());
                      skf_nes_zapper_set(nes.c_str(), 0, 0);
                      skf_genesis_binds_init(gen.c_str());
                      skf_genesis_binds_set_key(gen.c_str(), 0, 0, 7);
                      skf_gb_binds_init(gb.c_str());
                      skf_gb_binds_set(gb.c_str(), 0, 7);
                      int32_t kind = 0, value = 0;
                      skf_n64_binds_get(cfg.c_str(), 0, 0, 0, &kind, &value);
                      // Both writers must report 0 for a refused write, while the getters after
                      // them still return the new code.
                      return gb_write_prefs(gb.c_str()) == 0 && gen_write_player(gen.c_str(), 0) == 0 && value == 7 &&
                             skf_nes_binds_get(nes.c_str(), 0, 0) == 7 &&
                             skf_genesis_binds_get_key(gen.c_str(), 0, 0) == 7 && skf_gb_binds_get(gb.c_str(), 0) == 7;
                  },
                  true),
              1)
        << "the new bindings stay in memory";
    for (const std::string& path : {cfg, nes, gen, gb}) {
        EXPECT_EQ(read_file_text(path), mine) << path;
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        // Only the file's own name is allowed in the folder, so a temporary or backup file left by
        // a refused save fails here.
        EXPECT_EQ(strays(folder, {std::filesystem::path(path).filename().string()}), std::vector<std::string>{});
    }
}

} // namespace
