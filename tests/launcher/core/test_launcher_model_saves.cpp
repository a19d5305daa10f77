// The save panel on the model: new and chosen memory cards with the host's inspection and the
// sample masks, battery-save import and clear with their backup (compared byte for byte, and
// a failure that must leave both files alone), and the game-password record read back by a
// Python reader written from the record's layout.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "launcher/core/launcher_model_saves.h"
#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/process_run.h"

namespace {

// Adds nothing to the shared fixture; the separate type gives these tests a suite name of their
// own.
class LauncherModelSaves : public LauncherModelTest {};

// The record at the offset: magic, version, twelve digits 1-8, check byte (seed 0x5A, then
// multiply by 0x1D and XOR each following digit, 8 bits). Prints the file size and the digits.
const char* const k_password_reader = R"(
import sys
data = open(sys.argv[1], "rb").read()
off = int(sys.argv[2])
rec = data[off:off + 22]
assert len(rec) == 22 and rec[:8] == b"QOZPASS\0" and rec[8] == 1, rec
digits = rec[9:21]
assert all(1 <= d <= 8 for d in digits)
v = 0x5A ^ digits[0]
for d in digits[1:]:
    v = ((v * 0x1D) & 0xFF) ^ d
assert v == rec[21], (v, rec[21])
print(len(data), "".join(str(d) for d in digits))
)";

// Returns the reader's line, for example "2048 123456788765" and a newline. A failed assertion in
// the script ends it with a non-zero status, and its traceback becomes the failure text. The
// record is 8 + 1 + 12 + 1 = 22 bytes. The check byte for digits starting 1, 2 goes 0x5A ^ 1 =
// 0x5B, then 0x5B * 0x1D = 0xA4F, cut to 0x4F, ^ 2 = 0x4D, and so on.
std::string python_password(const std::string& path, int offset)
{
    const ProcessRun r = run_process({"/usr/bin/python3", "-c", k_password_reader, path, std::to_string(offset)});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
}

TEST_F(LauncherModelSaves, NewCardsInspectionAndSampleMasks)
{
    // A pointer and not a reference, because the test initialises again below and assigns the
    // result.
    LauncherModel* m = &init();
    const std::string card = (dir_ / "new1.mcd").string();
    launcher_model_new_memcard(m, 1, card.c_str());
    EXPECT_EQ(std::filesystem::file_size(card), 131072u);
    EXPECT_STREQ(m->settings.memcard_path[1], card.c_str());
    // This flag separates a card made in this session from one merely chosen, which decides what
    // is shown when the host can't inspect cards.
    EXPECT_TRUE(m->memcard_new[1]);
    EXPECT_EQ(g_fake_launcher_host_calls.memcard_inspect, 3) << "two at start, one for the new card";
    EXPECT_STREQ(g_fake_launcher_host_calls.last_path, card.c_str());
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 1), 0b101) << "the fake host's inspection";
    EXPECT_TRUE(m->memcard_formatted[1]);

    // A card that cannot be written, an empty path, a bad slot and a path too long to keep
    // change nothing.
    const std::string before = m->settings.memcard_path[0];
    // The three paths fail for different reasons: the folder doesn't exist, there is no name at
    // all, and the name of 520 letters is too long.
    for (const std::string& bad : {(dir_ / "missing/x.mcd").string(), std::string(), (dir_ / std::string(520, 'p')).string()})
        launcher_model_new_memcard(m, 0, bad.c_str());
    // Slots are 0 and 1. This path could be written, so the missing file below shows that the slot
    // is checked before anything is created.
    launcher_model_new_memcard(m, 2, (dir_ / "slot2.mcd").string().c_str());
    EXPECT_EQ(m->settings.memcard_path[0], before);
    EXPECT_FALSE(m->memcard_new[0]);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "slot2.mcd"));
    // An invalid slot answers 0 instead of reading past the two slots.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 2), 0);

    // Without a host inspection: a just-created card shows nothing, others the sample masks.
    info_.memcard_inspect = nullptr;
    // Initialising again makes the model work from the host info without the inspection function.
    m = &init();
    // The sample depends on the slot: 37 is 0b100101, bits 0, 2 and 5, and 9 is 0b1001, bits 0 and
    // 3.
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 0), 37);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 1), 9);
    launcher_model_new_memcard(m, 0, card.c_str());
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 0), 0);
    // Choosing a path clears the "new" mark even though no such file was made, so slot 0 goes back
    // to its sample.
    launcher_model_set_memcard_path(m, 0, "other.mcd");
    EXPECT_FALSE(m->memcard_new[0]);
    EXPECT_EQ(launcher_model_memcard_blocks_used(m, 0), 37);
    launcher_model_toggle_memcard(m, 1);
    EXPECT_EQ(m->settings.memcard_enabled[1], 1);
    launcher_model_toggle_memcard(m, 1);
    EXPECT_EQ(m->settings.memcard_enabled[1], 0);
}

