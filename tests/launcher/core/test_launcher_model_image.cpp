// The chosen game image: its size text, the digests of a cartridge against the host's list
// (Python computes the expected ones over the bytes after any copier header), the disc set
// with its stems and sibling search, the host's disc check and the BIOS status.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/launcher/core/launcher_model_fixture.h"
#include "tests/support/process_run.h"

namespace {

// Gives the launcher model generated images, disc sets and host callbacks, and checks what it
// records about the chosen image. A test describes the host in info_, calls init, and then reads
// the model or drives it on with calls such as launcher_model_set_rom. For cartridges,
// cartridge_host clears the host first and list_digests_of then fills in the listed digests, so
// that order matters. The expected digests come from a Python script, which keeps them independent
// of the C++ hashing under test. Disc arrays and digest lists are handed over as pointers and must
// outlive the calls that use them.
const std::string k_ref = std::string(CORVANE_SOURCE_DIR) + "/tests/launcher/core/rom_patch_ref.py";

// Holds the storage behind the digest lists. info_.rom_sha1 points into sha1_list_, whose second
// entry points into sha1_, so these are members and not locals of the helper.
class LauncherModelImage : public LauncherModelTest {
protected:
    // A cartridge host (no disc set, no BIOS) listing the digests of want, as Python gives them.
    void list_digests_of(const std::vector<uint8_t>& want)
    {
        const std::string path = (dir_ / "want.bin").string();
        write_file(path, want);
        const ProcessRun ref = run_process({"python3", k_ref, "digests", path});
        // ASSERT_EQ can only stand in a function that returns void, so the digests reach the tests
        // through members. It leaves this helper only, not the test that called it.
        ASSERT_EQ(ref.status, 0) << ref.err;
        std::istringstream in(ref.out);
        std::string crc, sha256;
        in >> crc >> sha1_ >> sha256;
        info_.rom_crc32 = (uint32_t)std::stoul(crc, nullptr, 16);
        info_.rom_crc32_valid = 1;
        // Two hex characters make one byte: byte 0 comes from characters 0 and 1, byte 31 from 62
        // and 63. They go to the second row while the first stays zero, so a match shows that the
        // search goes past the first entry.
        for (int i = 0; i < 32; i++)
            sha256_[1][i] = (uint8_t)std::stoul(sha256.substr(2 * i, 2), nullptr, 16);
        info_.rom_sha256 = sha256_;
        info_.rom_sha256_count = 2;
        // The null first entry has to be passed over before the real digest is reached.
        sha1_list_[0] = nullptr;
        // The pointer goes stale when sha1_ is assigned again, so it is taken anew on every call,
        // after the digests are read.
        sha1_list_[1] = sha1_.c_str();
        info_.rom_sha1 = sha1_list_;
        info_.rom_sha1_count = 2;
    }
    void cartridge_host()
    {
        // Also drops the digests an earlier row listed; until list_digests_of runs again nothing
        // can be verified.
        fake_launcher_host_fill_zero(&info_);
        info_.console_name = "SUPER NINTENDO";
        info_.title = "Cartridge";
    }

