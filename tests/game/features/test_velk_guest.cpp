// The localisation layer end to end with a guest program of ours (velk_files) on the
// localisation disc in the CD-ROM drive: a plugin's activation mounts a changed LOAD_U.ARC,
// the executable's row reaches guest RAM only once the guest has entered 0x800DAE8C and its
// table's first word reads 28, and the drive reads through the patched row exactly the bytes
// the Python packer makes of the changed members. Then the real activations (translation,
// Japanese media, movies with and without a pack) with the guest reading a translated
// bank, the title scene and movie sectors through the rows they patched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include "game/features/velk_glyphs.h"
#include "game/features/velk_localization.h"
#include "mods/runtime/mod_guest_hooks.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/psx_mod_plugin.h"
#include "runtime/media/cdrom/cdrom.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/mods/runtime/live_fixture.h"
#include "tests/support/guest_runner.h"

using namespace velk_localization;

namespace {

std::vector<VelkLanguage::Member> s_mounted; // what the test plugin mounted

// The language ids' publishing hooks under an id of the test's: the real ids also run their
// activations, which need their own resources.
int publish_hooks()
{
    // Both fixtures call this, but the static registers the two hooks once per process. The single
    // & evaluates both sides, so the vblank hook is registered even if the first registration
    // fails, and the result is 1 just when both gave 1.
    static const int hooks = psx_mod_register_function_entry_plugin("test.velk-publish", k_velk_exe_entry, entry)
                             & psx_mod_register_vblank_plugin("test.velk-publish", publish);
    return hooks;
}

// Changes the cached list in place, since mount_archive packs what the cache holds for row 64,
// then keeps a copy for the test to pack with Python. An exception ends in fail() instead of
// leaving the activation, and s_mounted is then not filled, which the test's size check catches.
void mount_changed_load_u(void)
{
    try {
        std::vector<VelkLanguage::Member>& m = archive(file_index("ARC/LOAD_U.ARC"));
        // 9000 bytes take five sectors (10240 bytes) once padded, so the members after this one
        // have to move.
        m[0].data.assign(9000, 0x3C);
        mount_archive(64);
        s_mounted = m;
    } catch (const std::exception& e) {
        fail(e.what());
    }
}

// SetUp installs a plan of the two test plugins but activates nothing. The test itself runs the
// activations, enables the disc patches and puts the disc in the drive.
class VelkGuest : public DispatchTest {
protected:
    void SetUp() override
    {
        setenv("PSX_FORCE_INTERP", "1", 1); // the program has no translation
        DispatchTest::SetUp();
        // Static, so that a further test of this fixture in the same process does not register the
        // id again; the assert still checks the first result each time.
        static const int registered = psx_mod_register_activation_plugin("test.velk-mount", mount_changed_load_u);
        ASSERT_EQ(registered, 1);
        ASSERT_EQ(publish_hooks(), 1);
        live_ = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
        fill_tables_from_disc(tables_.tables(), velk_disc_refs(), digests_);
        CorvaneV4::ModResolution plan = plan_of({});
        plan.plugins.push_back({"test.velk-mount", "p", "m", false, false});
        plan.plugins.push_back({"test.velk-publish", "p", "t", false, false});
        ASSERT_TRUE(live_->install(std::move(plan)));
    }
    void TearDown() override
    {
        // The cached archives and patches go before the disc they were made from, and the drive is
        // then left without the disc the test gave it. The variable is unset last, so that later
        // tests in the process are not forced into the interpreter.
        reset();
        live_.reset();
        cdrom_init(nullptr);
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }

    InstalledTables tables_;
    std::unique_ptr<LiveDisc> live_;
    std::vector<std::string> digests_;
    ScratchDir dir_;
};

} // namespace

