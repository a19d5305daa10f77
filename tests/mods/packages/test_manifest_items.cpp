// The manifest's resources, overlays, plugins and derived discs: one row per message or edge
// case (manifest_rows.h). Overlay digests are sha256sum's over the row's own files; a file
// edited after its manifest was written, and one manifest of every table, are checked apart
// from the table. Rows that break two rules pin the order of the checks.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/manifest_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

// Two different digests let a row show that two digest fields were not swapped, as with the patch
// and output digests of a derived disc.
const std::string k_digest_a(64, 'a');
const std::string k_digest_b(64, 'b');
// The length is right and one character is a capital, so nothing but the lower-case rule can
// refuse it.
const std::string k_upper_digest = "A" + std::string(63, 'a');
// Two features let a row use the same resource id in both, and let one feature require the other.
const std::string k_features = "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n";
// The option that the conditions in the rows refer to. It has no default key.
const char k_flag[] = "[[option]]\nfeature = \"f\"\nid = \"on\"\nlabel = \"On\"\ntype = \"boolean\"\n";

// The target that featured() uses unless told otherwise. Any row with an overlay needs it, because
// overlays demand an exact disc_sha256 on the targets.
std::string target_with_disc(const std::string& digest)
{
    return "[[target]]\ngame_id = \"SLUS-00001\"\ndisc_sha256 = " + quoted(digest) + "\n";
}

// A package with the features f and g (and the boolean option on of f), then tables.
std::string featured(const std::string& tables, const std::string& format_version = "10",
                     const std::string& targets = target_with_disc(k_digest_a), ManifestKeys keys = {})
{
    // Top-level keys such as prepare go in through keys and not through tables: in TOML a bare key
    // after a [[...]] header would belong to that table.
    keys.push_back({ "format_version", format_version });
    return manifest(keys, targets + k_features + k_flag + tables);
}

// A package without any [[feature]]. The reader gives it a single feature with the id legacy,
// which owns the tables that name no feature or, for a resource, a wrong one.
std::string legacy(const std::string& tables, const std::string& format_version = "10")
{
    // This target carries no exact disc digest, which is why the overlay rows also use it to
    // provoke that message.
    return manifest({ { "format_version", format_version } }, std::string(k_manifest_target) + tables);
}

// A [[resource]] of feature f with extra lines.
std::string resource(const std::string& lines, const std::string& id = "r")
{
    // The extra lines come after the label and so stay in this table. They must not repeat
    // feature, id or label, because TOML refuses a key given twice.
    return "[[resource]]\nfeature = \"f\"\nid = " + quoted(id) + "\nlabel = \"Pick\"\n" + lines;
}

// The size is passed as text and pasted in unquoted, so a row can write 0, -1 or one past a limit
// exactly as it should stand in the file.
std::string media(const std::string& id, const std::string& format, const std::string& size,
                  const std::string& digest = k_digest_a)
{
    return resource("format = " + quoted(format) + "\nsize = " + size + "\nsha256 = " + quoted(digest) + "\n", id);
}

