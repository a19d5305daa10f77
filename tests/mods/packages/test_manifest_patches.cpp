// The manifest's [[patch]] entries: one row per message or edge case (manifest_rows.h), and
// the typed MIPS encoding on guards made by the GNU assembler (mipsel-linux-gnu-as, cut out
// of the object with objcopy), so a linked LUI/ORI pair is what a real toolchain emits and
// not a constant of ours. Rows that break two rules pin the order of the checks.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/manifest_rows.h"
#include "tests/support/gnu_as.h"
#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

// The numbers arrive as TOML text and go in unquoted, so a row can name the whole signed 64-bit
// range without passing through a C++ integer type. Only feature and id are quoted. The text ends
// with a newline, so several options can simply be added together.
std::string integer_option(const std::string& feature, const std::string& id, const std::string& min,
                           const std::string& max, const std::string& step = "1")
{
    // The default is the minimum, which lies inside the bounds and on the step grid for whatever
    // range is given. Option "m" gets min 0, max 10, step 2 and default 0; a fixed default such as
    // 1 would be off that grid.
    return "[[option]]\nfeature = " + quoted(feature) + "\nid = " + quoted(id) + "\nlabel = \"L\"\ntype = \"integer\"\n"
        + "min = " + min + "\nmax = " + max + "\nstep = " + step + "\ndefault = " + min + "\n";
}

// The options patches speak of: n 0..255, w 0..0xFFFF, big 0..0xFFFFFFFF, small 0..100,
// m 0..10 step 2, neg -5..5, whole (the signed 64-bit range), boolean b, all of f; gn of g.
const std::string k_patch_options = integer_option("f", "n", "0", "255") + integer_option("f", "w", "0", "65535")
    + integer_option("f", "big", "0", "4294967295") + integer_option("f", "small", "0", "100")
    + integer_option("f", "m", "0", "10", "2") + integer_option("f", "neg", "-5", "5")
    + integer_option("f", "whole", "-9223372036854775808", "9223372036854775807")
    + "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"B\"\ntype = \"boolean\"\n" + integer_option("g", "gn", "0", "255");

// Gives a row a complete manifest with two features and a known set of options, so its own text
// holds just the patches under test. format_version is text with "10" as the default; rows for a
// version limit pass the version just below it or the limit itself.
std::string featured(const std::string& tables, const std::string& format_version = "10")
{
    // The version is handed over apart from the tables because in TOML a key written after a table
    // header belongs to that table. The row's tables come last, so a patch can refer to features
    // and options that stand before it.
    return manifest({ { "format_version", format_version } },
        std::string(k_manifest_target) + "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n"
            + k_patch_options + tables);
}

// Starts one patch that belongs to feature "f". The caller's lines must be complete "key = value"
// lines with their newlines, because rows join several patches by plain concatenation and the next
// header has to start on a fresh line.
std::string patch(const std::string& lines)
{
    return "[[patch]]\nfeature = \"f\"\n" + lines;
}

// A main_exe patch at address with guard expected, then lines.
std::string exe(const std::string& address, const std::string& expected, const std::string& lines)
{
    // The address stays unquoted, so a row may write hexadecimal, a negative number or something
    // beyond 32 bits and still give valid TOML; the refusal then comes from the patch rules and
    // not from the syntax.
    return patch("target = \"main_exe\"\naddress = " + address + "\nexpected = " + quoted(expected) + "\n" + lines);
}

// Differs from exe() in the key it writes, offset where that one writes address. The target is
// free text, so a row can pair it wrongly on purpose: target "main_exe" here gives a patch with no
// address key, which must fail on the missing key.
std::string disc(const std::string& target, const std::string& offset, const std::string& expected,
                 const std::string& lines)
{
    return patch("target = " + quoted(target) + "\noffset = " + offset + "\nexpected = " + quoted(expected) + "\n" + lines);
}

// The keys form an inline table, so they are separated by commas and stay on one line. Wrong,
// unknown or missing keys pass through untouched, as the failing rows need.
std::string replace_from(const std::string& keys)
{
    return "replace_from = { " + keys + " }\n";
}

// The caller joins the inline tables with ", ". An empty argument gives "fields = []", a present
// but empty array, which is a different error from having no source at all.
std::string fields(const std::string& tables)
{
    return "fields = [" + tables + "]\n";
}

// What the mixed-case text "abCD" must decode to, which shows that both cases of hex digit are
// accepted in one string.
const std::vector<uint8_t> k_bytes_ab = { 0xAB, 0xCD };