    std::string sha1_;
    const char* sha1_list_[2] = {};
    uint8_t sha256_[2][32] = {};
};

// Fills n bytes from a 32-bit generator whose unsigned arithmetic wraps by definition, so the same
// size and seed give the same image on every run. The top byte is used because the low bits of
// such a generator repeat quickly: with an odd factor and an odd addend, the lowest bit just flips
// at each step.
std::vector<uint8_t> pattern(size_t n, uint32_t seed)
{
    std::vector<uint8_t> b(n);
    for (auto& v : b)
        v = (uint8_t)((seed = seed * 1664525 + 1013904223) >> 24);
    return b;
}

TEST_F(LauncherModelImage, CartridgeDigestsSkipTheCopierHeader)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        size_t header;
        const char* size_text;
    };
    // 41472 bytes leave a remainder of 512 when divided by 1024, so this image fits the 512-byte
    // rule too, and the magic written next has to win. At about 0.0395 MiB it shows as 0.04 MB,
    // and its 0.3 Mbit shows as 0.
    std::vector<uint8_t> nes = pattern(1024 * 40 + 512, 3);
    std::memcpy(nes.data(), "NES\x1a", 4);
    // Both sides of the limit: 16 bytes are a header with nothing behind it, 17 leave a single
    // byte to hash.
    const std::vector<uint8_t> nes16(nes.begin(), nes.begin() + 16), nes17(nes.begin(), nes.begin() + 17);
    const Case cases[] = {
        {"1 MiB", pattern(1 << 20, 1), 0, "1.00 MB (8 Mbit)"},
        {"1 MiB and a 512-byte header", pattern((1 << 20) + 512, 2), 512, "1.00 MB (8 Mbit)"},
        {"the 16-byte header wins over 512", nes, 16, "0.04 MB (0 Mbit)"},
        {"a tiny image", pattern(17, 4), 0, "0.00 MB (0 Mbit)"},
        {"sixteen bytes with the header's magic are hashed whole", nes16, 0, "0.00 MB (0 Mbit)"},
        {"seventeen are not", nes17, 16, "0.00 MB (0 Mbit)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cartridge_host();
        // The listed digests cover only the bytes after the header, while the file below is
        // written whole. All three kinds match only if the model skips exactly c.header bytes.
        list_digests_of(std::vector<uint8_t>(c.file.begin() + (long)c.header, c.file.end()));
        const std::string path = (dir_ / "game.sfc").string();
        write_file(path, c.file);
        const LauncherModel& m = init(&info_, nullptr, path.c_str());
        EXPECT_TRUE(m.rom_loaded);
        EXPECT_STREQ(m.rom_display_name, "game.sfc");
        EXPECT_STREQ(m.rom_size_text, c.size_text);
        EXPECT_TRUE(m.rom_crc32_ok);
        EXPECT_TRUE(m.rom_sha256_ok);
        EXPECT_TRUE(m.rom_sha1_ok);
        EXPECT_EQ(m.rom_sha1_hex, sha1_);
        EXPECT_TRUE(launcher_model_rom_verified(&m));
    }
    // Headers are skipped only by the rules: a 512-byte remainder is hashed whole once the
    // image begins with the 16-byte header's magic.
    cartridge_host();
    list_digests_of(std::vector<uint8_t>(nes.begin() + 512, nes.end()));
    const std::string path = (dir_ / "nes.bin").string();
    write_file(path, nes);
    EXPECT_FALSE(init(&info_, nullptr, path.c_str()).rom_crc32_ok);
}

TEST_F(LauncherModelImage, ListedDigestsEachKindOnItsOwn)
{
    const std::vector<uint8_t> rom = pattern(4096, 9);
    const std::string path = (dir_ / "game.sfc").string();
    write_file(path, rom);
    cartridge_host();
    list_digests_of(rom);
    std::string upper = sha1_;
    // The cast keeps the argument in the range toupper accepts, whether plain char is signed or
    // not.
    for (char& c : upper)
        c = (char)std::toupper((unsigned char)c);
    // Also serves the short case: 41 characters from the start, 39 when read from the third one.
    const std::string longer = sha1_ + "0";
    struct Case {
        const char* what;
        const char* sha1;
        bool ok;
    };
    const Case cases[] = {{"upper case", upper.c_str(), true},
                          {"41 characters", longer.c_str(), false},
                          {"39 characters", longer.c_str() + 2, false},
                          {"another digest", "0000000000000000000000000000000000000000", false}};
    for (const Case& c : cases) {
        // Only the SHA-1 entry changes. The listed CRC-32 and SHA-256 still match, so a false
        // verdict comes from the SHA-1 alone: each listed kind has to match.
        sha1_list_[1] = c.sha1;
        LauncherModel& m = init(&info_, nullptr, path.c_str());
        EXPECT_EQ(m.rom_sha1_ok, c.ok) << c.what;
        // The image's own digest is recorded whether or not the list holds it.
        EXPECT_EQ(m.rom_sha1_hex, sha1_) << c.what;
        EXPECT_EQ(launcher_model_rom_verified(&m), c.ok) << c.what;
    }
    // Without a SHA-1 list nothing is hashed with it, and the other two kinds decide.
    info_.rom_sha1 = nullptr;
    // The count still says 2, so the null list pointer alone must keep the entries from being
    // read.
    LauncherModel* m = &init(&info_, nullptr, path.c_str());
    EXPECT_STREQ(m->rom_sha1_hex, "");
    EXPECT_TRUE(launcher_model_rom_verified(m));
    info_.rom_crc32 ^= 1;
    m = &init(&info_, nullptr, path.c_str());
    EXPECT_FALSE(m->rom_crc32_ok);
    EXPECT_TRUE(m->rom_sha256_ok);
    EXPECT_FALSE(launcher_model_rom_verified(m));
    // The listed CRC-32 is still the wrong one, but without the valid flag it is ignored and the
    // SHA-256 decides.
    info_.rom_crc32_valid = 0;
    EXPECT_TRUE(launcher_model_rom_verified(&init(&info_, nullptr, path.c_str())));
    // A host listing nothing verifies nothing.
    cartridge_host();
    EXPECT_FALSE(launcher_model_rom_verified(&init(&info_, nullptr, path.c_str())));
    EXPECT_FALSE(launcher_model_rom_verified(nullptr));
}

