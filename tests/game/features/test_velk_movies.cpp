// Fan movie packs made by velk_fmv.py: the validator's bounds and errors, the subtitle values,
// and a pack mounted as ten extents of the virtual disc with table rows 1..10 patched.
#include <gtest/gtest.h>

#include <memory>

#include "game/features/velk_localization.h"
#include "mods/runtime/mod_live.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/mods/runtime/live_fixture.h"

using namespace velk_localization;

namespace {

// Builds movie packs with a Python script, checks how the validator takes good and damaged ones,
// then mounts packs or the donor's own movies and compares the patched table rows. The session
// tests install a plan, reset the feature's state, activate the disc and only then call the
// feature, whose patches and flags live in shared state. This list gives the sectors of the ten
// movies, 16 in total; the pack has one more sector in front of them.
const std::string k_ten = "3,1,2,1,1,1,1,1,1,4";

// Each call overwrites pack.velkfmv in dir, but the result is a copy in memory, so packs made
// earlier stay usable.
std::vector<uint8_t> make_pack(const ScratchDir& dir, const std::string& sectors,
                               std::vector<std::string> flags = {})
{
    std::vector<std::string> argv = {"python3", CORVANE_SOURCE_DIR "/tests/game/features/velk_fmv.py",
                                     (dir / "pack.velkfmv").string(), sectors};
    argv.insert(argv.end(), flags.begin(), flags.end());
    EXPECT_EQ(run_process(argv).status, 0);
    return read_file_bytes(dir / "pack.velkfmv");
}

// Returns the validator's error text, or an empty string for an accepted pack.
std::string pack_error(const std::vector<uint8_t>& p)
{
    try {
        VelkLanguage::fmv_pack(p.data(), p.size());
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

} // namespace

TEST(VelkMovies, PackValidation)
{
    const ScratchDir dir;
    const std::vector<uint8_t> good = make_pack(dir, k_ten);
    // One leading sector and 16 movie sectors make 17. The first movie starts at sector 1 and,
    // being three sectors long, puts the second at sector 4.
    ASSERT_EQ(good.size(), 2336u * 17);
    const auto movies = VelkLanguage::fmv_pack(good.data(), good.size());
    ASSERT_EQ(movies.size(), 10u);
    EXPECT_EQ(movies[0].offset, 2336u);
    EXPECT_EQ(movies[1].offset, 2336u * 4);
    EXPECT_EQ(movies[9].sectors, 4u);

    const std::string unsupported = "Unsupported Velk fan movie pack; import the original archive again";
    // The two long cases fix the upper bound for a movie: 40000 sectors pass and 40001 do not. The
    // last case fixes the lower bound, as a movie of zero sectors is refused.
    const struct {
        std::string sectors;
        std::vector<std::string> flags;
        std::string error;
    } cases[] = {
        {k_ten, {"--extra", "1"}, "Trailing data in Velk fan movie pack"},
        {k_ten, {"--gap"}, "Invalid Velk fan movie extent"},
        {k_ten, {"--count", "9"}, unsupported},
        {k_ten, {"--sector-size", "2352"}, unsupported},
        {"40000,1,1,1,1,1,1,1,1,1", {"--sparse"}, ""},
        {"40001,1,1,1,1,1,1,1,1,1", {"--sparse"}, "Invalid Velk fan movie extent"},
        {"1,1,1,1,1,1,1,1,1,0", {}, "Invalid Velk fan movie extent"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error + " " + (c.flags.empty() ? "" : c.flags[0]));
        EXPECT_EQ(pack_error(make_pack(dir, c.sectors, c.flags)), c.error);
    }
    std::vector<uint8_t> bad = good;
    // A CD-XA subheader is four bytes stored twice. Byte 5 repeats byte 1, so flipping a bit in it
    // makes the two copies disagree.
    bad[2336 * 4 + 5] ^= 1; // the second movie's first subheader copy
    EXPECT_EQ(pack_error(bad), "Invalid Velk movie XA subheader");
    bad = good;
    // A 16-byte header is followed by 16-byte entries, so the second entry begins at byte 32. Its
    // index must be 2, following on from the first.
    bad[16 + 16] = 3; // the second entry's index
    EXPECT_EQ(pack_error(bad), "Invalid Velk fan movie extent");
    bad = good;
    bad[0] = 'W';
    EXPECT_EQ(pack_error(bad), unsupported);
    // One byte short of the leading sector counts as an unsupported pack, while one byte missing
    // at the very end, as below, makes the last movie's extent invalid.
    EXPECT_EQ(pack_error(std::vector<uint8_t>(good.begin(), good.begin() + 2335)), unsupported);
    bad.assign(good.begin(), good.end() - 1);
    EXPECT_EQ(pack_error(bad), "Invalid Velk fan movie extent");

    // The match is exact, including case and spaces. "none" is no pack either: movies_activate
    // serves it from the donor's own movies.
    for (const char* refused : {"EN", "en ", "", "none", "pt"})
        EXPECT_EQ(fan_pack_for(refused), nullptr) << refused;
    ASSERT_NE(fan_pack_for("en"), nullptr);
    EXPECT_STREQ(fan_pack_for("en")->resource, "english-movies");
    EXPECT_STREQ(fan_pack_for("es")->resource, "spanish-movies");
    EXPECT_STREQ(fan_pack_for("es")->credit, "Spanish fan subtitles");
}

TEST(VelkMovies, APackBecomesTenExtentsAndRowsOneToTen)
{
    const ScratchDir dir;
    const std::vector<uint8_t> pack = make_pack(dir, k_ten);
    LiveDisc live(velk_disc("velk.cue"));
    CorvaneV4::ModResolution plan =
        plan_with_resource(pack, "english-movies", "velk.japanese-fmvs", "velk.japanese-fmvs", "japanese-fmvs");
    ASSERT_TRUE(live.install(std::move(plan)));
    reset();
    live.activate();
    testing::internal::CaptureStderr();
    fan_activate("english-movies", "English fan subtitles");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "velk.language: ten fan-subtitled Japanese movies mounted (English fan subtitles); see Japanese FMVs "
              "CREDITS.md and provenance/\n");
    EXPECT_TRUE(state().fan_movies_active);
    // Three patches for each of ten movies, in table order: start sector, length in bytes and
    // subheader word.
    ASSERT_EQ(state().patches.size(), 30u);
    const uint32_t sectors[10] = {3, 1, 2, 1, 1, 1, 1, 1, 1, 4};
    // The start of the first movie is read back rather than assumed; the loop then requires each
    // movie to begin right where the one before it ends.
    uint32_t lba = state().patches[0].value;
    for (uint32_t i = 0; i < 10; i++) {
        const Patch* p = &state().patches[3 * i];
        EXPECT_EQ(p[0].address, 0x800F149Cu + 12 * i) << "row 0 (0x800F1490) is left alone";
        EXPECT_EQ(p[0].value, lba);
        EXPECT_EQ(p[1].value, sectors[i] * 2336);
        // The movie's number goes into the top byte, giving 0x01480100 for the first and
        // 0x0A480100 for the tenth.
        EXPECT_EQ(p[2].value, 0x00480100u | (i + 1) << 24);
        lba += sectors[i];
    }
    EXPECT_EQ(state().patches[0].expected, 0x3744u);
    EXPECT_EQ(state().patches[29].expected, 0x00480100u);
    EXPECT_EQ(LiveDisc::mods().disc_extents.size(), 10u);

    // The first call set fan_movies_active, so a further call in the same session has to throw.
    EXPECT_THROW(fan_activate("spanish-movies", "Spanish fan subtitles"), std::runtime_error);
    try {
        fan_activate("english-movies", "English fan subtitles");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Choose one fan subtitle language per session");
    }
    // Clearing the flag by hand lets the next call get past the session check. It then fails on
    // the resource, because the plan holds english-movies alone.
    state().fan_movies_active = false;
    try {
        fan_activate("spanish-movies", "Spanish fan subtitles");
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(),
                     "Select the matching imported .velkfmv under Japanese FMVs (tools/import_fmv_subtitles.py)");
    }
    // The feature's state is shared between tests, so the session is closed and the state reset
    // before the next one begins.
    live.deactivate();
    reset();
}

