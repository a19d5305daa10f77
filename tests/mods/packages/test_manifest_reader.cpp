// The manifest reader's package level: one row per message or edge case (manifest_rows.h),
// only the syntax rows meant to be refused by tomllib too. Rows that break two rules pin
// the order of the checks.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/manifest_rows.h"

#include "tests/support/child_process.h"

#include <gtest/gtest.h>
#include <toml.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

using Row = ManifestRow;
// Rows that pass their own body to manifest() lose the default target block: "no_target" passes
// only a dependency and gets the "no [[target]]" error. A row about features or conflicts
// therefore puts this block in its body, or the reader would stop at the missing target instead of
// the rule under test. The rows wrap it in std::string because two char pointers can't be joined
// with +.
const char* const k_target = k_manifest_target;

// A key of dots + 1 parts.
std::string dotted_key(int dots)
{
    // The nesting limit counts the dots, not the parts: dotted_key(64) has 65 parts and still
    // reads, while dotted_key(65) is refused as more than 64 levels deep.
    std::string key = "x";
    // Starts from one part, so 0 dots gives plain "x" and 2 dots give "x.x.x".
    for (int i = 0; i < dots; ++i)
        key += ".x";
    return key;
}

// Builds the table once, on the first call, and hands out the same rows from then on, so the
// fixture and the tests refer to the same objects. The first row must stay "minimal": two tests
// below take rows()[0] as a manifest known to be good. A row that breaks two rules expects the
// message of the earlier check, so moving a check in the reader changes the expected text here
// even when both checks remain.
const std::vector<Row>& rows()
{
    static const std::vector<Row> table = {
        // What a minimal manifest gives.
        reads("minimal", manifest({}),
            [](const ModPackage& p) {
                // These checks pin the defaults, so a changed default shows up here first.
                // Optional text reads as an empty string, except for resolver, save_compatibility
                // and channel, whose defaults are real values that pass their own checks.
                EXPECT_EQ(p.format_version, 1u);
                EXPECT_EQ(p.id, "demo");
                EXPECT_EQ(p.version, "1.0.0");
                EXPECT_EQ(p.name, "Demo");
                EXPECT_EQ(p.author, "");
                EXPECT_TRUE(p.author_links.empty());
                EXPECT_EQ(p.description, "");
                EXPECT_EQ(p.license, "");
                EXPECT_EQ(p.source_name, "");
                EXPECT_EQ(p.source_url, "");
                EXPECT_EQ(p.resolver, "declarative");
                EXPECT_EQ(p.prepare, "");
                EXPECT_EQ(p.save_compatibility, "shared");
                EXPECT_EQ(p.channel, ModChannel::stable);
                // Origin and bundled_copy have no manifest key in these rows; a plain read leaves
                // them at installed and false.
                EXPECT_EQ(p.origin, ModPackageOrigin::installed);
                EXPECT_FALSE(p.bundled_copy);
                // ASSERT leaves the lambda when the count is wrong, so targets[0] below is not
                // read from an empty list.
                ASSERT_EQ(p.targets.size(), 1u);
                EXPECT_EQ(p.targets[0].game_id, "SLUS-00001");
                EXPECT_EQ(p.targets[0].exe_sha256, "");
                EXPECT_TRUE(p.dependencies.empty() && p.conflicts.empty());
                EXPECT_TRUE(p.options.empty() && p.constraints.empty() && p.requirements.empty());
                EXPECT_TRUE(p.patches.empty() && p.overlays.empty() && p.plugins.empty());
                EXPECT_TRUE(p.resources.empty() && p.derived_discs.empty());
            }),
        reads("legacy_feature",
            manifest({ { "author", "\"Ann\"" }, { "description", "\"Does things\"" }, { "channel", "\"experimental\"" } }),
            [](const ModPackage& p) {
                // A manifest without any [[feature]] still yields one feature, made from the
                // package's own fields, so code that walks the features needs no special case. An
                // explicit empty array is different: the row with feature = [] is refused.
                ASSERT_EQ(p.features.size(), 1u);
                const ModFeature& f = p.features[0];
                EXPECT_EQ(f.id, "legacy");
                // Name, author, description and channel are copied from the package: "Demo" is the
                // package name, "Ann" its author.
                EXPECT_EQ(f.name, "Demo");
                EXPECT_EQ(f.author, "Ann");
                EXPECT_EQ(f.description, "Does things");
                // The made-up feature has an empty group, whereas a [[feature]] entry that leaves
                // its group out gets "General".
                EXPECT_EQ(f.group, "");
                EXPECT_EQ(f.channel, ModChannel::experimental);
                // Off by default, so installing a package with no feature list does not switch it
                // on by itself.
                EXPECT_FALSE(f.default_enabled);
                EXPECT_FALSE(f.hidden);
                // This flag is what tells the made-up feature from a written one whose id happens
                // to be "legacy"; entries read from [[feature]] have it false.
                EXPECT_TRUE(f.legacy);
                EXPECT_EQ(p.channel, ModChannel::experimental);
            }),
        reads("every_package_key",
            manifest({ { "format_version", "10" }, { "version", "\"2.10.0-rc.1\"" }, { "author", "\"Ann\"" },
                         { "description", "\"D\"" }, { "license", "\"MIT\"" }, { "source_name", "\"Home\"" },
                         { "source_url", "\"https://example.org/\"" }, { "resolver", "\"builtin:x1\"" },
                         { "save_compatibility", "\"isolated\"" }, { "channel", "\"developer\"" },
                         { "prepare", "\"n64-rom.v2\"" }, { "conflicts", "[\"old-demo\", \"other.pkg\"]" },
                         { "homepage", "\"ignored\"" } },
                "[[author_link]]\nname = \"Site\"\nurl = \"https://a.example\"\n"
                "[[author_link]]\nname = \"Blog\"\nurl = \"http://\"\n"
                "[[target]]\ngame_id = \"SLUS-00001\"\nexe_sha256 = \"AB\"\ndisc_sha256 = \"cd\"\n"
                "[[target]]\ngame_id = \"SLES-00002\"\nunknown = 1\n"
                "[[dependency]]\nid = \"base\"\nversion = \">=1.2.0\"\n"
                "[[dependency]]\nid = \"extra\"\n"),
            [](const ModPackage& p) {
                // 10 is the highest version accepted, and the row needs at least 9 because it sets
                // prepare. The range check has to see the full 64-bit number: 4294967297 is 2^32 +
                // 1, which would turn into a valid 1 if it were cut to 32 bits first, and
                // 4294967301 would turn into 5.
                EXPECT_EQ(p.format_version, 10u);
                EXPECT_EQ(p.version, "2.10.0-rc.1");
                EXPECT_EQ(p.author, "Ann");
                // Links keep the order of the file. Their names must differ and not be empty,
                // which is why the two entries are "Site" and "Blog".
                ASSERT_EQ(p.author_links.size(), 2u);
                EXPECT_EQ(p.author_links[0].name, "Site");
                EXPECT_EQ(p.author_links[0].url, "https://a.example");
                EXPECT_EQ(p.author_links[1].name, "Blog");
                EXPECT_EQ(p.author_links[1].url, "http://");
                EXPECT_EQ(p.description, "D");
                EXPECT_EQ(p.license, "MIT");
                EXPECT_EQ(p.source_name, "Home");
                EXPECT_EQ(p.source_url, "https://example.org/");
                // A resolver is either "declarative" or starts with "builtin:". What follows the
                // colon is not checked here, as the row with a bare "builtin:" reads too.
                EXPECT_EQ(p.resolver, "builtin:x1");
                EXPECT_EQ(p.save_compatibility, "isolated");
                EXPECT_EQ(p.channel, ModChannel::developer);
                // A prepare value has to be a valid id: lower case, no dot at either end, at most
                // 96 characters. Dots and dashes inside, as in "n64-rom.v2", are fine.
                EXPECT_EQ(p.prepare, "n64-rom.v2");
                ASSERT_EQ(p.targets.size(), 2u);
                // Digests are stored as written: "AB" is not turned to lower case, and two
                // characters are enough at this level. Code that compares digests can't rely on
                // the reader for case or length.
                EXPECT_EQ(p.targets[0].exe_sha256, "AB");
                EXPECT_EQ(p.targets[0].disc_sha256, "cd");
                // The second target also carries unknown = 1, and the package level carries
                // homepage. Both are ignored, so an unrecognised key does not make a manifest
                // unreadable.
                EXPECT_EQ(p.targets[1].game_id, "SLES-00002");
                // A digest left out is an empty string, not an error; game_id is the one key a
                // target must have.
                EXPECT_EQ(p.targets[1].disc_sha256, "");
                ASSERT_EQ(p.dependencies.size(), 2u);
                EXPECT_EQ(p.dependencies[0].id, "base");
                EXPECT_EQ(p.dependencies[0].version, ">=1.2.0");
                // The second dependency gives no version and gets "*". The range is kept as text,
                // as ">=1.2.0" above shows.
                EXPECT_EQ(p.dependencies[1].version, "*");
                // The extra parentheses are needed: the preprocessor doesn't treat braces as
                // grouping, so the comma in the list would otherwise split the macro's arguments.
                EXPECT_EQ(p.conflicts, (std::vector<std::string> { "old-demo", "other.pkg" }));
                ASSERT_EQ(p.features.size(), 1u);
                // No [[feature]] here either, so the single made-up feature follows the package
                // channel, this time developer.
                EXPECT_EQ(p.features[0].channel, ModChannel::developer);
            }),
        reads("explicit_features",
            manifest({ { "format_version", "6" }, { "channel", "\"experimental\"" } },
                std::string(k_target)
                    + "[[feature]]\nid = \"hud\"\nname = \"HUD\"\nauthor = \"Bo\"\ndescription = \"Wide HUD\"\n"
                      "group = \"Video\"\ndefault_enabled = true\nhidden = true\n"
                      "[[feature]]\nid = \"x.y-z_0\"\nname = \"Second\"\nchannel = \"developer\"\n"
                      "default_enabled = \"yes\"\nhidden = 1\n"),
            [](const ModPackage& p) {
                // Two written entries give exactly two features; the made-up one is not added
                // beside them.
                ASSERT_EQ(p.features.size(), 2u);
                const ModFeature& a = p.features[0];
                EXPECT_EQ(a.id, "hud");
                EXPECT_EQ(a.name, "HUD");
                EXPECT_EQ(a.author, "Bo");
                EXPECT_EQ(a.description, "Wide HUD");
                EXPECT_EQ(a.group, "Video");
                EXPECT_TRUE(a.default_enabled);
                EXPECT_TRUE(a.hidden);
                EXPECT_FALSE(a.legacy);
                // The first entry names no channel and takes the package's, experimental. The
                // second sets developer for itself, which needs format_version 6 or later; below
                // that, the mere presence of the key is refused, even as an integer.
                EXPECT_EQ(a.channel, ModChannel::experimental);
                const ModFeature& b = p.features[1];
                // Dots, dashes, underscores and digits are allowed inside an id, so "x.y-z_0"
                // reads. Its group was left out and gets the default.
                EXPECT_EQ(b.group, "General");
                EXPECT_EQ(b.channel, ModChannel::developer);
                EXPECT_FALSE(b.default_enabled); // a fallback key of the wrong type is its default
                // The integer 1 is not taken as true. Only a TOML boolean counts, and any other
                // type falls back to false without an error, unlike author or license, where a
                // wrong type fails the read.
                EXPECT_FALSE(b.hidden);
            }),

        // format_version: 1 to 10, the whole 64-bit value compared.
        reads("format_version_10", manifest({ { "format_version", "10" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.format_version, 10u); }),
        fails("format_version_11", manifest({ { "format_version", "11" } }), "unsupported format_version"),
        fails("format_version_0", manifest({ { "format_version", "0" } }), "unsupported format_version"),
        fails("format_version_minus_1", manifest({ { "format_version", "-1" } }), "unsupported format_version"),
        fails("format_version_2_32_plus_1", manifest({ { "format_version", "4294967297" } }),
            "unsupported format_version"),
        fails("format_version_2_32_plus_5", manifest({ { "format_version", "4294967301" } }),
            "unsupported format_version"),
        library_fails("format_version_float", manifest({ { "format_version", "1.0" } }),
            [](const fs::path& p) {
                // The expected text is produced by making toml11 fail the same lookup on the same
                // file, so the row holds whatever wording the library uses. The lookup must ask
                // for the same type and key as the reader does. Here 1.0 is a TOML float, which is
                // not accepted as the integer 1.
                return library_text(p, [](const toml::value& v) { (void)toml::find<toml::integer>(v, "format_version"); });
            }),
        library_fails("format_version_string", manifest({ { "format_version", "\"1\"" } }),
            [](const fs::path& p) {
                // A quoted "1" is a string and is not parsed into a number. The cast to void only
                // discards the result; the lookup matters for the exception it throws.
                return library_text(p, [](const toml::value& v) { (void)toml::find<toml::integer>(v, "format_version"); });
            }),

        // Required keys, in their order of reading.
        library_fails("missing_format_version", manifest({ { "format_version", "-" }, { "id", "-" } }),
            [](const fs::path& p) {
                // The value "-" leaves the key out of the manifest. This row drops id as well, so
                // getting the text about format_version proves that format_version is read first;
                // the rows below do the same for id, version and name.
                return library_text(p, [](const toml::value& v) { (void)toml::find<toml::integer>(v, "format_version"); });
            }),
        library_fails("missing_id", manifest({ { "id", "-" }, { "name", "-" } }), missing_string("id")),
        library_fails("missing_version", manifest({ { "version", "-" }, { "name", "-" } }), missing_string("version")),
        library_fails("missing_name", manifest({ { "name", "-" }, { "channel", "\"bad\"" } }), missing_string("name")),
        library_fails("id_not_a_string", manifest({ { "id", "7" } }), missing_string("id")),

        // Plain optional keys of the wrong type fail with the library's type error.
        library_fails("author_integer", manifest({ { "author", "5" } }), missing_string("author")),
        library_fails("license_array", manifest({ { "license", "[\"MIT\"]" } }), missing_string("license")),
        library_fails("channel_boolean", manifest({ { "channel", "true" } }), missing_string("channel")),

        // Author links.
        fails("author_link_duplicate_name",
            manifest({}, "[[author_link]]\nname = \"Site\"\nurl = \"https://a\"\n"
                         "[[author_link]]\nname = \"Site\"\nurl = \"https://b\"\n" + std::string(k_target)),
            "empty or duplicate author link name"),
        fails("author_link_empty_first_name",
            manifest({}, "[[author_link]]\nname = \"\"\nurl = \"https://a\"\n" + std::string(k_target)),
            "empty or duplicate author link name"),
        fails("author_link_ftp", manifest({}, "[[author_link]]\nname = \"S\"\nurl = \"ftp://a\"\n" + std::string(k_target)),
            "author link URL must use http or https"),
        fails("author_link_upper_case_scheme",
            manifest({}, "[[author_link]]\nname = \"S\"\nurl = \"HTTPS://a\"\n" + std::string(k_target)),
            "author link URL must use http or https"),
        fails("author_link_before_source_url",
            manifest({ { "source_url", "\"ftp://x\"" } },
                "[[author_link]]\nname = \"\"\nurl = \"https://a\"\n" + std::string(k_target)),
            "empty or duplicate author link name"),
        library_fails("author_link_without_url",
            manifest({}, "[[author_link]]\nname = \"S\"\n" + std::string(k_target)), missing_string("url", "author_link")),

        // Source link.
        reads("source_url_gives_project_page", manifest({ { "source_url", "\"http://example.org\"" } }),
            [](const ModPackage& p) {
                // A link without a name gets "Project page". The fill-in depends on a non-empty
                // URL: with source_url = "" the name stays empty, and a name given without a URL
                // is kept as it is.
                EXPECT_EQ(p.source_name, "Project page");
                EXPECT_EQ(p.source_url, "http://example.org");
            }),
        reads("source_name_without_url_stays", manifest({ { "source_name", "\"Home\"" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.source_name, "Home"); }),
        reads("empty_source_url", manifest({ { "source_url", "\"\"" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.source_name, ""); }),
        fails("source_url_ftp", manifest({ { "source_url", "\"ftp://example.org\"" } }),
            "source URL must use http or https"),
        fails("source_url_before_channel", manifest({ { "source_url", "\"x\"" }, { "channel", "\"beta\"" } }),
            "source URL must use http or https"),

        // The channel is checked before format_version and everything after it.
        fails("bad_channel_before_format_version", manifest({ { "channel", "\"beta\"" }, { "format_version", "99" } }),
            "channel must be stable, experimental or developer"),
        fails("capitalised_channel", manifest({ { "channel", "\"Stable\"" }, { "id", "\"Bad\"" } }),
            "channel must be stable, experimental or developer"),

        // The identity checks, each before the next.
        fails("format_version_before_id", manifest({ { "format_version", "0" }, { "id", "\"Bad\"" } }),
            "unsupported format_version"),
        reads("id_96", manifest({ { "id", quoted(std::string(96, 'a')) } }),
            [](const ModPackage& p) { EXPECT_EQ(p.id.size(), 96u); }),
        fails("id_97", manifest({ { "id", quoted(std::string(97, 'a')) } }), "invalid package id"),
        reads("id_dot_inside", manifest({ { "id", "\"a.b\"" } }), [](const ModPackage& p) { EXPECT_EQ(p.id, "a.b"); }),
        fails("id_dot_first", manifest({ { "id", "\".ab\"" } }), "invalid package id"),
        fails("id_dot_last", manifest({ { "id", "\"ab.\"" } }), "invalid package id"),
        fails("id_upper_case", manifest({ { "id", "\"aB\"" } }), "invalid package id"),
        fails("id_empty", manifest({ { "id", "\"\"" } }), "invalid package id"),
        fails("id_before_version", manifest({ { "id", "\"a b\"" }, { "version", "\"1.0\"" } }), "invalid package id"),
        fails("version_two_parts", manifest({ { "version", "\"1.0\"" }, { "name", "\"\"" } }),
            "invalid semantic version"),
        fails("version_build_suffix", manifest({ { "version", "\"1.0.0+build\"" } }), "invalid semantic version"),
        reads("version_bare_dash", manifest({ { "version", "\"1.2.3-\"" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.version, "1.2.3-"); }),
        fails("name_empty", manifest({ { "name", "\"\"" }, { "resolver", "\"x\"" } }), "package name is empty"),
        reads("resolver_builtin_alone", manifest({ { "resolver", "\"builtin:\"" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.resolver, "builtin:"); }),
        fails("resolver_builtin_without_colon", manifest({ { "resolver", "\"builtin\"" } }),
            "resolver must be declarative or builtin:<id>"),
        fails("resolver_capitalised", manifest({ { "resolver", "\"Declarative\"" }, { "save_compatibility", "\"x\"" } }),
            "resolver must be declarative or builtin:<id>"),
        fails("resolver_empty", manifest({ { "resolver", "\"\"" } }), "resolver must be declarative or builtin:<id>"),
        fails("save_compatibility_other",
            manifest({ { "save_compatibility", "\"Shared\"" }, { "prepare", "\"p\"" } }, ""),
            "save_compatibility must be shared or isolated"),

        // prepare: a fallback key, from format_version 9, an id.
        reads("prepare_at_9", manifest({ { "format_version", "9" }, { "prepare", "\"psx-media\"" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.prepare, "psx-media"); }),
        fails("prepare_below_9", manifest({ { "format_version", "8" }, { "prepare", "\"psx-media\"" } }),
            "media preparation requires format_version 9 and a valid provider id"),
        fails("prepare_bad_id", manifest({ { "format_version", "9" }, { "prepare", "\"Psx\"" } }),
            "media preparation requires format_version 9 and a valid provider id"),
        fails("prepare_97", manifest({ { "format_version", "9" }, { "prepare", quoted(std::string(97, 'p')) } }),
            "media preparation requires format_version 9 and a valid provider id"),
        fails("prepare_before_targets", manifest({ { "format_version", "9" }, { "prepare", "\".p\"" } }, ""),
            "media preparation requires format_version 9 and a valid provider id"),
        reads("prepare_wrong_type_is_none", manifest({ { "prepare", "5" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.prepare, ""); }),
        reads("prepare_empty_below_9", manifest({ { "prepare", "\"\"" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.prepare, ""); }),

        // Targets, dependencies, conflicts.
        fails("target_game_id_empty",
            manifest({}, "[[target]]\ngame_id = \"\"\n[[dependency]]\nid = \"Bad\"\n"), "target game_id is empty"),
        fails("no_target", manifest({}, "[[dependency]]\nid = \"Bad\"\n"), "package has no [[target]] entries"),
        fails("empty_target_array", manifest({ { "target", "[]" } }, ""), "package has no [[target]] entries"),
        library_fails("target_without_game_id", manifest({}, "[[target]]\nexe_sha256 = \"ab\"\n"),
            missing_string("game_id", "target")),
        library_fails("target_digest_integer", manifest({}, "[[target]]\ngame_id = \"S\"\ndisc_sha256 = 1\n"),
            missing_string("disc_sha256", "target")),
        fails("dependency_bad_id",
            manifest({ { "conflicts", "[\"Bad\"]" } }, std::string(k_target) + "[[dependency]]\nid = \".x\"\n"),
            "invalid dependency id"),
        library_fails("dependency_without_id", manifest({}, std::string(k_target) + "[[dependency]]\nversion = \"*\"\n"),
            missing_string("id", "dependency")),
        fails("conflict_bad_id",
            manifest({ { "conflicts", "[\"ok\", \"Not-ok\"]" } },
                std::string(k_target) + "[[feature]]\nid = \"Bad\"\nname = \"x\"\n"),
            "invalid conflict id"),
        fails("conflict_empty_id", manifest({ { "conflicts", "[\"\"]" } }), "invalid conflict id"),
        library_fails("conflicts_not_an_array", manifest({ { "conflicts", "\"other\"" } }),
            [](const fs::path& p) {
                // conflicts is read in one step as a list of strings, so a lone string fails with
                // a type error and is not taken as a list of one.
                return library_text(p, [](const toml::value& v) { (void)toml::find<std::vector<std::string>>(v, "conflicts"); });
            }),
        library_fails("conflicts_of_integers", manifest({ { "conflicts", "[1]" } }),
            [](const fs::path& p) {
                // Here the value is an array, but its element 1 is an integer. The conversion
                // fails on the element, so the ids are not checked at all.
                return library_text(p, [](const toml::value& v) { (void)toml::find<std::vector<std::string>>(v, "conflicts"); });
            }),

        // Features.
        fails("feature_channel_below_6",
            manifest({ { "format_version", "5" } },
                std::string(k_target) + "[[feature]]\nid = \"Bad\"\nname = \"\"\nchannel = \"nonsense\"\n"),
            "per-feature channel requires format_version 6"),
        fails("feature_channel_below_6_of_any_type",
            manifest({}, std::string(k_target) + "[[feature]]\nid = \"f\"\nname = \"F\"\nchannel = 5\n"),
            "per-feature channel requires format_version 6"),
        fails("feature_channel_bad_name",
            manifest({ { "format_version", "6" } },
                std::string(k_target) + "[[feature]]\nid = \"Bad\"\nname = \"F\"\nchannel = \"Developer\"\n"),
            "channel must be stable, experimental or developer"),
        library_fails("feature_channel_integer_at_6",
            manifest({ { "format_version", "6" } },
                std::string(k_target) + "[[feature]]\nid = \"f\"\nname = \"F\"\nchannel = 5\n"),
            missing_string("channel", "feature")),
        fails("feature_bad_id_before_name",
            manifest({}, std::string(k_target) + "[[feature]]\nid = \"a..b.\"\nname = \"\"\n"),
            "invalid or duplicate feature id"),
        fails("feature_duplicate_id",
            manifest({}, std::string(k_target) + "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"f\"\nname = \"G\"\n"),
            "invalid or duplicate feature id"),
        fails("feature_name_empty",
            manifest({}, std::string(k_target) + "[[feature]]\nid = \"f\"\nname = \"\"\n"), "feature name is empty"),
        fails("feature_key_without_entries", manifest({ { "feature", "[]" } }, k_target),
            "package has no [[feature]] entries"),
        library_fails("feature_without_name",
            manifest({}, std::string(k_target) + "[[feature]]\nid = \"f\"\n"), missing_string("name", "feature")),
        library_fails("feature_author_integer",
            manifest({}, std::string(k_target) + "[[feature]]\nid = \"f\"\nname = \"F\"\nauthor = 5\n"),
            missing_string("author", "feature")),

        // Refused before the library parses: it would read past its buffer or recurse too deep.
        [] {
            // The text is built first because the expected message has to name the bad byte's
            // offset in this very text. 0xC3 opens a two-byte UTF-8 sequence, but the next byte is
            // the closing quote, 0x22, which is no continuation byte (0x80 to 0xBF).
            const std::string text = manifest({ { "description", "\"caf\xc3\"" } });
            // The offset counts from 0 and points at the byte that opens the broken sequence, not
            // at the quote after it. The last value, true, matches the flag on the syntax rows
            // below.
            return Row { "invalid_utf8", text, "invalid UTF-8 at byte " + std::to_string(text.find('\xc3')), {}, {}, true };
        }(),
        fails("nested_too_deep", manifest({ { "deep", std::string(65, '[') + std::string(65, ']') } }),
            "nested more than 64 levels deep"),
        reads("nested_64", manifest({ { "deep", std::string(64, '[') + std::string(64, ']') } }),
            [](const ModPackage& p) { EXPECT_EQ(p.id, "demo"); }),
        // toml11 recurses per dotted-key part as well (a key of some 100,000 parts overflows
        // its stack, and the time grows with the square of the parts).
        fails("dotted_key_too_deep", manifest({ { dotted_key(65), "1" } }), "nested more than 64 levels deep"),
        reads("dotted_key_64", manifest({ { dotted_key(64), "1" } }),
            [](const ModPackage& p) { EXPECT_EQ(p.id, "demo"); }),

        // TOML syntax: the library's text.
        library_fails("syntax_unclosed_table", manifest({}, "[[target]\ngame_id = \"S\"\n"),
            [](const fs::path& p) { return library_text(p, [](const toml::value&) {}); }, true),
        library_fails("syntax_duplicate_key", manifest({ { "license", "\"a\"\nlicense = \"b\"" } }),
            [](const fs::path& p) { return library_text(p, [](const toml::value&) {}); }, true),
        library_fails("syntax_unterminated_string", manifest({ { "author", "\"Ann" } }),
            [](const fs::path& p) { return library_text(p, [](const toml::value&) {}); }, true),
    };
    return table;
}

// Shares one ManifestRows between all tests of the suite instead of rebuilding it for each. Tests
// that need more files add subfolders under its folder, so a new test has to pick a name that is
// not yet taken, such as "absent", "folder", "fifo" or "link" now.
class ManifestReader : public ::testing::Test {
protected:
    // gtest calls this once, before the first test of the suite. The object is on the heap so that
    // its lifetime is tied to the suite and not to the program's static objects.
    static void SetUpTestSuite() { s_rows = new ManifestRows(rows()); }
    // Runs once after the last test; no path from path_of() may be read after it.
    static void TearDownTestSuite()
    {
        delete s_rows;
        // Clears the pointer so it does not dangle; a repeated run in the same process builds a
        // new object in the set-up.
        s_rows = nullptr;
    }
    // Valid only between set-up and tear-down, since it goes through s_rows.
    static fs::path path_of(const Row& r) { return s_rows->path_of(r); }
    static ManifestRows* s_rows;
};

// A static member that is not inline needs this one definition outside the class. It stays null
// until the suite's set-up has run.
ManifestRows* ManifestReader::s_rows = nullptr;

// A second, independent parser checks the table itself. If a typing mistake made a row bad TOML,
// the reader would still refuse it, but not for the rule the row is named after. Mark a new row
// only when its TOML is meant to be broken.
TEST_F(ManifestReader, TomllibAcceptsAllButTheSyntaxRows)
{
    s_rows->expect_tomllib_refuses_only_marked_rows();
}

// The table carries the expectations, so a new rule of the reader needs a new row and no new test.
TEST_F(ManifestReader, EveryRowGivesItsPackageOrMessage)
{
    s_rows->expect_every_row();
}

// A read starts from a fresh package: nothing of an earlier read into the same record stays.
TEST_F(ManifestReader, ReadReplacesTheWholeRecord)
{
    // The record is filled with values that a minimal manifest would not give, so any one that
    // survives the read is visible below.
    ModPackage out;
    out.options.resize(2);
    out.conflicts = { "stale" };
    // The minimal row reads as installed and not bundled, so both fields start at the opposite
    // value.
    out.origin = ModPackageOrigin::bundled;
    out.bundled_copy = true;
    std::string error;
    const Row* minimal = &rows()[0];
    // Prints the reader's message if the read fails, since none of the checks below would mean
    // anything then.
    ASSERT_TRUE(ModPackageManager::read_manifest(path_of(*minimal), out, &error)) << error;
    EXPECT_TRUE(out.options.empty());
    EXPECT_TRUE(out.conflicts.empty());
    EXPECT_EQ(out.origin, ModPackageOrigin::installed);
    EXPECT_FALSE(out.bundled_copy);
    // The feature made for a manifest without [[feature]] entries is there exactly once.
    EXPECT_EQ(out.features.size(), 1u);
}

TEST_F(ManifestReader, MissingFileAndFolder)
{
    // The folder "absent" is not created, so neither the file nor its parent exists.
    const fs::path missing = s_rows->folder() / "absent" / "manifest.toml";
    ModPackage out;
    std::string error;
    EXPECT_FALSE(ModPackageManager::read_manifest(missing, out, &error));
    // For a missing file the reader passes on the library's own text after the path and a colon.
    EXPECT_EQ(error, missing.string() + ": " + library_text(missing, [](const toml::value&) {}));
    // The comparison above would hold for any failure the two share, so this one makes sure that
    // it is the open error.
    EXPECT_NE(error.find("file open error"), std::string::npos) << error;

    const fs::path folder = s_rows->folder() / "folder" / "manifest.toml";
    // The last component is created as a directory too, which puts a folder where the file is
    // expected.
    fs::create_directories(folder);
    EXPECT_FALSE(ModPackageManager::read_manifest(folder, out, &error));
    // The path appears twice, once as the usual prefix and once in the message. The string still
    // held the previous error, so the exact match also shows that the reader replaces the text and
    // does not append to it.
    EXPECT_EQ(error, folder.string() + ": cannot read " + folder.string());
}

// A FIFO at the manifest's name is refused at once (never waited on), and a link there is not
// followed: the package folder is the user's own.
TEST_F(ManifestReader, AFifoOrLinkIsNoManifest)
{
    const fs::path fifo = s_rows->folder() / "fifo" / "manifest.toml";
    const fs::path link = s_rows->folder() / "link" / "manifest.toml";
    // Only the parents are made here. mkfifo fails on a name that already exists.
    fs::create_directories(fifo.parent_path());
    fs::create_directories(link.parent_path());
    // Mode 0600 lets the owner read and write, so the refusal can't come from the permissions.
    // Without the FIFO the reader would merely report a missing file, hence the ASSERT.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The link leads to the minimal manifest, which reads without error. If the reader followed
    // the link, the read would succeed, so a failure can only come from the link itself.
    fs::create_symlink(path_of(rows()[0]), link);
    // Opening a FIFO for reading normally blocks until some process opens it for writing, and
    // nobody does here. The reads run in a child so that such a wait can't hang the whole test
    // program. A failed EXPECT in another process would not be counted in this one, so the lambda
    // returns its verdict as a bool.
    const int result = in_child(
        [&] {
            // SIGALRM ends the process by default, so a read that blocks is cut off after five
            // seconds.
            alarm(5);
            ModPackage out;
            std::string error;
            // The FIFO must give the exact text; for the link only the refusal counts. If the
            // first part fails, the link is not tried.
            return !ModPackageManager::read_manifest(fifo, out, &error) &&
                   error == fifo.string() + ": cannot read " + fifo.string() &&
                   !ModPackageManager::read_manifest(link, out, &error);
        },
        false);
    // 1 is the lambda's true: both reads were refused.
    EXPECT_EQ(result, 1);
}

} // namespace
