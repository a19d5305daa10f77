// The mod package record: one version of one package exactly as its manifest.toml declares
// it. The manifest reader is its only producer; the catalogue, selections, resolution, the
// live mod state and the launcher read it. Every record is a plain value (copyable, no
// sharing, no back pointers) and names other items by their id texts.
//
// Words used throughout mods/packages/:
//   package        one version of one mod, the folder holding its manifest.toml (`root`);
//   feature        a part of a package the user can switch on; every item belongs to one;
//   legacy feature the one feature "legacy" synthesised for a manifest that declares none;
//   package-relative name
//                  a file name written in a manifest or an archive, '/' or '\' between its
//                  components, judged by safe_archive_name and joined to `root` by
//                  mod_package_file;
//   conditions     option id -> required value text, ordered byte-wise by key.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace CorvaneV4 {

// Numeric values are fixed (they reach state files and fingerprints); the enumerator names
// are the manifest's words.
enum class ModChannel : uint32_t { stable = 0, experimental = 1, developer = 2 };
enum class ModPackageOrigin : uint32_t { bundled = 0, installed = 1 };
enum class ModPatchTarget : uint32_t { main_exe = 0, disc_raw = 1, disc_user = 2 };
enum class ModValueEncoding : uint32_t { u8 = 0, u16le = 1, u32le = 2, mips_lui_ori_u32 = 3 };
enum class ModOptionType : uint32_t { boolean = 0, choice = 1, integer = 2 };
enum class ModConstraintKind : uint32_t { ordered_integer = 0, requires_feature = 1 };
enum class ModOrderDirection : uint32_t { nondecreasing = 0, nonincreasing = 1 };
enum class ModIntegerOp : uint32_t { eq = 0, ne = 1, lt = 2, le = 3, gt = 4, ge = 5 };

using ModConditions = std::map<std::string, std::string>;

struct ModAuthorLink {
    std::string name; // non-empty, unique within the package
    std::string url;  // begins "http://" or "https://"
};

struct ModTarget {
    std::string game_id;     // non-empty
    std::string exe_sha256;  // as written; empty when not given
    std::string disc_sha256; // as written; empty when not given
};

// A package dependency.
struct ModRequirement {
    std::string id;      // a package id
    std::string version; // version requirement text, "*" when none is given
};

struct ModFeature {
    std::string id;
    std::string name; // non-empty
    std::string author;
    std::string description;
    std::string group = "General";
    ModChannel channel = ModChannel::stable; // the package's unless the feature declares one
    bool default_enabled = false;
    bool hidden = false; // not listed to the user
    bool legacy = false; // only the synthesised feature "legacy"
};

struct ModChoice {
    std::string value; // what is stored
    std::string label; // what is shown
};

// An option of one feature.
struct ModOption {
    std::string feature;
    std::string id; // unique within its feature
    std::string label;
    std::string description;
    std::string group = "General";
    ModOptionType type = ModOptionType::boolean;
    // "true"/"false", one of the choice values, or an integer's canonical decimal form.
    std::string default_value;
    int64_t min = 0;
    int64_t max = 0;
    int64_t step = 1;
    std::vector<ModChoice> choices;
    std::string disabled_by; // boolean option of the same feature; empty when none
};

struct ModConstraint {
    std::string feature;
    ModConstraintKind kind = ModConstraintKind::ordered_integer;
    ModOrderDirection direction = ModOrderDirection::nondecreasing; // ordered_integer only
    std::vector<std::string> options;                               // ordered_integer only
    // requires_feature only; requires_option and requires_value are both empty or both set.
    std::string requires_feature;
    std::string requires_option;
    std::string requires_value;
};

// A feature's need for a feature of another package.
struct ModFeatureRequirement {
    std::string feature;
    std::string package;
    std::string version = "*";
    std::string requires_feature;
    ModConditions conditions; // applies only while these options of `feature` hold
};

struct ModPatchField {
    int64_t offset = 0;        // inside the guard
    std::vector<uint8_t> replace; // literal bytes; empty for an option field
    std::string option;        // integer option of an option field
    ModValueEncoding encoding = ModValueEncoding::u8;
    int64_t addend = 0;
};

