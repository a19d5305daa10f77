// The table form of the manifest reader's tests (see manifest_rows.h).
#include "tests/mods/packages/manifest_rows.h"

#include "mods/packages/mod_package_manager.h"

#include "tests/support/process_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

namespace fs = std::filesystem;
using namespace CorvaneV4;

// Turns a list of rows into files on disk and compares the manifest reader's result for each with
// what its row expects. Rows are made by fails, reads or library_fails, and with_files adds
// package files. The ManifestRows constructor then writes them all, so both checks only look at
// finished folders. A row's expected library text is a function, not a string, because it can be
// worked out only once that row's manifest exists.
const char k_manifest_target[] = "[[target]]\ngame_id = \"SLUS-00001\"\n";

namespace {

// The values are raw TOML text, so strings carry their own quotes; anything passed to manifest()
// must do the same.
const ManifestKeys k_base_keys = {
    { "format_version", "1" },
    { "id", "\"demo\"" },
    { "version", "\"1.0.0\"" },
    { "name", "\"Demo\"" },
};

// The text with every "{sha256:F}" and "{SHA256:F}" replaced by F's digest.
std::string with_digests(const std::string& text, const fs::path& folder)
{
    std::string out;
    size_t at = 0;
    for (;;) {
        // npos is the largest size_t, so the smaller result is the nearest marker of either case,
        // and it is npos only when neither is left.
        const size_t lower = text.find("{sha256:", at), upper = text.find("{SHA256:", at);
        const size_t open = std::min(lower, upper);
        if (open == std::string::npos)
            return out + text.substr(at);
        const size_t close = text.find('}', open);
        EXPECT_NE(close, std::string::npos) << text;
        // Both markers are 8 characters long. In "{sha256:a.bin}" with open at 0, close is 13 and
        // the name is the 5 characters from 8.
        std::string digest = sha256sum_of(folder / text.substr(open + 8, close - open - 8));
        if (open == upper)
            std::transform(digest.begin(), digest.end(), digest.begin(), [](char c) { return char(std::toupper(c)); });
        out += text.substr(at, open - at) + digest;
        at = close + 1;
    }
}

} // namespace

// An override keeps the base key's position, and a new key goes to the end. A key given twice ends
// with its last value, since the search also covers keys already appended.
std::string manifest(ManifestKeys keys, const std::string& tables)
{
    ManifestKeys all = k_base_keys;
    for (auto& k : keys) {
        bool replaced = false;
        for (auto& a : all) {
            if (a.first == k.first) {
                a.second = k.second;
                replaced = true;
            }
        }
        if (!replaced)
            all.push_back(k);
    }
    std::string text;
    for (const auto& a : all) {
        if (a.second != "-")
            text += a.first + " = " + a.second + "\n";
    }
    // The tables must come last: in TOML, a key written after a table header belongs to that
    // table.
    return text + tables;
}

// Nothing is escaped, so a quote or backslash in s reaches the manifest as it stands.
std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

std::string library_text(const fs::path& p, const std::function<void(const toml::value&)>& f)
{
    try {
        // Parsing is inside the try as well, so a syntax error gives its text before f is ever
        // called.
        f(toml::parse(p));
    } catch (const std::exception& e) {
        return e.what();
    }
    return "toml11 accepted it";
}

// The reference points into doc, which must outlive it. An index past the end throws from at().
const toml::value& manifest_entry(const toml::value& doc, const char* key, size_t index)
{
    return toml::find(doc, key).as_array().at(index);
}

// The empty check is what sends a row down the failure path in expect_every_row; reads() therefore
// needs a check that is not empty.
ManifestRow fails(std::string name, std::string text, std::string message)
{
    return { std::move(name), std::move(text), std::move(message), {}, {}, false, {} };
}

ManifestRow reads(std::string name, std::string text, RowCheck check)
{
    return { std::move(name), std::move(text), "", {}, std::move(check), false, {} };
}

ManifestRow library_fails(std::string name, std::string text, LibraryText library, bool toml_refuses)
{
    return { std::move(name), std::move(text), "", std::move(library), {}, toml_refuses, {} };
}

