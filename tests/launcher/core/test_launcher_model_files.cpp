// The launcher model's small files: cache-file paths and sidecars, the remembered image that
// initialisation picks up, the game-password record and the memory-card inspection.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "tests/launcher/core/launcher_model_fixture.h"

namespace {

using LauncherModelFiles = LauncherModelTest;

// Each test writes small files into the scratch folder, runs the model's start-up or one of its
// lm_ helpers, and compares the fields or files that result. Bare names such as "rom.cfg" resolve
// against the working folder, which is that same scratch folder, so a file put under dir_ is the
// one the model reads. The host description info_ and the settings are filled in first and init
// comes after, because start-up is what picks the image, decodes the password and inspects the
// cards. A changed host therefore needs another init before its effect can be seen.
TEST_F(LauncherModelFiles, CachePathsAndSidecars)
{
    struct Case {
        const char* folder;
        const char* name;
        size_t capacity;
        bool ok;
        const char* want;
    };
    // The capacity counts the terminator: "/opt/game" (9) plus a slash plus "rom.cfg" (7) is 17
    // characters, so 18 fits and 17 fails. A name with either kind of slash, or with text after a
    // drive prefix, is taken as it is; a bare "C:" is joined to the folder like a plain name.
    const Case cases[] = {
        {"/opt/game", "rom.cfg", 64, true, "/opt/game/rom.cfg"},
        {nullptr, "rom.cfg", 64, true, "rom.cfg"},
        {"", "rom.cfg", 64, true, "rom.cfg"},
        {"/opt/game", "cfg/rom.cfg", 64, true, "cfg/rom.cfg"},
        {"/opt/game", "cfg\\rom.cfg", 64, true, "cfg\\rom.cfg"},
        {"/opt/game", "C:rom.cfg", 64, true, "C:rom.cfg"},
        {"/opt/game", "C:", 64, true, "/opt/game/C:"},
        {"/opt/game", "rom.cfg", 18, true, "/opt/game/rom.cfg"},
        {"/opt/game", "rom.cfg", 17, false, ""},
        {"/opt/game", "", 64, false, ""},
    };
    for (const Case& c : cases) {
        // As large as the greatest capacity in the table; a row with a bigger capacity needs a
        // bigger buffer here.
        char out[64] = "";
        EXPECT_EQ(lm_cache_candidate_path(c.folder, c.name, out, c.capacity), c.ok) << c.name << " " << c.capacity;
        // After a failure the buffer's content is left open, so the empty wanted texts of the
        // failing rows are not compared.
        if (c.ok) {
            EXPECT_STREQ(out, c.want);
        }
    }

    const std::string folder = (dir_ / "side").string();
    std::filesystem::create_directories(folder);
    lm_write_sidecar_in_dir(folder.c_str(), "rom.cfg", "/games/a.sfc");
    EXPECT_EQ(read_file_text(dir_ / "side" / "rom.cfg"), "/games/a.sfc\n");
    // A folder that already ends in a slash leads to the same file, and the new text replaces the
    // old one instead of being appended.
    lm_write_sidecar_in_dir((folder + "/").c_str(), "rom.cfg", "/games/b.sfc");
    EXPECT_EQ(read_file_text(dir_ / "side" / "rom.cfg"), "/games/b.sfc\n");
    lm_write_sidecar_in_dir(folder.c_str(), "rom.cfg", "");
    EXPECT_FALSE(std::filesystem::exists(dir_ / "side" / "rom.cfg")) << "an empty text removes the file";
    lm_write_sidecar_in_dir(nullptr, "here.cfg", "x");
    EXPECT_EQ(read_file_text(dir_ / "here.cfg"), "x\n");
    // A folder of 1100 characters has no expectation of its own; the call only has to return.
    lm_write_sidecar_in_dir(std::string(1100, 'd').c_str(), "rom.cfg", "x");
    lm_write_sidecar_in_dir(nullptr, "missing/rom.cfg", "x"); // a folder that is not there: skipped
    EXPECT_FALSE(std::filesystem::exists(dir_ / "missing"));
}

TEST_F(LauncherModelFiles, InitialisationTakesARememberedImage)
{
    const std::string a = file("a.sfc"), b = file("b.sfc");
    // The host's cache file first, then "rom.cfg", then "disc.cfg"; a remembered image that
    // is gone is passed over; trailing line ends are dropped.
    struct Case {
        const char* what;
        const char* host_cache;
        const char* host_text;
        const char* rom_text;
        const char* disc_text;
        std::string want;
    };
    // An empty rom.cfg counts as nothing remembered, so the third row goes on to disc.cfg. Without
    // a host file name, rom.cfg is still read before disc.cfg.
    const Case cases[] = {
        {"the host's file", "game.cfg", "A\r\n", "B\n", nullptr, a},
        {"then rom.cfg", "game.cfg", "gone.sfc\n", "B\r\n", nullptr, b},
        {"then disc.cfg", "game.cfg", nullptr, "", "A\n", a},
        {"rom.cfg is the host's", nullptr, nullptr, "B", "A", b},
        {"nothing remembered", nullptr, nullptr, nullptr, nullptr, ""},
    };
    // Puts one cache file into the state a row asks for. The old file goes first, so a null text
    // means that no file exists. A leading A or B stands for the path of that image: "A\r\n"
    // becomes the full path of a.sfc and a CRLF, while "gone.sfc\n" is written unchanged.
    auto put = [&](const char* name, const char* text) {
        std::filesystem::remove(dir_ / name);
        if (!text)
            return;
        std::string t = text;
        if (t.rfind("A", 0) == 0)
            t.replace(0, 1, a);
        else if (t.rfind("B", 0) == 0)
            t.replace(0, 1, b);
        write_file(dir_ / name, t);
    };
    for (const Case& c : cases) {
        put("game.cfg", c.host_text);
        put("rom.cfg", c.rom_text);
        put("disc.cfg", c.disc_text);
        fake_launcher_host_fill_zero(&info_);
        info_.console_name = "SUPER NINTENDO";
        info_.rom_cache_file = c.host_cache;
        const LauncherModel& m = init(&info_, nullptr, "");
        EXPECT_EQ(std::string(m.rom_path), c.want) << c.what;
    }
    // A default image that opens wins over every cache.
    put("rom.cfg", "A");
    // The last row removed all three cache files, so rom.cfg naming the first image is the only
    // rival here.
    EXPECT_EQ(std::string(init(&info_, nullptr, b.c_str()).rom_path), b);
    // One that does not open gives way to the cache.
    EXPECT_EQ(std::string(init(&info_, nullptr, "nope.sfc").rom_path), a);
    std::filesystem::remove(dir_ / "rom.cfg");
    // With no cache left, the path that does not open is kept, not cleared.
    EXPECT_STREQ(init(&info_, nullptr, "nope.sfc").rom_path, "nope.sfc");
}

// Builds a 22-byte record: seven letters, a zero byte, the version byte at index 8, twelve digits
// and the check byte. With good_check false the lowest bit of the check byte is flipped, so it is
// sure to be wrong.
std::string password_record(const uint8_t digits[12], bool good_check = true)
{
    // The length is passed because the text holds a zero byte, at which a plain C string would
    // end.
    std::string r("QOZPASS\0\1", 9);
    r.append(reinterpret_cast<const char*>(digits), 12);
    r += (char)(launcher_password_check_byte(digits) ^ (good_check ? 0 : 1));
    return r;
}

TEST_F(LauncherModelFiles, PasswordDisplay)
{
    const uint8_t digits[12] = {1, 2, 3, 4, 5, 6, 7, 8, 8, 7, 6, 5};
    uint8_t nine[12];
    std::memcpy(nine, digits, 12);
    // The check byte is later computed over the changed digits and so matches; only the range rule
    // can reject this record.
    nine[5] = 9;
    // The fold, written out: seed ^ first, then value * multiplier ^ next.
    uint8_t v = (uint8_t)(k_launcher_password_check_seed ^ 1);
    for (int i = 1; i < 12; i++)
        v = (uint8_t)(v * k_launcher_password_check_multiplier) ^ digits[i];
    EXPECT_EQ(launcher_password_check_byte(digits), v);
    // Multiplying by an odd number modulo 256 loses nothing, so two passwords that differ in one
    // digit have different check bytes. An even factor such as 2 would fold both 0 and 128 to 0.
    EXPECT_EQ(k_launcher_password_check_multiplier & 1, 1);

    struct Case {
        const char* what;
        std::string file;
        int offset;
        const char* want;
    };
    const Case cases[] = {
        {"a record at 0", password_record(digits), 0, "1234-5678-8765"},
        {"a record at an offset", std::string(100, 'z') + password_record(digits) + std::string(50, 0), 100,
         "1234-5678-8765"},
        {"a negative offset reads at 0", password_record(digits), -5, "1234-5678-8765"},
        {"a wrong check byte", password_record(digits, false), 0, ""},
        {"a digit out of range", password_record(nine), 0, ""},
        {"a cut record", password_record(digits).substr(0, 21), 0, ""},
        {"another magic", "QOZPASX" + password_record(digits).substr(7), 0, ""},
        {"another version", password_record(digits).replace(8, 1, 1, '\2'), 0, ""},
    };
    for (const Case& c : cases) {
        write_file(dir_ / "save.bin", c.file);
        info_.password_save_path = "save.bin";
        info_.password_offset = c.offset;
        info_.password_text_path = "password.txt";
        // Present in every row, so an empty display also proves that a bad record does not fall
        // back on the text.
        write_file(dir_ / "password.txt", std::string("from the text file\n"));
        EXPECT_STREQ(init().password_display, c.want) << c.what;
    }
    // The text file serves only a host without a game-format file.
    info_.password_save_path = nullptr;
    write_file(dir_ / "password.txt", std::string(200, 'p') + "\r\nsecond line");
    // The 200 letters are cut to 127.
    EXPECT_EQ(std::string(init().password_display), std::string(127, 'p'));
    info_.password_text_path = nullptr;
    EXPECT_STREQ(init().password_display, "");
}

TEST_F(LauncherModelFiles, MemoryCardsAreInspectedAtStart)
{
    LauncherModel* m = &init();
    // One call for each of the two slots.
    EXPECT_EQ(g_fake_launcher_host_calls.memcard_inspect, 2);
    EXPECT_TRUE(m->memcard_inspected[0] && m->memcard_inspected[1]);
    EXPECT_TRUE(m->memcard_formatted[0]);
    EXPECT_EQ(m->memcard_block_mask[0], 0x5) << "blocks 0 and 2";
    settings_.memcard_path[1][0] = 0;
    info_.memcard_inspect = [](const char*, SkiffLauncherCMemcard* out) -> int32_t {
        out->formatted = 0;
        // Any value other than zero marks a block as used, and block 14 is bit 14, 0x4000. The
        // other entries are not written, so the exact mask also needs the struct to arrive
        // cleared.
        out->block_used[14] = 9;
        return 1;
    };
    m = &init();
    EXPECT_EQ(m->memcard_block_mask[0], 0x4000);
    EXPECT_FALSE(m->memcard_formatted[0]);
    EXPECT_FALSE(m->memcard_inspected[1]) << "no card in slot 1";
    info_.memcard_inspect = [](const char*, SkiffLauncherCMemcard*) -> int32_t { return 0; };
    m = &init();
    EXPECT_FALSE(m->memcard_inspected[0]);
    // Slots are 0 and 1; an index past them and a null model must both simply return.
    lm_inspect_memcard(m, 2);
    lm_inspect_memcard(nullptr, 0);
}

} // namespace