// Rows for target, place, guard and literal source. Many failing rows carry a second mistake to
// fix the order of checks: address -1 comes with the guard "zz", and the sign must be reported;
// the three sources with integer values must fail on their number, before their types matter. The
// legacy row passes no format_version, and there the unknown feature "nope" is ignored and
// replaced by "legacy".
void add_target_rows(std::vector<ManifestRow>& rows)
{
    // A user sector has 2048 bytes and a raw one 2352. Two bytes at 2046 end on the last byte of
    // the first user sector, at 2047 they cross, and 8191 is 3 * 2048 + 2047, so later sectors
    // count too. The last sector index is 0xFFFFFFFF: times 2048 it is 8796093020160, and one
    // sector more is refused. Offset 8796093024255 breaks both rules, and the crossing is reported
    // first. For main_exe, 0xFFFFFFFC plus four bytes ends exactly at 2^32 and is allowed; a fifth
    // byte is not.
    rows.insert(rows.end(), {
        reads("literal_patches",
            featured(exe("0x80010000", "12 34", "replace = \"abCD\"\n")
                + disc("disc", "16", "00", "replace = \"ff\"\norder = 7\n")
                + disc("disc_user", "2046", "0102", "replace = \"0304\"\norder = \"3\"\n")
                + disc("disc_raw", "0", "00", "replace = \"01\"\n")),
            [](const ModPackage& p) {
                // A fatal assertion leaves this lambda at once, so the unchecked indexing below
                // cannot run past a list that came out too short.
                ASSERT_EQ(p.patches.size(), 4u);
                // This patch gives no optional key, so the checks on it pin the defaults as well
                // as the values read.
                const ModPatch& a = p.patches[0];
                EXPECT_EQ(a.feature, "f");
                EXPECT_EQ(a.target, ModPatchTarget::main_exe);
                EXPECT_EQ(a.address, 0x80010000u);
                // The guard was written "12 34": the space between the digit pairs is dropped, not
                // read as data.
                EXPECT_EQ(a.expected, (std::vector<uint8_t> { 0x12, 0x34 }));
                EXPECT_EQ(a.replace, k_bytes_ab);
                // Without an order key the order is the patch's position in the file, here 0 for
                // the first one. The fourth patch below shows the same rule with a value that is
                // not also a plain zero default.
                EXPECT_EQ(a.order, 0);
                // An empty option name together with an empty field list is how a patch with a
                // literal replacement looks; the three sources exclude each other.
                EXPECT_EQ(a.replace_from_option, "");
                EXPECT_TRUE(a.fields.empty());
                EXPECT_FALSE(a.has_when_integer);
                EXPECT_EQ(a.when_option, "");
                // "disc" is disc_raw; an order key keeps its value, a string one is the position.
                EXPECT_EQ(p.patches[1].target, ModPatchTarget::disc_raw);
                // Disc patches keep their byte offset in the same address member that main_exe
                // patches use for a guest address, so the target has to be looked at before the
                // number is interpreted.
                EXPECT_EQ(p.patches[1].address, 16u);
                // The explicit 7 wins over position 1.
                EXPECT_EQ(p.patches[1].order, 7);
                EXPECT_EQ(p.patches[2].target, ModPatchTarget::disc_user);
                EXPECT_EQ(p.patches[2].order, 2);
                EXPECT_EQ(p.patches[3].target, ModPatchTarget::disc_raw);
                // The position counts patches in the file and does not continue from the explicit
                // 7 two entries earlier.
                EXPECT_EQ(p.patches[3].order, 3);
            }),
        reads("legacy_patch_ignores_feature_key",
            manifest({}, std::string(k_manifest_target) + "[[patch]]\nfeature = \"nope\"\ntarget = \"main_exe\"\n"
                                                          "address = 0\nexpected = \"00\"\nreplace = \"01\"\n"),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).feature, "legacy"); }),
        fails("patch_unknown_feature", featured("[[patch]]\nfeature = \"h\"\ntarget = \"x\"\n"),
            "patch references unknown feature"),
        library_fails("patch_without_feature",
            featured("[[patch]]\ntarget = \"main_exe\"\naddress = 0\nexpected = \"00\"\nreplace = \"01\"\n"),
            missing_string("feature", "patch")),
        fails("patch_target_upper_case", featured(disc("DISC_RAW", "0", "00", "replace = \"01\"\n")),
            "patch target must be main_exe, disc_raw, or disc_user"),
        fails("patch_target_disk", featured(patch("target = \"disk\"\n")), "patch target must be main_exe, disc_raw, or disc_user"),
        fails("patch_address_negative", featured(exe("-1", "zz", "")), "patch address is negative"),
        fails("patch_offset_negative", featured(disc("disc_user", "-4", "zz", "")), "patch offset is negative"),
        library_fails("main_exe_with_offset", featured(disc("main_exe", "0", "00", "replace = \"01\"\n")),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "patch"), "address"); })),
        library_fails("disc_with_address", featured(patch("target = \"disc_user\"\naddress = 0\nexpected = \"00\"\n")),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "patch"), "offset"); })),
        fails("expected_empty", featured(exe("0", "", "")), "patch expected must be non-empty hex"),
        fails("expected_only_separators", featured(exe("0", " _ ", "")), "patch expected must be non-empty hex"),
        fails("expected_odd", featured(exe("0", "abc", "")), "patch expected must be non-empty hex"),
        fails("expected_not_hex", featured(exe("0", "0g", "")), "patch expected must be non-empty hex"),
        library_fails("expected_missing", featured(patch("target = \"main_exe\"\naddress = 0\n")),
            missing_string("expected", "patch")),

        // Exactly one source, by presence, whatever the value.
        fails("no_source", featured(exe("0", "00", "")), "patch requires exactly one of replace, replace_from, or fields"),
        fails("empty_replace_and_replace_from",
            featured(exe("0", "00", "replace = \"\"\n" + replace_from("option = \"n\", encoding = \"u8\""))),
            "patch requires exactly one of replace, replace_from, or fields"),
        fails("replace_and_fields", featured(exe("0", "00", "replace = \"01\"\n" + fields("{ replace = \"01\" }"))),
            "patch requires exactly one of replace, replace_from, or fields"),
        fails("all_three_sources",
            featured(exe("0", "00", "replace = 1\nfields = 2\nreplace_from = 3\n")),
            "patch requires exactly one of replace, replace_from, or fields"),
        fails("empty_replace_alone", featured(exe("0", "00", "replace = \"\"\n")),
            "patch expected/replace must be equal-length non-empty hex"),
        fails("replace_shorter", featured(exe("0", "0000", "replace = \"01\"\n")),
            "patch expected/replace must be equal-length non-empty hex"),
        fails("replace_longer", featured(exe("0", "00", "replace = \"0102\"\n")),
            "patch expected/replace must be equal-length non-empty hex"),
        fails("replace_not_hex", featured(exe("0", "00", "replace = \"0x\"\n")),
            "patch expected/replace must be equal-length non-empty hex"),
        library_fails("replace_integer", featured(exe("0", "00", "replace = 1\n")), missing_string("replace", "patch")),

        // Where a patch may lie.
        fails("disc_user_crosses_sector", featured(disc("disc_user", "2047", "0000", "replace = \"0101\"\n")),
            "disc patch may not cross a sector boundary"),
        fails("disc_user_crosses_later_sector", featured(disc("disc_user", "8191", "0000", "replace = \"0101\"\n")),
            "disc patch may not cross a sector boundary"),
        reads("disc_user_ends_at_sector", featured(disc("disc_user", "2046", "0000", "replace = \"0101\"\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).address, 2046u); }),
        fails("disc_raw_crosses_sector", featured(disc("disc_raw", "2351", "0000", "replace = \"0101\"\n")),
            "disc patch may not cross a sector boundary"),
        reads("disc_raw_ends_at_sector", featured(disc("disc", "2350", "0000", "replace = \"0101\"\n")
                                              + disc("disc_raw", "2047", "0000", "replace = \"0101\"\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.size(), 2u); }),
        fails("disc_guard_longer_than_sector",
            featured(disc("disc_user", "0", std::string(2 * 2049, '0'), "replace = \"" + std::string(2 * 2049, '1') + "\"\n")),
            "disc patch may not cross a sector boundary"),
        reads("main_exe_at_top", featured(exe("0xFFFFFFFC", "00000000", "replace = \"01010101\"\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).address, 0xFFFFFFFCu); }),
        fails("main_exe_past_top", featured(exe("0xFFFFFFFC", "0000000000", "replace = \"0101010101\"\n")),
            "main_exe patch exceeds 32-bit guest address space"),
        fails("main_exe_address_2_32", featured(exe("0x100000000", "00", "replace = \"01\"\n")),
            "main_exe patch exceeds 32-bit guest address space"),
        fails("main_exe_largest_address", featured(exe("0x7FFFFFFFFFFFFFFF", "00", "replace = \"01\"\n")),
            "main_exe patch exceeds 32-bit guest address space"),
        reads("disc_user_last_lba", featured(disc("disc_user", "8796093020160", "00", "replace = \"01\"\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).address / 2048, 0xFFFFFFFFu); }),
        fails("disc_user_lba_2_32", featured(disc("disc_user", "8796093022208", "00", "replace = \"01\"\n")),
            "disc patch LBA exceeds runtime index range"),
        fails("disc_raw_lba_2_32", featured(disc("disc_raw", "10101763080192", "00", "replace = \"01\"\n")),
            "disc patch LBA exceeds runtime index range"),
        reads("disc_raw_last_lba", featured(disc("disc_raw", "10101763077840", "00", "replace = \"01\"\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).address / 2352, 0xFFFFFFFFu); }),
        fails("sector_before_lba", featured(disc("disc_user", "8796093024255", "0000", "replace = \"0101\"\n")),
            "disc patch may not cross a sector boundary"),
        // The place is checked before the conditions and when_integer are read.
        fails("place_before_conditions",
            featured(exe("0xFFFFFFFF", "0000", "replace = \"0101\"\nwhen_option = \"q\"\nwhen_integer = { x = 1 }\n")),
            "main_exe patch exceeds 32-bit guest address space"),
    });
}

// Rows for a value taken from an option. Their double mistakes fix this order: format version 2,
// then unknown keys, then a negative offset, then the encoding name, then the version 3 limit,
// then the option lookup. For example, encoding "u7" with omit_when_default at version 2 must
// complain of the encoding, while a MIPS encoding at version 2 with the unknown option "x" must
// complain of the version.
void add_replace_from_rows(std::vector<ManifestRow>& rows)
{
    // Both ends of the option's range are tried with the addend. Option "neg" is -5..5: addend 5
    // gives 0..10 and fits u8, addend 4 gives -1 and does not. Option "n" plus 65280 tops out at
    // 65535, the largest u16. With addend 9223372036854775807 the sum 255 + addend overflows 64
    // bits, as does the lowest value of "whole" minus 1; both must give the ordinary range
    // message. The byte extent has its own limit: a u16 at offset 2 ends at 4 and fits a four-byte
    // guard, at offset 3 it ends at 5.
    rows.insert(rows.end(), {
        reads("replace_from_reads",
            featured(exe("0", "00000000", replace_from("option = \"w\", encoding = \"u16le\", offset = 2, addend = 0, omit_when_default = true"))
                + exe("0", "0000", replace_from("option = \"n\", encoding = \"u8\", offset = \"1\", addend = \"5\", omit_when_default = 1"))
                + exe("0", "00000000", replace_from("option = \"neg\", encoding = \"u8\", addend = 5"))
                + exe("0", "00000000", replace_from("option = \"big\", encoding = \"u32le\""))),
            [](const ModPackage& p) {
                ASSERT_EQ(p.patches.size(), 4u);
                const ModPatch& a = p.patches[0];
                // The first patch writes the two bytes of "w" at offset 2 of a four-byte guard, so
                // the value is shorter than the guard and fills just its upper half.
                EXPECT_EQ(a.replace_from_option, "w");
                EXPECT_EQ(a.replace_from_encoding, ModValueEncoding::u16le);
                EXPECT_EQ(a.replace_from_offset, 2);
                EXPECT_EQ(a.replace_from_addend, 0);
                EXPECT_TRUE(a.replace_from_omit_when_default);
                // No literal bytes exist for this source; code that looks at replace alone would
                // see an empty patch.
                EXPECT_TRUE(a.replace.empty());
                // Fallback keys of the wrong type are their defaults.
                const ModPatch& b = p.patches[1];
                // The manifest says offset = "1", which as a number would still fit the two-byte
                // guard. A reader that converted strings would therefore pass without an error,
                // and this check is what would expose it.
                EXPECT_EQ(b.replace_from_offset, 0);
                // Had the text "5" been taken as 5, "n" would reach 260 and the whole manifest
                // would be refused for not fitting u8.
                EXPECT_EQ(b.replace_from_addend, 0);
                // The manifest gives the integer 1 here, and an integer does not count as true.
                EXPECT_FALSE(b.replace_from_omit_when_default);
                EXPECT_EQ(p.patches[2].replace_from_addend, 5);
                // The range of "big" ends at 0xFFFFFFFF, so it fills u32le exactly with no room
                // for an addend; the failing row with addend 1 is the other side of this limit.
                EXPECT_EQ(p.patches[3].replace_from_encoding, ModValueEncoding::u32le);
            }),
        fails("replace_from_below_2", featured(exe("0", "00", replace_from("note = 1")), "1"),
            "replace_from requires format_version 2"),
        reads("replace_from_at_2", featured(exe("0", "00", replace_from("option = \"n\", encoding = \"u8\", omit_when_default = false")), "2"),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).replace_from_option, "n"); }),
        fails("replace_from_unknown_key", featured(exe("0", "00", replace_from("option = \"n\", value = 1, encoding = \"u8\""))),
            "replace_from has unknown field: value"),
        fails("replace_from_unknown_keys_in_file_order", featured(exe("0", "00", replace_from("zeta = 1, alpha = 2"))),
            "replace_from has unknown field: zeta"),
        library_fails("replace_from_not_a_table", featured(exe("0", "00", "replace_from = \"n\"\n")),
            library_on([](const toml::value& v) { (void)toml::find(manifest_entry(v, "patch"), "replace_from").as_table(); })),
        library_fails("replace_from_without_encoding", featured(exe("0", "00", replace_from("option = \"n\""))),
            library_on([](const toml::value& v) {
                (void)toml::find<std::string>(toml::find(manifest_entry(v, "patch"), "replace_from"), "encoding");
            })),
        fails("replace_from_offset_negative", featured(exe("0", "00", replace_from("option = \"x\", encoding = \"bad\", offset = -1"))),
            "replace_from offset must not be negative"),
        fails("replace_from_encoding_unsupported", featured(exe("0", "00", replace_from("option = \"x\", encoding = \"U8\""))),
            "replace_from encoding is unsupported"),
        fails("replace_from_mips_below_3",
            featured(exe("0", "00", replace_from("option = \"x\", encoding = \"mips_lui_ori_u32\"")), "2"),
            "typed MIPS encodings and omit_when_default require format_version 3"),
        fails("replace_from_omit_below_3",
            featured(exe("0", "00", replace_from("option = \"x\", encoding = \"u8\", omit_when_default = true")), "2"),
            "typed MIPS encodings and omit_when_default require format_version 3"),
        fails("replace_from_encoding_before_format",
            featured(exe("0", "00", replace_from("option = \"x\", encoding = \"u7\", omit_when_default = true")), "2"),
            "replace_from encoding is unsupported"),
        fails("replace_from_boolean_option", featured(exe("0", "00", replace_from("option = \"b\", encoding = \"u8\""))),
            "replace_from must reference a same-feature integer option"),
        fails("replace_from_other_feature", featured(exe("0", "00", replace_from("option = \"gn\", encoding = \"u8\""))),
            "replace_from must reference a same-feature integer option"),
        fails("replace_from_unknown_option", featured(exe("0", "00", replace_from("option = \"zz\", encoding = \"u8\""))),
            "replace_from must reference a same-feature integer option"),
        fails("replace_from_u16_at_3_of_4", featured(exe("0", "00000000", replace_from("option = \"w\", encoding = \"u16le\", offset = 3"))),
            "replace_from value exceeds expected byte range"),
        reads("replace_from_u16_at_2_of_4", featured(exe("0", "00000000", replace_from("option = \"w\", encoding = \"u16le\", offset = 2"))),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).replace_from_offset, 2); }),
        fails("replace_from_u32_in_3", featured(exe("0", "000000", replace_from("option = \"big\", encoding = \"u32le\""))),
            "replace_from value exceeds expected byte range"),
        fails("replace_from_largest_offset",
            featured(exe("0", "00", replace_from("option = \"n\", encoding = \"u8\", offset = 9223372036854775807"))),
            "replace_from value exceeds expected byte range"),
        fails("replace_from_mips_in_4", featured(exe("0", "00000000", replace_from("option = \"big\", encoding = \"mips_lui_ori_u32\""))),
            "replace_from value exceeds expected byte range"),
        // The range with the addend must fit the encoding at both ends.
        fails("replace_from_u8_addend_1", featured(exe("0", "00", replace_from("option = \"n\", encoding = \"u8\", addend = 1"))),
            "replace_from option range/addend does not fit encoding"),
        fails("replace_from_u8_addend_minus_1", featured(exe("0", "00", replace_from("option = \"n\", encoding = \"u8\", addend = -1"))),
            "replace_from option range/addend does not fit encoding"),
        fails("replace_from_negative_range", featured(exe("0", "00", replace_from("option = \"neg\", encoding = \"u8\", addend = 4"))),
            "replace_from option range/addend does not fit encoding"),
        fails("replace_from_u16_addend_1", featured(exe("0", "0000", replace_from("option = \"w\", encoding = \"u16le\", addend = 1"))),
            "replace_from option range/addend does not fit encoding"),
        reads("replace_from_u16_small_addend", featured(exe("0", "0000", replace_from("option = \"n\", encoding = \"u16le\", addend = 65280"))),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).replace_from_addend, 65280); }),
        fails("replace_from_u32_addend_1", featured(exe("0", "00000000", replace_from("option = \"big\", encoding = \"u32le\", addend = 1"))),
            "replace_from option range/addend does not fit encoding"),
        fails("replace_from_addend_overflows_up",
            featured(exe("0", "00", replace_from("option = \"n\", encoding = \"u8\", addend = 9223372036854775807"))),
            "replace_from option range/addend does not fit encoding"),
        fails("replace_from_addend_overflows_down",
            featured(exe("0", "00", replace_from("option = \"whole\", encoding = \"u8\", addend = -1"))),
            "replace_from option range/addend does not fit encoding"),
        fails("replace_from_addend_lowest",
            featured(exe("0", "00", replace_from("option = \"n\", encoding = \"u8\", addend = -9223372036854775808"))),
            "replace_from option range/addend does not fit encoding"),
        // The typed MIPS rules on guards that are no pair at all (the assembler test has the rest).
        fails("replace_from_mips_not_a_pair",
            featured(exe("0", "0000000000000000", replace_from("option = \"big\", encoding = \"mips_lui_ori_u32\""))),
            "typed MIPS encoding guard is not a linked LUI/ORI register pair"),
        fails("replace_from_mips_range", featured(exe("0", "0000000000000000", replace_from("option = \"whole\", encoding = \"mips_lui_ori_u32\""))),
            "replace_from option range/addend does not fit encoding"),
    });
}

// Makes one inline table without a newline or a trailing comma, because fields() needs its
// elements on one line and the caller puts the commas between them.
std::string field(const std::string& keys)
{
    return "{ " + keys + " }";
}

// Rows for patches made of several separate fields. A field is either literal or dynamic, decided
// by which keys are present: a literal one with addend = 0 is refused although the addend would
// change nothing. The order is pinned here too: the version 4 limit comes before the type of
// fields, the encoding name before the option lookup, and the value range before the extent, since
// "w" as u8 at offset 5 of a one-byte guard must complain of the range.
void add_field_rows(std::vector<ManifestRow>& rows)
{
    // Ranges are half open: bytes 0-1 and 2-3 touch and are accepted, bytes 0-2 and 2-3 share byte
    // 2 and are not. In the row of three fields the last one, at byte 1, collides with the first
    // (0-1) and not with its neighbour (4-5), so comparing neighbours alone would miss it. A
    // one-byte literal at offset 9223372036854775807 would overflow if its end were computed by
    // plain addition; it must give the ordinary guard message.
    rows.insert(rows.end(), {
        reads("fields_read",
            featured(exe("0x80010000", "00000000 00000000",
                fields(field("offset = 0, replace = \"aa_bb\"") + ", " + field("offset = 2, option = \"w\", encoding = \"u16le\"") + ", "
                    + field("offset = 4, option = \"neg\", encoding = \"u8\", addend = 5") + ", "
                    + field("offset = 5, option = \"n\", encoding = \"u8\", addend = \"9\"")))),
            [](const ModPackage& p) {
                // The four fields cover bytes 0-1, 2-3, 4 and 5 of an eight-byte guard. Bytes 6
                // and 7 belong to no field, and that is accepted: fields need not fill the guard.
                const std::vector<ModPatchField>& f = p.patches.at(0).fields;
                ASSERT_EQ(f.size(), 4u);
                EXPECT_EQ(f[0].offset, 0);
                // Written "aa_bb"; the underscore is a separator just as the space is.
                EXPECT_EQ(f[0].replace, (std::vector<uint8_t> { 0xAA, 0xBB }));
                // An empty option name goes with a literal field, and empty replace bytes go with
                // a dynamic one, as the next field shows.
                EXPECT_EQ(f[0].option, "");
                EXPECT_EQ(f[1].offset, 2);
                EXPECT_TRUE(f[1].replace.empty());
                EXPECT_EQ(f[1].option, "w");
                EXPECT_EQ(f[1].encoding, ModValueEncoding::u16le);
                // Option "neg" starts at -5, so this field fits u8 only because its own addend
                // lifts the range to 0..10. Addends belong to the single field, not to the patch.
                EXPECT_EQ(f[2].addend, 5);
                // As a number, "9" would take "n" to 264 and the manifest would be refused.
                EXPECT_EQ(f[3].addend, 0); // a fallback key
                // The members of the other two sources stay empty when fields are used, even
                // though a field inside has an option or literal bytes of its own.
                EXPECT_EQ(p.patches.at(0).replace_from_option, "");
                EXPECT_TRUE(p.patches.at(0).replace.empty());
            }),
        fails("fields_below_4", featured(exe("0", "00", "fields = 1\n"), "3"), "sparse patch fields require format_version 4"),
        fails("fields_empty", featured(exe("0", "00", fields(""))), "sparse patch fields must not be empty"),
        library_fails("fields_not_an_array", featured(exe("0", "00", "fields = \"x\"\n")),
            library_on([](const toml::value& v) { (void)toml::find(manifest_entry(v, "patch"), "fields").as_array(); })),
        fails("field_unknown_key", featured(exe("0", "00", fields(field("replace = \"01\", size = 1")))),
            "sparse patch field has unknown field: size"),
        fails("field_offset_negative", featured(exe("0", "00", fields(field("offset = -1, option = \"n\", replace = \"01\"")))),
            "sparse patch field offset must not be negative"),
        // offset = "4" is a fallback key of the wrong type: offset 0, so 4 bytes fit a 4-byte guard.
        reads("field_offset_string", featured(exe("0", "00000000", fields(field("offset = \"4\", replace = \"01020304\"")))),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).fields.at(0).offset, 0); }),
        fails("field_option_and_replace", featured(exe("0", "00", fields(field("option = \"n\", replace = \"01\"")))),
            "sparse patch field requires exactly one of literal replace or option encoding"),
        fails("field_offset_only", featured(exe("0", "00", fields(field("offset = 0")))),
            "sparse patch field requires exactly one of literal replace or option encoding"),
        fails("field_replace_with_encoding", featured(exe("0", "00", fields(field("replace = \"01\", encoding = \"u8\"")))),
            "sparse patch field requires exactly one of literal replace or option encoding"),
        fails("field_replace_with_addend", featured(exe("0", "00", fields(field("replace = \"01\", addend = 0")))),
            "sparse patch field requires exactly one of literal replace or option encoding"),
        fails("field_encoding_alone", featured(exe("0", "00", fields(field("encoding = \"u8\"")))),
            "sparse dynamic field requires option and encoding"),
        fails("field_addend_alone", featured(exe("0", "00", fields(field("addend = 1")))),
            "sparse dynamic field requires option and encoding"),
        fails("field_option_alone", featured(exe("0", "00", fields(field("option = \"n\"")))),
            "sparse dynamic field requires option and encoding"),
        fails("field_literal_empty", featured(exe("0", "00", fields(field("replace = \"\"")))),
            "sparse patch literal field must be non-empty hex"),
        fails("field_literal_not_hex", featured(exe("0", "00", fields(field("replace = \"x1\"")))),
            "sparse patch literal field must be non-empty hex"),
        fails("field_encoding_unsupported", featured(exe("0", "00", fields(field("option = \"zz\", encoding = \"u64le\"")))),
            "sparse dynamic field encoding is unsupported"),
        library_fails("field_encoding_integer", featured(exe("0", "00", fields(field("option = \"n\", encoding = 8")))),
            library_on([](const toml::value& v) {
                (void)toml::find<std::string>(toml::find(manifest_entry(v, "patch"), "fields").as_array().at(0), "encoding");
            })),
        fails("field_boolean_option", featured(exe("0", "00", fields(field("option = \"b\", encoding = \"u8\"")))),
            "sparse dynamic field must reference a same-feature integer option"),
        fails("field_other_feature", featured(exe("0", "00", fields(field("option = \"gn\", encoding = \"u8\"")))),
            "sparse dynamic field must reference a same-feature integer option"),
        fails("field_range_addend", featured(exe("0", "00", fields(field("option = \"n\", encoding = \"u8\", addend = 1")))),
            "sparse dynamic field option range/addend does not fit encoding"),
        fails("field_range_negative", featured(exe("0", "00", fields(field("option = \"n\", encoding = \"u8\", addend = -1")))),
            "sparse dynamic field option range/addend does not fit encoding"),
        fails("field_range_before_extent", featured(exe("0", "00", fields(field("offset = 5, option = \"w\", encoding = \"u8\"")))),
            "sparse dynamic field option range/addend does not fit encoding"),
        fails("field_mips_not_a_pair", featured(exe("0", "0000000000000000", fields(field("option = \"big\", encoding = \"mips_lui_ori_u32\"")))),
            "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"),
        fails("field_mips_short_guard", featured(exe("0", "00000000", fields(field("option = \"big\", encoding = \"mips_lui_ori_u32\"")))),
            "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend"),

        // The extent inside the guard, then overlaps with every earlier field.
        fails("field_literal_past_guard", featured(exe("0", "00000000", fields(field("offset = 2, replace = \"010203\"")))),
            "sparse patch field exceeds expected guard"),
        fails("field_u16_past_guard", featured(exe("0", "00000000", fields(field("offset = 3, option = \"w\", encoding = \"u16le\"")))),
            "sparse patch field exceeds expected guard"),
        fails("field_largest_offset", featured(exe("0", "00", fields(field("offset = 9223372036854775807, replace = \"01\"")))),
            "sparse patch field exceeds expected guard"),
        reads("fields_touching", featured(exe("0", "00000000", fields(field("offset = 0, replace = \"0102\"") + ", " + field("offset = 2, replace = \"0304\"")))),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).fields.size(), 2u); }),
        fails("fields_overlapping", featured(exe("0", "00000000", fields(field("offset = 0, replace = \"010203\"") + ", " + field("offset = 2, replace = \"0304\"")))),
            "sparse patch fields overlap"),
        fails("fields_overlapping_first_of_three",
            featured(exe("0", "00000000 0000",
                fields(field("offset = 0, replace = \"0102\"") + ", " + field("offset = 4, option = \"w\", encoding = \"u16le\"") + ", "
                    + field("offset = 1, option = \"n\", encoding = \"u8\"")))),
            "sparse patch fields overlap"),
        fails("fields_same_range", featured(exe("0", "00", fields(field("option = \"n\", encoding = \"u8\"") + ", " + field("replace = \"01\"")))),
            "sparse patch fields overlap"),
    });
}

