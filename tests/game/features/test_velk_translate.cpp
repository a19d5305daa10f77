// The translation's activation on the localisation tests' disc with the archives' font and
// banks made by velk_translation.py (catalogues from Python's json, digests from hashlib):
// the encoded messages in the mounted banks, the font with its accents, the language's
// resource, and every failure as one halt naming its cause with nothing published.
#include <gtest/gtest.h>

#include <memory>

#include "game/features/velk_glyphs.h"
#include "game/features/velk_localization.h"
#include "tests/game/features/velk_fixture.h"
#include "tests/mods/runtime/live_fixture.h"

using namespace velk_localization;

namespace {

constexpr uint32_t k_rows[3] = {75, 77, 78};

class VelkTranslate : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        inputs_ = new ScratchDir;
        ASSERT_EQ(run_process({"python3", CORVANE_SOURCE_DIR "/tests/game/features/velk_translation.py",
                               inputs_->path().string()})
                      .status,
                  0);
    }
    static void TearDownTestSuite()
    {
        delete inputs_;
        inputs_ = nullptr;
    }
    static std::vector<uint8_t> input(const std::string& name) { return read_file_bytes(*inputs_ / name); }

    // The plan of the translation feature with its catalogue under resource id and the
    // language option (unset when empty); the caches hold the synthetic font and banks, as
    // the disc would give them.
    void start(const std::string& catalog, const std::string& id = "catalog", const std::string& language = "")
    {
        live_ = std::make_unique<LiveDisc>(velk_disc("velk.cue"));
        CorvaneV4::ModResolution plan = plan_with_resource(input("catalog_" + catalog + ".json"), id,
                                                           "velk.translation", "velk.localization", "translation");
        if (!language.empty()) {
            velk_scan_packages(live_->dir().path() / "mods", velk_disc("velk.cue"));
            velk_set_option(plan, "velk.localization", "translation", "language", language);
        }
        ASSERT_TRUE(live_->install(std::move(plan)));
        fill_tables_from_disc(tables_.tables(), velk_disc_refs(), digests_);
        reset();
        member(64, k_velk_font_member) = input("font.bin");
        for (uint32_t b = 0; b < 3; b++)
            member(k_rows[b], 0x15) = input("bank" + std::to_string(b) + ".bin");
        live_->activate();
    }
    void TearDown() override
    {
        reset();
        live_.reset();
    }
    static std::vector<uint8_t>& member(uint32_t row, uint32_t id)
    {
        for (VelkLanguage::Member& m : archive(row))
            if (m.id == id)
                return m.data;
        ADD_FAILURE() << "no member " << id;
        static std::vector<uint8_t> none;
        return none;
    }
    static std::vector<uint8_t> mounted_member(const char* path, uint32_t id)
    {
        uint32_t n = 0;
        EXPECT_EQ(psx_mod_read_disc_file(path, nullptr, 0, &n), 1);
        std::vector<uint8_t> file(n);
        EXPECT_EQ(psx_mod_read_disc_file(path, file.data(), n, &n), 1);
        for (const VelkLanguage::Member& m : VelkLanguage::unpack(file))
            if (m.id == id)
                return m.data;
        return {};
    }
    // Runs the activation in a child; its halt's reason, and that nothing got published.
    std::string halt_reason()
    {
        const HaltResult r = halt_in_child(dir_, [] { translate_activate(); });
        EXPECT_EQ(r.status, 1);
        return r.reason;
    }
    static std::vector<uint16_t> units(const std::vector<uint8_t>& m)
    {
        std::vector<uint16_t> out;
        for (size_t k = 0; k + 1 < m.size(); k += 2)
            out.push_back(uint16_t(m[k] | m[k + 1] << 8));
        return out;
    }

    static ScratchDir* inputs_;
    InstalledTables tables_;
    std::unique_ptr<LiveDisc> live_;
    std::vector<std::string> digests_;
    ScratchDir dir_;
};

ScratchDir* VelkTranslate::inputs_ = nullptr;

} // namespace