// Some rows break two rules and expect the message of the check that runs first. They pin the
// default path before the source bindings, then feature, id, label and format in that order:
// resource_unknown_feature also has a bad id and an empty label, and must still name the feature.
void add_resource_rows(std::vector<ManifestRow>& rows)
{
    // An input_only resource needs a preparer. Rows that read such a resource, or expect it to
    // fail on another rule, pass this key so that a missing preparer cannot be what ends the read.
    const ManifestKeys prepared = { { "prepare", "\"psx-media\"" } };
    // Either a size with a digest or one of the disc and cartridge formats makes a resource
    // verified media, and so does a digest alone. At format_version 7 this gate answers before the
    // digest is looked at: sha256 = "x" gets this message.
    const std::string verified = "verified media requires format_version 8";
    // One message covers format, size and digest, so the rows that expect it leave two of the
    // three valid and break the third.
    const std::string identity = "invalid verified media identity or format";
    // Besides bad paths this message refuses any default, even a good path such as safe.bin, on
    // verified media, on input_only resources and on those with a shared_source.
    const std::string bad_default = "resource default must be a safe package-relative file or folder";
    // hidden, input_only and shared_source share this gate, and it comes before their own rules:
    // shared_source = "Bad" at version 8 is told about the version, not about the id.
    const std::string bindings = "source bindings require format_version 9";
    rows.insert(rows.end(), {
        reads("resource_reads",
            featured(resource("description = \"D\"\nfile_patterns = \"*.bin;*.img\"\nfile_description = \"Images\"\nrequired = true\n")
                + resource("format = \"folder\"\ndefault = \"dir/sub\"\nrequired = \"yes\"\ndescription = 5\n", "s")
                + "[[resource]]\nfeature = \"g\"\nid = \"r\"\nlabel = \"Other\"\nformat = \"directory\"\n"),
            [](const ModPackage& p) {
                // The assertion returns from the lambda when the count is wrong, so the indexing
                // below never runs past the end.
                ASSERT_EQ(p.resources.size(), 3u);
                const ModResource& a = p.resources[0];
                EXPECT_EQ(a.feature, "f");
                EXPECT_EQ(a.id, "r");
                EXPECT_EQ(a.label, "Pick");
                EXPECT_EQ(a.description, "D");
                EXPECT_EQ(a.file_patterns, "*.bin;*.img");
                EXPECT_EQ(a.file_description, "Images");
                // The table has no format key, and file is what that means.
                EXPECT_EQ(a.format, "file");
                EXPECT_TRUE(a.required);
                // Size 0 and an empty digest together mark a resource that is not verified media.
                // Neither can come from a verified one, whose size is at least 1.
                EXPECT_EQ(a.size, 0);
                EXPECT_EQ(a.sha256, "");
                EXPECT_FALSE(a.input_only || a.hidden);
                EXPECT_EQ(a.shared_source, "");
                EXPECT_EQ(a.default_path, "");
                EXPECT_TRUE(a.conditions.empty());
                // required = "yes" and description = 5 have the wrong type, yet the read goes on
                // with false and an empty text. A missing label, by contrast, ends it.
                const ModResource& b = p.resources[1];
                EXPECT_EQ(b.format, "folder");
                EXPECT_EQ(b.default_path, "dir/sub");
                EXPECT_FALSE(b.required); // fallback keys of the wrong type
                EXPECT_EQ(b.description, "");
                EXPECT_EQ(p.resources[2].feature, "g"); // the same id in another feature
            }),
        reads("resource_legacy", legacy("[[resource]]\nfeature = \"nope\"\nid = \"r\"\nlabel = \"L\"\n", "5"),
            [](const ModPackage& p) { EXPECT_EQ(p.resources.at(0).feature, "legacy"); }),
        fails("resource_below_5", featured("[[resource]]\nid = 1\n", "4"), "resources require format_version 5"),
        library_fails("resource_without_label", featured("[[resource]]\nfeature = \"f\"\nid = \"r\"\n"),
            missing_string("label", "resource")),
        fails("resource_conditions_below_10", featured(resource("when_option = \"on\"\nwhen_value = \"true\"\n"), "9"),
            "conditional resources require format_version 10"),
        reads("resource_empty_conditions_at_9", featured(resource("when_option = \"\"\nwhen_value = \"\"\n"), "9"),
            [](const ModPackage& p) { EXPECT_TRUE(p.resources.at(0).conditions.empty()); }),
        reads("resource_conditions_at_10", featured(resource("when = { on = \"true\" }\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.resources.at(0).conditions, (ModConditions { { "on", "true" } })); }),
        fails("resource_condition_before_format", featured(resource("when_option = \"on\"\n"), "5"),
            "resource condition requires both when_option and when_value"),

        // Verified media: its gate, then its identity, each format's size limit at its edge.
        reads("media_at_limits",
            featured(media("a", "psx-mode2", "1051200000") + media("b", "psx-disc", "536870912")
                + media("c", "n64-rom", "536870912") + media("d", "file", "1")
                + resource("sha256 = \"" + k_digest_b + "\"\nsize = 536870912\n", "e"), "8"),
            [](const ModPackage& p) {
                // The five resources sit on the edges of the allowed sizes, and at format_version
                // 8, the lowest that takes verified media.
                ASSERT_EQ(p.resources.size(), 5u);
                // psx-mode2 has a limit of its own, 1051200000. The media_file_mode2_size row
                // gives the same size to the format file and is refused.
                EXPECT_EQ(p.resources[0].size, 1051200000);
                EXPECT_EQ(p.resources[0].sha256, std::string(64, 'a'));
                // 512 MiB, the limit for psx-disc, n64-rom and file. The one_more rows add a
                // single byte to it and must fail.
                EXPECT_EQ(p.resources[1].size, 536870912);
                // The lower edge: 1 is accepted, 0 and -1 are not.
                EXPECT_EQ(p.resources[3].size, 1);
                // The last resource names no format. Its size and digest are checked under the
                // default, file.
                EXPECT_EQ(p.resources[4].format, "file");
                EXPECT_EQ(p.resources[4].sha256, std::string(64, 'b'));
            }),
        fails("media_mode2_one_more", featured(media("a", "psx-mode2", "1051200001")), identity),
        fails("media_disc_one_more", featured(media("a", "psx-disc", "536870913")), identity),
        fails("media_n64_one_more", featured(media("a", "n64-rom", "536870913")), identity),
        fails("media_file_one_more", featured(media("a", "file", "536870913")), identity),
        fails("media_file_mode2_size", featured(media("a", "file", "1051200000")), identity),
        fails("media_size_0", featured(media("a", "psx-disc", "0")), identity),
        fails("media_size_negative", featured(media("a", "psx-disc", "-1")), identity),
        fails("media_upper_case_digest", featured(media("a", "psx-disc", "2048", k_upper_digest)), identity),
        fails("media_short_digest", featured(media("a", "psx-disc", "2048", std::string(63, 'a'))), identity),
        fails("media_folder", featured(media("a", "folder", "2048")), identity),
        fails("media_directory", featured(media("a", "directory", "2048")), identity),
        fails("media_unknown_format", featured(media("a", "zip", "2048")), identity),
        fails("media_below_8", featured(media("a", "file", "2048"), "7"), verified),
        fails("media_format_below_8", featured(resource("format = \"psx-disc\"\n"), "7"), verified),
        fails("media_n64_below_8", featured(resource("format = \"n64-rom\"\n"), "7"), verified),
        fails("media_digest_only_below_8", featured(resource("sha256 = \"x\"\n"), "7"), verified),
        library_fails("media_disc_without_size", featured(resource("format = \"psx-disc\"\nsha256 = \"" + k_digest_a + "\"\n"), "8"),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "resource"), "size"); })),
        library_fails("media_n64_without_size", featured(resource("format = \"n64-rom\"\n"), "8"),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "resource"), "size"); })),
        library_fails("media_size_without_digest", featured(resource("size = 5\n"), "8"), missing_string("sha256", "resource")),
        library_fails("media_size_string", featured(resource("size = \"5\"\nsha256 = \"" + k_digest_a + "\"\n"), "8"),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "resource"), "size"); })),

        // A default path, and the source bindings of a preparer's inputs.
        reads("default_paths",
            featured(resource("default = \"a/../b.bin\"\n") + resource("format = \"directory\"\ndefault = \"d\"\n", "s")
                + resource("format = \"folder\"\ndefault = \"x\\\\y\"\n", "t")),
            [](const ModPackage& p) {
                // The path is kept as written. It passes through a and back out, but ends inside
                // the package; ../b.bin does not and is refused.
                EXPECT_EQ(p.resources.at(0).default_path, "a/../b.bin");
                // The backslash survives the read. The TOML text holds x\\y, which is x\y once
                // parsed, and default_path keeps that character where an overlay's file turns it
                // into a separator.
                EXPECT_EQ(p.resources.at(2).default_path, "x\\y");
            }),
        fails("default_climbs", featured(resource("default = \"../b.bin\"\n")), bad_default),
        fails("default_absolute", featured(resource("default = \"/b.bin\"\n")), bad_default),
        fails("default_trailing_separator", featured(resource("default = \"dir/\"\n")), bad_default),
        fails("default_on_media", featured(resource("format = \"psx-disc\"\nsize = 2048\nsha256 = \"" + k_digest_a + "\"\ndefault = \"d.bin\"\n")),
            bad_default),
        fails("default_on_input_only", featured(resource("input_only = true\ndefault = \"safe.bin\"\n"), "10", target_with_disc(k_digest_a), prepared),
            bad_default),
        fails("default_with_shared_source", featured(resource("shared_source = \"disc\"\ndefault = \"safe.bin\"\n")), bad_default),
        fails("default_before_bindings", featured(resource("hidden = true\ndefault = \"/x\"\n"), "8"), bad_default),
        fails("hidden_at_8", featured(resource("hidden = true\n"), "8"), bindings),
        fails("input_only_at_8", featured(resource("input_only = true\n"), "8"), bindings),
        fails("shared_source_at_8", featured(resource("shared_source = \"Bad\"\n"), "8"), bindings),
        reads("bindings_off_at_8", featured(resource("hidden = false\ninput_only = \"yes\"\nshared_source = 5\n"), "8"),
            [](const ModPackage& p) {
                // Stating hidden = false asks for nothing that version 9 brought, so it passes at
                // 8. The other two keys have the wrong type and fall back to off, which keeps them
                // from reaching the gate as well.
                EXPECT_FALSE(p.resources.at(0).hidden);
                EXPECT_FALSE(p.resources.at(0).input_only);
            }),
        fails("shared_source_without_input_only", featured(resource("shared_source = \"disc\"\n")),
            "shared_source requires an input resource and valid id"),
        fails("shared_source_bad_id", featured(resource("shared_source = \"Disc\"\ninput_only = true\n"), "10", target_with_disc(k_digest_a), prepared),
            "shared_source requires an input resource and valid id"),
        fails("input_only_without_preparer", featured(resource("input_only = true\n")), "source inputs require a trusted preparer"),
        reads("input_with_preparer",
            featured(resource("input_only = true\nshared_source = \"usa-disc\"\nhidden = true\nformat = \"psx-mode2\"\n"
                              "size = 1000\nsha256 = \"" + k_digest_b + "\"\n"),
                "9", target_with_disc(k_digest_a), prepared),
            [](const ModPackage& p) {
                // Version 9 is the lowest that takes source bindings. The resource is verified
                // media at the same time, so the size and digest must survive next to them.
                const ModResource& r = p.resources.at(0);
                EXPECT_TRUE(r.input_only);
                EXPECT_TRUE(r.hidden);
                EXPECT_EQ(r.shared_source, "usa-disc");
                EXPECT_EQ(r.size, 1000);
                EXPECT_EQ(r.sha256, std::string(64, 'b'));
            }),

        // Then the feature, the id, the label and the format.
        fails("resource_unknown_feature", featured("[[resource]]\nfeature = \"h\"\nid = \"Bad\"\nlabel = \"\"\n"),
            "resource references unknown feature"),
        fails("resource_bad_id", featured("[[resource]]\nfeature = \"f\"\nid = \"Bad\"\nlabel = \"\"\n"), "invalid or duplicate resource id"),
        fails("resource_duplicate_id", featured(resource("") + resource("format = \"zip\"\n")), "invalid or duplicate resource id"),
        fails("resource_label_empty", featured("[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"\"\nformat = \"zip\"\n"),
            "resource label is empty"),
        fails("resource_unsupported_format", featured(resource("format = \"File\"\n")), "unsupported resource format"),
    });
}

