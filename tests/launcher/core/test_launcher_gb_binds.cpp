// The keyboard lines of the runner preferences: the shared-key settlement at load as a table,
// a set key moving from another slot, refused and clearing codes, other lines and CRLF files
// kept, a later duplicate left in place, read back by an independent line reader.
#include "tests/launcher/core/binds_fixture.h"

#include <filesystem>

#include "launcher/core/launcher_gb_binds.h"

namespace {

class GbBindsTest : public LauncherModelTest {
protected:
    std::vector<int32_t> slots()
    {
        std::vector<int32_t> out;
        for (uint32_t b = 0; b < SKF_GB_BUTTONS; b++)
            for (uint32_t s = 0; s < 2; s++)
                out.push_back(skf_gb_binds_get_slot(path_.c_str(), b, s));
        return out;
    }
    const std::string path_ = (dir_ / "runtime_prefs.ini").string();
};

// Slots in order: up 0/1, down, left, right, a, b, start, select.
const std::vector<int32_t> k_defaults = {82, 26, 81, 22, 80, 4, 79, 7, 29, 13, 27, 14, 40, 0, 42, 229};

std::vector<int32_t> with(std::vector<int32_t> v, std::initializer_list<std::pair<int, int32_t>> changes)
{
    for (auto [i, code] : changes)
        v[(size_t)i] = code;
    return v;
}

TEST_F(GbBindsTest, LoadingSettlesSharedKeys)
{
    const struct {
        const char* file;
        std::vector<int32_t> want;
    } cases[] = {
        {"", k_defaults},
        // down's slot 1 is not its default: it keeps Up, up's slot 0 loses it.
        {"keyboard.down.1=key:82\n", with(k_defaults, {{3, 82}, {0, 0}})},
        // Two moved keys: slot 0 before slot 1 before the button counts.
        {"keyboard.up.1=key:10\nkeyboard.left.0=key:10\n", with(k_defaults, {{1, 0}, {4, 10}})},
        // Both moved, both slot 0: the lower button.
        {"keyboard.a.0=key:10\nkeyboard.b.0=key:10\n", with(k_defaults, {{8, 10}, {10, 0}})},
        {"keyboard.start.1=key:40\n", with(k_defaults, {{13, 40}, {12, 0}})},
        {"keyboard.up.0=none\n", with(k_defaults, {{0, 0}})},
        {"keyboard.up.0=bogus\n", k_defaults},
        {"keyboard.up.0=key:abc\n", with(k_defaults, {{0, 0}})},
        {"  keyboard.up.0 \t= \t key:9 \r\n", with(k_defaults, {{0, 9}})},
        {"keyboard.Up.0=key:9\nkeyboard.up.2=key:9\n# keyboard.up.0=key:9\n", k_defaults},
        {"keyboard.up.0=key:9\nkeyboard.up.0=key:8\n", with(k_defaults, {{0, 8}})},
        {"keyboard.select.1 key:9\n", k_defaults},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path_);
        if (*c.file)
            write_file(path_, std::string(c.file));
        skf_gb_binds_init(path_.c_str());
        EXPECT_EQ(slots(), c.want) << c.file;
        EXPECT_EQ(std::filesystem::exists(path_), *c.file != 0) << "loading never writes";
    }
}

TEST_F(GbBindsTest, SettingMovesKeysAndTheLinesLandInTheFile)
{
    const std::string mine = "volume=80\r\n  keyboard.a.0 = key:29\r\n[window]\r\nkeyboard.a.0=key:5\r\n";
    write_file(path_, mine);
    skf_gb_binds_init(path_.c_str());
    EXPECT_EQ(skf_gb_binds_get(path_.c_str(), 4), 5) << "the later duplicate wins at load";
    skf_gb_binds_set(path_.c_str(), 4, 26); // a's slot 0 takes W from up's slot 1
    std::vector<int32_t> want = with(k_defaults, {{8, 26}, {1, 0}});
    EXPECT_EQ(slots(), want);
    skf_gb_binds_set_slot(path_.c_str(), 7, 1, 600); // refused
    skf_gb_binds_set_slot(path_.c_str(), 8, 0, 4);
    skf_gb_binds_set_slot(path_.c_str(), 0, 2, 4);
    skf_gb_binds_set(path_.c_str(), 8, 4);
    EXPECT_EQ(slots(), want);
    skf_gb_binds_set_slot(path_.c_str(), 6, 0, 0); // unbinds start
    want[12] = 0;
    EXPECT_EQ(slots(), want);
    EXPECT_EQ(skf_gb_binds_get(path_.c_str(), 8), 0);

    const std::string text = read_file_text(path_);
    const std::string head = "volume=80\nkeyboard.a.0=key:26\n[window]\nkeyboard.a.0=key:5\n";
    EXPECT_EQ(text.compare(0, head.size(), head), 0) << text;
    EXPECT_NE(text.find("\n[window]\nkeyboard.a.0=key:5\nkeyboard.up.0=key:82\nkeyboard.up.1=none\n"), std::string::npos)
        << "a later duplicate stays; the missing lines are appended";
    EXPECT_NE(text.find("\nkeyboard.start.0=none\n"), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);

    const nlohmann::json j = line_read({path_});
    ASSERT_EQ(j.size(), 1u);
    EXPECT_EQ(j[0]["volume"], "80");
    const char* const names[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
    for (int b = 0; b < 8; b++)
        for (int s = 0; s < 2; s++) {
            if (b == 4 && s == 0)
                continue; // the later duplicate reads 5 again
            const int32_t code = want[(size_t)(b * 2 + s)];
            EXPECT_EQ(j[0]["keyboard." + std::string(names[b]) + "." + std::to_string(s)],
                      code ? "key:" + std::to_string(code) : std::string("none"));
        }
    skf_gb_binds_init(path_.c_str());
    EXPECT_EQ(skf_gb_binds_get(path_.c_str(), 4), 5);

    skf_gb_binds_reset(path_.c_str());
    EXPECT_NE(read_file_text(path_).find("\nkeyboard.start.0=key:40\n"), std::string::npos);
}

TEST_F(GbBindsTest, ANullPathIsMemoryOnly)
{
    skf_gb_binds_init(nullptr);
    skf_gb_binds_set(nullptr, 0, 9);
    EXPECT_EQ(skf_gb_binds_get(nullptr, 0), 9);
    skf_gb_binds_reset(nullptr);
    EXPECT_EQ(skf_gb_binds_get(nullptr, 0), 82);
    EXPECT_EQ(gb_write_prefs(nullptr), 0);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.path()));
    gb_take_key(0, 0, 0);
    EXPECT_EQ(skf_gb_binds_get_slot(nullptr, 6, 1), 0);
    gb_take_key(82, 1, 5);
    EXPECT_EQ(skf_gb_binds_get(nullptr, 0), 0) << "slot 5 means slot 1";
}

} // namespace
