// The table form of the manifest reader's tests: one row per message or edge case, each a
// small manifest.toml (with the package files it names) in its own folder. Python's tomllib
// parses every fixture first, so a row that fails is the reader's rule and not TOML syntax;
// texts that are the TOML library's own (syntax, missing keys, wrong types) are taken from
// toml11 itself. Digests in a manifest come from sha256sum over the row's written files.
#pragma once

#include "mods/packages/mod_package.h"

#include "tests/support/files.h"

#include <toml.hpp>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using ManifestKeys = std::vector<std::pair<std::string, std::string>>;

extern const char k_manifest_target[]; // one [[target]] with a game_id only

// The base package keys (format_version 1, id "demo", version, name) with keys overridden,
// added or dropped ("-"), then tables.
std::string manifest(ManifestKeys keys, const std::string& tables = k_manifest_target);
std::string quoted(const std::string& s);

// The text toml11 throws for what f does with the parsed file ("toml11 accepted it" if none).
std::string library_text(const std::filesystem::path& p, const std::function<void(const toml::value&)>& f);
// Entry index of the array of tables key.
const toml::value& manifest_entry(const toml::value& doc, const char* key, size_t index = 0);

using RowCheck = std::function<void(const CorvaneV4::ModPackage&)>;
using LibraryText = std::function<std::string(const std::filesystem::path&)>;

struct ManifestRow {
    std::string name;
    std::string text;    // "{sha256:F}" / "{SHA256:F}" stand for the digest of the row's file F
    std::string message; // after "<path>: "; empty for a row that reads
    LibraryText library; // or the message is toml11's text for this fixture
    RowCheck check;
    bool toml_refuses = false; // tomllib must refuse it too
    std::vector<std::pair<std::string, std::string>> files; // written beside the manifest first
};

ManifestRow fails(std::string name, std::string text, std::string message);
ManifestRow reads(std::string name, std::string text, RowCheck check);
ManifestRow library_fails(std::string name, std::string text, LibraryText library, bool toml_refuses = false);
// The same row with package files (relative name, contents; a name ending in '/' is a folder).
ManifestRow with_files(ManifestRow row, std::vector<std::pair<std::string, std::string>> files);

// toml11's text for what f does with the parsed document.
LibraryText library_on(std::function<void(const toml::value&)> f);
// toml11's text for a missing or non-string key, at the top level or in every entry of array.
LibraryText missing_string(std::string key, std::string array = "");

// Every row written into one scratch folder, and the two checks each table runs.
class ManifestRows {
public:
    explicit ManifestRows(std::vector<ManifestRow> rows);
    const std::vector<ManifestRow>& rows() const { return rows_; }
    std::filesystem::path path_of(const ManifestRow& r) const;
    const std::filesystem::path& folder() const { return dir_.path(); }
    // tomllib refuses exactly the rows marked toml_refuses.
    void expect_tomllib_refuses_only_marked_rows() const;
    // Each row reads with its check passing, or fails with "<path>: " and its message.
    void expect_every_row() const;

private:
    ScratchDir dir_;
    std::vector<ManifestRow> rows_;
};

// The lower-case digest sha256sum gives for a file.
std::string sha256sum_of(const std::filesystem::path& p);