// An [[overlay]] of feature f over the package file named file_key (a TOML string), with the
// digest sha256sum gives the row's file digest_of.
std::string overlay_of(const std::string& file_key, const std::string& digest_of, const std::string& lines,
                       const std::string& target = "disc_user", const std::string& offset = "4096")
{
    // file_key is pasted in as TOML text and brings its own quotes. That allows 'dir\b.bin', a
    // literal string in which the backslash is no escape, while digest_of names the same file with
    // a slash. The braces hold a place for the digest of that file.
    return "[[overlay]]\nfeature = \"f\"\ntarget = " + quoted(target) + "\noffset = " + offset + "\nfile = " + file_key
        + "\nsha256 = \"{sha256:" + digest_of + "}\"\n" + lines;
}

std::string overlay(const std::string& file, const std::string& lines = "", const std::string& target = "disc_user")
{
    // The usual case, where the name in the manifest and the file to be hashed are the same.
    return overlay_of(quoted(file), file, lines, target);
}

// An [[overlay]] naming a file that need not exist, with a given digest.
std::string overlay_named(const std::string& file_key, const std::string& digest, const std::string& lines = "")
{
    // The digest is free here: a fixed one for rows that fail before the file is read, or the
    // placeholder of another file, as in overlay_wrong_digest.
    return "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nfile = " + file_key + "\nsha256 = "
        + quoted(digest) + "\n" + lines;
}

using Files = std::vector<std::pair<std::string, std::string>>;
// The payloads have 13, 3000 and 0 bytes, so the size found in an overlay tells which file was
// opened.
const Files k_payloads = { { "a.bin", "first payload" }, { "dir/b.bin", std::string(3000, '\x5a') }, { "empty.bin", "" },
    { "folder/", "" } };

