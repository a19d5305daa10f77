// What the manifest reader's files share: the state of one read, the one way a rule fails,
// and the lookups of the format's two kinds of optional key. A plain optional key of the
// wrong type fails with the TOML library's type error; a fallback key of the wrong type
// takes its default as if absent. Required keys fail with the library's missing-key error.
// Internal to mods/packages/ (read_manifest catches every exception these throw).
#pragma once

#include "mods/packages/mod_package.h"

#include <toml.hpp>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace CorvaneV4 {

// The format-version gates of the whole format: the first version that may use each item.
constexpr uint32_t k_replace_from_format = 2;
constexpr uint32_t k_constraint_format = 3;
constexpr uint32_t k_typed_mips_format = 3; // mips_lui_ori_u32 and omit_when_default
constexpr uint32_t k_requires_feature_format = 4;
constexpr uint32_t k_fields_format = 4;
constexpr uint32_t k_when_integer_format = 4;
constexpr uint32_t k_when_feature_format = 4;
constexpr uint32_t k_resource_format = 5;
constexpr uint32_t k_plugin_format = 5;
constexpr uint32_t k_feature_channel_format = 6;
constexpr uint32_t k_requirement_format = 7;
constexpr uint32_t k_verified_media_format = 8;
constexpr uint32_t k_prepare_format = 9;
constexpr uint32_t k_source_binding_format = 9; // input_only, hidden, shared_source
constexpr uint32_t k_resource_conditions_format = 10;

// One read in progress. explicit_features: the top level has a feature key, so items name
// their feature; otherwise everything belongs to the legacy feature.
struct ManifestRead {
    const std::filesystem::path& manifest;
    const toml::value& doc;
    ModPackage& out;
    bool explicit_features = false;
    // The features and options read so far by id (an option under "<feature>\n<id>"),
    // indexed as the lookups below meet them, so a manifest of many entries reads in linear
    // time. Entries are only ever appended during a read.
    std::unordered_map<std::string, size_t> feature_at;
    std::unordered_map<std::string, size_t> option_at;
    size_t features_indexed = 0, options_indexed = 0;
    std::unordered_set<std::string> resource_keys; // "<feature>\n<id>" of the resources read

    ManifestRead(const std::filesystem::path& m, const toml::value& d, ModPackage& o);
    ~ManifestRead();
    ManifestRead(const ManifestRead&) = delete;
    ManifestRead& operator=(const ManifestRead&) = delete;
};

// The first feature (option of feature) of the package with that id, as find_feature and
// find_option give it; through the index of the read in progress on this thread when p is its
// package, else by a plain search.
const ModFeature* manifest_find_feature(const ModPackage& p, const std::string& id);
const ModOption* manifest_find_option(const ModPackage& p, const std::string& feature, const std::string& id);

// A broken rule of the format; its text is the message after "<manifest path>: ".
class ManifestFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void manifest_fail(const std::string& message);

// The value under key, or null when the table has no such key.
const toml::value* manifest_key(const toml::value& table, const char* key);

std::string manifest_required_string(const toml::value& table, const char* key);
int64_t manifest_required_integer(const toml::value& table, const char* key);
bool manifest_required_bool(const toml::value& table, const char* key);

std::string manifest_optional_string(const toml::value& table, const char* key, const char* fallback = "");

bool manifest_fallback_bool(const toml::value& table, const char* key, bool fallback);
std::string manifest_fallback_string(const toml::value& table, const char* key, const char* fallback = "");
int64_t manifest_fallback_integer(const toml::value& table, const char* key, int64_t fallback);

// The entries of an array of tables ([[key]]); none when the key is absent.
const toml::array& manifest_entries(const toml::value& table, const char* key);

// The feature an entry belongs to: its required feature key when the manifest declares
// features, else the legacy feature (a feature key is then not read at all).
std::string manifest_entry_feature(const ManifestRead& read, const toml::value& entry);

// For a closed table: the first key, in file order, that is not one of allowed (null when
// all are). A value that is no table fails with the library's type error.
const std::string* manifest_unknown_key(const toml::value& table, std::initializer_list<const char*> allowed);

} // namespace CorvaneV4
