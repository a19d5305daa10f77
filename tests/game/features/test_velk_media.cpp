// Japanese media from a synthetic donor disc (velk_donor.py: xorriso, disc_mkraw, cut to
// 2336-byte bodies) over the localisation tests' US disc: the title words, palettes, title
// atlas and scene archives, the sprite table against the Python expectation, the voice
// streams as disc extents, the cue tables in new guest memory and the sound banks paired;
// each broken contract as one halt naming it; the sprite table format.
#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "game/features/velk_localization.h"
#include "mods/runtime/mod_live.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/mods/runtime/live_fixture.h"

using namespace velk_localization;

namespace {

// Runs media_activate against a live synthetic disc and compares its effects with facts.json, the
// record kept beside each donor. The fixture's start() builds and installs a mod plan, resets the
// feature's state, fills the US archive caches and activates the disc, in that order. The tests
// then look at the recorded patches, guest blobs and disc extents, and read mounted archives back
// through the disc. Broken inputs are activated in a child process, which must exit with status 1.
// The sprite table test needs no live disc and calls the splitter and joiner directly. The
// constants are archive() rows, and k_stage also indexes VELKFiles.
constexpr uint32_t k_load = 64, k_col = 51, k_stage = 113, k_sound = 66;

nlohmann::json facts(const std::string& variant)
{
    return nlohmann::json::parse(read_file_text(velk_donor(variant) / "facts.json"));
}

// Reads through the mod runtime, so the result is what is mounted at that path now, not the cached
// archive. EXPECT is used because gtest's ASSERT macros cannot appear in a function that returns a
// value.
std::vector<VelkLanguage::Member> mounted(const char* path)
{
    uint32_t n = 0;
    // A null buffer of size zero asks for the length alone; the second call then fills a vector of
    // exactly that size.
    EXPECT_EQ(psx_mod_read_disc_file(path, nullptr, 0, &n), 1);
    std::vector<uint8_t> file(n);
    EXPECT_EQ(psx_mod_read_disc_file(path, file.data(), n, &n), 1);
    return VelkLanguage::unpack(file);
}

// Returns the first member with this id. A missing id records a test failure and yields empty
// bytes, so the caller's comparison still runs but the test cannot pass.
std::vector<uint8_t> member_of(const std::vector<VelkLanguage::Member>& members, uint32_t id)
{
    for (const VelkLanguage::Member& m : members)
        if (m.id == id)
            return m.data;
    ADD_FAILURE() << "no member " << id;
    return {};
}

// Gives the first patch recorded for the address, or null. The tests assert on one patch of a
// group before they dereference the rest. The pointer goes into state().patches, so it must not be
// kept across anything that changes that vector.
const Patch* patch_at(uint32_t address)
{
    for (const Patch& p : state().patches)
        if (p.address == address)
            return &p;
    return nullptr;
}

// Holds one live disc session at a time. A test may call start() repeatedly, but should drop live_
// between rounds; tables_ lasts for the whole test, so a change to it carries over into the next
// round unless it is undone.
class VelkMedia : public ::testing::Test {
protected:
    // The feature's plan with the donor of variant (none when variant is "-") and the two
    // options (unset when empty); the US archives the donor pairs with put in the caches.
    void start(const std::string& variant, const std::string& voices, const std::string& title)
    {
        live_ = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
        velk_scan_packages(live_->dir().path() / "mods", velk_disc("velk.cue"));
        fill_tables_from_disc(tables_.tables(), velk_disc_refs(), digests_);
        // For "-" the ordinary donor still supplies the US archives, but its image is registered
        // under the name "other", so the plan has no japanese-disc resource.
        const ScratchDir& d = velk_donor(variant == "-" ? "" : variant);
        CorvaneV4::ModResolution plan =
            plan_with_resource(read_file_bytes(d / "donor.2336"), variant == "-" ? "other" : "japanese-disc",
                               "velk.japanese-media", "velk.localization", "japanese-media");
        // An empty string leaves the option unset, which is a different case from setting it to
        // "false".
        if (!voices.empty())
            velk_set_option(plan, "velk.localization", "japanese-media", "voices", voices);
        if (!title.empty())
            velk_set_option(plan, "velk.localization", "japanese-media", "title-screen", title);
        // A failed ASSERT here leaves start() alone; the calling test goes on, with the failure
        // recorded.
        ASSERT_TRUE(live_->install(std::move(plan)));
        reset();
        const std::pair<uint32_t, const char*> us[] = {
            {k_load, "LOAD_U"}, {k_stage, "ST0E_U0"}, {k_col, "COL0E_U0"}, {k_sound, "ONPARE1"}};
        // The caches are filled after reset() and before activation, so the feature finds these US
        // archives as its starting point.
        for (const auto& [row, name] : us)
            archive(row) = VelkLanguage::unpack(read_file_bytes(d / ("us_" + std::string(name) + ".arc")));
        live_->activate();
    }
    // Also covers a test that stopped early on an ASSERT with a session still open. After a normal
    // end live_ is already null, and resetting it again does nothing.
    void TearDown() override
    {
        reset();
        live_.reset();
    }
    const ScratchDir& us_dir() { return velk_donor(""); }

