// The second pad profile's layout: old source tokens as a table, the interface order, and a new
// mapping file (its seed and the 11-column keys) read back by configparser.
#include "tests/launcher/core/binds_fixture.h"

#include "launcher/core/launcher_snes_pad_binds.h"

namespace {

using SnesPadBindsTest = LauncherModelTest;

// A row passes only when the whole token matches in any case: "dpadupx" and "dpad" give null, and
// so does "leftshoulder", which is itself a store token and not an old one.
TEST_F(SnesPadBindsTest, OldTokensInAnyCaseGiveStoreTokens)
{
    // "a" alone is an accepted token, so 24 of them show that a matching first letter is not
    // enough.
    const std::string long_token(24, 'a');
    const struct {
        const char* token;
        const char* store; // null: no store token
    } cases[] = {{"DPadUp", "dpup"},   {"dpadright", "dpright"}, {"LB", "leftshoulder"}, {"r1", "rightshoulder"},
                 {"Guide", "guide"},   {"L2", "lefttrigger"},    {"R3", "rightstick"},   {"a", "a"},
                 {"leftshoulder", nullptr}, {"dpad", nullptr},   {"dpadupx", nullptr},   {"", nullptr},
                 {nullptr, nullptr},   {long_token.c_str(), nullptr}};
    for (const auto& c : cases) {
        const char* got = skf_snes_pad_binds_legacy_token(c.token);
        if (c.store)
            EXPECT_STREQ(got, c.store) << c.token;
        else
            EXPECT_EQ(got, nullptr) << (c.token ? c.token : "(null)");
    }
}

TEST_F(SnesPadBindsTest, InterfaceOrderToStoreOrder)
{
    // Interface positions 0 to 3 keep their index and 4 to 9 move up by two, but 10 and 11 give 5
    // and 4, so no single offset covers the tail. The two last entries are past the end and give
    // -1.
    const int want[] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4, -1, -1};
    for (uint32_t i = 0; i < 14; i++)
        EXPECT_EQ(skf_snes_pad_binds_index_from_ui(i), want[i]) << i;
    // As a signed int this value would be -1, which a check of the upper bound alone would let
    // through.
    EXPECT_EQ(skf_snes_pad_binds_index_from_ui(0xFFFFFFFFu), -1);
    EXPECT_STREQ(kSnesPadKeyName[skf_snes_pad_binds_index_from_ui(10)], "start");
    EXPECT_STREQ(kSnesPadKeyName[skf_snes_pad_binds_index_from_ui(11)], "select");
}

TEST_F(SnesPadBindsTest, ANewFileHasTheSeedAndElevenColumnKeys)
{
    const std::string path = (dir_ / "input.ini").string();
    skf_snes_pad_binds_init(path.c_str());
    const std::string text = read_file_text(path);
    const std::string seed = "; tarnwick input mapping. A console button is active when any listed\n"
                             "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
                             "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
                             "; [gamepads] lists previously used pads (guid = display name).\n\n";
    EXPECT_EQ(text.compare(0, seed.size(), seed), 0) << text;
    // The leading line break ties the key to the start of a line; the name is padded to 11
    // columns, then comes a space and the equals sign.
    EXPECT_NE(text.find("\nup          = dpup\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nr           = rightshoulder\n"), std::string::npos);

    const char guid[] = "030000005e0400008e02000010010000";
    // The 6 is a store index, the one interface position 4 maps to, and its key in the file is
    // "a".
    skf_snes_pad_binds_set(path.c_str(), guid, 6, 1, 3, 0);
    skf_snes_pad_binds_remember(path.c_str(), guid, "Pad", 20);
    char label[32];
    skf_snes_pad_binds_label(path.c_str(), guid, 6, label, sizeof label);
    EXPECT_STREQ(label, "y");
    EXPECT_EQ(skf_snes_pad_binds_deadzone(path.c_str(), guid), 20);
    EXPECT_EQ(skf_snes_pad_binds_known_count(path.c_str()), 1);
    const nlohmann::json j = configparser_read({path});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["mapping"]["a"], "b") << "the console's A is the pad's east button";
    EXPECT_EQ(j[0]["mapping"]["select"], "back");
    // The device's own section holds the new "y" while the shared [mapping] still says "b": an
    // override must not alter the defaults of other pads.
    EXPECT_EQ(j[0][std::string("mapping.") + guid]["a"], "y");
    EXPECT_EQ(j[0]["gamepads"][guid], "Pad");
}

} // namespace