TEST_F(VelkGuest, TheDriveReadsTheMountedArchiveThroughThePublishedRow)
{
    const std::vector<uint8_t> original = read_file_bytes(velk_disc("tree/ARC/LOAD_U.ARC"));
    // The mounted file is packed over the disc file's own first sector, so the reference packer
    // needs the same 2048 bytes to give equal output.
    const std::vector<uint8_t> header(original.begin(), original.begin() + 2048);
    CorvaneV4::mod_runtime_activate_plugins();
    // Three members show that the mount went through, as the copy is made after it; the three
    // patches are the row's sector, size and first word.
    ASSERT_EQ(s_mounted.size(), 3u);
    ASSERT_EQ(state().patches.size(), 3u);
    CorvaneV4::mod_runtime_enable_disc_patches();
    cdrom_init(velk_disc("velk.cue").c_str());

    const VelkFileContract& c = tables_.tables().VELKFileContracts[64];
    const uint32_t row = 0x800F0E18 + 12 * 64;
    // The table's first word starts at 0, so the publishing condition cannot hold until the guest
    // program has stored 28 there. The row, at 0x800F0E18 + 768 = 0x800F1118, gets the contract's
    // words, which are the ones its patches expect to find.
    psx_host_write_word(0x800F0E18, 0);
    psx_host_write_word(row, c.sector);
    psx_host_write_word(row + 4, c.size);
    psx_host_write_word(row + 8, c.first_word);
    // The counter may already have counted in this process, so the test compares the difference
    // and not the value.
    const uint64_t before = mod_counter_value("velk.language.tables_published");
    run_guest("velk_files", nullptr);
    ASSERT_TRUE(run.exited) << run.out;
    ASSERT_EQ(run.exit_code, 0) << run.out;

    // The guest program leaves its samples of the row from 0x80100000 on: the sector word at three
    // moments, then the size and the first word. The first two samples must still be the
    // contract's sector, and the third the patched one.
    EXPECT_EQ(psx_read_word(0x80100000), c.sector) << "not at a vblank before the entry";
    EXPECT_EQ(psx_read_word(0x80100004), c.sector) << "not before the table's first word reads 28";
    const std::vector<uint8_t> expected = python_pack(dir_, s_mounted, header);
    EXPECT_EQ(psx_read_word(0x80100008), state().patches[0].value);
    EXPECT_NE(psx_read_word(0x80100008), c.sector);
    EXPECT_EQ(psx_read_word(0x8010000C), uint32_t(expected.size()));
    EXPECT_EQ(psx_read_word(0x80100010), 3u);
    EXPECT_EQ(mod_counter_value("velk.language.tables_published"), before + 1);
    // The guest's reads land at 0x80120000. The length comes from the Python pack, which the size
    // word above has already been checked against.
    std::vector<uint8_t> read(expected.size());
    for (size_t k = 0; k < read.size(); k++)
        read[k] = uint8_t(psx_read_byte(0x80120000 + uint32_t(k)));
    EXPECT_EQ(sha256_hex(read), sha256_hex(expected));
}

namespace {

// A plugin's activation is a plain function without captures, so the test's lambda reaches it
// through this variable. The lambdas capture locals of the test body by reference and must not run
// after it; TearDown clears them.
std::function<void()> s_fill; // the test's game data, put in the caches at activation

void fill_caches()
{
    // The movie tests set no s_fill, and calling an empty std::function would throw.
    if (s_fill)
        s_fill();
}

// Gives the data of the first member with this id as a reference into the cached list, so
// assigning to it changes what a later mount of the row packs. It holds only until that list is
// replaced or resized.
std::vector<uint8_t>& cached_member(uint32_t row, uint32_t id)
{
    for (VelkLanguage::Member& m : archive(row))
        if (m.id == id)
            return m.data;
    throw std::runtime_error("no member");
}

// Unlike VelkGuest, SetUp stops before a plan is installed: each test builds its own and hands it
// to read_through, which does the rest. A test that needs game data must set s_fill before that
// call.
class VelkGuestActivations : public DispatchTest {
protected:
    void SetUp() override
    {
        setenv("PSX_FORCE_INTERP", "1", 1);
        DispatchTest::SetUp();
        static const int registered = psx_mod_register_activation_plugin("test.velk-fill", fill_caches);
        ASSERT_EQ(registered, 1);
        ASSERT_EQ(publish_hooks(), 1);
        live_ = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
        velk_scan_packages(live_->dir().path() / "mods", velk_disc("velk.cue"));
        fill_tables_from_disc(tables_.tables(), velk_disc_refs(), digests_);
    }
    void TearDown() override
    {
        s_fill = nullptr;
        reset();
        live_.reset();
        cdrom_init(nullptr);
        DispatchTest::TearDown();
        unsetenv("PSX_FORCE_INTERP");
    }