    InstalledTables tables_;
    std::unique_ptr<LiveDisc> live_;
    std::vector<std::string> digests_;
    ScratchDir dir_;
};

} // namespace

TEST_F(VelkMedia, TheOptionsChooseTitleScreenAndVoices)
{
    // The expected stderr line doubles as the record of which options took effect. "True" with a
    // capital counts as off, and so does an unset title, so just the exact text "true" switches an
    // option on.
    const struct {
        std::string variant, voices, title, line;
    } cases[] = {
        {"", "true", "true", "velk.language: Japanese media prepared voices=1 title=1\n"},
        {"", "true", "", "velk.language: Japanese media prepared voices=1 title=0\n"},
        {"cell0", "", "true", "velk.language: Japanese media prepared voices=0 title=1\n"},
        {"-", "false", "True", ""}, // both off: no resource needed, nothing printed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.variant + " voices=" + c.voices + " title=" + c.title);
        start(c.variant, c.voices, c.title);
        const nlohmann::json f = facts(c.variant == "-" ? "" : c.variant);
        testing::internal::CaptureStderr();
        media_activate();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        const bool title = c.title == "true", voices = c.voices == "true";

        // The first patch of each group stands for the whole option: present when it is on, absent
        // when it is off. These are ASSERTs because the checks below dereference the patches.
        ASSERT_EQ(patch_at(0x800F21A0) != nullptr, title);
        ASSERT_EQ(patch_at(0x800F1550) != nullptr, voices);
        if (!title && !voices) {
            EXPECT_TRUE(state().patches.empty());
        }
        if (title) {
            EXPECT_EQ(patch_at(0x800F21A0)->expected, 0x0B001312u);
            EXPECT_EQ(patch_at(0x800F21A0)->value, 0x0C0B1312u);
            EXPECT_EQ(patch_at(0x800F21A4)->value, 0x09110700u);
            // The sixteen palette words run from 0x800F16A0 to 0x800F16DC, since 0x800F16A0 + 4 *
            // 15 = 0x800F16DC. The two expected values below pin the US words at both ends of that
            // range.
            for (uint32_t i = 0; i < 16; i++)
                EXPECT_EQ(patch_at(0x800F16A0 + 4 * i)->value, f["palettes"][i].get<uint32_t>()) << i;
            EXPECT_EQ(patch_at(0x800F16A0)->expected, 0xF8830000u);
            EXPECT_EQ(patch_at(0x800F16DC)->expected, 0xB21991DEu);

            const auto load = mounted("ARC/LOAD_U.ARC");
            EXPECT_EQ(member_of(load, 0x10008), unhex(f["title"]));
            EXPECT_EQ(load[0].data.size(), 32768u) << "the other members stay the US ones";

            // The scene from ST0E_00.ARC (the rewrite), not the decoy under the US name.
            const auto stage = mounted("ARC/ST0E_U0.ARC");
            EXPECT_EQ(member_of(stage, 0x15), unhex(f["stage"]["21"]));
            EXPECT_EQ(member_of(stage, 0x10002), unhex(f["stage"][std::to_string(0x10002)]));
            EXPECT_EQ(member_of(stage, 18), unhex(f["sprite_expected"]));
            const auto frames = VelkLanguage::sprite_frames(member_of(stage, 18));
            // The donor's own table has 31 frames, so the mounted one is four frames longer.
            ASSERT_EQ(frames.size(), 35u);
            // Sprite bytes are unsigned, so a shift below zero comes round again: 41 - 42 = -1 is
            // stored as 255.
            EXPECT_EQ(frames[28][2], 255) << "41 - 42 wraps";
            EXPECT_EQ(frames[28][10], 158);
            // The last frame's second byte is 37 with the ordinary donor and 0 with cell0. Zero is
            // therefore a valid result here and must not be taken for a failed search.
            const uint8_t added = c.variant == "cell0" ? 0 : 37;
            EXPECT_EQ(frames[34], std::vector<uint8_t>({0, added, 0, 0}));
            const auto col = mounted("ARC/COL0E_U0.ARC");
            EXPECT_EQ(member_of(col, 0x133), unhex(f["col"][std::to_string(0x133)]));
            // The sound members stay the US ones unless the voices pair them.
            const auto us_stage = VelkLanguage::unpack(read_file_bytes(us_dir() / "us_ST0E_U0.arc"));
            const auto us_col = VelkLanguage::unpack(read_file_bytes(us_dir() / "us_COL0E_U0.arc"));
            // Stage member 4 must equal the US one exactly when the voices are off, so this single
            // line checks both directions.
            EXPECT_EQ(member_of(stage, 4) == member_of(us_stage, 4), !voices);
            EXPECT_EQ(member_of(col, 7), member_of(us_col, 7)) << "a body without a header is never paired";
        }
        if (voices) {
            const uint8_t* image = nullptr;
            uint64_t size = 0;
            ASSERT_EQ(psx_mod_current_resource_bytes("japanese-disc", &image, &size), 1);
            uint32_t from_donor = 0;
            // An extent counts as the donor's when its data pointer lies inside the resource
            // image. The six streams are thus served from the donor's bytes and not from a copy.
            for (const auto& e : LiveDisc::mods().disc_extents)
                from_donor += e.data >= image && e.data < image + size;
            EXPECT_EQ(from_donor, 6u);
            // The first start sector is taken from the patch itself, because its absolute value is
            // not fixed by the test; what matters is that the streams follow one another without a
            // gap.
            uint32_t lba = patch_at(0x800F1550)->value;
            // Stream i is i + 1 sectors long, so the starts lie at +0, +1, +3, +6, +10 and +15
            // from the first. Each table row is three words: start sector, length in bytes at 2336
            // a sector, and the subheader word. For i = 2 that gives 7008 bytes and 0x01640301.
            for (uint32_t i = 0; i < 6; i++) {
                const uint32_t row = 0x800F1550 + 12 * i;
                EXPECT_EQ(patch_at(row)->value, lba) << i;
                EXPECT_EQ(patch_at(row + 4)->value, (i + 1) * 2336) << i;
                EXPECT_EQ(patch_at(row + 8)->value, 0x01640001u | (i + 1) << 8) << "the first subheader";
                EXPECT_EQ(patch_at(row + 8)->expected, 0x01640001u);
                lba += i + 1;
            }
            EXPECT_EQ(patch_at(0x800F155C)->expected, 0x3839Au);
            ASSERT_EQ(state().guest_blobs.size(), 6u);
            // The US cue tables lie 32 bytes apart, while a Japanese table may take 64. The
            // pointers are therefore redirected to new blobs, and these old addresses are the
            // values each pointer patch expects to replace.
            const uint32_t cue_words[6] = {0x800F1920, 0x800F1940, 0x800F1960, 0x800F1980, 0x800F19A0, 0x800F19C0};
            for (uint32_t i = 0; i < 6; i++) {
                const auto& [at, bytes] = state().guest_blobs[i];
                EXPECT_EQ(bytes, unhex(f["cues"][i])) << i;
                EXPECT_EQ(at % 4, 0u);
                EXPECT_EQ(patch_at(0x800F19F4 + 4 * i)->value, at);
                EXPECT_EQ(patch_at(0x800F19F4 + 4 * i)->expected, cue_words[i]);
            }
            EXPECT_EQ(state().guest_blobs[5].second.size(), 64u) << "a 64-byte table is accepted";
            const auto sound = mounted("ARC/ONPARE1.ARC");
            const auto us_sound = VelkLanguage::unpack(read_file_bytes(us_dir() / "us_ONPARE1.arc"));
            // These four members come from the donor, while member 0x11 of the same archive must
            // still match the US bytes.
            for (uint32_t id : {0x20000u, 0x20003u, 6u, 8u})
                EXPECT_EQ(member_of(sound, id), unhex(f["sound"][std::to_string(id)])) << id;
            EXPECT_EQ(member_of(sound, 0x11), member_of(us_sound, 0x11));
        }
        // Without this, start() would construct the next LiveDisc before the assignment destroyed
        // the old one, and two sessions would overlap.
        live_.reset();
    }
}

