// The manifest's options, conditions, constraints and requirements: one row per message or
// edge case (manifest_rows.h). The condition rules run for all six entry kinds that carry
// conditions, each kind with the same cases, so every message names its entry. Rows that
// break two rules pin the order of the checks. constraint_satisfied is also checked alone.
#include "mods/packages/mod_constraints.h"
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/manifest_rows.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

// Sixty-four hex letters have the shape of a SHA-256 digest, which is enough where a manifest must
// carry one. The derived_disc rows that expect a package use it as patch_sha256 for a file holding
// just "VCD", so they don't depend on the digest matching the bytes. The overlay body asks for the
// digest of its own file instead.
const std::string k_digest_a(64, 'a');
// Two features are the least that lets a row point across a feature border: the entry under test
// usually sits in f and the foreign option in g. The rows use "h" as the feature that is not
// declared, so adding an h here would change what they test.
const std::string k_features = "[[feature]]\nid = \"f\"\nname = \"F\"\n[[feature]]\nid = \"g\"\nname = \"G\"\n";

// A package with the features f and g, then tables.
std::string featured(const std::string& tables, const std::string& format_version = "10")
{
    // The default format_version of 10 lies above the version gates tested below (3 and 4 for
    // constraints, 7 for requirements), so a row meets a gate only when it passes a lower number,
    // such as "6" for a requirement.
    return manifest({ { "format_version", format_version } }, std::string(k_manifest_target) + k_features + tables);
}

// Leaving out the [[feature]] tables is what makes the package a legacy one: its options are then
// expected to belong to a feature called "legacy". Apart from that the manifest is built as in
// featured(), with the same default version.
std::string legacy(const std::string& tables, const std::string& format_version = "10")
{
    return manifest({ { "format_version", format_version } }, std::string(k_manifest_target) + tables);
}

// One [[option]] of feature (none in a legacy package) with extra lines.
std::string option(const std::string& feature, const std::string& id, const std::string& lines)
{
    // The pieces are joined as plain text, so lines must end in a newline or the next table header
    // would run into its last value. An empty feature leaves the key out, which serves legacy
    // packages and also the row that tests a missing feature key in a featured one.
    std::string t = "[[option]]\n";
    if (!feature.empty())
        t += "feature = " + quoted(feature) + "\n";
    // The label is derived from the id, and the constraint messages rely on that: option "lo" gets
    // "Label lo", which then shows up in "Label lo must be greater than or equal to Label hi". The
    // caller's lines come last, so they stay inside this option's table.
    return t + "id = " + quoted(id) + "\nlabel = " + quoted("Label " + id) + "\n" + lines;
}

// Nothing is checked here, so that rows can write bad bounds on purpose: integer(1, 9, 4, 6) is
// off the step because 6 - 1 = 5 is no multiple of 4, while a default of 5 fits. A step is written
// every time, so rows about an absent or mistyped step spell out their own lines.
std::string integer(int64_t min, int64_t max, int64_t step, int64_t def)
{
    return "type = \"integer\"\nmin = " + std::to_string(min) + "\nmax = " + std::to_string(max)
        + "\nstep = " + std::to_string(step) + "\ndefault = " + std::to_string(def) + "\n";
}

// With no default line, the option must come out as "false". This is a character array, so rows
// that append a disabled_by literal wrap it in std::string first; two arrays cannot be joined with
// +.
const char k_boolean[] = "type = \"boolean\"\n";
// The values x and y are the whole set, which makes "z" the undeclared value in the rows below.
// The default is x, so a row that expects y shows that the value came from its own lines.
const char k_choice_xy[] = "type = \"choice\"\ndefault = \"x\"\n"
                           "choice = [{ value = \"x\", label = \"X\" }, { value = \"y\", label = \"Y\" }]\n";

// The options the condition rows speak of: b (boolean), n (0..10 step 2), c (x or y) in f,
// gb in g; or the same three in the legacy feature.
std::string condition_options(bool featured_package)
{
    // An empty name makes option() leave out the feature key, so the same calls build both kinds
    // of package.
    const std::string f = featured_package ? "f" : "";
    // The step of 2 on n gives the rows a value that is in range and still invalid: 3 is between 0
    // and 10 but not a whole number of steps from 0, whereas 4 is two steps.
    std::string t = option(f, "b", k_boolean) + option(f, "n", integer(0, 10, 2, 0)) + option(f, "c", k_choice_xy);
    // The id gb exists in g alone, so an entry of f that names it must fail because of the feature
    // and not because of the value.
    if (featured_package)
        t += option("g", "gb", k_boolean);
    return t;
}

// An entry kind that carries conditions: its table, a valid body, the package files the body
// names, and where the read package keeps its conditions.
struct ConditionKind {
    // This one string has three uses: it prefixes the row names, opens the expected messages and
    // names the TOML array in which the entry is looked up. It must therefore be spelled exactly
    // as in the manifest.
    const char* name;
    // When false, the package declares no features and its options are written without a feature
    // key. The row about another feature's option is then left out, as there is no second feature.
    bool featured;
    // The condition lines are appended straight after this text, so it must end in a newline and
    // its last table must be the entry itself. It has to be valid alone, or a row would fail for a
    // reason other than its condition.
    std::string body;
    std::vector<std::pair<std::string, std::string>> files;
    // The entry is fetched with at(0), so a package that came back without it throws instead of
    // reading past the end of an empty vector.
    std::function<ModConditions(const ModPackage&)> conditions;
    // Set for patch and derived_disc, whose entries keep when_option and when_value beside the
    // map. For the other kinds the function is empty, so test it before calling; an empty
    // std::function throws when called.
    std::function<std::pair<std::string, std::string>(const ModPackage&)> first_pair; // or none
};