TEST_F(LauncherModelImage, UnreadableImagesShowNoSize)
{
    cartridge_host();
    // A listed CRC-32 gives the model something to compare with, so the false results below are
    // not just those of a host that lists nothing.
    info_.rom_crc32_valid = 1;
    info_.rom_crc32 = 1;
    const std::string sparse = (dir_ / "huge.sfc").string();
    write_file(sparse, std::string());
    // 3 GiB is more than a signed 32-bit size can hold. The cast comes before the shift because 3
    // << 30 does not fit in an int.
    std::filesystem::resize_file(sparse, (uint64_t)3 << 30);
    const std::string missing = (dir_ / "missing.sfc").string();
    const std::string empty = file("empty.sfc", 0);
    for (const std::string& path : {sparse, missing, empty}) {
        const LauncherModel& m = init(&info_, nullptr, path.c_str());
        // Loaded means that a path was chosen, not that the file could be read.
        EXPECT_TRUE(m.rom_loaded) << path;
        EXPECT_STREQ(m.rom_size_text, "--") << path;
        EXPECT_FALSE(m.rom_crc32_ok) << path;
        EXPECT_FALSE(m.rom_sha256_ok || m.rom_sha1_ok) << path;
    }
    LauncherModel& m = init(&info_, nullptr, nullptr);
    EXPECT_FALSE(m.rom_loaded);
    EXPECT_STREQ(m.rom_display_name, "(none)");
    launcher_model_set_rom(&m, (std::string(600, 'a') + "/x.sfc").c_str());
    // 606 characters are cut to 511, which leaves room for the terminator in 512 bytes.
    EXPECT_EQ(std::strlen(m.rom_path), 511u);
    EXPECT_STREQ(launcher_model_effective_rom_path(&m), m.rom_path);
    // Set by hand to show that a patched image takes precedence. The next launcher_model_set_rom
    // clears it again, as checked below.
    std::strcpy(m.patched_rom_path, "patched.sfc");
    EXPECT_STREQ(launcher_model_effective_rom_path(&m), "patched.sfc");
    const std::string long_name = "roms/" + std::string(200, 'n') + ".sfc";
    launcher_model_set_rom(&m, long_name.c_str());
    // The folder is dropped first, then the name is cut to 127 characters, so the extension is
    // lost here.
    EXPECT_EQ(std::string(m.rom_display_name), std::string(127, 'n'));
    launcher_model_set_rom(&m, "a\\b\\c.sfc");
    EXPECT_STREQ(m.rom_display_name, "c.sfc");
    EXPECT_STREQ(m.patched_rom_path, "");
    EXPECT_STREQ(launcher_model_effective_rom_path(nullptr), "");
}

