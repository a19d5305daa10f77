// Persistent game options: the declaration loader's rules and messages, and the store's
// arm / save / reload cycle over guest RAM, the values-file rules and the JSON getter.
#include "runtime/config/game_options.h"
#include "runtime/core/bus/psx_memory.h"
#include "tests/config/user_config_util.h"

#include <cstring>

using namespace user_config_test;
using nlohmann::json;

namespace {

// Rewrites the same game_options.toml on every call and hands back the what() text of the
// exception the loader throws. When the loader accepts the body, control falls through to the last
// return, so a caller can tell an accepted file from a refused one.
std::string load_error(const ScratchDir& dir, const std::string& body)
{
    const std::filesystem::path p = dir.path() / "game_options.toml";
    write_file(p, body);
    try {
        CorvaneV4::load_game_options(p);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// The mask folds a guest address into an index of the RAM array. That is why the tests can poke
// plain 0x10000 for an option declared at 0x80010000.
void poke(uint32_t addr, uint8_t v) { g_psx_ram[addr & g_psx_ram_mask] = v; }

// Holds the option table as parallel arrays: index i in each vector describes the same option.
// add() pushes to all five vectors together, which arm() relies on when it passes a single count
// for them.
struct Armed {
    std::vector<uint32_t> addrs;
    std::vector<uint8_t> sizes;
    std::vector<std::string> names;
    std::vector<int32_t> mins, maxs;
    // The default bounds span the whole int32_t range, so an option added without bounds accepts
    // any value its one or two bytes can hold.
    void add(const char* name, uint32_t addr, uint8_t size, int32_t lo = INT32_MIN, int32_t hi = INT32_MAX)
    {
        names.push_back(name), addrs.push_back(addr), sizes.push_back(size), mins.push_back(lo), maxs.push_back(hi);
    }
    void arm(const std::filesystem::path& values) const
    {
        // This array of pointers lives only until arm() returns, while the characters belong to
        // names and stay valid as long as the Armed object is unchanged.
        std::vector<const char*> n;
        for (const std::string& s : names)
            n.push_back(s.c_str());
        game_options_configure(values.c_str(), addrs.data(), sizes.data(), n.data(), mins.data(), maxs.data(),
            int(addrs.size()));
    }
};

json debug_json()
{
    // The first call passes no buffer and only asks for the length. One byte is added because that
    // length leaves out the terminator.
    std::vector<char> buf(size_t(game_options_debug_json(nullptr, 0)) + 1);
    game_options_debug_json(buf.data(), int(buf.size()));
    return nlohmann::json::parse(buf.data());
}

} // namespace

TEST(GameOptions, Declarations)
{
    ScratchDir dir;
    EXPECT_TRUE(CorvaneV4::load_game_options(dir.path() / "game_options.toml").options.empty());
    // The two entries share a name and spell the address with and without the 0x prefix. The first
    // gives max before min, so the order of the keys must not matter.
    write_file(dir.path() / "game_options.toml", R"(
[[option]]
name = "vibration"
addr = "0x800A1234"
size = 2
init_store_pc = "80012340"
max = 5
min = 1
[[option]]
name = "vibration"
addr = "800A1234"
size = 1
min = 4
)");
    const auto opts = CorvaneV4::load_game_options(dir.path() / "game_options.toml").options;
    ASSERT_EQ(opts.size(), 2u); // duplicates stay
    EXPECT_EQ(opts[0].addr, 0x800A1234u);
    EXPECT_EQ(opts[0].size, 2);
    EXPECT_EQ(opts[0].init_store_pc, 0x80012340u);
    EXPECT_TRUE(opts[0].has_range);
    // Checks both bounds at once: 1 * 10 + 5 is 15, while swapped bounds would give 51.
    EXPECT_EQ(opts[0].min * 10 + opts[0].max, 15);
    EXPECT_FALSE(opts[1].has_range); // min alone is ignored

    EXPECT_EQ(load_error(dir, "[[option]]\nname = \"s\"\naddr = \"0\"\nsize = 3\n"),
        "game_options [[option]] 's' size must be 1 or 2: 3");
    EXPECT_EQ(load_error(dir, "[[option]]\nname = \"r\"\naddr = \"0\"\nsize = 1\nmax = 1\nmin = 2\n"),
        "game_options 'r' max (1) < min (2)");
    // Only the start of the message is pinned here, enough to show that it names the option and
    // the key.
    EXPECT_NE(load_error(dir, "[[option]]\nname = \"a\"\naddr = \"12G\"\nsize = 1\n").find("'a' addr"),
        std::string::npos);
    // This is valid TOML, but option is a number instead of an array of tables, so the loader has
    // to throw.
    EXPECT_NE(load_error(dir, "option = 1\n"), "");
    EXPECT_NE(load_error(dir, "[[option]]\nname = \"n\"\nsize = 1\n"), ""); // addr missing
}

TEST(GameOptions, SaveReloadAndValuesFileRules)
{
    ScratchDir dir;
    const std::filesystem::path values = dir.path() / "GAME.options";
    Armed a;
    a.add("volume", 0x80010000, 1, 0, 10);
    a.add("wide", 0x00010010, 2);
    // Guest RAM is global and outlives a test, so the bytes are cleared first. The next save
    // depends on every option reading zero.
    poke(0x10000, 0), poke(0x10010, 0), poke(0x10011, 0);

    a.arm(values);
    game_options_save_now(); // all zero and nothing loaded: no file of zeros
    EXPECT_FALSE(std::filesystem::exists(values));

    // The two-byte option is little-endian: 0x34 at the lower address and 0x12 above it make
    // 0x1234, saved as 4660.
    poke(0x10000, 7), poke(0x10010, 0x34), poke(0x10011, 0x12);
    game_options_save_now();
    EXPECT_EQ(read_file_text(values),
        "# Persistent game options (issue #5). Written by the runtime on exit.\nformat_version=1\n"
        "volume=7\nwide=4660\n");

    // Arming again reads the file just saved, which gives the store loaded values to hand out.
    a.arm(values);
    json j = debug_json();
    EXPECT_EQ(j["matched"], 2);
    EXPECT_EQ(j["have_file"], 1);
    // The game tries to store 99, but the option at this address has a loaded value, so 7 comes
    // back in its place.
    EXPECT_EQ(psx_game_option_store(0xA0010000, 99), 7u); // KSEG1 form of the same address
    // No option is declared at this address, so the game's own value passes through unchanged.
    EXPECT_EQ(psx_game_option_store(0x80010004, 99), 99u);

    // Loaded something, so a later all-zero save still writes.
    poke(0x10000, 0), poke(0x10010, 0), poke(0x10011, 0);
    game_options_save_now();
    EXPECT_NE(read_file_text(values).find("volume=0\nwide=0\n"), std::string::npos);

    // The lines "volume =3", "noeq" and "other=1" end up in neither count: the blank before the
    // equals sign is enough to stop the first from matching volume.
    write_file(values, "# c\nvolume =3\nvolume=0x0A\nwide=junk\nnoeq\nvolume=11\nother=1\n");
    a.arm(values);
    j = debug_json();
    EXPECT_EQ(j["matched"], 2); // 0x0A and "junk" (strtol gives 0)
    EXPECT_EQ(j["rejected"], 1); // 11 is above the range
    // The refused 11 comes later in the file but does not undo the 10 accepted before it.
    EXPECT_EQ(j["fields"][0]["loaded"], 10);

    // The version line rejects the whole file. volume=3 would be in range, yet nothing is matched
    // and the store below lets 99 through.
    write_file(values, "# c\nformat_version=2\nvolume=3\n");
    a.arm(values);
    j = debug_json();
    EXPECT_EQ(j["version_rejected"], 1);
    EXPECT_EQ(j["matched"], 0);
    EXPECT_EQ(psx_game_option_store(0x80010000, 99), 99u);
}

TEST(GameOptions, ThirtyThreeOptionsAndJsonEscaping)
{
    ScratchDir dir;
    const std::filesystem::path values = dir.path() / "we\"ird\\name.options";
    Armed a;
    for (int i = 0; i < 33; ++i)
        a.add(i == 0 ? "q\"uo\\te\n" : ("o" + std::to_string(i)).c_str(), 0x80020000 + i, 1);
    // Each option gets the value i + 1, so none is zero and a mix-up between neighbours would
    // show.
    for (int i = 0; i < 33; ++i)
        poke(0x20000 + i, uint8_t(i + 1));
    a.arm(values);
    const json j = debug_json(); // parses: quotes, backslashes and control characters escaped
    // The table holds 32 options, and the 33rd, o32, is dropped without disturbing the others.
    EXPECT_EQ(j["count"], 32);
    EXPECT_EQ(j["path"], config_test::replace_all(values.string(), "\\", "/")); // backslashes shown as '/'
    EXPECT_EQ(j["fields"][0]["name"], "q\"uo\\te\n");
    EXPECT_EQ(j["fields"][31]["cur"], 32);

    game_options_save_now();
    const std::string text = read_file_text(values);
    EXPECT_NE(text.find("o31=32\n"), std::string::npos);
    EXPECT_EQ(text.find("o32="), std::string::npos);

    // A cut buffer still gets a terminated prefix and the full length back.
    char small[16];
    const int full = game_options_debug_json(small, sizeof small);
    EXPECT_GT(full, int(sizeof small));
    std::vector<char> whole(size_t(full) + 1);
    EXPECT_EQ(game_options_debug_json(whole.data(), full + 1), full);
    // The 16-byte buffer holds 15 characters and the terminator, so it is compared with the first
    // 15 characters of the full text.
    EXPECT_EQ(std::string(small), std::string(whole.data(), sizeof small - 1));
}