    // Runs the plan's activations (the caches filled first, publishing last), puts every
    // patched word's US value in RAM and has velk_files read through the row at row (sizes
    // in units of unit); the bytes it read, as many as the published row names.
    std::vector<uint8_t> read_through(CorvaneV4::ModResolution plan, uint32_t row, uint32_t unit)
    {
        // At the front, so that the real activations find the test's members already in the cache
        // when they ask for an archive.
        plan.plugins.insert(plan.plugins.begin(), {"test.velk-fill", "p", "fill", false, false});
        plan.plugins.push_back({"test.velk-publish", "p", "t", false, false});
        // EXPECT and not ASSERT here and below, because a gtest ASSERT returns without a value and
        // cannot be used in a function that returns one.
        EXPECT_TRUE(live_->install(std::move(plan)));
        CorvaneV4::mod_runtime_activate_plugins();
        CorvaneV4::mod_runtime_enable_disc_patches();
        cdrom_init(velk_disc("velk.cue").c_str());
        EXPECT_FALSE(state().patches.empty());
        for (const Patch& p : state().patches)
            psx_host_write_word(p.address, p.expected);
        // As long as this word is not 28 nothing is published, so the guest starts from the
        // expected words written above.
        psx_host_write_word(0x800F0E18, 0);
        psx_host_write_word(0x80100018, row);
        psx_host_write_word(0x80100014, unit);
        run_guest("velk_files", nullptr);
        EXPECT_TRUE(run.exited) << run.out;
        EXPECT_EQ(run.exit_code, 0) << run.out;
        // Stays 0 when no patch names the row, so a row the activation left alone fails the
        // comparison below unless its sector reads 0.
        uint32_t published = 0;
        for (const Patch& p : state().patches)
            if (p.address == row)
                published = p.value;
        EXPECT_EQ(psx_read_word(0x80100008), published) << "the row as the activation patched it";
        const uint32_t size = psx_read_word(0x8010000C);
        // Movie rows count 2336 bytes a sector, of which the guest stores 2048: a size of 7008 is
        // 3 sectors and 6144 bytes read. With unit 0 the size is already the byte count.
        std::vector<uint8_t> read(unit ? size / unit * 2048 : size);
        for (size_t k = 0; k < read.size(); k++)
            read[k] = uint8_t(psx_read_byte(0x80120000 + uint32_t(k)));
        return read;
    }

    InstalledTables tables_;
    std::unique_ptr<LiveDisc> live_;
    std::vector<std::string> digests_;
};

// The first call, with no buffer, asks for the size, and the second fills a buffer of that size.
// The file comes from the disc with its replacements, so it serves as the host's view of what the
// guest read.
std::vector<uint8_t> disc_file(const char* path)
{
    uint32_t n = 0;
    EXPECT_EQ(psx_mod_read_disc_file(path, nullptr, 0, &n), 1);
    std::vector<uint8_t> file(n);
    EXPECT_EQ(psx_mod_read_disc_file(path, file.data(), n, &n), 1);
    return file;
}

} // namespace

TEST_F(VelkGuestActivations, TheGuestReadsTheTranslatedBank)
{
    const ScratchDir inputs;
    ASSERT_EQ(run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/features/velk_translation.py",
                           inputs.path().string()})
                  .status,
              0);
    // Banks 0, 1 and 2 go into member 0x15 of rows 75, 77 and 78. The guest reads row 78, so the
    // message checked at the end comes from bank 2.
    s_fill = [&] {
        cached_member(64, k_velk_font_member) = read_file_bytes(inputs / "font.bin");
        const uint32_t rows[3] = {75, 77, 78};
        for (uint32_t b = 0; b < 3; b++)
            cached_member(rows[b], 0x15) = read_file_bytes(inputs / ("bank" + std::to_string(b) + ".bin"));
    };
    const std::vector<uint8_t> read =
        read_through(plan_with_resource(read_file_bytes(inputs / "catalog_main.json"), "catalog", "velk.translation",
                                        "velk.localization", "translation"),
                     0x800F0E18 + 12 * 78, 0);
    const std::vector<uint8_t> file = disc_file("ARC/PL02_U.ARC");
    EXPECT_EQ(sha256_hex(read), sha256_hex(file));
    std::vector<uint8_t> bank;
    for (const VelkLanguage::Member& m : VelkLanguage::unpack(read))
        if (m.id == 0x15)
            bank = m.data;
    const auto messages = VelkLanguage::messages(bank);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages[0], (std::vector<uint8_t>{0x51, 0x10, 0x72, 0x10, 0x6F, 0x10, 0x64, 0xB0})) << "Hola";
}