TEST_F(VelkMedia, DonorNamesTryTheRewriteFirst)
{
    // The disc view holds a bare pointer and a size, so this vector has to outlive it.
    const std::vector<uint8_t> image = read_file_bytes(velk_donor("") / "donor.2336");
    const CorvaneV4::ModMode2Disc disc{image.data(), image.size()};
    // The donor also carries a decoy under the US name, so trying the unchanged name first would
    // give the wrong archive. A name with nothing to rewrite is returned as it is, and one without
    // a donor counterpart gives an empty string.
    EXPECT_EQ(donor_name("ARC/ST0E_U0.ARC", disc), "ARC/ST0E_00.ARC");
    EXPECT_EQ(donor_name("ARC/LOAD_U.ARC", disc), "ARC/LOAD.ARC");
    EXPECT_EQ(donor_name("ARC/ONPARE1.ARC", disc), "ARC/ONPARE1.ARC");
    EXPECT_EQ(donor_name("ARC/COL0E_U1.ARC", disc), "");
}

TEST_F(VelkMedia, EveryBrokenContractIsOneHaltWithItsCause)
{
    const struct {
        std::string variant, voices, title;
        std::function<void()> change; // of the cached US data, before the activation
        // The text after the common prefix "Velk language mod: ", which is added at the
        // comparison.
        std::string reason;
    } cases[] = {
        {"-", "true", "", nullptr, "Select a verified Japanese disc"},
        {"exe-palettes", "", "true", nullptr, "Japanese loading-logo palettes are missing"},
        {"exe-cues", "true", "", nullptr, "Japanese cue tables are missing"},
        // Exactly long enough for the palettes, too short for the cue pointers.
        {"exe-palettes-end", "true", "true", nullptr, "Japanese cue tables are missing"},
        {"no-load", "", "true", nullptr, "Japanese title atlas is missing"},
        {"title-size", "", "true", nullptr, "Japanese title atlas changed dimensions"},
        {"", "", "true", [] { archive(k_load).erase(archive(k_load).begin() + 1); },
         "Missing Velk language asset member"},
        {"no-col", "", "true", nullptr, "Japanese title scene is missing"},
        {"col-member", "", "true", nullptr, "Missing Velk language asset member"},
        {"frames30", "", "true", nullptr, "Japanese title frame contract changed"},
        {"no-clear", "", "true", nullptr, "Japanese title has no transparent sprite cell"},
        {"atlas-short", "", "true", nullptr, "Japanese title atlas changed dimensions"},
        {"cue65", "true", "", nullptr, "Japanese XA cue table changed"},
        {"cue-below", "true", "", nullptr, "Japanese XA cue table changed"},
        {"", "true", "", [] { mod_memory_used = PSX_MOD_ARENA_SIZE; }, "Cannot allocate native XA cue table"},
        {"voice-size", "true", "", nullptr, "Cannot mount Japanese stream XA/VOICE3.XA"},
        {"no-sound", "true", "", nullptr, "Missing Japanese sound archive counterpart"},
        {"sound-extra", "true", "", nullptr, "Japanese sound bank inventory changed"},
        {"sound-pair", "true", "", nullptr, "Japanese VAB pair contract changed: ARC/ONPARE1.ARC pair 1"},
        {"", "", "true", [this] { tables_.tables().VELKFiles[k_stage].path = "ARC/ELSEWHERE.ARC"; },
         "Missing native Velk archive contract"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason + " " + c.variant);
        start(c.variant, c.voices, c.title);
        // Saved after start() and before the change, so that the case which fills the arena can be
        // undone below.
        const uint32_t arena_used = mod_memory_used;
        if (c.change)
            c.change();
        // The change is made in this process and the activation in the child, so the halt does not
        // end the test run.
        const HaltResult r = halt_in_child(dir_, [] { media_activate(); });
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.reason, "Velk language mod: " + c.reason);
        live_.reset();
        // tables_ and the arena counter outlive the round and are put back by hand. The edited
        // archive cache needs no such step, because start() fills it again.
        tables_.tables().VELKFiles[k_stage].path = "ARC/ST0E_U0.ARC";
        mod_memory_used = arena_used;
    }
}