// Guarded bytes; exactly one of `replace`, the replace_from group and `fields` is in use.
struct ModPatch {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::main_exe;
    uint64_t address = 0; // guest address, or byte offset in the disc stream
    std::vector<uint8_t> expected; // guard bytes, non-empty
    std::vector<uint8_t> replace;  // same length as expected, or empty
    std::string replace_from_option;
    ModValueEncoding replace_from_encoding = ModValueEncoding::u8;
    int64_t replace_from_offset = 0;
    int64_t replace_from_addend = 0;
    bool replace_from_omit_when_default = false;
    std::string when_option; // first entry of conditions, or empty
    std::string when_value;
    ModConditions conditions;
    bool has_when_integer = false;
    std::string when_integer_option;
    ModIntegerOp when_integer_op = ModIntegerOp::eq;
    int64_t when_integer_value = 0;
    std::vector<ModPatchField> fields;
    int64_t order = 0; // position among the package's patches unless declared
};

struct ModOverlay {
    std::string feature;
    ModPatchTarget target = ModPatchTarget::disc_raw; // disc_raw or disc_user
    uint64_t offset = 0;
    std::filesystem::path file; // root joined with the manifest's name
    std::string sha256;         // of the file, lower case
    std::string expected_sha256; // of the stock bytes covered; empty when unchecked
    uint64_t size = 0;
    ModConditions conditions;
    bool has_when_feature = false;
    std::string when_feature_package;
    std::string when_feature_feature;
    bool when_feature_enabled = true;
    int64_t order = 0;
};

struct ModPlugin {
    std::string feature;
    std::string id; // a registered plugin id
    ModConditions conditions;
    int64_t order = 0;
    bool netplay_local_view = false; // at most one of the two flags
    bool netplay_input = false;
};

// A file or folder a feature asks the user for.
struct ModResource {
    std::string feature;
    ModConditions conditions;
    std::string id; // unique within its feature
    std::string label; // non-empty
    std::string description;
    std::string file_patterns; // file-picker filter, as written
    std::string file_description;
    std::string format = "file"; // file, folder, directory, n64-rom, psx-disc, psx-mode2
    bool required = false;
    int64_t size = 0;   // verified media size; 0 when not verified
    std::string sha256; // verified media digest; empty when not verified
    std::string shared_source;
    bool input_only = false;
    bool hidden = false;
    std::string default_path; // package-relative; empty when none
};

// A delta patch deriving a whole disc image (packages without declared features only).
struct ModDerivedDisc {
    std::string kind = "vcdiff";
    std::filesystem::path patch; // root joined with the manifest's name
    std::string patch_sha256;
    int64_t output_size = 0;
    std::string output_sha256;
    std::string when_option;
    std::string when_value;
    ModConditions conditions; // over the options of the feature "legacy"
};

struct ModPackage {
    uint32_t format_version = 0; // 1 to 10
    std::string id;
    std::string version; // a valid semantic version
    std::string name;    // non-empty
    std::string author;
    std::vector<ModAuthorLink> author_links;
    std::string description;
    std::string license;
    std::string source_name; // "Project page" when source_url is set and no name is given
    std::string source_url;
    std::string resolver = "declarative"; // or "builtin:" and a resolver id
    std::string prepare;                  // media preparer id; empty when none
    std::string save_compatibility = "shared"; // or "isolated"
    ModChannel channel = ModChannel::stable;
    // Set by the catalogue scan and the installer only.
    ModPackageOrigin origin = ModPackageOrigin::installed;
    bool bundled_copy = false;
    std::filesystem::path root; // the folder holding manifest.toml
    std::vector<ModTarget> targets;
    std::vector<ModRequirement> dependencies;
    std::vector<std::string> conflicts;
    std::vector<ModFeature> features;
    std::vector<ModOption> options;
    std::vector<ModConstraint> constraints;
    std::vector<ModFeatureRequirement> requirements;
    std::vector<ModPatch> patches;
    std::vector<ModOverlay> overlays;
    std::vector<ModPlugin> plugins;
    std::vector<ModResource> resources;
    std::vector<ModDerivedDisc> derived_discs;
};

// The id of the one feature a manifest without feature declarations gets.
inline constexpr const char* MOD_LEGACY_FEATURE_ID = "legacy";

} // namespace CorvaneV4