TEST_F(VelkGuestActivations, TheGuestReadsTheJapaneseTitleSceneAndCueTables)
{
    const ScratchDir& d = velk_donor("");
    const nlohmann::json f = nlohmann::json::parse(read_file_text(d / "facts.json"));
    s_fill = [&] {
        const std::pair<uint32_t, const char*> us[] = {{64, "LOAD_U"}, {113, "ST0E_U0"}, {51, "COL0E_U0"}, {66, "ONPARE1"}};
        // Replaces the whole cached list of each row, so the activation works on the donor
        // fixture's US archives and not on the disc's own.
        for (const auto& [row, name] : us)
            archive(row) = VelkLanguage::unpack(read_file_bytes(d / ("us_" + std::string(name) + ".arc")));
    };
    CorvaneV4::ModResolution plan = plan_with_resource(read_file_bytes(d / "donor.2336"), "japanese-disc",
                                                       "velk.japanese-media", "velk.localization", "japanese-media");
    velk_set_option(plan, "velk.localization", "japanese-media", "voices", "true");
    velk_set_option(plan, "velk.localization", "japanese-media", "title-screen", "true");
    const std::vector<uint8_t> read = read_through(std::move(plan), 0x800F0E18 + 12 * 113, 0);
    EXPECT_EQ(sha256_hex(read), sha256_hex(disc_file("ARC/ST0E_U0.ARC")));
    std::vector<uint8_t> sprites;
    for (const VelkLanguage::Member& m : VelkLanguage::unpack(read))
        if (m.id == 18)
            sprites = m.data;
    EXPECT_EQ(sprites, unhex(f["sprite_expected"]));
    // The words and cue tables published with it.
    EXPECT_EQ(psx_read_word(0x800F21A0), 0x0C0B1312u);
    EXPECT_EQ(psx_read_word(0x800F16DC), f["palettes"][15].get<uint32_t>());
    // Six pointers, four bytes apart, each followed to its table in guest RAM; a table is compared
    // over the length of its expected bytes.
    for (uint32_t i = 0; i < 6; i++) {
        const uint32_t at = psx_read_word(0x800F19F4 + 4 * i);
        const std::vector<uint8_t> cue = unhex(f["cues"][i]);
        for (size_t k = 0; k < cue.size(); k++)
            ASSERT_EQ(psx_read_byte(at + uint32_t(k)), cue[k]) << "table " << i << " byte " << k;
    }
}

TEST_F(VelkGuestActivations, TheGuestReadsTheDonorsMoviesThroughTheRewrittenRows)
{
    const ScratchDir& d = velk_donor("");
    CorvaneV4::ModResolution plan = plan_with_resource(read_file_bytes(d / "donor.2336"), "japanese-disc",
                                                       "velk.japanese-fmvs", "velk.japanese-fmvs", "japanese-fmvs");
    velk_set_option(plan, "velk.japanese-fmvs", "japanese-fmvs", "subtitles", "none");
    // Row 5 of the movie table, at 0x800F1490 + 60 = 0x800F14CC.
    const std::vector<uint8_t> read = read_through(std::move(plan), 0x800F1490 + 12 * 5, 2336);
    EXPECT_EQ(read, read_file_bytes(d / "tree" / "STR" / "VELK.STR"));
    EXPECT_NE(psx_read_word(0x800F1490), 0x3293u) << "the publisher logo's row too";
    EXPECT_EQ(psx_read_word(0x800F1494), 2336u);
}

TEST_F(VelkGuestActivations, TheGuestReadsAFanPackMovie)
{
    const ScratchDir dir;
    ASSERT_EQ(run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/features/velk_fmv.py",
                           (dir / "pack.velkfmv").string(), "3,1,2,1,1,1,1,1,1,4"})
                  .status,
              0);
    const std::vector<uint8_t> pack = read_file_bytes(dir / "pack.velkfmv");
    CorvaneV4::ModResolution plan =
        plan_with_resource(pack, "english-movies", "velk.japanese-fmvs", "velk.japanese-fmvs", "japanese-fmvs");
    velk_set_option(plan, "velk.japanese-fmvs", "japanese-fmvs", "subtitles", "en");
    // With a pack no patch covers this row, so read_through does not write it; the US value is put
    // there by hand for the last check.
    psx_host_write_word(0x800F1490, 0x3293);
    const std::vector<uint8_t> read = read_through(std::move(plan), 0x800F149C, 2336);
    // An ASSERT, since the loop below reads 2048 bytes for each of three sectors and would run
    // past a shorter result.
    ASSERT_EQ(read.size(), 3u * 2048);
    // The pack's first 2336 bytes are skipped, and so are the 8 bytes before each sector's data:
    // sector 0 starts at 2336 + 8 = 2344, sector 2 at 7016.
    for (uint32_t s = 0; s < 3; s++)
        EXPECT_TRUE(std::equal(read.begin() + 2048 * s, read.begin() + 2048 * (s + 1),
                               pack.begin() + 2336 * (1 + s) + 8))
            << "sector " << s;
    EXPECT_EQ(psx_read_word(0x800F1490), 0x3293u) << "a pack leaves the logo's row";
}
