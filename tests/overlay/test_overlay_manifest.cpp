// The module-name grammar and the ".ranges" manifest rules: tables of texts that must parse
// or be refused as a whole, the outputs a valid manifest gives, and the structural test the
// loader applies to each entry later.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/overlay/overlay_manifest.h"
#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

struct Parsed {
    OverlayManifestEntry* entries = nullptr;
    int count = -1;
    u64 pair = 1;
    int has_pair = 9;
    int provenance = 9;
    u32 segment = 1;
    ~Parsed() { std::free(entries); }
};

void parse(Parsed& p, const std::string& text)
{
    p.entries = parse_manifest_text(text.data(), text.size(), &p.count, &p.pair, &p.has_pair, &p.provenance,
                                    &p.segment);
}

const std::string k_ok = "F 80010000 12345678\nR 80010000 100\n";

struct ManifestCase {
    const char* name;
    std::string text;
    int count; // -1: the whole manifest is refused
};

TEST(OverlayManifest, TextsParseOrAreRefusedWhole)
{
    const std::string long_comment(100, 'c');
    const ManifestCase cases[] = {
        {"plain", k_ok, 1},
        {"crlf", "F 80010000 12345678\r\nR 80010000 100\r\n", 1},
        {"no final newline", "F 80010000 12345678\nR 80010000 100", 1},
        {"blanks around fields", " \tF\t80010000   12345678 \v\f\nR 80010000 100 \r\n", 1},
        {"upper and lower hex", "F 8001ABCC 0\nR 8001abcc 4\n", 1},
        {"short fields", "F 80000100 1\nR 80000100 4\n", 1},
        {"range before any entry ignored", "R 80020000 10\n" + k_ok, 1},
        {"comment and empty lines", "# made by hand\n\n" + k_ok + "\n\n", 1},
        {"lower-case record letter is a comment", "f 80010000 1\n" + k_ok, 1},
        {"letter glued to a digit is a comment", "F80020000 1\n" + k_ok, 1},
        {"segment before entries", "S 80000000\n" + k_ok, 1},
        {"two entries", k_ok + "F 80020000 0\nR 80020000 8\n", 2},
        {"pair line", k_ok + "P FFFFFFFFFFFFFFFF\n", 1},
        {"no entry", "# nothing\nR 80010000 100\n", -1},
        {"empty file", "", -1},
        {"segment after an entry", k_ok + "S 80000000\n", -1},
        {"second segment", "S 80000000\nS 80000000\n" + k_ok, -1},
        {"segment not a segment", "S 20000000\n" + k_ok, -1},
        {"second pair", "P 1\nP 2\n" + k_ok, -1},
        {"pair of seventeen digits", "P 10000000000000000\n" + k_ok, -1},
        {"nine digits", "F 080010000 1\nR 80010000 100\n", -1},
        {"0x prefix", "F 0x80010000 1\nR 80010000 100\n", -1},
        {"missing field", "F 80010000\nR 80010000 100\n", -1},
        {"extra field", "F 80010000 1 2\nR 80010000 100\n", -1},
        {"junk after a field", "F 80010000 1\nR 80010000 100z\n", -1},
        {"zero length", k_ok + "R 80020000 0\n", -1},
        {"duplicate entry", k_ok + "F 80010000 0\nR 80010000 8\n", -1},
        {"entry outside its ranges", "F 80010000 1\nR 80020000 100\n", -1},
        {"entry segment differs", "F A0010000 1\nR 80010000 100\n", -1},
        {"earlier range past the window", "F 807FFF00 1\nR 807FFF00 104\n" + k_ok, -1},
        {"earlier entry outside its ranges", "F 80030000 1\nR 80020000 100\n" + k_ok, -1},
        {"entry without a range", "F 80020000 1\n" + k_ok, -1},
        {"kuseg range as last entry", "F 80010000 1\nR 00010000 100\n", -1},
        {"kuseg range as earlier entry", "F 80010000 1\nR 00010000 100\n" + std::string("F 80020000 1\nR 80020000 8\n"),
         2},
        {"159 characters", "#" + long_comment + "\r" + std::string(57, 'x') + "\n" + k_ok, 1},
        {"160 characters", "#" + long_comment + "\r" + std::string(58, 'x') + "\n" + k_ok, -1},
        {"128 before the return", "#" + std::string(127, 'c') + "\r\n" + k_ok, 1},
        {"129 before the return", "#" + std::string(128, 'c') + "\r\n" + k_ok, -1},
        {"NUL in a comment", std::string("# a\0b\n", 6) + k_ok, -1},
        {"byte 0x80 in a comment", "# a\x80\n" + k_ok, -1},
    };
    for (const ManifestCase& c : cases) {
        Parsed p;
        parse(p, c.text);
        EXPECT_EQ(p.entries != nullptr, c.count >= 0) << c.name;
        EXPECT_EQ(p.count, c.count < 0 ? 0 : c.count) << c.name;
    }
}