TEST_F(LauncherModelImage, DiscSetStemsAndSelection)
{
    const std::string disc1 = file("Game (Disc 1).cue"), disc2 = file("Game (Disc 2).cue");
    // The first two discs leave number and label open, so these follow from the position: index 1
    // becomes number 2 and "Disc 2". The third keeps its own number 7 and label. Only the first
    // path names a file that exists, hence one ready disc.
    const SkiffLauncherCDisc discs[3] = {{0, "", disc1.c_str()}, {0, nullptr, "elsewhere/disc2.cue"}, {7, "Bonus", "bonus.cue"}};
    info_.discs = discs;
    info_.disc_count = 3;
    LauncherModel& m = init(&info_, &settings_, disc1.c_str());
    EXPECT_EQ(launcher_model_disc_count(&m), 3);
    EXPECT_EQ(launcher_model_disc_selected(&m), 0);
    EXPECT_EQ(launcher_model_disc_number(&m, 1), 2);
    EXPECT_EQ(launcher_model_disc_number(&m, 2), 7);
    // An index past the set gives 0, which no disc of this set has as its number.
    EXPECT_EQ(launcher_model_disc_number(&m, 3), 0);
    EXPECT_STREQ(launcher_model_disc_label(&m, 0), "Disc 1");
    EXPECT_STREQ(launcher_model_disc_label(&m, 1), "Disc 2");
    EXPECT_STREQ(launcher_model_disc_label(&m, 2), "Bonus");
    EXPECT_STREQ(launcher_model_disc_label(&m, -1), "");
    EXPECT_STREQ(launcher_model_disc_suggested_name(&m, 1), "disc2.cue");
    EXPECT_EQ(launcher_model_discs_ready_count(&m), 1);

    // A stem equal up to letter case selects its disc and keeps that disc's path.
    const std::string other = file("DISC2.BIN");
    launcher_model_set_rom(&m, other.c_str());
    EXPECT_EQ(m.selected_disc, 1);
    // An empty entry means that nothing overrides the host's path, which launcher_model_disc_path
    // then returns.
    EXPECT_STREQ(m.disc_paths[1], "");
    EXPECT_STREQ(launcher_model_disc_path(&m, 1), "elsewhere/disc2.cue");
    // The settings store the disc's number, not its index.
    EXPECT_EQ(m.settings.disc_number, 2);
    // No match: the path goes to the selected disc.
    launcher_model_set_rom(&m, disc2.c_str());
    EXPECT_EQ(m.selected_disc, 1);
    EXPECT_EQ(launcher_model_disc_path(&m, 1), disc2);
    // Selecting a disc loads its effective path; the selected one again changes nothing.
    launcher_model_select_disc(&m, 2);
    // The disc becomes the selected one though its file does not exist; only its size stays
    // unknown.
    EXPECT_STREQ(m.rom_path, "bonus.cue");
    EXPECT_EQ(m.settings.disc_number, 7);
    EXPECT_STREQ(m.rom_size_text, "--");
    // Index 5 is outside the set of three and is ignored.
    launcher_model_select_disc(&m, 5);
    EXPECT_EQ(m.selected_disc, 2);
    launcher_model_set_disc_path(&m, 2, disc1.c_str());
    EXPECT_EQ(std::string(m.rom_path), disc1) << "the selected disc's new path is loaded";
    EXPECT_EQ(m.selected_disc, 0) << "and found again as the first disc";
    launcher_model_set_disc_path(&m, 1, nullptr);
    // A null path removes the override set earlier, and the host's own path shows again.
    EXPECT_STREQ(launcher_model_disc_path(&m, 1), "elsewhere/disc2.cue");
    // A stored disc number beyond the set selects the last disc.
    settings_.disc_number = 9;
    EXPECT_EQ(init(&info_, &settings_, nullptr).selected_disc, 2);
}