// The refusals that break two rules pin the order: feature before target, offset before path, path
// before digest, digest before the file is opened, and the condition before when_feature.
// overlay_climbs, for example, has both a climbing path and a capital in its digest, and must
// report the path.
void add_overlay_rows(std::vector<ManifestRow>& rows)
{
    // Takes the row by value and moves it on, giving each wrapped row the same payload files. A
    // row that wants a file to be absent names missing.bin, which is not among them.
    const auto with = [](ManifestRow r) { return with_files(std::move(r), k_payloads); };
    // Covers more than climbing out: an absolute path, a drive letter, a trailing separator, a NUL
    // byte and a name such as a/.. that comes down to the package folder itself.
    const std::string unsafe = "overlay file path is unsafe";
    // Both sha256 and expected_sha256 give this message, for capitals and for a wrong length
    // alike. A right digest in capitals is refused too, so the comparison with the file never has
    // to fold case.
    const std::string lower = "overlay hashes must be lowercase SHA-256";
    // One bad target among several is enough: overlay_second_target_without_disc has a good first
    // target and still fails.
    const std::string exact = "feature disc overlays require an exact disc_sha256 on every [[target]]";
    // No package called other belongs to these rows and the overlay is still read, so reading
    // checks the form of the two ids and not whether they exist.
    const std::string when_feature = "when_feature = { package = \"other\", feature = \"x\", enabled = false }\n";
    rows.insert(rows.end(), {
        with(reads("overlays_read",
            featured(overlay("a.bin", "expected_sha256 = \"" + k_digest_b + "\"\norder = 9\n")
                + overlay("dir/b.bin", when_feature + "when_option = \"on\"\nwhen_value = \"true\"\n", "disc_raw")
                + overlay_of("'dir\\b.bin'", "dir/b.bin", "order = \"1\"\n", "disc_user", "9223372036854775807")),
            [](const ModPackage& p) {
                // Three overlays cover the variants: a plain one with every optional digest, one
                // with both kinds of condition, and one with a backslash in its name and the
                // largest offset.
                ASSERT_EQ(p.overlays.size(), 3u);
                const ModOverlay& a = p.overlays[0];
                EXPECT_EQ(a.feature, "f");
                EXPECT_EQ(a.target, ModPatchTarget::disc_user);
                EXPECT_EQ(a.offset, 4096u);
                EXPECT_EQ(a.file, p.root / "a.bin");
                // The size comes from the file itself; the manifest has no key for it.
                EXPECT_EQ(a.size, std::string("first payload").size());
                // The digest was filled in from the file, so its length is checked here. That it
                // belongs to the right file shows below, where two spellings of one file must give
                // the same digest.
                EXPECT_EQ(a.sha256.size(), 64u);
                EXPECT_EQ(a.expected_sha256, std::string(64, 'b'));
                // An explicit order is taken as it is, even though this overlay stands first in
                // the manifest.
                EXPECT_EQ(a.order, 9);
                EXPECT_FALSE(a.has_when_feature);
                // Without a when_feature table this flag is still true, so has_when_feature has to
                // be read first; the value alone does not say that a condition exists.
                EXPECT_TRUE(a.when_feature_enabled);
                EXPECT_TRUE(a.conditions.empty());
                const ModOverlay& b = p.overlays[1];
                EXPECT_EQ(b.target, ModPatchTarget::disc_raw);
                EXPECT_EQ(b.file, p.root / "dir/b.bin");
                EXPECT_EQ(b.size, 3000u);
                // Left out of the manifest, and empty in the result: there are no expected bytes
                // to compare with.
                EXPECT_EQ(b.expected_sha256, "");
                // Without an order key the position in the manifest counts, from 0, so the second
                // overlay gets 1.
                EXPECT_EQ(b.order, 1);
                EXPECT_TRUE(b.has_when_feature);
                EXPECT_EQ(b.when_feature_package, "other");
                EXPECT_EQ(b.when_feature_feature, "x");
                // The manifest says false, the opposite of the default, so this proves that the
                // key was read.
                EXPECT_FALSE(b.when_feature_enabled);
                EXPECT_EQ(b.conditions, (ModConditions { { "on", "true" } }));
                // A '\' is a separator of the package-relative name.
                const ModOverlay& c = p.overlays[2];
                EXPECT_EQ(c.file, p.root / "dir/b.bin");
                EXPECT_EQ(c.sha256, b.sha256);
                // order = "1" is a string, so it is ignored and the position, 2, is used. A reader
                // that converted the text would give 1.
                EXPECT_EQ(c.order, 2);
                // The largest value a signed 64-bit TOML integer can hold. It must pass into the
                // unsigned offset unchanged, while a negative one is refused.
                EXPECT_EQ(c.offset, 9223372036854775807u);
            })),
        // Repeated separators collapse: "dir//b.bin" is dir/b.bin.
        with(reads("overlay_doubled_separator", featured(overlay("dir//b.bin")),
            [](const ModPackage& p) { EXPECT_EQ(p.overlays.at(0).size, 3000u); })),
        with(fails("overlay_without_features", legacy(overlay("a.bin")), "disc overlays require explicit [[feature]] ownership")),
        with(fails("overlay_unknown_feature", featured("[[overlay]]\nfeature = \"h\"\ntarget = \"disc\"\n"), "overlay references unknown feature")),
        with(library_fails("overlay_without_feature", featured("[[overlay]]\ntarget = \"disc_raw\"\n"), missing_string("feature", "overlay"))),
        with(fails("overlay_target_disc", featured(overlay("a.bin", "", "disc")), "overlay target must be disc_raw or disc_user")),
        with(fails("overlay_target_main_exe", featured(overlay("a.bin", "", "main_exe")), "overlay target must be disc_raw or disc_user")),
        with(fails("overlay_offset_negative", featured("[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = -1\nfile = \"/x\"\n"),
            "overlay offset is negative")),
        with(fails("overlay_climbs", featured(overlay_named("\"../a.bin\"", k_upper_digest)), unsafe)),
        with(fails("overlay_absolute", featured(overlay_named("\"/a.bin\"", k_digest_a)), unsafe)),
        with(fails("overlay_drive_letter", featured(overlay_named("\"C:a.bin\"", k_digest_a)), unsafe)),
        with(fails("overlay_trailing_separator", featured(overlay_named("\"dir/\"", k_digest_a)), unsafe)),
        with(fails("overlay_nul_byte", featured(overlay_named("\"a.bin\\u0000.txt\"", k_digest_a)), unsafe)),
        with(fails("overlay_only_dots", featured(overlay_named("\"a/..\"", k_digest_a)), unsafe)),
        // An upper-case digest fails before the file is opened (here there is none).
        with(fails("overlay_upper_case_digest", featured(overlay_named("\"missing.bin\"", k_upper_digest)), lower)),
        with(fails("overlay_upper_case_expected", featured(overlay_named("\"missing.bin\"", k_digest_a, "expected_sha256 = \"" + k_upper_digest + "\"\n")), lower)),
        with(fails("overlay_short_expected", featured(overlay_named("\"missing.bin\"", k_digest_a, "expected_sha256 = \"abc\"\n")), lower)),
        with(library_fails("overlay_expected_integer", featured(overlay_named("\"missing.bin\"", k_digest_a, "expected_sha256 = 1\n")),
            missing_string("expected_sha256", "overlay"))),
        with(fails("overlay_empty_file", featured(overlay("empty.bin")), "overlay payload is empty")),
        with(fails("overlay_wrong_digest", featured(overlay_named("\"a.bin\"", "{sha256:dir/b.bin}")), "overlay payload checksum failed")),
        with(fails("overlay_upper_case_of_right_digest", featured(overlay_named("\"a.bin\"", "{SHA256:a.bin}")), lower)),
        with(library_fails("overlay_when_feature_without_enabled",
            featured(overlay("a.bin", "when_feature = { package = \"other\", feature = \"x\" }\n"), "10", k_manifest_target),
            library_on([](const toml::value& v) {
                (void)toml::find<toml::boolean>(toml::find(manifest_entry(v, "overlay"), "when_feature"), "enabled");
            }))),
        with(fails("overlay_when_feature_below_4", featured(overlay("a.bin", when_feature), "3"), "overlay when_feature requires format_version 4")),
        with(reads("overlay_when_feature_at_4", featured(overlay("a.bin", when_feature), "4"),
            [](const ModPackage& p) { EXPECT_TRUE(p.overlays.at(0).has_when_feature); })),
        with(fails("overlay_when_feature_unknown_key",
            featured(overlay("a.bin", "when_feature = { package = \"other\", feature = \"x\", enabled = true, version = \"*\" }\n")),
            "overlay when_feature has unknown field: version")),
        with(fails("overlay_when_feature_bad_package",
            featured(overlay("a.bin", "when_feature = { package = \"Other\", feature = \"x\", enabled = true }\n")),
            "overlay when_feature references an invalid id")),
        with(fails("overlay_when_feature_bad_feature",
            featured(overlay("a.bin", "when_feature = { package = \"other\", feature = \"x.\", enabled = true }\n")),
            "overlay when_feature references an invalid id")),
        with(library_fails("overlay_when_feature_enabled_string",
            featured(overlay("a.bin", "when_feature = { package = \"other\", feature = \"x\", enabled = \"yes\" }\n")),
            library_on([](const toml::value& v) {
                (void)toml::find<toml::boolean>(toml::find(manifest_entry(v, "overlay"), "when_feature"), "enabled");
            }))),
        with(fails("overlay_condition_before_when_feature",
            featured(overlay("a.bin", "when_option = \"on\"\nwhen_feature = { x = 1 }\n"), "3"),
            "overlay condition requires both when_option and when_value")),

        // Every target needs an exact disc digest once there is an overlay, checked after the
        // last overlay was read.
        with(fails("overlay_target_without_disc", featured(overlay("a.bin"), "10", k_manifest_target), exact)),
        with(fails("overlay_second_target_without_disc",
            featured(overlay("a.bin"), "10", target_with_disc(k_digest_a) + "[[target]]\ngame_id = \"SLES-00002\"\n"), exact)),
        with(fails("overlay_target_upper_case_disc", featured(overlay("a.bin"), "10", target_with_disc(k_upper_digest)), exact)),
        with(fails("overlay_error_before_target_check",
            featured(overlay("a.bin") + overlay("empty.bin"), "10", k_manifest_target), "overlay payload is empty")),
        reads("no_overlays_target_without_disc", featured("overlay = []\n", "10", k_manifest_target),
            [](const ModPackage& p) { EXPECT_TRUE(p.overlays.empty()); }),
    });
}