TEST_F(LauncherModelSaves, BatterySaveImportAndClearKeepABackup)
{
    const std::string save = file("game.srm", 8192, 'o');
    const std::string source = file("other.srm", 20000, 'n');
    info_.sram_path = save.c_str();
    LauncherModel& m = init();
    launcher_model_import_sram(&m, source.c_str());
    // The backup holds the 8,192 old bytes, while the save takes on the source's content and its
    // length of 20,000.
    EXPECT_EQ(read_file_text(save + ".bak"), std::string(8192, 'o'));
    EXPECT_EQ(run_process({"cmp", save, source}).status, 0);

    launcher_model_clear_sram(&m);
    EXPECT_FALSE(std::filesystem::exists(save));
    // Clearing makes a backup as well, and it replaces the earlier one: the imported bytes are now
    // in ".bak" and the first save's bytes are gone. Only one step back is kept.
    EXPECT_EQ(run_process({"cmp", save + ".bak", source}).status, 0);
    testing::internal::CaptureStderr();
    launcher_model_clear_sram(&m); // nothing to clear, and nothing to report
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // A second clear finds no save and must not touch the backup, which is now the only copy.
    EXPECT_EQ(run_process({"cmp", save + ".bak", source}).status, 0);

    // Import into a missing save: no backup is needed.
    std::filesystem::remove(save + ".bak");
    // Both files are absent at this point, so a backup appearing afterwards could only come from
    // this import.
    launcher_model_import_sram(&m, source.c_str());
    EXPECT_EQ(run_process({"cmp", save, source}).status, 0);
    EXPECT_FALSE(std::filesystem::exists(save + ".bak"));
}

TEST_F(LauncherModelSaves, FailedBatterySaveOperationsChangeNothing)
{
    const std::string save = file("game.srm", 8192, 'o');
    const std::string bak = file("game.srm.bak", 100, 'b');
    info_.sram_path = save.c_str();
    LauncherModel& m = init();
    // Checks both files byte for byte and that no other file appeared, such as a temporary one.
    // The list already names "big.srm" and "locked", which are created later; a listed name need
    // not exist.
    const auto unchanged = [&](const char* what) {
        EXPECT_EQ(read_file_text(save), std::string(8192, 'o')) << what;
        EXPECT_EQ(read_file_text(bak), std::string(100, 'b')) << what;
        EXPECT_TRUE(strays(dir_.path(), {"game.srm", "game.srm.bak", "big.srm", "locked"}).empty()) << what;
    };
    testing::internal::CaptureStderr();
    launcher_model_import_sram(&m, (dir_ / "missing.srm").string().c_str());
    // The failure is reported on standard error, so the output is captured around this one call.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("could not import the battery save"), std::string::npos);
    unchanged("a missing source");
    // The destination is the existing backup: a copy that opened it for writing before finding the
    // source missing would have emptied it.
    EXPECT_FALSE(lm_copy_file((dir_ / "missing.srm").c_str(), bak.c_str()));
    EXPECT_FALSE(lm_copy_file(save.c_str(), ""));
    unchanged("a copy without a source or a destination");
    launcher_model_import_sram(&m, "");
    unchanged("an empty source");

    // The backup fits under the size limit, the new save does not: the backup is put back.
    const std::string big = file("big.srm", 50000, 'B');
    // The child's 1 only says that the call returned; whether it behaved is read from the files
    // afterwards.
    EXPECT_EQ(in_child([&] {
                  launcher_model_import_sram(&m, big.c_str());
                  return true;
              },
              false, 20000),
              1);
    unchanged("a save that cannot be written");

    // A save in a folder the process may not change cannot be cleared.
    std::filesystem::create_directory(dir_ / "locked");
    const std::string locked = file("locked/game.srm", 64, 'L');
    // Without write permission on the folder, its entries can't be renamed or deleted, whatever
    // the file's own mode.
    chmod((dir_ / "locked").c_str(), 0555);
    info_.sram_path = locked.c_str();
    LauncherModel& l = init();
    EXPECT_EQ(in_child([&] {
                  launcher_model_clear_sram(&l);
                  return true;
              },
              true),
              1);
    // Write permission is given back so that the scratch folder's contents can be deleted later.
    chmod((dir_ / "locked").c_str(), 0755);
    EXPECT_EQ(read_file_text(locked), std::string(64, 'L'));
    EXPECT_FALSE(std::filesystem::exists(locked + ".bak"));
}