TEST(OverlayManifest, SeventeenthRangeIsRefused)
{
    std::string text = "F 80010000 1\n";
    for (int i = 0; i < 16; ++i)
        text += "R " + std::to_string(80010000 + i * 10) + " 8\n"; // decimal digits read as hex addresses
    Parsed sixteen;
    parse(sixteen, text);
    ASSERT_NE(sixteen.entries, nullptr);
    EXPECT_EQ(sixteen.entries[0].range_count, 16);
    Parsed seventeen;
    parse(seventeen, text + "R 80011000 8\n");
    EXPECT_EQ(seventeen.entries, nullptr);
}

TEST(OverlayManifest, OutputsOfAValidManifest)
{
    Parsed p;
    parse(p, "S A0000000\nP 0123456789abcdef\nF A0010004 DEADBEEF\nR 80010000 100\nR 80030000 20\n");
    ASSERT_NE(p.entries, nullptr);
    EXPECT_EQ(p.count, 1);
    EXPECT_EQ(p.segment, 0xA0000000u);
    EXPECT_EQ(p.pair, 0x0123456789ABCDEFull);
    EXPECT_EQ(p.has_pair, 1);
    EXPECT_EQ(p.provenance, 0);
    const OverlayManifestEntry& e = p.entries[0];
    EXPECT_EQ(e.entry, 0xA0010004u);
    EXPECT_EQ(e.crc, 0xDEADBEEFu);
    EXPECT_EQ(e.present, 1u);
    ASSERT_EQ(e.range_count, 2);
    EXPECT_EQ(e.range_start[1], 0x80030000u);
    EXPECT_EQ(e.range_len[1], 0x20u);

    Parsed bad;
    parse(bad, "P 5\nF 1\n");
    EXPECT_EQ(bad.entries, nullptr);
    EXPECT_EQ(bad.count, 0);
    EXPECT_EQ(bad.segment, 0x80000000u);
    EXPECT_EQ(bad.provenance, 0);
    EXPECT_EQ(bad.pair, 5u) << "the pair id is set as its line is read";
    EXPECT_EQ(bad.has_pair, 1);
}

TEST(OverlayManifest, Provenance)
{
    const std::string head = "# corvane overlay provenance ";
    const struct {
        std::string lines;
        int provenance;
    } cases[] = {
        {"", 0},
        {head + "hosted-v1\n", 1},
        {head + "orphan-v1\n", 2},
        {head + "hosted-v1\r\n", 1},
        {head + "orphan-v1\r\r\n", 2},
        {head + "hosted-v2\n", -1},
        {head + "hosted-v1 \n", -1},
        {head + "hosted-v1\n" + head + "hosted-v1\n", -1},
        {head + "junk\n" + head + "orphan-v1\n", -1},
        {"  " + head + "hosted-v1\n", 0},
    };
    for (const auto& c : cases) {
        Parsed p;
        parse(p, c.lines + k_ok);
        ASSERT_NE(p.entries, nullptr) << c.lines;
        EXPECT_EQ(p.provenance, c.provenance) << c.lines;
    }
}

TEST(OverlayManifest, ReadsFromAFile)
{
    ScratchDir dir;
    write_file(dir / "a.ranges", "\xEF" + k_ok); // a stray high byte on the first line
    write_file(dir / "b.ranges", k_ok);
    int count = -1;
    u32 segment = 0;
    OverlayManifestEntry* none = parse_manifest((dir / "a.ranges").c_str(), &count, nullptr, nullptr, nullptr, &segment);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(segment, 0x80000000u);
    OverlayManifestEntry* one = parse_manifest((dir / "b.ranges").c_str(), &count, nullptr, nullptr, nullptr, &segment);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(count, 1);
    std::free(one);
    EXPECT_EQ(parse_manifest((dir / "missing.ranges").c_str(), &count, nullptr, nullptr, nullptr, &segment), nullptr);
    EXPECT_EQ(count, 0);
}