void add_plugin_rows(std::vector<ManifestRow>& rows)
{
    // Writes the id between quotes and puts the extra lines in the same table. Rows that need
    // another feature or no id write their table out in full.
    const auto plugin = [](const std::string& id, const std::string& lines = "") {
        return "[[plugin]]\nfeature = \"f\"\nid = " + quoted(id) + "\n" + lines;
    };
    // The two accepted words are matched exactly, so Input with a capital fails.
    // plugin_netplay_capitalised also has half a condition and must report netplay first.
    const std::string netplay = "plugin netplay must be \"local_view\" or \"input\"";
    rows.insert(rows.end(), {
        reads("plugins_read",
            featured(plugin("hud.wide") + plugin("cam", "netplay = \"local_view\"\norder = -3\n")
                + plugin("pads", "netplay = \"input\"\nwhen_option = \"on\"\nwhen_value = \"false\"\n")
                + plugin("quiet", "netplay = \"\"\norder = \"x\"\n") + plugin("loud", "netplay = 5\n")),
            [](const ModPackage& p) {
                // The five plugins differ in netplay: absent, each of the two accepted words, an
                // empty string and a number.
                ASSERT_EQ(p.plugins.size(), 5u);
                EXPECT_EQ(p.plugins[0].feature, "f");
                EXPECT_EQ(p.plugins[0].id, "hud.wide");
                // No order key, so the position in the manifest, 0, is used, as for overlays.
                EXPECT_EQ(p.plugins[0].order, 0);
                EXPECT_FALSE(p.plugins[0].netplay_local_view || p.plugins[0].netplay_input);
                EXPECT_TRUE(p.plugins[1].netplay_local_view);
                EXPECT_FALSE(p.plugins[1].netplay_input);
                // Negative orders are allowed and replace the position, which would have been 1.
                EXPECT_EQ(p.plugins[1].order, -3);
                // The word input sets one flag and local_view the other; a plugin never gets both
                // from one key.
                EXPECT_TRUE(p.plugins[2].netplay_input);
                EXPECT_FALSE(p.plugins[2].netplay_local_view);
                EXPECT_EQ(p.plugins[2].conditions, (ModConditions { { "on", "false" } }));
                // An empty netplay reads the same as a missing one, although other unknown words
                // end the read.
                EXPECT_FALSE(p.plugins[3].netplay_local_view || p.plugins[3].netplay_input);
                // order = "x" has the wrong type and falls back to the position, 3.
                EXPECT_EQ(p.plugins[3].order, 3);
                EXPECT_FALSE(p.plugins[4].netplay_local_view || p.plugins[4].netplay_input); // a fallback key
            }),
        fails("plugin_without_features", legacy(plugin("p"), "5"), "plugins require explicit [[feature]] ownership"),
        fails("plugin_below_5", featured(plugin("Bad"), "4"), "plugins require format_version 5"),
        fails("plugin_unknown_feature", featured("[[plugin]]\nfeature = \"h\"\nid = \"Bad\"\n"), "plugin references unknown feature"),
        fails("plugin_bad_id", featured(plugin("Bad", "netplay = \"both\"\n")), "invalid plugin id"),
        fails("plugin_long_id", featured(plugin(std::string(97, 'p'))), "invalid plugin id"),
        library_fails("plugin_without_id", featured("[[plugin]]\nfeature = \"f\"\n"), missing_string("id", "plugin")),
        fails("plugin_netplay_both", featured(plugin("p", "netplay = \"both\"\n")), netplay),
        fails("plugin_netplay_capitalised", featured(plugin("p", "netplay = \"Input\"\nwhen_option = \"x\"\n")), netplay),
    });
}