// Rows for the integer condition, which can accompany a patch whatever its source. The order they
// pin is format version, unknown keys, option, op, value: the row without an option also has a bad
// op and must fail on the missing option, and the rows with a bad op have no value and must fail
// on the op.
void add_when_integer_rows(std::vector<ManifestRow>& rows)
{
    // A valid one-byte replacement for the guard "00" used below, so that a failure in these rows
    // can come from the condition alone.
    const std::string body = "replace = \"01\"\n";
    // Each call yields a whole patch, so adding two calls gives a manifest with two patches. The
    // lambda holds a reference to body and must not outlive this function.
    const auto when = [&](const std::string& keys) { return exe("0", "00", body + "when_integer = { " + keys + " }\n"); };
    // Option "m" selects 0, 2, 4, 6, 8 and 10. An equality with 3 or 9 could not be met by a
    // selectable value and is refused; 10 is 0 + 5 * 2 and passes. An ordering against 3 still
    // splits the choices into 0, 2 and 4 upwards, so it is allowed. The bounds hold for orderings
    // as well: 11 for "m" and -6 for "neg" are each one step outside.
    rows.insert(rows.end(), {
        reads("when_integer_reads", featured(when("option = \"m\", op = \"ge\", value = 3") + when("option = \"neg\", op = \"ne\", value = -5")),
            [](const ModPackage& p) {
                const ModPatch& a = p.patches.at(0);
                EXPECT_TRUE(a.has_when_integer);
                EXPECT_EQ(a.when_integer_option, "m");
                EXPECT_EQ(a.when_integer_op, ModIntegerOp::ge);
                // The 3 is kept as written and not rounded to a selectable 2 or 4, so a later
                // comparison has to work with values between the steps.
                EXPECT_EQ(a.when_integer_value, 3);
                EXPECT_EQ(p.patches.at(1).when_integer_op, ModIntegerOp::ne);
                // The minimum of "neg" is inside its bounds, and it passes the grid rule that ne
                // brings with it.
                EXPECT_EQ(p.patches.at(1).when_integer_value, -5);
            }),
        fails("when_integer_below_4", featured(when("x = 1"), "3"), "when_integer requires format_version 4"),
        fails("when_integer_unknown_key", featured(when("option = \"m\", op = \"eq\", value = 0, note = 1")),
            "when_integer has unknown field: note"),
        fails("when_integer_op_upper_case", featured(when("option = \"m\", op = \"EQ\"")), "when_integer op must be eq, ne, lt, le, gt, or ge"),
        fails("when_integer_op_symbol", featured(when("option = \"m\", op = \">=\"")), "when_integer op must be eq, ne, lt, le, gt, or ge"),
        library_fails("when_integer_without_value", featured(when("option = \"m\", op = \"lt\"")),
            library_on([](const toml::value& v) {
                (void)toml::find<toml::integer>(toml::find(manifest_entry(v, "patch"), "when_integer"), "value");
            })),
        library_fails("when_integer_without_option", featured(when("op = \"bad\", value = 1")),
            library_on([](const toml::value& v) {
                (void)toml::find<std::string>(toml::find(manifest_entry(v, "patch"), "when_integer"), "option");
            })),
        fails("when_integer_boolean_option", featured(when("option = \"b\", op = \"eq\", value = 0")),
            "when_integer must reference a same-feature integer option"),
        fails("when_integer_other_feature", featured(when("option = \"gn\", op = \"eq\", value = 0")),
            "when_integer must reference a same-feature integer option"),
        fails("when_integer_above_max", featured(when("option = \"m\", op = \"lt\", value = 11")), "when_integer value is outside option bounds"),
        fails("when_integer_below_min", featured(when("option = \"neg\", op = \"gt\", value = -6")), "when_integer value is outside option bounds"),
        // eq and ne need a value on the option's step grid; the orderings do not.
        fails("when_integer_eq_off_step", featured(when("option = \"m\", op = \"eq\", value = 3")), "when_integer equality value is not selectable"),
        fails("when_integer_ne_off_step", featured(when("option = \"m\", op = \"ne\", value = 9")), "when_integer equality value is not selectable"),
        reads("when_integer_orderings_off_step",
            featured(when("option = \"m\", op = \"ge\", value = 3") + when("option = \"m\", op = \"lt\", value = 3")
                + when("option = \"m\", op = \"le\", value = 9") + when("option = \"m\", op = \"gt\", value = 1")
                + when("option = \"m\", op = \"eq\", value = 10")),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.size(), 5u); }),
        // Read after the conditions: a bad condition is reported first.
        fails("conditions_before_when_integer", featured(exe("0", "00", body + "when_option = \"m\"\nwhen_integer = { op = 1 }\n")),
            "patch condition requires both when_option and when_value"),
    });
}