namespace {

// The movie feature's plan with the subtitles value (unset when null) and one resource.
std::unique_ptr<LiveDisc> movie_session(const char* subtitles, std::vector<uint8_t> bytes, const std::string& resource)
{
    // The steps keep the order of the media fixture: scan, plan, option, install, reset, activate.
    // The caller then runs movies_activate itself, here or in a child process, and must keep the
    // returned session alive meanwhile.
    auto live = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
    velk_scan_packages(live->dir().path() / "mods", velk_disc("velk.cue"));
    CorvaneV4::ModResolution plan =
        plan_with_resource(std::move(bytes), resource, "velk.japanese-fmvs", "velk.japanese-fmvs", "japanese-fmvs");
    // A null value leaves the option unset, so the case without a selection can be tested.
    if (subtitles)
        velk_set_option(plan, "velk.japanese-fmvs", "japanese-fmvs", "subtitles", subtitles);
    EXPECT_TRUE(live->install(std::move(plan)));
    reset();
    live->activate();
    return live;
}

} // namespace

TEST(VelkMovies, TheSubtitlesChooseTheDonorsMoviesOrAPack)
{
    const std::vector<uint8_t> image = read_file_bytes(velk_donor("") / "donor.2336");
    const nlohmann::json files = nlohmann::json::parse(read_file_text(velk_donor("") / "facts.json"))["files"];
    {
        // "none": all eleven donor movies, the publisher logo too.
        auto live = movie_session("none", image, "japanese-disc");
        testing::internal::CaptureStderr();
        movies_activate();
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "velk.language: original Japanese movies mounted without subtitles\n");
        // Eleven rows of three words, with row 0 included, where a fan pack patches 30 and starts
        // at row 1.
        ASSERT_EQ(state().patches.size(), 33u);
        EXPECT_EQ(LiveDisc::mods().disc_extents.size(), 11u);
        const char* names[11] = {"TOLVAN20", "OP", "X1", "X2", "X3", "VELK", "Z1", "Z2", "Z3", "Z4", "Z5"};
        for (uint32_t i = 0; i < 11; i++) {
            const Patch* p = &state().patches[3 * i];
            // The recorded file size counts 2048 data bytes a sector, while the table wants 2336,
            // so a file of 4096 bytes gives 2 sectors and a length of 4672.
            const uint32_t sectors = files["STR/" + std::string(names[i]) + ".STR"][1].get<uint32_t>() / 2048;
            EXPECT_EQ(p[0].address, 0x800F1490u + 12 * i);
            EXPECT_EQ(p[1].value, sectors * 2336) << names[i];
            EXPECT_EQ(p[2].value, 0x00080000u) << "a Form 1 data sector's subheader";
        }
        EXPECT_EQ(state().patches[0].expected, 0x3293u);
        EXPECT_EQ(state().patches[2].expected, 0x80420100u);
        EXPECT_EQ(state().patches[32].expected, 0x00480100u);
        EXPECT_FALSE(state().fan_movies_active);
        live->deactivate();
        reset();
    }
    {
        // "en" through the activation: rows 1..10 only.
        const ScratchDir dir;
        auto live = movie_session("en", make_pack(dir, k_ten), "english-movies");
        testing::internal::CaptureStderr();
        movies_activate();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("(English fan subtitles)"), std::string::npos);
        ASSERT_EQ(state().patches.size(), 30u);
        EXPECT_EQ(state().patches[0].address, 0x800F149Cu);
        // Closes this session and drops its 30 patches, so that the refused cases below start from
        // an empty state.
        live->deactivate();
        reset();
    }
    const ScratchDir dir;
    // The first three cases have the donor disc but a bad selection; the last two have a valid
    // selection but a resource of another name. The wrong name is enough for the refusal, so the
    // donor image can serve as the bytes in each case.
    const struct {
        const char* subtitles;
        const char* resource;
        std::string reason;
    } halts[] = {
        {nullptr, "japanese-disc", "Unsupported Japanese movie subtitle selection"},
        {"EN", "japanese-disc", "Unsupported Japanese movie subtitle selection"},
        {"en ", "japanese-disc", "Unsupported Japanese movie subtitle selection"},
        {"none", "other", "Select the verified original Japanese disc for movies without subtitles"},
        {"es", "english-movies",
         "Select the matching imported .velkfmv under Japanese FMVs (tools/import_fmv_subtitles.py)"},
    };
    for (const auto& h : halts) {
        SCOPED_TRACE(h.reason);
        auto live = movie_session(h.subtitles, image, h.resource);
        // The halt happens in the child, so this process survives to compare its status and reason
        // and to go on with the next case.
        const HaltResult r = halt_in_child(dir, [] { movies_activate(); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.reason, "Velk language mod: " + h.reason);
        reset();
    }
}