// A [[derived_disc]] with the given patch name, then lines.
std::string derived(const std::string& patch, const std::string& lines = "")
{
    // The name goes between quotes with its escapes untouched: sub\\e.vcdiff in the TOML becomes
    // sub\e.vcdiff once parsed. The patch digest is not that of the files in the rows, and the
    // read still succeeds, so reading does not compare a patch with its digest as it does an
    // overlay's payload.
    return "[[derived_disc]]\npatch = " + quoted(patch) + "\npatch_sha256 = \"" + k_digest_a + "\"\noutput_size = 734003200\n"
        + "output_sha256 = \"" + k_digest_b + "\"\n" + lines;
}

// Names no feature and therefore belongs to the legacy one. The values are us and eu, so a
// condition on jp must be refused.
const char k_legacy_option[] = "[[option]]\nid = \"region\"\nlabel = \"Region\"\ntype = \"choice\"\ndefault = \"us\"\n"
                               "choice = [{ value = \"us\", label = \"US\" }, { value = \"eu\", label = \"EU\" }]\n";
// The last entry makes a folder, for the row in which the patch asset exists but is not a file.
const Files k_patch_files = { { "d.vcdiff", "VCD\xd6" }, { "sub/e.vcdiff", "VCD" }, { "folder/", "" } };