const std::vector<ConditionKind>& condition_kinds()
{
    // The rows keep lambdas that hold references to these elements and run long after
    // add_condition_rows has returned. The static, constant vector keeps the elements at one
    // address until the program ends; returning a fresh vector would leave those references
    // dangling.
    static const std::vector<ConditionKind> kinds = {
        { "resource", true, "[[resource]]\nfeature = \"f\"\nid = \"r\"\nlabel = \"R\"\n", {},
            [](const ModPackage& p) { return p.resources.at(0).conditions; }, {} },
        { "requirement", true,
            "[[requirement]]\nfeature = \"f\"\npackage = \"other\"\nrequires_feature = \"x\"\n", {},
            [](const ModPackage& p) { return p.requirements.at(0).conditions; }, {} },
        { "patch", true,
            "[[patch]]\nfeature = \"f\"\ntarget = \"main_exe\"\naddress = 0x80010000\nexpected = \"00\"\nreplace = \"01\"\n",
            {}, [](const ModPackage& p) { return p.patches.at(0).conditions; },
            [](const ModPackage& p) { return std::make_pair(p.patches.at(0).when_option, p.patches.at(0).when_value); } },
        { "overlay", true,
            "[[overlay]]\nfeature = \"f\"\ntarget = \"disc_user\"\noffset = 0\nfile = \"o.bin\"\n"
            "sha256 = \"{sha256:o.bin}\"\n",
            { { "o.bin", "overlay bytes" } }, [](const ModPackage& p) { return p.overlays.at(0).conditions; }, {} },
        { "plugin", true, "[[plugin]]\nfeature = \"f\"\nid = \"p\"\n", {},
            [](const ModPackage& p) { return p.plugins.at(0).conditions; }, {} },
        { "derived_disc", false,
            "[[derived_disc]]\npatch = \"d.vcdiff\"\npatch_sha256 = \"" + k_digest_a + "\"\noutput_size = 1\n"
            "output_sha256 = \"" + k_digest_a + "\"\n",
            { { "d.vcdiff", "VCD" } }, [](const ModPackage& p) { return p.derived_discs.at(0).conditions; },
            [](const ModPackage& p) {
                return std::make_pair(p.derived_discs.at(0).when_option, p.derived_discs.at(0).when_value);
            } },
    };
    return kinds;
}

// The package of a condition row: the options, then the entry with its condition lines. The
// target carries a disc digest so that overlays may read.
std::string condition_manifest(const ConditionKind& k, const std::string& lines)
{
    const std::string target = "[[target]]\ngame_id = \"SLUS-00001\"\ndisc_sha256 = \"" + k_digest_a + "\"\n";
    // The order matters, because in TOML a key belongs to the last table header before it. The
    // condition lines come directly after the body and so land in the entry; with the options
    // placed after the body they would land in the last option.
    const std::string tables = condition_options(k.featured) + k.body + lines;
    return manifest({ { "format_version", "10" } }, target + (k.featured ? k_features : "") + tables);
}

void add_condition_rows(std::vector<ManifestRow>& rows)
{
    // k has to be a reference to the static element. The expectation lambdas below capture it by
    // reference, and a copy made for the loop would be gone by the time they run.
    for (const ConditionKind& k : condition_kinds()) {
        const std::string n = k.name;
        // Builds a row that must be refused with exactly this message, with the kind's files
        // attached so that no row fails for lack of one. The kind's name in front keeps the same
        // tag apart between kinds. Capturing everything by reference is fine here, as row is
        // called only within this pass of the loop.
        const auto row = [&](const std::string& tag, const std::string& lines, const std::string& message) {
            rows.push_back(with_files(fails(n + "_" + tag, condition_manifest(k, lines), message), k.files));
        };
        // A key that is present but empty counts as absent when its partner is set, so this gives
        // the same message as leaving when_value out. Only when both are empty is the pair
        // ignored, as the both_empty row shows.
        row("when_value_empty", "when_option = \"b\"\nwhen_value = \"\"\n",
            n + " condition requires both when_option and when_value");
        row("when_option_alone", "when_option = \"b\"\n", n + " condition requires both when_option and when_value");
        row("when_value_alone", "when_value = \"true\"\n", n + " condition requires both when_option and when_value");
        // The pair says b is "true" and the table says "false". One option cannot have two values,
        // so the entry is refused; the row further down where both say n is "4" shows that
        // repeating the same value is allowed.
        row("when_contradicts_when_option", "when_option = \"b\"\nwhen_value = \"true\"\nwhen = { b = \"false\" }\n",
            n + " has conflicting conditions for b");
        row("unknown_option", "when = { zz = \"1\" }\n", n + " references unknown option");
        // The value 3 is within 0..10 but one off the step of 2, so this row fails on the step and
        // not on the range.
        row("invalid_value", "when_option = \"n\"\nwhen_value = \"3\"\n", n + " condition has invalid option value");
        // This gives the bad value through the when table, while the row before uses the pair, so
        // both ways of writing a condition are shown to reach the value check.
        row("invalid_choice_value", "when = { c = \"z\" }\n", n + " condition has invalid option value");
        // The pairs are checked in key order: the unknown "a" before the bad value of "n".
        row("checked_in_key_order", "when_option = \"n\"\nwhen_value = \"3\"\nwhen = { a = \"1\" }\n",
            n + " references unknown option");
        // The derived_disc package has no feature g and no option gb, so there this row would
        // merely repeat unknown_option.
        if (k.featured) {
            row("option_of_another_feature", "when = { gb = \"true\" }\n", n + " references unknown option");
        }
        // The refusal comes from the TOML library and not from the reader's own text. The lambda
        // makes the access that fails: b is a TOML boolean, and as_string() throws on it.
        // Condition values are strings even for boolean options, so the valid form is b = "true".
        rows.push_back(with_files(
            library_fails(n + "_when_value_not_a_string", condition_manifest(k, "when = { b = true }\n"),
                library_on([&k](const toml::value& v) {
                    const char* array = k.name;
                    (void)toml::find(manifest_entry(v, array), "when").as_table().at("b").as_string();
                })),
            k.files));
        // missing_string also serves for a key that is present with the wrong type, as here, where
        // when_option is an integer. when_value is a proper string, so when_option is the only key
        // that can fail.
        rows.push_back(with_files(
            library_fails(n + "_when_option_not_a_string",
                condition_manifest(k, "when_option = 1\nwhen_value = \"1\"\n"), missing_string("when_option", n)),
            k.files));

        // Both empty adds nothing; an agreeing when table is accepted; the map is in key order
        // and the single pair kept beside it is the map's first, not when_option.
        rows.push_back(with_files(reads(n + "_both_empty", condition_manifest(k, "when_option = \"\"\nwhen_value = \"\"\n"),
                                      [&k](const ModPackage& p) {
                                          // An empty pair must not leave an entry with an empty
                                          // key in the map, since nothing could ever match such a
                                          // condition.
                                          EXPECT_TRUE(k.conditions(p).empty());
                                          if (k.first_pair) {
                                              EXPECT_EQ(k.first_pair(p), std::make_pair(std::string(), std::string()));
                                          }
                                      }),
            k.files));
        rows.push_back(with_files(
            reads(n + "_when_agrees_with_when_option",
                condition_manifest(k, "when_option = \"n\"\nwhen_value = \"4\"\nwhen = { n = \"4\", c = \"y\", b = \"true\" }\n"),
                [&k](const ModPackage& p) {
                    // The manifest states n twice, once in the pair and once in the table, and the
                    // expected map has it once: four statements become three conditions.
                    EXPECT_EQ(k.conditions(p), (ModConditions { { "b", "true" }, { "c", "y" }, { "n", "4" } }));
                    if (k.first_pair) {
                        // The pair written in the manifest was n and "4", yet b and "true" are
                        // expected, because b sorts before c and n. Code that reads the pair alone
                        // therefore sees one condition out of three and needs the map for the
                        // rest.
                        EXPECT_EQ(k.first_pair(p), std::make_pair(std::string("b"), std::string("true")));
                    }
                }),
            k.files));
        rows.push_back(with_files(reads(n + "_when_option_only", condition_manifest(k, "when_option = \"c\"\nwhen_value = \"y\"\n"),
                                      [&k](const ModPackage& p) {
                                          // Without a when table the pair alone fills the map, so
                                          // code that walks the map sees conditions written in
                                          // either form. The value y is not the option's default,
                                          // so it must have come from the condition.
                                          EXPECT_EQ(k.conditions(p), (ModConditions { { "c", "y" } }));
                                          if (k.first_pair) {
                                              EXPECT_EQ(k.first_pair(p), std::make_pair(std::string("c"), std::string("y")));
                                          }
                                      }),
            k.files));
    }
}