ManifestRow with_files(ManifestRow row, std::vector<std::pair<std::string, std::string>> files)
{
    row.files = std::move(files);
    return row;
}

LibraryText library_on(std::function<void(const toml::value&)> f)
{
    // f is captured by value because the returned function runs long after this call, when
    // expect_every_row has a path for it.
    return [f](const fs::path& p) { return library_text(p, f); };
}

LibraryText missing_string(std::string key, std::string array)
{
    // The values found are dropped; only the exception matters. With an array, the first entry
    // that lacks the key or has another type there supplies the text.
    return library_on([key, array](const toml::value& v) {
        if (array.empty())
            (void)toml::find<std::string>(v, key);
        else
            for (const toml::value& e : toml::find(v, array).as_array())
                (void)toml::find<std::string>(e, key);
    });
}

std::string sha256sum_of(const fs::path& p)
{
    const ProcessRun r = run_process({ "sha256sum", "-b", p.string() });
    EXPECT_EQ(r.status, 0) << r.err;
    // A SHA-256 digest is 64 hex digits, and sha256sum prints the file name after it.
    return r.out.substr(0, 64);
}

ManifestRows::ManifestRows(std::vector<ManifestRow> rows)
    : rows_(std::move(rows))
{
    std::set<std::string> names;
    for (const ManifestRow& r : rows_) {
        // The name is also the folder name, so two rows sharing one would write over each other's
        // manifest.
        EXPECT_TRUE(names.insert(r.name).second) << "two rows named " << r.name;
        const fs::path folder = dir_ / r.name;
        fs::create_directories(folder);
        for (const auto& [name, bytes] : r.files) {
            if (!name.empty() && name.back() == '/')
                fs::create_directories(folder / name);
            else
                write_file(folder / name, bytes);
        }
        // This has to follow the loop over the files, because with_digests hashes them from disk.
        write_file(folder / "manifest.toml", with_digests(r.text, folder));
    }
}

fs::path ManifestRows::path_of(const ManifestRow& r) const
{
    return dir_ / r.name / "manifest.toml";
}

void ManifestRows::expect_tomllib_refuses_only_marked_rows() const
{
    const ProcessRun r
        = run_process({ "python3", CORVANE_SOURCE_DIR "/tests/config/fixture_toml_check.py", dir_.path().string() });
    ASSERT_EQ(r.status, 0) << r.err;
    // Each line of the script's output is taken as the name of a refused row. Comparing sets makes
    // the order of rows and lines irrelevant, and reports both a missing refusal and an unexpected
    // one.
    std::set<std::string> refused;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        refused.insert(line);
    std::set<std::string> expected;
    for (const ManifestRow& row : rows_) {
        if (row.toml_refuses)
            expected.insert(row.name);
    }
    EXPECT_EQ(refused, expected);
}

void ManifestRows::expect_every_row() const
{
    for (const ManifestRow& row : rows_) {
        SCOPED_TRACE(row.name);
        const fs::path p = path_of(row);
        ModPackage out;
        // The marker text shows whether the reader wrote to error; a successful read has to leave
        // it alone.
        std::string error = "untouched";
        bool ok = false;
        EXPECT_NO_THROW(ok = ModPackageManager::read_manifest(p, out, &error));
        if (row.check) {
            // A failed ASSERT leaves the whole function, so the rows after this one are not run.
            ASSERT_TRUE(ok) << error;
            EXPECT_EQ(error, "untouched");
            EXPECT_EQ(out.root, p.parent_path());
            row.check(out);
            continue;
        }
        EXPECT_FALSE(ok);
        const std::string message = row.library ? row.library(p) : row.message;
        EXPECT_EQ(error, p.string() + ": " + message);
        if (row.library) {
            EXPECT_EQ(message.rfind("[error] ", 0), 0u) << message; // really the library's text
        }
        // Reads the same manifest with no error string, which must fail just as quietly. Starting
        // from true means that a throw cannot pass for a refusal.
        bool again = true;
        EXPECT_NO_THROW(again = ModPackageManager::read_manifest(p, out, nullptr));
        EXPECT_FALSE(again);
    }
}