// The refusals run in the order kind, patch path, digests, output size, condition, patch asset.
// Each step is pinned by a row that also breaks a later one: the row with output_size 0 names a
// patch that does not exist, and must still report the size.
void add_derived_disc_rows(std::vector<ManifestRow>& rows)
{
    // Every row wrapped by this gets the two patch files and the folder, so an asset is missing
    // just where the row names another one.
    const auto with = [](ManifestRow r) { return with_files(std::move(r), k_patch_files); };
    const std::string hashes = "derived_disc hashes must be lowercase SHA-256";
    rows.insert(rows.end(), {
        with(reads("derived_discs_read",
            legacy(std::string(k_legacy_option) + derived("d.vcdiff", "when = { region = \"eu\" }\n")
                + derived("sub\\\\e.vcdiff", "kind = 7\n")),
            [](const ModPackage& p) {
                ASSERT_EQ(p.derived_discs.size(), 2u);
                const ModDerivedDisc& d = p.derived_discs[0];
                // The helper writes no kind, so vcdiff here is the default. Another string is
                // refused, while a number, as in the second disc, falls back to vcdiff.
                EXPECT_EQ(d.kind, "vcdiff");
                EXPECT_EQ(d.patch, p.root / "d.vcdiff");
                EXPECT_EQ(d.patch_sha256, std::string(64, 'a'));
                EXPECT_EQ(d.output_size, 734003200);
                EXPECT_EQ(d.output_sha256, std::string(64, 'b'));
                EXPECT_EQ(d.conditions, (ModConditions { { "region", "eu" } }));
                // The single condition of the when table is also given as an option and value
                // pair, so code that reads the pair sees the same rule as code that reads
                // conditions.
                EXPECT_EQ(d.when_option, "region");
                EXPECT_EQ(d.when_value, "eu");
                // The backslash of sub\e.vcdiff has become a separator, as in an overlay's file
                // name.
                EXPECT_EQ(p.derived_discs[1].patch, p.root / "sub/e.vcdiff");
                EXPECT_EQ(p.derived_discs[1].kind, "vcdiff"); // a fallback key
                EXPECT_EQ(p.derived_discs[1].when_option, "");
            })),
        // Refused in a feature-style package before any of its keys is read.
        with(fails("derived_disc_in_feature_package", featured("[[derived_disc]]\nkind = 1\n"),
            "derived_disc is a legacy conversion artifact and may not be used by feature-style packages")),
        with(library_fails("derived_disc_without_output_size",
            legacy("[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"x\"\noutput_sha256 = \"y\"\n"),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "derived_disc"), "output_size"); }))),
        with(library_fails("derived_disc_without_patch", legacy("[[derived_disc]]\nkind = \"vcdiff\"\n"), missing_string("patch", "derived_disc"))),
        with(fails("derived_disc_kind", legacy(derived("../d", "kind = \"xdelta\"\n")), "derived_disc kind must be vcdiff")),
        with(fails("derived_disc_patch_unsafe",
            legacy("[[derived_disc]]\npatch = \"../d.vcdiff\"\npatch_sha256 = \"X\"\noutput_size = 0\noutput_sha256 = \"\"\n"),
            "derived_disc patch path is unsafe")),
        with(fails("derived_disc_patch_nul", legacy(derived("d.vcdiff\\u0000x")), "derived_disc patch path is unsafe")),
        with(fails("derived_disc_upper_case_patch_digest",
            legacy("[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + k_upper_digest + "\"\noutput_size = 0\n"
                   "output_sha256 = \"" + k_digest_b + "\"\n"),
            hashes)),
        with(fails("derived_disc_short_output_digest",
            legacy("[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + k_digest_a + "\"\noutput_size = 1\n"
                   "output_sha256 = \"bb\"\n"),
            hashes)),
        with(fails("derived_disc_output_size_0",
            legacy("[[derived_disc]]\npatch = \"missing\"\npatch_sha256 = \"" + k_digest_a + "\"\noutput_size = 0\n"
                   "output_sha256 = \"" + k_digest_b + "\"\n"),
            "derived_disc output_size must be positive")),
        with(fails("derived_disc_output_size_negative",
            legacy("[[derived_disc]]\npatch = \"missing\"\npatch_sha256 = \"" + k_digest_a + "\"\noutput_size = -5\n"
                   "output_sha256 = \"" + k_digest_b + "\"\n"),
            "derived_disc output_size must be positive")),
        with(fails("derived_disc_condition_before_asset", legacy(std::string(k_legacy_option) + derived("missing.vcdiff", "when = { region = \"jp\" }\n")),
            "derived_disc condition has invalid option value")),
        with(fails("derived_disc_missing_asset", legacy(derived("missing.vcdiff")), "derived_disc patch asset is missing: missing.vcdiff")),
        // The relative name as written, not the joined path.
        with(fails("derived_disc_asset_is_a_folder", legacy(derived("folder")), "derived_disc patch asset is missing: folder")),
        with(fails("derived_disc_asset_name_as_written", legacy(derived("sub\\\\missing")),
            "derived_disc patch asset is missing: sub\\missing")),
    });
}

// Every table in one package, feature-style and legacy, so the steps run one after another
// on one document.
void add_whole_package_rows(std::vector<ManifestRow>& rows)
{
    // The options come before the constraint and the patch that name them. The defaults 1 and 2 of
    // lo and hi already satisfy the nondecreasing rule.
    const std::string tables = std::string("[[option]]\nfeature = \"g\"\nid = \"lo\"\nlabel = \"Lo\"\ntype = \"integer\"\n"
                                           "min = 0\nmax = 8\ndefault = 1\n")
        + "[[option]]\nfeature = \"g\"\nid = \"hi\"\nlabel = \"Hi\"\ntype = \"integer\"\nmin = 0\nmax = 8\ndefault = 2\n"
        + resource("when = { on = \"true\" }\n")
        + "[[constraint]]\nfeature = \"g\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\noptions = [\"lo\", \"hi\"]\n"
        + "[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\nrequires_feature = \"g\"\n"
        + "[[requirement]]\nfeature = \"f\"\npackage = \"base\"\nrequires_feature = \"core\"\nwhen_option = \"on\"\nwhen_value = \"true\"\n"
        + "[[patch]]\nfeature = \"g\"\ntarget = \"main_exe\"\naddress = 0x80010000\nexpected = \"0000\"\n"
          "replace_from = { option = \"hi\", encoding = \"u16le\" }\nwhen_integer = { option = \"lo\", op = \"le\", value = 4 }\n"
        + overlay("a.bin") + "[[plugin]]\nfeature = \"f\"\nid = \"p\"\n";
    // The overlay in these tables names a.bin, so the row needs the payload files.
    rows.push_back(with_files(reads("whole_feature_package", featured(tables),
                                  [](const ModPackage& p) {
                                      EXPECT_EQ(p.features.size(), 2u);
                                      // lo and hi from these tables, plus the option on that
                                      // featured() adds.
                                      EXPECT_EQ(p.options.size(), 3u);
                                      EXPECT_EQ(p.resources.size(), 1u);
                                      // One ordered_integer and one requires_feature: both kinds
                                      // land in the same list.
                                      EXPECT_EQ(p.constraints.size(), 2u);
                                      EXPECT_EQ(p.requirements.size(), 1u);
                                      EXPECT_EQ(p.patches.size(), 1u);
                                      EXPECT_EQ(p.overlays.size(), 1u);
                                      EXPECT_EQ(p.plugins.size(), 1u);
                                      // A feature-style package may not hold a derived disc, which
                                      // is why a second package is needed to cover that table.
                                      EXPECT_TRUE(p.derived_discs.empty());
                                  }),
        k_payloads));
    // Options, the resource, the patch and the derived disc leave the feature out; the constraint
    // has to name legacy on both sides. The conditions use region, declared first.
    const std::string legacy_tables = std::string(k_legacy_option)
        + "[[option]]\nid = \"n\"\nlabel = \"N\"\ntype = \"integer\"\nmin = 0\nmax = 3\ndefault = 0\n"
        + "[[resource]]\nid = \"disc\"\nlabel = \"Disc\"\nformat = \"psx-disc\"\nsize = 2048\nsha256 = \"" + k_digest_a + "\"\n"
        + "[[constraint]]\nfeature = \"legacy\"\nkind = \"requires_feature\"\nrequires_feature = \"legacy\"\n"
          "requires_option = \"region\"\nrequires_value = \"eu\"\n"
        + "[[patch]]\ntarget = \"disc\"\noffset = 2352\nexpected = \"00\"\nfields = [{ option = \"n\", encoding = \"u8\" }]\n"
        + derived("d.vcdiff", "when_option = \"region\"\nwhen_value = \"us\"\n");
    rows.push_back(with_files(reads("whole_legacy_package", legacy(legacy_tables),
                                  [](const ModPackage& p) {
                                      // No table declares a feature, yet there must be exactly
                                      // one, marked as legacy.
                                      ASSERT_EQ(p.features.size(), 1u);
                                      EXPECT_TRUE(p.features[0].legacy);
                                      EXPECT_EQ(p.options.size(), 2u);
                                      EXPECT_EQ(p.resources.at(0).size, 2048);
                                      EXPECT_EQ(p.constraints.at(0).requires_value, "eu");
                                      // The patch takes its bytes from the option n through
                                      // fields, where the feature-style package uses replace_from.
                                      EXPECT_EQ(p.patches.at(0).fields.at(0).option, "n");
                                      // Written with when_option and when_value here; the rows
                                      // above used a when table for the same pair.
                                      EXPECT_EQ(p.derived_discs.at(0).when_value, "us");
                                  }),
        k_patch_files));
}