TEST_F(LauncherModelSaves, PasswordRecordWrittenAndReadBack)
{
    const std::string path = (dir_ / "game.sav").string();
    info_.password_save_path = path.c_str();
    // The record takes bytes 100 to 121 of the file.
    info_.password_offset = 100;
    LauncherModel& m = init();
    launcher_model_password_commit(&m, "1234 5678 8765");
    EXPECT_STREQ(m.password_display, "1234-5678-8765");
    // Kept as the reference: the refused passwords below must leave exactly these bytes.
    const std::vector<u8> spaced = read_file_bytes(path);
    EXPECT_EQ(python_password(path, 100), "2048 123456788765\n");
    // Without this, a second commit that did nothing would pass the comparison. It also makes the
    // whole file, padding included, be written anew.
    std::filesystem::remove(path);
    // The trailing newline is accepted as well and doesn't become part of the password.
    launcher_model_password_commit(&m, "1234-5678-8765\n");
    EXPECT_EQ(read_file_bytes(path), spaced) << "hyphens and spaces give the same record";

    // In order: a digit outside 1 to 8, eleven digits, thirteen digits, a separator that is
    // neither space nor hyphen, and no digits. The display must keep the last good password along
    // with the file.
    for (const char* bad : {"1234 5678 8769", "1234 5678 876", "1234 5678 87651", "1234x5678x8765", ""}) {
        launcher_model_password_commit(&m, bad);
        EXPECT_EQ(read_file_bytes(path), spaced) << bad;
        EXPECT_STREQ(m.password_display, "1234-5678-8765") << bad;
    }
    // A null pointer is ignored just as a bad password is.
    launcher_model_password_commit(&m, nullptr);
    EXPECT_EQ(read_file_bytes(path), spaced);

    // A short game file grows to 2,048 bytes; what it held is kept.
    write_file(path, std::string(10, 'g'));
    // Twelve digits without separators are accepted too.
    launcher_model_password_commit(&m, "888888888888");
    std::vector<u8> grown = read_file_bytes(path);
    ASSERT_EQ(grown.size(), 2048u);
    EXPECT_EQ(std::string(grown.begin(), grown.begin() + 10), std::string(10, 'g'));
    // Bytes 10 to 99 lie between the old content and the record, 90 in all, and must be zero and
    // not leftover memory.
    EXPECT_EQ(std::count(grown.begin() + 10, grown.begin() + 100, 0), 90);
    // The record ends at 100 + 22 = 122; the remaining 1,926 bytes are zero.
    EXPECT_EQ(std::count(grown.begin() + 122, grown.end(), 0), 2048 - 122);

    // A negative offset counts as 0; a file longer than the game's size keeps its length.
    info_.password_offset = -5;
    info_.password_file_size = 64;
    // The changed offset and size take effect through a new init().
    LauncherModel& n = init();
    launcher_model_password_commit(&n, "111122223333");
    // The file was already 2,048 bytes long and isn't cut to the 64 set above; the record now
    // starts at byte 0.
    EXPECT_EQ(python_password(path, 0), "2048 111122223333\n");
    EXPECT_STREQ(n.password_display, "1111-2222-3333");

    // The text form: one line, rewritten whole.
    const std::string text = (dir_ / "password.txt").string();
    info_.password_save_path = nullptr;
    info_.password_text_path = text.c_str();
    // The binary path is null now, so the commit goes to the text file.
    LauncherModel& t = init();
    launcher_model_password_commit(&t, "ABC-DEF");
    // The text form takes letters, keeps the hyphen and adds a newline; the rule of twelve digits
    // from 1 to 8 doesn't hold here.
    EXPECT_EQ(read_file_text(text), "ABC-DEF\n");
    EXPECT_STREQ(t.password_display, "ABC-DEF");
}