TEST_F(VelkTranslate, TranslatedMessagesReachTheMountedBanksAndFont)
{
    start("main");
    const auto original0 = VelkLanguage::messages(input("bank0.bin"));
    const auto original1 = VelkLanguage::messages(input("bank1.bin"));
    const auto original2 = VelkLanguage::messages(input("bank2.bin"));
    testing::internal::CaptureStderr();
    translate_activate();
    const std::string log = testing::internal::GetCapturedStderr();
    live_->deactivate();
    // corrick 000, 001, 002, 004, 014 in bank 0; 000, 001, 002, 004 in bank 2; tavish 003.
    EXPECT_NE(log.find("velk.language: es translation prepared 10 native bank records; 30 native-font accent "
                       "cells\n"),
              std::string::npos)
        << log;

    const auto bank0 = VelkLanguage::messages(mounted_member("ARC/PL00_U.ARC", 0x15));
    const auto bank1 = VelkLanguage::messages(mounted_member("ARC/PL01_U.ARC", 0x15));
    const auto bank2 = VelkLanguage::messages(mounted_member("ARC/PL02_U.ARC", 0x15));
    ASSERT_EQ(bank0.size(), original0.size());
    ASSERT_EQ(bank1.size(), original1.size());
    ASSERT_EQ(bank2.size(), original2.size());
    EXPECT_EQ(bank0[0], (std::vector<uint8_t> {0x51, 0x10, 0x72, 0x10, 0x6F, 0x10, 0x64, 0xB0}));
    // Bit 11 of the replaced message's first unit is kept in every unit.
    ASSERT_TRUE(original0[1][1] & 0x08);
    EXPECT_EQ(units(bank0[1]), (std::vector<uint16_t> {0x1851, 0x1872, 0x186F, 0xB864}));
    EXPECT_EQ(bank2[0], bank0[0]);
    EXPECT_EQ(bank2[4], bank0[4]);
    EXPECT_NE(bank0[4], original0[4]);
    // Four lines: the third line's end closes the first box, the fourth opens a second.
    const std::vector<uint16_t> long_text = units(bank0[2]);
    int lines = 0, pages = 0;
    for (uint16_t u : long_text) {
        EXPECT_EQ(u & 0x1000, 0x1000);
        lines += (u & 0x4000) != 0;
        pages += (u & 0x2000) != 0;
    }
    EXPECT_EQ(lines, 2);
    EXPECT_EQ(pages, 2);
    // Accented glyphs draw from their cells: ¿ 0xEE, é 0xE1, ñ 0xE6, ¡ 0xEF.
    const std::vector<uint16_t> accents = units(bank0[14]);
    ASSERT_FALSE(accents.empty());
    EXPECT_EQ(accents[0] & 0x1FF, 0xEE);
    for (uint16_t glyph : {0xE1, 0xE6, 0xEF, 0x1FF})
        EXPECT_TRUE(std::any_of(accents.begin(), accents.end(), [&](uint16_t u) { return (u & 0x1FF) == glyph; }));
    // Messages without a translation (or with an empty one) stay as the game had them.
    EXPECT_EQ(bank0[7], original0[7]);
    EXPECT_EQ(bank0[13], original0[13]);
    EXPECT_EQ(bank1[0], original1[0]);
    EXPECT_NE(bank1[3], original1[3]);

    // The font: the game's cells kept, the accent cells filled.
    const std::vector<uint8_t> font = mounted_member("ARC/LOAD_U.ARC", k_velk_font_member);
    CorvaneV4::NativeFontAtlas expect = native_font_atlas(input("font.bin"));
    std::map<uint32_t, uint16_t> map = native_character_map();
    compose_accent_cells(expect, map);
    EXPECT_EQ(font, expect.pixels);
    EXPECT_NE(font, input("font.bin"));
    // Four archives mounted, three patches each.
    EXPECT_EQ(state().patches.size(), 12u);
}

TEST_F(VelkTranslate, ACatalogueWithoutDialogueMountsTheFontAlone)
{
    start("none");
    testing::internal::CaptureStderr();
    translate_activate();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("es translation prepared 0 native bank records"),
              std::string::npos);
    live_->deactivate();
    ASSERT_EQ(state().patches.size(), 3u);
    EXPECT_EQ(state().patches[0].address, 0x800F0E18u + 12 * 64);
    uint32_t lba = 0, size = 0;
    ASSERT_EQ(psx_mod_disc_file_extent("ARC/PL00_U.ARC", &lba, &size), 1);
    EXPECT_EQ(lba, tables_.tables().VELKFileContracts[75].sector) << "the disc's own bank";
}