TEST_F(LauncherModelImage, SiblingDiscsFoundByTheirNumber)
{
    struct Case {
        const char* first;
        const char* second;
        const char* present;
        int found;
    };
    // Only a whole number is exchanged, so the 1 in "Disc 12" must not turn into "Disc 22". Letter
    // case does not matter, "CD" works like "Disc", and where the number stands in both folder and
    // file name, both change.
    const Case cases[] = {
        {"Game (Disc 1).cue", "Game (Disc 2).cue", "Game (Disc 2).cue", 1},
        {"Game Disc1.cue", "Game Disc2.cue", "Game Disc2.cue", 1},
        {"game (DISC 1).cue", "x.cue", "game (DISC 2).cue", 1},
        {"Game CD1.cue", "x.cue", "Game CD2.cue", 1},
        {"Game (Disc 12).cue", "x.cue", "Game (Disc 22).cue", 0},
        {"Game (Disc 12).cue", "x.cue", "Game (Disc 2)2.cue", 0},
        {"Disc 1/Game Disc 1.cue", "x.cue", "Disc 2/Game Disc 2.cue", 1},
        {"Game (Disc 1).cue", "x.cue", "nothing.cue", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        // Files of an earlier row would be found by a later one: the second disc of the first row
        // would satisfy the last row, which expects nothing.
        std::filesystem::remove_all(dir_ / "set");
        const std::string first = (dir_ / "set" / c.first).string();
        write_file(first, std::string("x"));
        write_file(dir_ / "set" / c.present, std::string("x"));
        const std::string second = (dir_ / "set" / c.second).string();
        // The second disc has a bare name while its file lies in the "set" folder, so it does not
        // open from the working folder and the search has a gap to fill.
        const SkiffLauncherCDisc discs[2] = {{1, "Disc 1", first.c_str()}, {2, "Disc 2", c.second}};
        info_.discs = discs;
        info_.disc_count = 2;
        LauncherModel& m = init(&info_, &settings_, first.c_str());
        EXPECT_EQ(launcher_model_autofill_sibling_discs(&m), c.found);
        if (c.found) {
            EXPECT_EQ(std::string(launcher_model_disc_path(&m, 1)), (dir_ / "set" / c.present).string());
            EXPECT_EQ(launcher_model_discs_ready_count(&m), 2);
        }
        EXPECT_EQ(std::string(m.rom_path), first) << "the chosen disc stays";
    }
    // One disc: nothing to search.
    const std::string only = file("Solo Disc 1.cue");
    const SkiffLauncherCDisc one[1] = {{1, "", only.c_str()}};
    info_.discs = one;
    info_.disc_count = 1;
    // The same call on a set of one has no other disc to look for and reports 0.
    EXPECT_EQ(launcher_model_autofill_sibling_discs(&init()), 0);
}

// The disc check's answer, with every text filled to its array's end (no terminator).
int32_t full_disc_answer(const char*, SkiffLauncherCDiscVerify* out)
{
    std::memset(out->serial, 'S', sizeof out->serial);
    std::memset(out->region, 'R', sizeof out->region);
    std::memset(out->fingerprint, 'f', sizeof out->fingerprint);
    std::memset(out->note, 'n', sizeof out->note);
    // Any value but zero means yes; the model is expected to store it as 1.
    out->iso_header_ok = 5;
    out->verdict = 2;
    out->track_count = 3;
    out->expected_match = 0;
    return 1;
}

TEST_F(LauncherModelImage, DiscCheckCopiedWithinItsCaps)
{
    const std::string disc = file("game.cue");
    info_.disc_verify = full_disc_answer;
    LauncherModel* m = &init(&info_, &settings_, disc.c_str());
    // The source texts have no terminator, so the model must stop at its own array size and add
    // one. Without it these comparisons would read past the field.
    EXPECT_EQ(std::string(m->disc_check.serial), std::string(15, 'S'));
    EXPECT_EQ(std::string(m->disc_check.region), std::string(7, 'R'));
    EXPECT_EQ(std::string(m->disc_check.fingerprint), std::string(64, 'f'));
    EXPECT_EQ(std::string(m->disc_check.note), std::string(159, 'n'));
    EXPECT_EQ(m->disc_check.iso_header_ok, 1);
    EXPECT_EQ(m->disc_check.verdict, 2);
    EXPECT_EQ(m->disc_check.track_count, 3);

    // The fake host's check as start-up answers it.
    fake_launcher_host_fill(&info_, nullptr, nullptr);
    m = &init(&info_, &settings_, disc.c_str());
    EXPECT_STREQ(m->disc_check.serial, "SCUS-94900");
    EXPECT_EQ(g_fake_launcher_host_calls.disc_verify, 1);

    // A check that fails, or none: the disc is not identified, but can still be played.
    for (bool failing : {true, false}) {
        // The unary plus turns the lambda into a plain function pointer, so both arms of the
        // choice have one type. The first round has a check that answers 0, the second has none.
        info_.disc_verify = failing ? +[](const char*, SkiffLauncherCDiscVerify*) -> int32_t { return 0; } : nullptr;
        m = &init(&info_, &settings_, disc.c_str());
        EXPECT_STREQ(m->disc_check.serial, "");
        EXPECT_STREQ(m->disc_check.region, "NTSC-U");
        EXPECT_EQ(m->disc_check.verdict, 1);
        EXPECT_EQ(m->disc_check.iso_header_ok, 1);
        EXPECT_STREQ(m->disc_check.note, "The disc was not checked.");
    }
    info_.subtitle = "PAL-E region";
    // The last round left the host without a check, so the region comes from the subtitle, cut to
    // seven characters.
    EXPECT_STREQ(init(&info_, &settings_, disc.c_str()).disc_check.region, "PAL-E r");
    // Without an image the check stays clear.
    m = &init(&info_, &settings_, nullptr);
    // Verdict 0 means that no image was looked at, unlike the 1 of an image that could not be
    // identified.
    EXPECT_EQ(m->disc_check.verdict, 0);
    EXPECT_STREQ(m->disc_check.note, "");
}

// A scripted BIOS check. The plain callback gets no context pointer, so the answer to give and the
// arguments received are kept in static members. They outlive a test row, so reset has to run
// before each init that is to be checked.
struct BiosHost {
    static int32_t answered, ok, not_required, needs_build, needs_prepare, calls;
    static const char* message;
    static std::string path, game;
    static void* user;
    static void reset(int32_t a, int32_t o, const char* msg)
    {
        // The three needs flags and the call count are zeroed here, so a row's own flags must be
        // set after reset.
        answered = a, ok = o, message = msg, not_required = needs_build = needs_prepare = calls = 0;
        path.clear(), game.clear(), user = nullptr;
    }
    static int32_t fill(SkiffLauncherCBiosVerify* out)
    {
        calls++;
        out->ok = ok;
        out->not_required = not_required;
        out->needs_build = needs_build;
        out->needs_prepare = needs_prepare;
        std::snprintf(out->message, sizeof out->message, "%s", message);
        return answered;
    }
    // The comma records the path first and then returns what fill answers. A std::string cannot be
    // assigned from null, so the path must point to text.
    static int32_t plain(const char* p, SkiffLauncherCBiosVerify* out) { return path = p, fill(out); }
    static int32_t ex(void* u, const char* p, const char* g, SkiffLauncherCBiosVerify* out)
    {
        return user = u, path = p, game = g, fill(out);
    }
};
int32_t BiosHost::answered, BiosHost::ok, BiosHost::not_required, BiosHost::needs_build, BiosHost::needs_prepare,
    BiosHost::calls;
const char* BiosHost::message;
std::string BiosHost::path, BiosHost::game;
void* BiosHost::user;

TEST_F(LauncherModelImage, BiosStatusFromTheHostsCheck)
{
    const std::string bios = file("SCPH1001.BIN");
    const std::string disc = file("game.cue");
    // Only its address matters: it shows that the host's context pointer reaches the callback
    // unchanged.
    int user_cookie = 0;
    struct Case {
        const char* what;
        int callback; // 0 none, 1 bios_verify, 2 bios_verify_ex
        const char* bios_path;
        int32_t answered, ok, not_required, needs_build, needs_prepare;
        const char* message;
        const char* file_name;
        bool ready, build, prepare, not_req;
        const char* want_message;
    };
    // A check that answers 0 counts as failed whatever else it filled in, so its ok and its
    // message are dropped. The "accepted" row and the first "built-in, silent" row both answer
    // needs_prepare 1, but only the one with a chosen BIOS expects the flag.
    const Case cases[] = {
        {"no check, no BIOS chosen", 0, "", 0, 0, 0, 0, 0, "", "SCPH1001.BIN", true, false, false, false, "Using the built-in BIOS."},
        {"no check, a BIOS that opens", 0, "bios", 0, 0, 0, 0, 0, "", nullptr, true, false, false, false, ""},
        {"no check, a missing BIOS", 0, "missing.bin", 0, 0, 0, 0, 0, "", nullptr, false, false, false, false, "BIOS file not found."},
        {"a check that fails", 1, "bios", 0, 1, 0, 0, 0, "ignored", nullptr, false, false, false, false, "BIOS verification failed."},
        {"accepted", 1, "bios", 1, 1, 0, 0, 1, "CRC OK.", nullptr, true, false, true, false, "CRC OK."},
        {"rejected", 1, "bios", 1, 0, 0, 1, 0, "Wrong BIOS.", nullptr, false, true, false, false, "Wrong BIOS."},
        {"not required", 1, "bios", 1, 0, 1, 0, 0, "", nullptr, true, false, false, true, ""},
        {"built-in, silent, no file named", 1, "", 1, 1, 0, 0, 1, "", nullptr, true, false, false, false, "Using the built-in BIOS."},
        {"built-in, silent, a file named", 1, "", 1, 1, 0, 0, 0, "", "SCPH1001.BIN", true, false, false, false, ""},
        {"with context", 2, "bios", 1, 1, 0, 0, 0, "For this disc.", nullptr, true, false, false, false, "For this disc."},
        {"with context fails", 2, "", 0, 1, 0, 0, 0, "", nullptr, false, false, false, false, "BIOS verification failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake_launcher_host_fill(&info_, nullptr, nullptr);
        // At most one of the two callbacks is set; with neither, the status depends on whether the
        // chosen file opens.
        info_.bios_verify = c.callback == 1 ? BiosHost::plain : nullptr;
        info_.bios_verify_ex = c.callback == 2 ? BiosHost::ex : nullptr;
        info_.bios_verify_user = &user_cookie;
        info_.bios_file_name = c.file_name;
        BiosHost::reset(c.answered, c.ok, c.message);
        BiosHost::not_required = c.not_required;
        BiosHost::needs_build = c.needs_build;
        BiosHost::needs_prepare = c.needs_prepare;
        // The scratch file's path is known only at run time, so the word "bios" in the table
        // stands for it.
        std::snprintf(settings_.bios_path, sizeof settings_.bios_path, "%s",
                      std::strcmp(c.bios_path, "bios") == 0 ? bios.c_str() : c.bios_path);
        const LauncherModel& m = init(&info_, &settings_, disc.c_str());
        EXPECT_EQ(m.bios_ready, c.ready);
        EXPECT_EQ(m.bios_needs_build, c.build);
        EXPECT_EQ(m.bios_needs_prepare, c.prepare);
        EXPECT_EQ(m.bios_not_required, c.not_req);
        EXPECT_STREQ(m.bios_message, c.want_message);
        if (c.callback) {
            // At least one call, since start-up may ask the check more than once.
            EXPECT_GE(BiosHost::calls, 1);
            EXPECT_EQ(BiosHost::path, settings_.bios_path);
        }
        if (c.callback == 2) {
            EXPECT_EQ(BiosHost::user, &user_cookie);
            EXPECT_EQ(BiosHost::game, disc) << "the check with context sees the game image";
        }
    }
    // A game without a BIOS is always ready; a context check re-runs with each image.
    info_.uses_bios = 0;
    // The host still carries the failing check of the last row, so being ready here shows that its
    // answer does not count.
    EXPECT_TRUE(init(&info_, &settings_, disc.c_str()).bios_ready);
    info_.uses_bios = 1;
    info_.bios_verify_ex = BiosHost::ex;
    BiosHost::reset(1, 1, "");
    // Starts without an image, so the game path seen after launcher_model_set_rom can only come
    // from a new check.
    LauncherModel& m = init(&info_, &settings_, nullptr);
    EXPECT_EQ(BiosHost::game, "");
    launcher_model_set_rom(&m, disc.c_str());
    EXPECT_EQ(BiosHost::game, disc);
}

TEST_F(LauncherModelImage, Msu1PatchOfferedForAVerifiedImage)
{
    const std::vector<uint8_t> rom = pattern(2048, 5);
    const std::string path = (dir_ / "game.sfc").string();
    write_file(path, rom);
    cartridge_host();
    list_digests_of(rom);
    info_.has_msu1 = 1;
    info_.msu1_patch_path = "msu1.ips";
    LauncherModel& m = init(&info_, nullptr, path.c_str());
    EXPECT_TRUE(m.msu1_patch_offered);
    // Set by hand as if the patch had been applied. Choosing the same image again works out the
    // offer anew and keeps this flag, so the offer disappears although the image is still
    // verified.
    m.msu1_patch_done = true;
    launcher_model_set_rom(&m, path.c_str());
    EXPECT_FALSE(m.msu1_patch_offered);
    // One flipped bit in the listed CRC-32 is enough: the SHA-256 and SHA-1 still match, but the
    // image is no longer verified and gets no offer.
    info_.rom_crc32 ^= 1;
    EXPECT_FALSE(init(&info_, nullptr, path.c_str()).msu1_patch_offered);
}

} // namespace