TEST_F(LauncherModelSaves, MultitapStylusPaksSolarAndLightGun)
{
    info_.max_players = 4;
    info_.pak_port_count = 4;
    info_.has_virtual_stylus = 1;
    info_.tpak_inspect = fake_launcher_host_tpak_inspect;
    LauncherModel& m = init();
    // Players are counted from 0, so 2 is the third player, who is out of sight until the multitap
    // is on.
    m.player = 2;
    EXPECT_EQ(launcher_model_visible_player_count(&m), 2);
    // Pak ports follow the visible players: four are offered by the host, but only two are shown
    // without the multitap.
    EXPECT_EQ(launcher_model_pak_ports(&m), 2);
    launcher_model_toggle_multitap(&m);
    EXPECT_EQ(launcher_model_multitap_enabled(&m), 1);
    EXPECT_EQ(launcher_model_visible_player_count(&m), 4);
    EXPECT_EQ(launcher_model_pak_ports(&m), 4);
    // Switching the multitap on leaves the selection alone; only switching it off can put the
    // selected player out of range.
    EXPECT_EQ(m.player, 2);
    launcher_model_toggle_multitap(&m);
    EXPECT_EQ(launcher_model_visible_player_count(&m), 2);
    EXPECT_EQ(m.player, 1) << "player 3 moves to player 2";
    EXPECT_EQ(launcher_model_multitap_enabled(&m), 0);
    EXPECT_EQ(launcher_model_multitap_analog_available(&m), 1);
    launcher_model_toggle_multitap_analog(&m);
    EXPECT_EQ(launcher_model_multitap_analog_enabled(&m), 1);

    // The setting has three states: 0 means no choice yet and counts as on here, 1 is on and -1 is
    // off. A toggle stores an explicit choice, so from 0 it goes to -1, not to 1.
    m.settings.virtual_stylus = 0;
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(&m), 1);
    launcher_model_toggle_virtual_stylus(&m);
    EXPECT_EQ(m.settings.virtual_stylus, -1);
    launcher_model_toggle_virtual_stylus(&m);
    EXPECT_EQ(m.settings.virtual_stylus, 1);

    // Paks: a ROM makes 0 mean on; the host reads it with the save (null when empty).
    launcher_model_set_tpak_rom(&m, 1, "carts/pkmn.gb");
    EXPECT_EQ(m.settings.tpak_enabled[1], 1);
    EXPECT_TRUE(m.tpak_info_valid[1]);
    // Setting the ROM inspects it at once, and as no save was chosen yet, the host got null for
    // it.
    EXPECT_EQ(g_fake_launcher_host_calls.tpak_null_save, 1);
    launcher_model_set_tpak_save(&m, 1, "carts/pkmn.sav");
    // Choosing a save triggers another inspection, with the save as the last path the host saw.
    EXPECT_STREQ(g_fake_launcher_host_calls.last_path, "carts/pkmn.sav");
    EXPECT_STREQ(m.tpak_info[1].title, "carts/pkmn.gb");
    // Put back to 0 by hand, to show that the toggle treats the unset state with a ROM as on and
    // goes to -1.
    m.settings.tpak_enabled[1] = 0;
    launcher_model_toggle_tpak(&m, 1);
    EXPECT_EQ(m.settings.tpak_enabled[1], -1);
    launcher_model_toggle_tpak(&m, 1);
    EXPECT_EQ(m.settings.tpak_enabled[1], 1);
    launcher_model_clear_tpak(&m, 1);
    // With the ROM gone, the pak is off and the earlier inspection result is no longer valid.
    EXPECT_EQ(launcher_model_tpak_enabled(&m, 1), 0);
    EXPECT_FALSE(m.tpak_info_valid[1]);
    // The count is taken first, so that the refused port can be shown not to have reached the host
    // at all.
    const int calls = g_fake_launcher_host_calls.tpak_inspect;
    launcher_model_set_tpak_rom(&m, 2, "beyond the two shown ports");
    EXPECT_STREQ(m.settings.tpak_rom_path[2], "");
    EXPECT_EQ(g_fake_launcher_host_calls.tpak_inspect, calls);

    // Solar sensor and light gun need their host flags.
    launcher_model_set_solar_zip(&m, " 12345 ");
    // The host info has no solar sensor yet, so the text is dropped rather than stored for later.
    EXPECT_STREQ(m.settings.solar_zip, "");
    info_.has_solar_sensor = 1;
    info_.has_zapper = 1;
    info_.has_virtual_stylus = 0;
    LauncherModel& s = init();
    // The stored choice must survive a toggle that isn't offered, while the effective state reads
    // 0 whatever the setting says.
    const int32_t stylus = s.settings.virtual_stylus;
    launcher_model_toggle_virtual_stylus(&s);
    EXPECT_EQ(s.settings.virtual_stylus, stylus) << "no stylus offered";
    EXPECT_EQ(launcher_model_virtual_stylus_enabled(&s), 0);
    // Spaces and tabs at both ends are removed.
    launcher_model_set_solar_zip(&s, " \t12345  ");
    EXPECT_STREQ(s.settings.solar_zip, "12345");
    // Twenty letters are cut to the first fifteen.
    launcher_model_set_solar_zip(&s, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(s.settings.solar_zip, "ABCDEFGHIJKLMNO");
    // Trimming comes before cutting to seven characters; the other way round, the two leading
    // spaces would use up room and leave "Deuts".
    launcher_model_set_solar_country(&s, "  Deutschland ");
    EXPECT_STREQ(s.settings.solar_country, "Deutsch");
    launcher_model_set_solar_source(&s, 7);
    launcher_model_set_solar_manual_step(&s, 12);
    launcher_model_set_solar_full_sun(&s, 100);
    // Values out of range are moved to the nearest bound and not refused: 7 becomes 1, 12 becomes
    // 8, and 100 is raised to 300.
    EXPECT_EQ(s.settings.solar_source, 1);
    EXPECT_EQ(s.settings.solar_manual_step, 8);
    EXPECT_EQ(s.settings.solar_full_sun, 300);
    info_.has_zapper = 0;
    LauncherModel& no_gun = init();
    // Both the live state and the stored setting are noted, since a refused toggle must change
    // neither.
    const bool aim = no_gun.zapper_mouse;
    const int32_t aim_setting = no_gun.settings.zapper_mouse_setting;
    launcher_model_toggle_zapper_mouse(&no_gun);
    EXPECT_EQ(no_gun.zapper_mouse, aim) << "no light gun";
    EXPECT_EQ(no_gun.settings.zapper_mouse_setting, aim_setting);
    info_.has_zapper = 1;
    init(); // the same model as s, with the light gun
    const bool was = s.zapper_mouse;
    launcher_model_toggle_zapper_mouse(&s);
    EXPECT_EQ(s.zapper_mouse, !was);
    // The toggle stores an explicit 1 or -1 that matches the new live state, never the unset 0.
    EXPECT_EQ(s.settings.zapper_mouse_setting, was ? -1 : 1);
    // Two toggles bring the crosshair back to where it began, so the check holds for either start:
    // the setting must agree with the live state.
    launcher_model_toggle_zapper_crosshair(&s);
    launcher_model_toggle_zapper_crosshair(&s);
    EXPECT_EQ(s.settings.zapper_crosshair_setting, s.zapper_crosshair ? 1 : -1);
}

} // namespace