// Several rows are wrong in two ways to fix which message wins. An unknown feature is reported
// before a bad id, and a bad id before an unknown type. A group of the wrong type is reported
// before a bad type name too, so the group is read before the type is judged. Moving a check in
// the reader changes these messages even when the same manifests are still refused.
void add_option_rows(std::vector<ManifestRow>& rows)
{
    // The whole-range rows work on the distance from min to the default, which is 2^64 - 1. That
    // does not fit a signed 64-bit integer but does fit an unsigned one. It is an odd number, so a
    // step of 1 reaches the default and a step of 2 does not, which is why the second of the two
    // rows must fail.
    rows.insert(rows.end(), {
        reads("option_every_kind",
            featured(option("f", "on", "type = \"boolean\"\ndefault = \"true\"\ndescription = \"D\"\ngroup = \"Video\"\n")
                + option("f", "count", integer(1, 9, 4, 5) + "disabled_by = \"on\"\n")
                + option("g", "mode", k_choice_xy)),
            [](const ModPackage& p) {
                // The size is asserted, not just expected, because the lines below index the
                // vector; with fewer options they would read past its end. The same holds for the
                // other ASSERT_EQ lines on sizes.
                ASSERT_EQ(p.options.size(), 3u);
                const ModOption& a = p.options[0];
                EXPECT_EQ(a.feature, "f");
                EXPECT_EQ(a.id, "on");
                EXPECT_EQ(a.label, "Label on");
                EXPECT_EQ(a.description, "D");
                EXPECT_EQ(a.group, "Video");
                EXPECT_EQ(a.type, ModOptionType::boolean);
                EXPECT_EQ(a.default_value, "true");
                const ModOption& b = p.options[1];
                EXPECT_EQ(b.type, ModOptionType::integer);
                // The second option writes neither group nor description. A missing group becomes
                // "General", while a missing description stays empty.
                EXPECT_EQ(b.group, "General");
                EXPECT_EQ(b.description, "");
                EXPECT_EQ(b.min, 1);
                EXPECT_EQ(b.max, 9);
                EXPECT_EQ(b.step, 4);
                // Defaults are kept as text for every option type. 5 is valid because it lies one
                // step of 4 above the min of 1.
                EXPECT_EQ(b.default_value, "5");
                EXPECT_EQ(b.disabled_by, "on");
                const ModOption& c = p.options[2];
                EXPECT_EQ(c.feature, "g");
                EXPECT_EQ(c.type, ModOptionType::choice);
                EXPECT_EQ(c.default_value, "x");
                ASSERT_EQ(c.choices.size(), 2u);
                // Choices keep the order of the manifest, so index 1 is y.
                EXPECT_EQ(c.choices[1].value, "y");
                EXPECT_EQ(c.choices[1].label, "Y");
            }),
        // Without declared features every option is the legacy feature's; a feature key is not read.
        reads("legacy_option_ignores_feature_key", legacy(option("nope", "x", k_boolean)),
            [](const ModPackage& p) {
                ASSERT_EQ(p.options.size(), 1u);
                EXPECT_EQ(p.options[0].feature, "legacy");
                EXPECT_EQ(p.options[0].default_value, "false");
            }),
        library_fails("option_without_feature", featured(option("", "x", k_boolean)), missing_string("feature", "option")),
        library_fails("option_without_label", featured("[[option]]\nfeature = \"f\"\nid = \"x\"\ntype = \"boolean\"\n"),
            missing_string("label", "option")),
        library_fails("option_without_type", featured(option("f", "x", "")), missing_string("type", "option")),
        library_fails("option_group_integer", featured(option("f", "x", "group = 1\ntype = \"bad\"\n")),
            missing_string("group", "option")),
        fails("option_unknown_feature", featured(option("h", "Bad", "type = \"bad\"\n")), "option references unknown feature"),
        fails("option_bad_id_before_type", featured(option("f", "Bad", "type = \"bad\"\n")), "invalid or duplicate option id"),
        fails("option_duplicate_in_feature", featured(option("f", "x", k_boolean) + option("f", "x", k_boolean)),
            "invalid or duplicate option id"),
        reads("option_same_id_in_two_features", featured(option("f", "x", k_boolean) + option("g", "x", k_boolean)),
            [](const ModPackage& p) { EXPECT_EQ(p.options.size(), 2u); }),
        fails("option_unknown_type", featured(option("f", "x", "type = \"Integer\"\n")), "unknown option type"),

        // Integer bounds, steps and defaults.
        fails("integer_default_off_step", featured(option("f", "x", integer(1, 9, 4, 6))), "invalid integer bounds/default"),
        fails("integer_step_0", featured(option("f", "x", integer(1, 9, 0, 5))), "invalid integer bounds/default"),
        fails("integer_step_negative", featured(option("f", "x", integer(1, 9, -4, 5))), "invalid integer bounds/default"),
        fails("integer_min_above_max", featured(option("f", "x", integer(5, 4, 1, 5))), "invalid integer bounds/default"),
        fails("integer_default_above_max", featured(option("f", "x", integer(1, 9, 4, 13))), "invalid integer bounds/default"),
        fails("integer_default_below_min", featured(option("f", "x", integer(1, 9, 4, -3))), "invalid integer bounds/default"),
        reads("integer_min_equals_max", featured(option("f", "x", integer(-7, -7, 3, -7))),
            [](const ModPackage& p) { EXPECT_EQ(p.options.at(0).default_value, "-7"); }),
        reads("integer_step_fallback", featured(option("f", "x", "type = \"integer\"\nmin = 1\nmax = 9\nstep = \"4\"\ndefault = 6\n")),
            [](const ModPackage& p) {
                // The step was written as the string "4", which is not parsed but replaced by 1.
                // The default of 6 proves it: with a step of 4 it would be refused, since 6 - 1 =
                // 5 leaves a remainder of 1. A group of the wrong type is an error instead, so the
                // two keys are not read in the same way.
                EXPECT_EQ(p.options.at(0).step, 1);
                EXPECT_EQ(p.options.at(0).default_value, "6");
            }),
        reads("integer_step_absent", featured(option("f", "x", "type = \"integer\"\nmin = 0\nmax = 3\ndefault = 3\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.options.at(0).step, 1); }),
        // The default is stored in canonical decimal, whatever TOML form it was written in.
        reads("integer_default_canonical", featured(option("f", "x", "type = \"integer\"\nmin = 0\nmax = 0xFF\ndefault = 0x10\n")),
            [](const ModPackage& p) {
                // 0x10 in the manifest is 16 in the stored text. The form matters later on:
                // constraint_satisfied is expected to refuse a value such as "05", so defaults
                // have to be stored without prefixes or leading zeros.
                EXPECT_EQ(p.options.at(0).default_value, "16");
                EXPECT_EQ(p.options.at(0).max, 255);
            }),
        // The whole 64-bit range: the distance from min does not overflow.
        reads("integer_whole_range",
            featured(option("f", "x",
                "type = \"integer\"\nmin = -9223372036854775808\nmax = 9223372036854775807\ndefault = 9223372036854775807\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.options.at(0).default_value, "9223372036854775807"); }),
        fails("integer_whole_range_step_2",
            featured(option("f", "x",
                "type = \"integer\"\nmin = -9223372036854775808\nmax = 9223372036854775807\nstep = 2\n"
                "default = 9223372036854775807\n")),
            "invalid integer bounds/default"),
        library_fails("integer_without_min", featured(option("f", "x", "type = \"integer\"\nmax = 3\ndefault = 0\n")),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "option"), "min"); })),
        library_fails("integer_default_string", featured(option("f", "x", "type = \"integer\"\nmin = 0\nmax = 3\ndefault = \"1\"\n")),
            library_on([](const toml::value& v) { (void)toml::find<toml::integer>(manifest_entry(v, "option"), "default"); })),

        // Choices.
        fails("choice_default_not_declared", featured(option("f", "x", "type = \"choice\"\ndefault = \"z\"\nchoice = [{ value = \"x\", label = \"X\" }]\n")),
            "choice default is not declared"),
        fails("choice_empty_array", featured(option("f", "x", "type = \"choice\"\ndefault = \"\"\nchoice = []\n")),
            "choice default is not declared"),
        fails("choice_without_value", featured(option("f", "x", "type = \"choice\"\ndefault = \"x\"\nchoice = [{ label = \"X\" }]\n")),
            "unordered_map::at: key not found"),
        fails("choice_without_label", featured(option("f", "x", "type = \"choice\"\ndefault = \"x\"\nchoice = [{ value = \"x\" }]\n")),
            "unordered_map::at: key not found"),
        library_fails("choice_value_integer", featured(option("f", "x", "type = \"choice\"\ndefault = \"x\"\nchoice = [{ value = 1, label = \"X\" }]\n")),
            library_on([](const toml::value& v) {
                (void)toml::find(manifest_entry(v, "option"), "choice").as_array().at(0).as_table().at("value").as_string();
            })),
        library_fails("choice_label_boolean", featured(option("f", "x", "type = \"choice\"\ndefault = \"x\"\nchoice = [{ value = \"x\", label = true }]\n")),
            library_on([](const toml::value& v) {
                (void)toml::find(manifest_entry(v, "option"), "choice").as_array().at(0).as_table().at("label").as_string();
            })),
        library_fails("choice_missing", featured(option("f", "x", "type = \"choice\"\ndefault = \"x\"\n")),
            library_on([](const toml::value& v) { (void)toml::find(manifest_entry(v, "option"), "choice"); })),
        library_fails("choice_default_integer", featured(option("f", "x", "type = \"choice\"\ndefault = 1\nchoice = []\n")),
            missing_string("default", "option")),
        // Values may repeat or be empty; labels are not examined.
        reads("choice_repeated_and_empty_values",
            featured(option("f", "x", "type = \"choice\"\ndefault = \"\"\nchoice = [{ value = \"\", label = \"\" }, { value = \"\", label = \"Again\" }]\n")),
            [](const ModPackage& p) {
                // Both choices have the empty value and neither is dropped. The default "" is
                // accepted because a choice declares it; with an empty choice array the same
                // default is refused.
                ASSERT_EQ(p.options.at(0).choices.size(), 2u);
                EXPECT_EQ(p.options.at(0).default_value, "");
                EXPECT_EQ(p.options.at(0).choices[1].label, "Again");
            }),

        // Booleans: a fallback default.
        reads("boolean_default_toml_boolean", featured(option("f", "x", "type = \"boolean\"\ndefault = true\n")),
            [](const ModPackage& p) { EXPECT_EQ(p.options.at(0).default_value, "false"); }),
        reads("boolean_default_absent", featured(option("f", "x", k_boolean)),
            [](const ModPackage& p) { EXPECT_EQ(p.options.at(0).default_value, "false"); }),
        fails("boolean_default_capitalised", featured(option("f", "x", "type = \"boolean\"\ndefault = \"True\"\n")),
            "boolean default must be true or false"),

        // disabled_by, checked once every option is read.
        fails("disabled_by_itself", featured(option("f", "x", std::string(k_boolean) + "disabled_by = \"x\"\n")),
            "option disabled_by references itself"),
        fails("disabled_by_integer", featured(option("f", "n", integer(0, 3, 1, 0)) + option("f", "x", std::string(k_boolean) + "disabled_by = \"n\"\n")),
            "option disabled_by must name a boolean option in the same feature"),
        fails("disabled_by_other_feature", featured(option("g", "b", k_boolean) + option("f", "x", std::string(k_boolean) + "disabled_by = \"b\"\n")),
            "option disabled_by must name a boolean option in the same feature"),
        fails("disabled_by_missing", featured(option("f", "x", std::string(k_boolean) + "disabled_by = \"y\"\n")),
            "option disabled_by must name a boolean option in the same feature"),
        fails("disabled_by_after_every_option",
            featured(option("f", "x", std::string(k_boolean) + "disabled_by = \"x\"\n") + option("f", "y", "type = \"bad\"\n")),
            "unknown option type"),
        reads("disabled_by_later_boolean",
            featured(option("f", "x", integer(0, 1, 1, 0) + "disabled_by = \"y\"\n") + option("f", "y", k_boolean)),
            [](const ModPackage& p) { EXPECT_EQ(p.options.at(0).disabled_by, "y"); }),
    });
}

// The defaults are chosen for the constraint rows: lo is 2 and hi is 5, so "nondecreasing" over
// lo, hi holds and "nonincreasing" fails. b is in the right feature but not an integer, and gn is
// an integer but in g, so each breaks one half of the rule that the options must be integers of
// the same feature.
const std::string k_ordered_options = option("f", "lo", integer(0, 10, 1, 2)) + option("f", "hi", integer(0, 10, 1, 5))
    + option("f", "b", k_boolean) + option("g", "gn", integer(0, 10, 1, 0));

std::string ordered(const std::string& direction, const std::string& options, const std::string& extra = "")
{
    // direction is quoted here, but options is pasted in as it is, so the caller writes the whole
    // TOML array with its brackets and quotes. That lets rows give an empty list or repeat an id.
    return "[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = " + quoted(direction)
        + "\noptions = " + options + "\n" + extra;
}

std::string requires_feature(const std::string& lines)
{
    // The required feature is left to lines, so passing an empty string gives the row in which
    // that key is missing.
    return "[[constraint]]\nfeature = \"f\"\nkind = \"requires_feature\"\n" + lines;
}

// These rows also fix an order of checks: the version gate comes first, then the feature, then the
// kind. Within ordered_integer, options is read before direction is judged, and direction is
// judged before the number of options. The list is walked from the left, so "lo", "lo", "zz" is
// reported as a duplicate before zz is reached.
void add_constraint_rows(std::vector<ManifestRow>& rows)
{
    // mode defaults to x, yet a constraint that requires y is expected to read. Unlike
    // ordered_integer, requires_feature is thus not held against the defaults; the reader only
    // checks that the option exists in the required feature and that the value is one of its
    // choices.
    const std::string gated = option("g", "mode", k_choice_xy);
    rows.insert(rows.end(), {
        reads("constraints_of_both_kinds",
            featured(k_ordered_options + gated + ordered("nondecreasing", "[\"lo\", \"hi\"]")
                + ordered("nonincreasing", "[\"hi\", \"lo\"]")
                + requires_feature("requires_feature = \"g\"\nrequires_option = \"mode\"\nrequires_value = \"y\"\n")
                + requires_feature("requires_feature = \"g\"\n")),
            [](const ModPackage& p) {
                ASSERT_EQ(p.constraints.size(), 4u);
                EXPECT_EQ(p.constraints[0].kind, ModConstraintKind::ordered_integer);
                EXPECT_EQ(p.constraints[0].direction, ModOrderDirection::nondecreasing);
                // The order of the ids is the meaning of the constraint, so they must come back as
                // written and not sorted; sorted, they would read hi, lo.
                EXPECT_EQ(p.constraints[0].options, (std::vector<std::string> { "lo", "hi" }));
                // This one lists hi before lo, so it states the same relation as the first
                // constraint from the other side, and the defaults satisfy it as well: 5 is not
                // less than 2.
                EXPECT_EQ(p.constraints[1].direction, ModOrderDirection::nonincreasing);
                const ModConstraint& r = p.constraints[2];
                EXPECT_EQ(r.kind, ModConstraintKind::requires_feature);
                EXPECT_EQ(r.feature, "f");
                EXPECT_EQ(r.requires_feature, "g");
                EXPECT_EQ(r.requires_option, "mode");
                EXPECT_EQ(r.requires_value, "y");
                // With no option named, the constraint asks for the feature alone. The two keys
                // come together or not at all, so both are empty here.
                EXPECT_EQ(p.constraints[3].requires_option, "");
                EXPECT_EQ(p.constraints[3].requires_value, "");
            }),
        fails("constraint_below_3", featured(k_ordered_options + ordered("up", "[]"), "2"), "constraints require format_version 3"),
        // The feature key is read without declared features too: such a constraint names "legacy".
        reads("legacy_constraint_names_legacy",
            legacy(option("", "lo", integer(0, 4, 1, 1)) + option("", "hi", integer(0, 4, 1, 3))
                + "[[constraint]]\nfeature = \"legacy\"\nkind = \"ordered_integer\"\ndirection = \"nondecreasing\"\n"
                  "options = [\"lo\", \"hi\"]\n", "3"),
            [](const ModPackage& p) { EXPECT_EQ(p.constraints.at(0).feature, "legacy"); }),
        fails("legacy_constraint_names_other",
            legacy("[[constraint]]\nfeature = \"f\"\nkind = \"nonsense\"\n"), "constraint references unknown feature"),
        library_fails("legacy_constraint_without_feature", legacy("[[constraint]]\nkind = \"ordered_integer\"\n"),
            missing_string("feature", "constraint")),
        library_fails("constraint_without_kind", featured("[[constraint]]\nfeature = \"h\"\n"), missing_string("kind", "constraint")),
        fails("constraint_unknown_feature", featured("[[constraint]]\nfeature = \"h\"\nkind = \"nonsense\"\n"),
            "constraint references unknown feature"),
        fails("constraint_unknown_kind", featured("[[constraint]]\nfeature = \"f\"\nkind = \"Ordered_integer\"\n"),
            "unknown constraint kind"),

        // ordered_integer: direction and options both read, then checked.
        library_fails("ordered_without_options",
            featured("[[constraint]]\nfeature = \"f\"\nkind = \"ordered_integer\"\ndirection = \"up\"\n"),
            library_on([](const toml::value& v) {
                (void)toml::find<std::vector<std::string>>(manifest_entry(v, "constraint"), "options");
            })),
        fails("ordered_bad_direction", featured(k_ordered_options + ordered("up", "[\"lo\"]")),
            "ordered_integer direction must be nondecreasing or nonincreasing"),
        fails("ordered_one_option", featured(k_ordered_options + ordered("nondecreasing", "[\"lo\"]")),
            "ordered_integer requires at least two options"),
        fails("ordered_boolean_option", featured(k_ordered_options + ordered("nondecreasing", "[\"lo\", \"b\"]")),
            "ordered_integer must reference same-feature integer options"),
        fails("ordered_other_feature", featured(k_ordered_options + ordered("nondecreasing", "[\"lo\", \"gn\"]")),
            "ordered_integer must reference same-feature integer options"),
        fails("ordered_unknown_option", featured(k_ordered_options + ordered("nondecreasing", "[\"zz\", \"lo\"]")),
            "ordered_integer must reference same-feature integer options"),
        fails("ordered_duplicate", featured(k_ordered_options + ordered("nondecreasing", "[\"lo\", \"hi\", \"lo\"]")),
            "ordered_integer contains a duplicate option"),
        fails("ordered_duplicate_before_unknown", featured(k_ordered_options + ordered("nondecreasing", "[\"lo\", \"lo\", \"zz\"]")),
            "ordered_integer contains a duplicate option"),
        // Defaults 3 and 2 (labels "Low" and "High") break a nondecreasing order.
        fails("ordered_defaults_nondecreasing",
            featured("[[option]]\nfeature = \"f\"\nid = \"a\"\nlabel = \"Low\"\n" + integer(0, 9, 1, 3)
                + "[[option]]\nfeature = \"f\"\nid = \"b\"\nlabel = \"High\"\n" + integer(0, 9, 1, 2)
                + ordered("nondecreasing", "[\"a\", \"b\"]")),
            "constraint defaults are invalid: Low must be less than or equal to High"),
        fails("ordered_defaults_nonincreasing", featured(k_ordered_options + ordered("nonincreasing", "[\"lo\", \"hi\"]")),
            "constraint defaults are invalid: Label lo must be greater than or equal to Label hi"),
        // The pair at fault is named: the second of three.
        fails("ordered_defaults_second_pair",
            featured(k_ordered_options + option("f", "mid", integer(0, 10, 1, 7)) + ordered("nondecreasing", "[\"lo\", \"mid\", \"hi\"]")),
            "constraint defaults are invalid: Label mid must be less than or equal to Label hi"),
        // An empty label is the option's text all the same.
        fails("ordered_defaults_empty_label",
            featured("[[option]]\nfeature = \"f\"\nid = \"a\"\nlabel = \"\"\n" + integer(0, 9, 1, 3)
                + option("f", "b", integer(0, 9, 1, 2)) + ordered("nondecreasing", "[\"a\", \"b\"]")),
            "constraint defaults are invalid:  must be less than or equal to Label b"),
        reads("ordered_equal_defaults",
            featured(option("f", "a", integer(0, 9, 1, 4)) + option("f", "b", integer(0, 9, 1, 4))
                + ordered("nonincreasing", "[\"a\", \"b\"]") + ordered("nondecreasing", "[\"a\", \"b\"]")),
            [](const ModPackage& p) { EXPECT_EQ(p.constraints.size(), 2u); }),

        // requires_feature.
        fails("requires_feature_below_4", featured(requires_feature("requires_feature = \"h\"\n"), "3"),
            "requires_feature constraints require format_version 4"),
        fails("requires_feature_unknown", featured(requires_feature("requires_feature = \"h\"\nrequires_option = \"x\"\n")),
            "requires_feature references unknown feature"),
        library_fails("requires_feature_missing", featured(requires_feature("")), missing_string("requires_feature", "constraint")),
        fails("requires_option_without_value", featured(gated + requires_feature("requires_feature = \"g\"\nrequires_option = \"mode\"\n")),
            "requires_feature option constraint requires both requires_option and requires_value"),
        fails("requires_value_without_option", featured(gated + requires_feature("requires_feature = \"g\"\nrequires_value = \"y\"\n")),
            "requires_feature option constraint requires both requires_option and requires_value"),
        // requires_option is a fallback key: an integer is the empty text.
        fails("requires_option_integer", featured(gated + requires_feature("requires_feature = \"g\"\nrequires_option = 1\nrequires_value = \"y\"\n")),
            "requires_feature option constraint requires both requires_option and requires_value"),
        fails("requires_option_of_own_feature",
            featured(option("f", "mode", k_choice_xy) + requires_feature("requires_feature = \"g\"\nrequires_option = \"mode\"\nrequires_value = \"y\"\n")),
            "requires_feature references unknown option"),
        fails("requires_invalid_value",
            featured(gated + requires_feature("requires_feature = \"g\"\nrequires_option = \"mode\"\nrequires_value = \"z\"\n")),
            "requires_feature references invalid option value"),
    });
}

std::string requirement(const std::string& lines)
{
    // No key is filled in, because the rows depend on exactly which keys are there and in what
    // order: the unknown-key message names the first one in the file.
    return "[[requirement]]\n" + lines;
}

// The smallest requirement that reads. The package must differ from the manifest's own id, which
// is "demo", since a requirement on the own package is refused.
const char k_requirement_body[] = "feature = \"f\"\npackage = \"other\"\nrequires_feature = \"x\"\n";

// The rows that break two rules fix this order: the format version, unknown keys, the feature,
// then the missing package. Naming the own package is reported before an empty version, and an
// empty version before an incomplete condition. The when_integer row shows that allowed keys are
// matched by their full name, not by a "when" prefix.
void add_requirement_rows(std::vector<ManifestRow>& rows)
{
    rows.insert(rows.end(), {
        reads("requirement_reads",
            featured(requirement(std::string(k_requirement_body) + "version = \">=2.0.0\"\n")
                + requirement("feature = \"g\"\npackage = \"third.pkg\"\nrequires_feature = \"y-z\"\n")
                + requirement("feature = \"g\"\npackage = \"third.pkg\"\nrequires_feature = \"w\"\nversion = 5\n")),
            [](const ModPackage& p) {
                ASSERT_EQ(p.requirements.size(), 3u);
                EXPECT_EQ(p.requirements[0].feature, "f");
                EXPECT_EQ(p.requirements[0].package, "other");
                EXPECT_EQ(p.requirements[0].requires_feature, "x");
                // The version is kept as the text that was written, operator included.
                EXPECT_EQ(p.requirements[0].version, ">=2.0.0");
                // An absent version means "*". An empty string is not treated as absent but
                // refused, so the reader must tell the two apart.
                EXPECT_EQ(p.requirements[1].version, "*");
                EXPECT_EQ(p.requirements[2].version, "*"); // a fallback key
                EXPECT_TRUE(p.requirements[1].conditions.empty());
            }),
        fails("requirement_without_features", legacy(requirement(k_requirement_body)),
            "requirements require explicit [[feature]] ownership"),
        fails("requirement_below_7", featured(requirement("note = 1\n"), "6"), "requirements require format_version 7"),
        fails("requirement_extra_key", featured(requirement(std::string(k_requirement_body) + "note = \"hi\"\n")),
            "requirement has unknown field: note"),
        // The first unknown key in the file, not in key order.
        fails("requirement_extra_keys_file_order", featured(requirement("zeta = 1\nfeature = \"h\"\nalpha = 2\n")),
            "requirement has unknown field: zeta"),
        fails("requirement_extra_key_before_feature", featured(requirement("feature = \"h\"\nwhen_integer = {}\n")),
            "requirement has unknown field: when_integer"),
        fails("requirement_unknown_feature", featured(requirement("feature = \"h\"\n")), "requirement references unknown feature"),
        library_fails("requirement_without_package", featured(requirement("feature = \"f\"\n")),
            missing_string("package", "requirement")),
        fails("requirement_bad_package_id", featured(requirement("feature = \"f\"\npackage = \"Other\"\nrequires_feature = \"x\"\n")),
            "requirement references an invalid id"),
        fails("requirement_bad_feature_id", featured(requirement("feature = \"f\"\npackage = \"other\"\nrequires_feature = \".x\"\n")),
            "requirement references an invalid id"),
        fails("requirement_own_package", featured(requirement("feature = \"f\"\npackage = \"demo\"\nrequires_feature = \"x\"\nversion = \"\"\n")),
            "requirement names its own package; use a requires_feature [[constraint]] instead"),
        fails("requirement_version_empty", featured(requirement(std::string(k_requirement_body) + "version = \"\"\nwhen_option = \"q\"\n")),
            "requirement version is empty"),
    });
}

std::vector<ManifestRow> all_rows()
{
    std::vector<ManifestRow> rows;
    add_option_rows(rows);
    // This call is the first use of condition_kinds(), and the rows it adds point into that static
    // vector.
    add_condition_rows(rows);
    add_constraint_rows(rows);
    add_requirement_rows(rows);
    return rows;
}

const ManifestRows& fixtures()
{
    // Built on first use and then shared by both tests. The vector behind condition_kinds() is
    // complete before this object is, so at exit the rows are destroyed first and their references
    // stay valid to the end.
    static const ManifestRows rows(all_rows());
    return rows;
}

// This test and the next go through the same table, so a row added to one of the add functions is
// covered by both without further work.
TEST(ManifestOptions, TomllibAcceptsEveryRow)
{
    fixtures().expect_tomllib_refuses_only_marked_rows();
}

TEST(ManifestOptions, EveryRowGivesItsPackageOrMessage)
{
    fixtures().expect_every_row();
}

// The ordered check on values a caller gives (the selection rules use it on a selection's
// values, the reader on the defaults).
TEST(ConstraintSatisfied, OrderOfValues)
{
    // The package is here only to supply labels; the values come from the lookup. The constraint
    // names three ids to cover three cases: a has a label in its own feature, b exists only in
    // feature g, and c is not in the package at all. Messages should therefore say "Alpha" for a,
    // but plain "b" and "c" for the others.
    ModPackage p;
    p.options = { ModOption {}, ModOption {} };
    p.options[0].feature = "f";
    p.options[0].id = "a";
    p.options[0].label = "Alpha";
    p.options[1].feature = "g"; // another feature's option does not lend its label
    p.options[1].id = "b";
    p.options[1].label = "Beta";
    // The kind is not set, and the cases below expect the default to behave as ordered_integer.
    // Near the end of the test the kind is changed to show the contrast.
    ModConstraint c;
    c.feature = "f";
    c.options = { "a", "b", "c" };

    // Neighbouring pairs are compared from the left and the first broken one is named. With -1, 0,
    // -5 the pair a, b holds and b, c fails, so the message names b and c. The value
    // -9223372036854775808 is the lowest 64-bit integer and must still parse. "05", the empty
    // string and "true" are refused as values before any order is reported.
    const struct {
        ModOrderDirection direction;
        std::map<std::string, std::string> values;
        bool ok;
        // Compared only where ok is false. For the other cases it is just printed if the test
        // fails.
        const char* message;
    } cases[] = {
        { ModOrderDirection::nondecreasing, { { "a", "1" }, { "b", "1" }, { "c", "2" } }, true, "" },
        { ModOrderDirection::nondecreasing, { { "a", "2" }, { "b", "1" }, { "c", "2" } }, false,
            "Alpha must be less than or equal to b" },
        { ModOrderDirection::nondecreasing, { { "a", "-1" }, { "b", "0" }, { "c", "-5" } }, false,
            "b must be less than or equal to c" },
        { ModOrderDirection::nonincreasing, { { "a", "3" }, { "b", "3" }, { "c", "-9223372036854775808" } }, true, "" },
        { ModOrderDirection::nonincreasing, { { "a", "3" }, { "b", "4" }, { "c", "0" } }, false,
            "Alpha must be greater than or equal to b" },
        { ModOrderDirection::nondecreasing, { { "a", "05" }, { "b", "6" }, { "c", "7" } }, false,
            "constraint references a non-integer value" },
        { ModOrderDirection::nondecreasing, { { "a", "1" }, { "b", "2" }, { "c", "" } }, false,
            "constraint references a non-integer value" },
        { ModOrderDirection::nondecreasing, { { "a", "1" }, { "b", "true" }, { "c", "3" } }, false,
            "constraint references a non-integer value" },
    };
    for (const auto& t : cases) {
        c.direction = t.direction;
        // Captures the case by reference, which is fine because the lookup does not outlive this
        // pass of the loop. Each case gives values for a, b and c; "?" is not an integer, so any
        // other id asked for could not pass as a valid value.
        const ModOptionLookup lookup = [&](const std::string& id) {
            const auto it = t.values.find(id);
            return it == t.values.end() ? std::string("?") : it->second;
        };
        // Set to a known text so that the check below can tell a message that was left alone from
        // one that was cleared. On success the function must not write to it.
        std::string message = "untouched";
        EXPECT_EQ(constraint_satisfied(p, c, lookup, &message), t.ok) << t.message;
        EXPECT_EQ(message, t.ok ? std::string("untouched") : std::string(t.message));
        // The message pointer is optional: without it the answer must be the same.
        EXPECT_EQ(constraint_satisfied(p, c, lookup, nullptr), t.ok) << t.message;
    }

    // Fewer than two options always hold; another kind never does.
    const ModOptionLookup none = [](const std::string&) { return std::string("x"); };
    // The lookup returns "x", which is not an integer, and the result is still true, so a lone
    // value is not judged. The reader is stricter than this function: it refuses a manifest whose
    // ordered_integer lists a single option.
    c.options = { "a" };
    EXPECT_TRUE(constraint_satisfied(p, c, none, nullptr));
    c.options.clear();
    EXPECT_TRUE(constraint_satisfied(p, c, none, nullptr));
    c.kind = ModConstraintKind::requires_feature;
    // Back to two options with the values 1 and 2. The direction left over from the last case is
    // nondecreasing, so the order itself holds, and the kind is the only thing left that can make
    // the result false.
    c.options = { "a", "b" };
    const ModOptionLookup ordered = [](const std::string& id) { return std::string(id == "a" ? "1" : "2"); };
    EXPECT_FALSE(constraint_satisfied(p, c, ordered, nullptr));
}

} // namespace