TEST_F(VelkTranslate, TheLanguageChoosesItsCatalogue)
{
    EXPECT_STREQ(catalog_resource("es"), "catalog");
    EXPECT_STREQ(catalog_resource("pt-br"), "catalog-pt-br");
    EXPECT_STREQ(catalog_resource("pt-BR"), "catalog");
    // Unset: "es", read from "catalog"; a catalogue of another language is refused.
    start("pt", "catalog");
    EXPECT_EQ(halt_reason(), "Velk language mod: Expected native-text schema 1 and the selected language");
    live_.reset();
    start("main", "catalog-pt-br");
    EXPECT_EQ(halt_reason(), "Velk language mod: Translation catalog is not a verified resource");
    live_.reset();
    // pt-br takes a catalogue of that language.
    start("pt", "catalog-pt-br");
    const std::vector<uint8_t> pt = input("catalog_pt.json");
    testing::internal::CaptureStderr();
    translate("pt-br", pt.data(), pt.size());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pt-br translation prepared 1 native"), std::string::npos);
    EXPECT_THROW(translate("pt-BR", pt.data(), pt.size()), std::runtime_error);
    live_.reset();
    // The same through the package's option.
    start("pt", "catalog-pt-br", "pt-br");
    testing::internal::CaptureStderr();
    translate_activate();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("pt-br translation prepared 1 native"), std::string::npos);
    live_.reset();
    start("pt", "catalog", "pt-BR");
    EXPECT_EQ(halt_reason(), "Velk language mod: Expected native-text schema 1 and the selected language");
}

TEST_F(VelkTranslate, EveryFailureIsOneHaltWithItsCause)
{
    const struct {
        const char* catalog;
        std::function<void()> change; // of the cached game data, before the activation
        std::string reason;
    } cases[] = {
        {"main", [] { member(78, 0x15) = [] {
             auto m = VelkLanguage::messages(input("bank2.bin"));
             m[4][0] ^= 1;
             return VelkLanguage::message_bank(m);
         }(); }, "Stale source for dialogue.corrick.004"},
        {"stale", nullptr, "Stale source for dialogue.tavish.004"},
        {"word21", nullptr, "dialogue.corrick.003: A translated word exceeds the native line width"},
        {"glyph", nullptr, "dialogue.corrick.003: Unsupported native glyph U+00E8"},
        {"language", nullptr, "Expected native-text schema 1 and the selected language"},
        {"main", [] {
             std::vector<uint8_t>& m = member(77, 0x15);
             m[m[0]] = 0xE5;
             m[m[0] + 1] &= 0xFE;
         }, "Native message uses a reserved accent cell"},
        {"main", [] { member(75, 0x15).resize(1); }, "Missing Velk message table"},
        {"main", [] { member(64, k_velk_font_member).resize(32767); }, "Invalid native font atlas"},
        {"main", [] { member(64, k_velk_font_member)[0xE3 / 16 * 16 * 128 + 8 * 128 + 0xE3 % 16 * 8] = 1; },
         "Destination glyph cell is occupied"},
        {"main", [] { archive(75).erase(archive(75).begin()); }, "Missing Velk language asset member"},
        {"none", [] { archive(64).erase(archive(64).begin()); }, "Missing Velk language asset member"},
        {"main", [this] { tables_.tables().VELKFiles[77].path = "ARC/ELSEWHERE.ARC"; },
         "Missing native Velk archive contract"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        start(c.catalog);
        if (c.change)
            c.change();
        EXPECT_EQ(halt_reason(), "Velk language mod: " + c.reason);
        EXPECT_TRUE(state().patches.empty()) << "nothing recorded in this process";
        live_.reset();
        tables_.tables().VELKFiles[77].path = "ARC/PL01_U.ARC";
    }
}

TEST_F(VelkTranslate, InvalidUtf8EndsInTheCataloguesText)
{
    for (const char* name : {"overlong", "surrogate", "truncated"}) {
        SCOPED_TRACE(name);
        start(std::string("utf8_") + name);
        const std::string reason = halt_reason();
        EXPECT_EQ(reason.rfind("Velk language mod: ", 0), 0u) << reason;
        EXPECT_NE(reason.find("UTF-8"), std::string::npos) << reason;
        live_.reset();
    }
}
