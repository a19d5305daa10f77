// The word table of string-valued settings: its rows are unique and writable, and every
// word reads the same through game.toml's reader and settings.toml's reader and comes
// back from settings.toml's writer as the word of its value.
#include "runtime/config/config_file_io.h"
#include "runtime/config/config_readers.h"
#include "runtime/config/setting_values.h"
#include "runtime/config/user_settings.h"
#include "tests/config/user_config_util.h"

#include <set>
#include <string>

using namespace CorvaneV4;
using namespace user_config_test;

namespace {

// Collects the used slots of a row, skipping those with a null text. The result points into the
// row itself, so the row must outlive it.
std::vector<const SettingWord*> words_of(const SettingWords& row)
{
    std::vector<const SettingWord*> out;
    for (const SettingWord& w : row.words)
        if (w.text)
            out.push_back(&w);
    return out;
}

TEST(SettingWords, RowsAreUniqueAndEveryValueHasAWrittenWord)
{
    std::set<std::string> keys;
    // The loop takes each row by reference because the lookup below is compared by address:
    // setting_words() must return the table's own row and not a copy.
    for (const SettingWords& row : k_setting_words) {
        SCOPED_TRACE(row.key);
        EXPECT_TRUE(keys.insert(row.key).second) << "key twice";
        EXPECT_EQ(&setting_words(row.key), &row);
        const auto words = words_of(row);
        // An assertion that ends the test, because words[0] is used further down and must exist.
        ASSERT_GE(words.size(), 2u);
        std::set<std::string> texts;
        // Once a slot without text is seen, gap stays true, so a row such as word, null, word
        // fails at the third slot. Used slots must therefore come first, with no holes.
        bool gap = false;
        for (const SettingWord& w : row.words) {
            gap = gap || !w.text;
            EXPECT_FALSE(gap && w.text) << "a word after the end";
        }
        for (const SettingWord* w : words) {
            EXPECT_TRUE(texts.insert(w->text).second) << w->text << " twice";
            // Starting from 99 shows that the lookup really stores a value and does not just
            // return true.
            int32_t v = 99;
            ASSERT_TRUE(setting_word_value(row, w->text, &v));
            // Two words of a row may share a value, so the checks compare values and only the
            // texts have to be unique.
            EXPECT_EQ(v, w->value);
            // The written word of a value reads back as that value.
            ASSERT_TRUE(setting_word_value(row, setting_word_text(row, w->value), &v));
            EXPECT_EQ(v, w->value);
        }
        int32_t v = 99;
        // Matching is exact: a trailing blank is not trimmed, and a failed lookup must leave v at
        // 99.
        EXPECT_FALSE(setting_word_value(row, std::string(words[0]->text) + " ", &v));
        EXPECT_FALSE(setting_word_value(row, "", &v));
        EXPECT_EQ(v, 99);
        // A row may have no fallback. The round-trip test below demands one for the keys that
        // settings.toml stores.
        if (row.fallback) {
            EXPECT_TRUE(texts.count(row.fallback)) << "the fallback is one of the words";
        }
    }
    // An unknown key ends the process instead of returning an empty row, so callers may pass only
    // keys that are in the table.
    EXPECT_DEATH(setting_words("no_such_key"), "no setting words for the key \"no_such_key\"");
}

// The words of settings.toml's keys: read by both readers, written back by the writer as
// the first word of their value, and read again to the same value.
TEST(SettingWords, EveryWordRoundTripsThroughTheReadersAndTheWriter)
{
    // Ties one key to its field in both configuration structs through member pointers, so a single
    // loop can test all the keys.
    struct Key {
        const char* key;
        int32_t RuntimeConfig::*game;
        int32_t UserSettings::*user;
        bool UserSettings::*has;
    };
    const Key keys[] = {
        { "renderer", &RuntimeConfig::renderer, &UserSettings::renderer, &UserSettings::has_renderer },
        { "texture_filtering", &RuntimeConfig::texture_filtering, &UserSettings::texture_filtering,
            &UserSettings::has_texture_filtering },
        { "fmv_filter", &RuntimeConfig::fmv_filter, &UserSettings::fmv_filter, &UserSettings::has_fmv_filter },
        { "crt_filter", &RuntimeConfig::crt_filter, &UserSettings::crt_filter, &UserSettings::has_crt_filter },
        { "vsync", &RuntimeConfig::vsync, &UserSettings::vsync, &UserSettings::has_vsync },
    };
    ScratchDir dir;
    const std::filesystem::path in = dir.path() / "settings.toml";
    const std::filesystem::path out = dir.path() / "saved.toml";
    for (const Key& k : keys) {
        const SettingWords& row = setting_words(k.key);
        ASSERT_NE(row.fallback, nullptr) << k.key << " is written";
        for (const SettingWord* w : words_of(row)) {
            SCOPED_TRACE(std::string(k.key) + " = " + w->text);
            const std::string text = std::string("[video]\n") + k.key + " = \"" + w->text + "\"\n";
            // The same text goes through both readers, here straight from memory and below from a
            // file. A word understood by only one of them fails.
            const RuntimeConfig rc = parse_runtime_block(config_parse_toml(text, "game.toml"), dir.path());
            EXPECT_EQ(rc.*k.game, w->value);
            write_file(in, text);
            const UserSettings s = load_user_settings(in);
            // The flag must be set before going on, because the writer puts down a key only when
            // its flag is true.
            ASSERT_TRUE(s.*k.has);
            EXPECT_EQ(s.*k.user, w->value);
            ASSERT_TRUE(save_user_settings(out, s));
            const std::string saved = read_file_text(out);
            // The expected text comes from the value and not from w->text: when two words share a
            // value, the one read in may differ from the one written out.
            const std::string line = std::string("\"") + setting_word_text(row, w->value) + "\"\n";
            // Key and word are searched separately because the writer pads the key with blanks
            // before the equals sign.
            EXPECT_NE(saved.find(k.key), std::string::npos) << saved;
            EXPECT_NE(saved.find(line), std::string::npos) << saved;
            EXPECT_EQ(load_user_settings(out).*k.user, w->value);
        }
    }
}

// What settings.toml gets for each value, including values no word names.
TEST(SettingWords, WriterPutsDownTheWordOfEachValue)
{
    // The expected lines are spelled out here, so a change in the table's words or in the writer's
    // padding shows up, which the table-driven test above would not notice. Values outside the
    // known ones do not all end in one word: for vsync, -5 becomes adaptive but 3 becomes on.
    const struct {
        int32_t UserSettings::*member;
        bool UserSettings::*has;
        int32_t value;
        const char* line;
    } cases[] = {
        { &UserSettings::renderer, &UserSettings::has_renderer, 2, "renderer          = \"vulkan\"" },
        { &UserSettings::renderer, &UserSettings::has_renderer, 7, "renderer          = \"software\"" },
        { &UserSettings::texture_filtering, &UserSettings::has_texture_filtering, 2,
            "texture_filtering = \"bilinear\"" },
        { &UserSettings::fmv_filter, &UserSettings::has_fmv_filter, -1, "fmv_filter        = \"bicubic\"" },
        { &UserSettings::crt_filter, &UserSettings::has_crt_filter, 4, "crt_filter        = \"raw\"" },
        { &UserSettings::vsync, &UserSettings::has_vsync, 0, "vsync             = \"immediate\"" },
        { &UserSettings::vsync, &UserSettings::has_vsync, -5, "vsync             = \"adaptive\"" },
        { &UserSettings::vsync, &UserSettings::has_vsync, 3, "vsync             = \"on\"" },
    };
    ScratchDir dir;
    const std::filesystem::path p = dir.path() / "settings.toml";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // A fresh record per case keeps every other flag false, so the file holds just the one
        // setting under test.
        UserSettings s;
        s.*c.has = true;
        s.*c.member = c.value;
        ASSERT_TRUE(save_user_settings(p, s));
        // The newlines on both sides pin the complete line, including the padding.
        EXPECT_NE(read_file_text(p).find(std::string("\n") + c.line + "\n"), std::string::npos) << read_file_text(p);
    }
}

} // namespace