TEST(VelkSprites, FramesAndTablesWithTheirBounds)
{
    // The donor's member 18 as Python built it: 31 frames, split and joined back.
    const nlohmann::json f = facts("");
    const std::vector<uint8_t> table = member_of(
        VelkLanguage::unpack(read_file_bytes(velk_donor("") / "tree" / "ARC" / "ST0E_00.ARC")), 18);
    const auto frames = VelkLanguage::sprite_frames(table);
    ASSERT_EQ(frames.size(), 31u);
    for (size_t i = 0; i < frames.size(); i++)
        EXPECT_EQ(frames[i], unhex(f["frames"][i])) << i;
    // Joining the untouched frames must give back the same bytes, so splitting loses nothing of
    // the layout.
    EXPECT_EQ(VelkLanguage::sprite_table(frames), table);
    EXPECT_TRUE(VelkLanguage::sprite_table({}).empty());

    // Returns the exception's text, or an empty string when nothing was thrown; an expected ""
    // below therefore means the input is accepted.
    auto error = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    using Bytes = std::vector<uint8_t>;
    // A directory entry is two little-endian u16 values: the frame's length and its start, both in
    // 4-byte words. The first start also gives the entry count, as the directory takes one word
    // per frame. So {1, 0, 1, 0, ...} is one frame of one word at byte 4, and a first start of 0
    // is invalid.
    const struct {
        Bytes bytes;
        std::string error;
    } split[] = {
        {{1, 0, 1}, "Missing native sprite table"},
        {{0, 0, 0, 0}, "Invalid native sprite count"},
        {{1, 0, 2, 0, 0, 0}, "Invalid native sprite count"},       // two entries need 8 bytes
        {{1, 0, 1, 0, 9, 9, 9, 9}, ""},                              // one word right after
        {{2, 0, 1, 0, 9, 9, 9, 9}, "Native sprite outside table"}, // one word past the end
        {{0, 0, 2, 0, 1, 0, 1, 0}, "Native sprite outside table"}, // frame 1 inside the directory
        {{0, 0, 2, 0, 0, 0, 2, 0}, ""},                              // empty frames at the end
    };
    for (const auto& c : split)
        EXPECT_EQ(error([&] { VelkLanguage::sprite_frames(c.bytes); }), c.error) << c.error;

    // 0x3FFFC bytes are 0xFFFF words, the longest length a u16 holds. One word more overflows, and
    // a length that is not a multiple of four, such as 6, is refused with the same error.
    const Bytes biggest(0x3FFFC, 1);
    EXPECT_EQ(error([&] { VelkLanguage::sprite_table({biggest}); }), "");
    const std::string overflow = "Native sprite table overflow";
    EXPECT_EQ(error([&] { VelkLanguage::sprite_table({Bytes(0x40000, 1)}); }), overflow);
    EXPECT_EQ(error([&] { VelkLanguage::sprite_table({Bytes(6, 1)}); }), overflow);
    // Two entries take two words, so the second frame starts at 2 + 0xFFFE = 0x10000, one too many
    // for a u16. With the first frame a word shorter, as below, it starts at 0xFFFF and fits.
    EXPECT_EQ(error([&] { VelkLanguage::sprite_table({Bytes(0x3FFF8, 1), Bytes(4, 1)}); }), overflow)
        << "the second frame would start at word 0x10000";
    EXPECT_EQ(error([&] { VelkLanguage::sprite_table({Bytes(0x3FFF4, 1), Bytes(4, 1)}); }), "");
    // Just the start and the length have to fit a u16, not the end: the second frame starts at
    // word 4 and runs 0xFFFF words, past word 0x10000, and still comes back whole.
    const auto round = VelkLanguage::sprite_frames(VelkLanguage::sprite_table({Bytes(8, 3), biggest}));
    ASSERT_EQ(round.size(), 2u);
    EXPECT_EQ(round[1], biggest);
}