// Each helper appends at the end, so the groups stay independent and a new group needs one more
// call here to be run at all.
std::vector<ManifestRow> all_rows()
{
    std::vector<ManifestRow> rows;
    add_target_rows(rows);
    add_replace_from_rows(rows);
    add_field_rows(rows);
    add_when_integer_rows(rows);
    return rows;
}

// Builds the rows on the first call and shares them between the two tests below, so either can run
// alone or first. The delay matters: the rows use k_patch_options, which is itself built during
// start-up, and by the time a test runs it is ready.
const ManifestRows& fixtures()
{
    static const ManifestRows rows(all_rows());
    return rows;
}

// Checks the rows themselves with a second TOML parser, Python's tomllib. A row meant to break a
// patch rule would prove nothing about that rule if its text were malformed TOML.
TEST(ManifestPatches, TomllibAcceptsEveryRow)
{
    fixtures().expect_tomllib_refuses_only_marked_rows();
}

TEST(ManifestPatches, EveryRowGivesItsPackageOrMessage)
{
    fixtures().expect_every_row();
}

// The bytes mipsel-linux-gnu-as makes of lines, cut out of the object's .text by objcopy
// and checked against the words objdump reads back.
std::vector<uint8_t> assembled(const std::vector<std::string>& lines)
{
    // The source, object and binary are written here. The bytes are read into memory before the
    // function returns, so the result does not depend on these files.
    ScratchDir dir;
    // These directives keep one output word for each input line, which the size computed below
    // relies on. noreorder stops the assembler from moving instructions or filling delay slots,
    // noat keeps it from using $at for itself, and nomacro makes it warn when one line expands to
    // several instructions.
    std::string source = ".set noreorder\n.set noat\n.set nomacro\n.text\n";
    for (const std::string& line : lines)
        source += line + "\n";
    write_file(dir / "pair.s", source);
    const std::string object = (dir / "pair.o").string(), binary = (dir / "pair.bin").string();
    // With --fatal-warnings the nomacro warning becomes a failed run, so a line that expands to
    // two instructions is reported here and does not shift the words after it.
    const ProcessRun as = run_process({ "mipsel-linux-gnu-as", "-mips1", "--fatal-warnings", "-o", object, (dir / "pair.s").string() });
    // A fatal assertion needs a function returning void, and this one returns bytes. After a
    // failure the code therefore goes on, and the steps below have to cope with missing or short
    // output.
    EXPECT_EQ(as.status, 0) << as.err;
    // The binary output format writes the contents of .text with no headers, so the first byte of
    // the file is the first byte of the first instruction.
    const ProcessRun cut = run_process({ "mipsel-linux-gnu-objcopy", "-O", "binary", "-j", ".text", object, binary });
    EXPECT_EQ(cut.status, 0) << cut.err;
    std::vector<uint8_t> bytes = read_file_bytes(binary);
    // This also works the other way: an empty or short file is filled with zeros up to the
    // expected size, so the caller still gets four bytes per line and the comparison below shows
    // the mismatch.
    bytes.resize(4 * lines.size()); // the section may be padded past the last word
    const std::vector<uint32_t> words = gnu_as_words(lines);
    EXPECT_EQ(words.size(), lines.size());
    // Both limits are needed, as the size check above does not stop the function. The bytes number
    // exactly four per line, so the second limit also keeps lines[i] in range when more words than
    // lines come back.
    for (size_t i = 0; i < words.size() && 4 * i + 3 < bytes.size(); ++i) {
        // Joins four bytes with the lowest first, as a little-endian MIPS reads them: 12 80 02 3c
        // becomes 0x3c028012. The casts come before the shifts because a byte would otherwise be
        // promoted to signed int, and shifting a large one by 24 would reach the sign bit.
        const uint32_t w = uint32_t(bytes[4 * i]) | uint32_t(bytes[4 * i + 1]) << 8 | uint32_t(bytes[4 * i + 2]) << 16
            | uint32_t(bytes[4 * i + 3]) << 24;
        EXPECT_EQ(w, words[i]) << lines[i];
    }
    return bytes;
}