// A FIFO or a link at a manifest's name is refused at once, not waited on or followed.
TEST(OverlayManifest, AFifoOrLinkIsNoManifest)
{
    ScratchDir dir;
    write_file(dir / "b.ranges", k_ok);
    ASSERT_EQ(mkfifo((dir / "fifo.ranges").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "b.ranges", dir / "link.ranges");
    const int result = in_child(
        [&] {
            alarm(5);
            int count = -1;
            u32 segment = 0;
            return parse_manifest((dir / "fifo.ranges").c_str(), &count, nullptr, nullptr, nullptr, &segment) ==
                       nullptr &&
                   parse_manifest((dir / "link.ranges").c_str(), &count, nullptr, nullptr, nullptr, &segment) ==
                       nullptr &&
                   count == 0;
        },
        false);
    EXPECT_EQ(result, 1);
}

TEST(OverlayManifest, StructuralTestOfOneEntry)
{
    auto entry = [](u32 addr, std::initializer_list<std::pair<u32, u32>> ranges) {
        OverlayManifestEntry e{};
        e.entry = addr;
        e.present = 1;
        for (auto [s, l] : ranges) {
            e.range_start[e.range_count] = s;
            e.range_len[e.range_count] = l;
            ++e.range_count;
        }
        return e;
    };
    const struct {
        const char* name;
        OverlayManifestEntry e;
        int valid;
    } cases[] = {
        {"one range", entry(0x80010000, {{0x80010000, 0x100}}), 1},
        {"kuseg entry", entry(0x00010000, {{0x80010000, 0x100}}), 1},
        {"kseg1 entry", entry(0xA0010000, {{0x80010000, 0x100}}), 1},
        {"last word of the range", entry(0x800100FC, {{0x80010000, 0x100}}), 1},
        {"first word past the range", entry(0x80010100, {{0x80010000, 0x100}}), 0},
        {"entry in the second range", entry(0x80020000, {{0x80010000, 4}, {0x80020000, 4}}), 1},
        {"kuseg range", entry(0x80010000, {{0x00010000, 0x100}}), 0},
        {"kseg1 range", entry(0x80010000, {{0xA0010000, 0x100}}), 0},
        {"unaligned entry", entry(0x80010002, {{0x80010000, 0x100}}), 0},
        {"entry past the window", entry(0x80800000, {{0x807FFF00, 0x100}}), 0},
        {"kseg2 entry", entry(0xC0010000, {{0x80010000, 0x100}}), 0},
        {"unaligned range", entry(0x80010004, {{0x80010002, 0x100}}), 0},
        {"short range", entry(0x80010000, {{0x80010000, 2}}), 0},
        {"odd length", entry(0x80010000, {{0x80010000, 6}}), 0},
        {"range to the window's end", entry(0x807FFFFC, {{0x807FFF00, 0x100}}), 1},
        {"range past the window's end", entry(0x807FFF00, {{0x807FFF00, 0x104}}), 0},
        {"overlapping ranges", entry(0x80010000, {{0x80010000, 0x10}, {0x8001000C, 8}}), 0},
        {"touching ranges", entry(0x80010000, {{0x80010000, 0x10}, {0x80010010, 8}}), 1},
        {"no range", entry(0x80010000, {}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(man_structurally_valid(&c.e), c.valid) << c.name;
    OverlayManifestEntry absent = entry(0x80010000, {{0x80010000, 0x100}});
    absent.present = 0;
    EXPECT_EQ(man_structurally_valid(&absent), 0);
}

TEST(OverlayManifest, ModuleNameGrammar)
{
    const struct {
        const char* name;
        int ok;
        u32 region, key;
    } cases[] = {
        {"80010000_0000abcd.so", 1, 0x80010000, 0xABCD},
        {"8001F000_DEADBEEF.so", 1, 0x8001F000, 0xDEADBEEF},
        {"00010000_00000001_ffffffff.so", 1, 0x10000, 1},
        {"80010000_0000abcd.SO", 0, 0, 0},
        {"80010000_0000abcd.dll", 0, 0, 0},
        {"80010000_0000abcd_0000000g.so", 0, 0, 0},
        {"80010000-0000abcd.so", 0, 0, 0},
        {"8001000_00000abcd.so", 0, 0, 0},
        {"80010000_0000abcd.sox", 0, 0, 0},
        {"80010000_0000abcd_00000000_.so", 0, 0, 0},
        {"80010000_0000abcd00000000.so", 0, 0, 0},
        {"", 0, 0, 0},
    };
    for (const auto& c : cases) {
        u32 region = 7, key = 7;
        EXPECT_EQ(psx_overlay_cache_name_parse(c.name, &region, &key), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(region, c.region) << c.name;
            EXPECT_EQ(key, c.key) << c.name;
        }
    }
    u32 v = 0;
    EXPECT_EQ(parse_hex8("0123abCD", &v), 1);
    EXPECT_EQ(v, 0x0123ABCDu);
    EXPECT_EQ(parse_hex8("0123abC", &v), 0);
    EXPECT_EQ(parse_hex8("0123abCD0", &v), 0);
    EXPECT_EQ(parse_hex8("-123abCD", &v), 0);
}

} // namespace