// Gathers all groups in one list, so both checks below run over the same rows. A new group has to
// be added here to be tested at all.
std::vector<ManifestRow> all_rows()
{
    std::vector<ManifestRow> rows;
    add_resource_rows(rows);
    add_overlay_rows(rows);
    add_plugin_rows(rows);
    add_derived_disc_rows(rows);
    add_whole_package_rows(rows);
    return rows;
}

const ManifestRows& fixtures()
{
    // A function-local static is built on first use and then shared, so the two tests do not
    // prepare the rows twice and either can run alone.
    static const ManifestRows rows(all_rows());
    return rows;
}

TEST(ManifestItems, TomllibAcceptsEveryRow)
{
    // tomllib is the TOML parser of Python's standard library. A second parser guards the table
    // itself: a row with a slip in its TOML would otherwise fail for that reason and not for the
    // rule it is meant to show.
    fixtures().expect_tomllib_refuses_only_marked_rows();
}

TEST(ManifestItems, EveryRowGivesItsPackageOrMessage)
{
    fixtures().expect_every_row();
}

// What read_file says of an overlay's file ends the read as the message: a file that is not
// there, one past the size limit. A file edited after its manifest was written no longer
// matches the digest written there.
TEST(ManifestItems, OverlayFileTexts)
{
    ScratchDir dir;
    const fs::path package = dir / "pkg";
    write_file(package / "payload.bin", std::string("stock bytes, edited later"));
    // Taken while the file still has its first contents. The manifests written below all carry
    // this digest, whatever happens to the file later.
    const std::string digest = sha256sum_of(package / "payload.bin");
    const auto manifest_for = [&](const std::string& file) {
        // featured() supplies a target with an exact disc digest; without it the overlay would be
        // refused even with a matching file.
        return featured("[[overlay]]\nfeature = \"f\"\ntarget = \"disc_raw\"\noffset = 0\nfile = " + quoted(file)
            + "\nsha256 = " + quoted(digest) + "\n");
    };
    const fs::path path = package / "manifest.toml";
    ModPackage out;
    std::string error;

    write_file(path, manifest_for("payload.bin"));
    // The unedited package must read first, so that the failure after the edit can be put down to
    // the edit.
    ASSERT_TRUE(ModPackageManager::read_manifest(path, out, &error)) << error;
    EXPECT_EQ(out.overlays.at(0).sha256, digest);

    // One byte is added and the manifest is left alone, so the digest written in it is out of
    // date.
    write_file(package / "payload.bin", std::string("stock bytes, edited later!"));
    EXPECT_FALSE(ModPackageManager::read_manifest(path, out, &error));
    // The message starts with the path of the manifest, then a colon and the reason.
    EXPECT_EQ(error, path.string() + ": overlay payload checksum failed");

    // The name stays inside the package and the digest is well formed, so the read gets as far as
    // opening the file.
    write_file(path, manifest_for("sub/gone.bin"));
    EXPECT_FALSE(ModPackageManager::read_manifest(path, out, &error));
    // The text carries the full joined path, unlike a missing patch asset, which is reported by
    // its relative name.
    EXPECT_EQ(error, path.string() + ": cannot open " + (package / "sub/gone.bin").string());

    // A sparse file one byte past 256 MiB costs no disk.
    const fs::path large = package / "large.bin";
    // resize_file needs an existing file, so an empty one is made first.
    write_file(large, std::string());
    // 268435457 is 256 * 1024 * 1024 + 1. The digest in the manifest does not fit this file
    // either, so the message below also shows that the size limit comes before the checksum.
    fs::resize_file(large, 268435457);
    write_file(path, manifest_for("large.bin"));
    EXPECT_FALSE(ModPackageManager::read_manifest(path, out, &error));
    EXPECT_EQ(error, path.string() + ": archive is too large");
}

} // namespace