// Writes bytes as text for an expected key. Every byte is followed by a space, the last one too,
// so the result relies on the hex reader ignoring separators at the end of the text as well as
// between pairs.
std::string hex_spaced(const std::vector<uint8_t>& bytes)
{
    std::string t;
    // Two digits, the space and the terminating null fill these four characters exactly; a longer
    // format would be cut short by snprintf.
    char b[4];
    for (const uint8_t v : bytes) {
        std::snprintf(b, sizeof b, "%02x ", v);
        t += b;
    }
    return t;
}

// These rows stand apart from the shared table because their guards come out of the assembler at
// run time. Each bad guard departs from the good pair in one respect, so a message can be traced
// to one rule. Without the MIPS binutils the test fails; it does not skip itself.
TEST(ManifestPatches, TypedMipsGuardsFromTheAssembler)
{
    const std::vector<uint8_t> pair = assembled({ "lui $v0, 0x8012", "ori $v0, $v0, 0x3456" });
    // Fatal, since the accepted rows below build on this pair. The words are 0x3c028012 and
    // 0x34423456, so the immediates 0x8012 and 0x3456 lie in bytes 0-1 and 4-5, and the opcodes
    // and registers in bytes 2-3 and 6-7.
    ASSERT_EQ(pair, (std::vector<uint8_t> { 0x12, 0x80, 0x02, 0x3c, 0x56, 0x34, 0x42, 0x34 }));
    const std::string linked = hex_spaced(pair);
    // The registers agree, but $zero reads as 0 whatever is written to it, so this pair can never
    // produce the value. It has to be refused by a rule of its own, since comparing registers
    // would accept it.
    const std::string into_zero = hex_spaced(assembled({ "lui $zero, 0x8012", "ori $zero, $zero, 0x3456" }));
    // The ORI reads what the LUI wrote but puts the result in $v1, leaving $v0 with the upper half
    // alone.
    const std::string other_target = hex_spaced(assembled({ "lui $v0, 0x8012", "ori $v1, $v0, 0x3456" }));
    // The ORI agrees with itself but not with the LUI, so comparing just its own source and target
    // would let it through.
    const std::string other_source = hex_spaced(assembled({ "lui $v0, 0x8012", "ori $v1, $v1, 0x3456" }));
    // The registers link up and this immediate would even give the same sum, but ADDIU
    // sign-extends its immediate: a low half of 0x8000 or more would lower the upper half by one.
    // The encoding splits the value for an ORI, so the opcode has to match.
    const std::string not_ori = hex_spaced(assembled({ "lui $v0, 0x8012", "addiu $v0, $v0, 0x3456" }));
    // Twelve bytes with the pair at offset 4. As the guard of a whole-patch source it is too long,
    // while a field can point into it. The pair uses $a3, so accepting it shows that the check is
    // not tied to $v0.
    const std::string nop_then_pair = hex_spaced(assembled({ "nop", "lui $a3, 0x8012", "ori $a3, $a3, 0x3456" }));

    // A replace_from source tells a wrong place from a wrong guard: this message is for alignment,
    // target, length, offset and addend, and the next one for the instructions themselves. A field
    // gives one message for both kinds of mistake.
    const std::string typed = "typed MIPS LUI/ORI encoding requires one aligned complete main_exe instruction pair at "
                              "offset zero without an addend";
    const std::string unlinked = "typed MIPS encoding guard is not a linked LUI/ORI register pair";
    const std::string sparse = "sparse typed MIPS field requires an aligned linked main_exe LUI/ORI guard without an addend";
    // Extra keys are appended inside the inline table, so more has to begin with a comma. The same
    // holds for the field helper below.
    const auto from = [](const std::string& option, const std::string& more = "") {
        return replace_from("option = " + quoted(option) + ", encoding = \"mips_lui_ori_u32\"" + more);
    };
    const auto mips_field = [](const std::string& offset, const std::string& option, const std::string& more = "") {
        return field("offset = " + offset + ", option = " + quoted(option) + ", encoding = \"mips_lui_ori_u32\"" + more);
    };
    // Tries one guard both as a whole-patch source and as a field at offset 0, so the two paths
    // cannot drift apart in what they accept as a pair. Only the first message is passed in,
    // because the field path answers with the sparse text in each case.
    const auto both = [&](std::vector<ManifestRow>& rows, const std::string& name, const std::string& guard,
                          const std::string& address, const std::string& from_message) {
        rows.push_back(fails(name + "_replace_from", featured(exe(address, guard, from("big"))), from_message));
        rows.push_back(fails(name + "_field", featured(exe(address, guard, fields(mips_field("0", "big")))), sparse));
    };

    // The addend rows use "small", 0..100, because 1..101 still fits 32 bits and leaves the addend
    // itself as the only mistake; "big" plus 1 would break the range as well. Alignment counts for
    // the pair, not the patch: 0x80010002 plus field offset 4 is 0x80010006, still not a multiple
    // of 4. A field at offset 8 of the twelve-byte guard has four bytes left where the pair needs
    // eight. A u16 at offset 3 covers bytes 3-4 and so meets the ORI immediate.
    std::vector<ManifestRow> rows = {
        reads("linked_replace_from", featured(exe("0x80010000", linked, from("big"))),
            [](const ModPackage& p) {
                const ModPatch& a = p.patches.at(0);
                EXPECT_EQ(a.replace_from_encoding, ModValueEncoding::mips_lui_ori_u32);
                // The guard keeps all eight bytes, opcodes and registers included, although the
                // encoding replaces only the two immediates.
                EXPECT_EQ(a.expected, (std::vector<uint8_t> { 0x12, 0x80, 0x02, 0x3c, 0x56, 0x34, 0x42, 0x34 }));
            }),
        reads("linked_replace_from_at_3", featured(exe("0x80010000", linked, from("big", ", omit_when_default = true")), "3"),
            [](const ModPackage& p) { EXPECT_TRUE(p.patches.at(0).replace_from_omit_when_default); }),
        fails("linked_replace_from_at_2", featured(exe("0x80010000", linked, from("big")), "2"),
            "typed MIPS encodings and omit_when_default require format_version 3"),
        // Fields covering only the immediates: the LUI's opcode half (bytes 2-3) and the ORI's
        // (6-7) are free, the immediates (0-1, 4-5) are not.
        reads("linked_field_with_opcode_bytes",
            featured(exe("0x80010000", linked,
                fields(mips_field("0", "big") + ", " + field("offset = 2, option = \"n\", encoding = \"u8\"") + ", "
                    + field("offset = 6, replace = \"0000\"")))),
            [](const ModPackage& p) {
                const std::vector<ModPatchField>& f = p.patches.at(0).fields;
                // Three fields pass although the range from the first to the last byte of the pair
                // encloses the second field: the overlap check has to treat the pair as two
                // separate two-byte pieces.
                ASSERT_EQ(f.size(), 3u);
                EXPECT_EQ(f[0].encoding, ModValueEncoding::mips_lui_ori_u32);
                EXPECT_EQ(f[0].option, "big");
            }),
        fails("linked_field_then_u8_at_1",
            featured(exe("0x80010000", linked, fields(mips_field("0", "big") + ", " + field("offset = 1, option = \"n\", encoding = \"u8\"")))),
            "sparse patch fields overlap"),
        fails("linked_field_then_u8_at_4",
            featured(exe("0x80010000", linked, fields(mips_field("0", "big") + ", " + field("offset = 4, replace = \"00\"")))),
            "sparse patch fields overlap"),
        fails("u16_at_3_then_linked_field",
            featured(exe("0x80010000", linked, fields(field("offset = 3, option = \"w\", encoding = \"u16le\"") + ", " + mips_field("0", "big")))),
            "sparse patch fields overlap"),
        reads("linked_field_after_nop", featured(exe("0x80010000", nop_then_pair, fields(mips_field("4", "big")))),
            [](const ModPackage& p) { EXPECT_EQ(p.patches.at(0).fields.at(0).offset, 4); }),
        // A pair at an unaligned address, a disc target, an addend, a guard that is not
        // exactly the pair or an offset into it.
        fails("linked_replace_from_unaligned", featured(exe("0x80010002", linked, from("big"))), typed),
        fails("linked_replace_from_disc", featured(disc("disc_user", "0", linked, from("big"))), typed),
        fails("linked_replace_from_addend", featured(exe("0x80010000", linked, from("small", ", addend = 1"))), typed),
        fails("linked_replace_from_twelve_bytes", featured(exe("0x80010000", nop_then_pair, from("big"))), typed),
        fails("linked_replace_from_offset_4", featured(exe("0x80010000", nop_then_pair, from("big", ", offset = 4"))), typed),
        fails("linked_field_unaligned", featured(exe("0x80010002", linked, fields(mips_field("0", "big")))), sparse),
        fails("linked_field_unaligned_by_offset", featured(exe("0x80010002", nop_then_pair, fields(mips_field("4", "big")))), sparse),
        fails("linked_field_disc", featured(disc("disc_raw", "0", linked, fields(mips_field("0", "big")))), sparse),
        fails("linked_field_addend", featured(exe("0x80010000", linked, fields(mips_field("0", "small", ", addend = 1")))), sparse),
        fails("linked_field_past_guard", featured(exe("0x80010000", nop_then_pair, fields(mips_field("8", "big")))), sparse),
    };
    // The address is aligned, the target is main_exe and the guard is eight bytes long for these
    // four, so the placement rules are met and the refusal comes from the instructions.
    both(rows, "into_zero", into_zero, "0x80010000", unlinked);
    both(rows, "ori_other_target", other_target, "0x80010000", unlinked);
    both(rows, "ori_other_source", other_source, "0x80010000", unlinked);
    both(rows, "addiu_not_ori", not_ori, "0x80010000", unlinked);

    // The rows are handed over by move, so the list has to be complete before this point and must
    // not be read afterwards.
    const ManifestRows table(std::move(rows));
    table.expect_tomllib_refuses_only_marked_rows();
    table.expect_every_row();
}

} // namespace
