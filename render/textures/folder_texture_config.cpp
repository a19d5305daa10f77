// "config.yaml" of a folder-layout pack: the small subset of YAML packs use, top-level
// "Key: value" options and an "Aliases:" block of indented "name: path" lines that give a
// replacement name to an image file under another name. Every line it cannot use is a note on
// the pack, never a failure; a rejected value keeps the option's previous value.
#include "render/textures/folder_texture_pack_internal.h"

#include <algorithm>
#include <fstream>
#include <istream>
#include <system_error>

namespace fs = std::filesystem;

namespace folder_pack {

namespace {

// Changes ASCII letters alone, so the result does not depend on the locale.
std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return text;
}

// Takes the words in either letter case. For an unknown word it returns false and leaves out as it
// was.
bool parse_bool(const std::string& value, bool& out)
{
    const std::string v = lower(value);
    if (v == "1" || v == "on" || v == "yes" || v == "true")
        out = true;
    else if (v == "0" || v == "no" || v == "off" || v == "false")
        out = false;
    else
        return false;
    return true;
}

// Looks the key up in two tables of member pointers, then among the cache limits; the first match
// ends the search. Keys must match in letter case. If a key appears twice, the later valid value
// wins.
void set_option(FolderTexturePack& pack, const std::string& key, const std::string& value)
{
    Config& c = pack.config;
    struct U16Option {
        const char* key;
        u16 Config::*field;
    };
    static const U16Option numbers[] = {
        {"MaxVRAMWriteSplits", &Config::max_splits},
        {"MaxVRAMWriteCoalesceWidth", &Config::coalesce_width},
        {"MaxVRAMWriteCoalesceHeight", &Config::coalesce_height},
        {"DumpTextureWidthThreshold", &Config::dump_width_threshold},
        {"DumpTextureHeightThreshold", &Config::dump_height_threshold},
        {"DumpVRAMWriteWidthThreshold", &Config::dump_vram_write_width},
        {"DumpVRAMWriteHeightThreshold", &Config::dump_vram_write_height},
    };
    struct BoolOption {
        const char* key;
        bool Config::*field;
    };
    static const BoolOption flags[] = {
        {"DumpTexturePages", &Config::dump_pages},
        {"DumpFullTexturePages", &Config::dump_full_pages},
        {"DumpTextureForceAlphaChannel", &Config::force_alpha},
        {"DumpVRAMWriteForceAlphaChannel", &Config::vram_write_force_alpha},
        {"DumpC16Textures", &Config::dump_c16},
        {"ReducePaletteRange", &Config::reduce_palette_range},
        {"ConvertCopiesToWrites", &Config::copies_to_writes},
        {"ReplacementScaleLinearFilter", &Config::linear_filter},
    };
    for (const U16Option& o : numbers)
        if (key == o.key) {
            // Parsed into a local, so a value that fails cannot change the field.
            u16 v = 0;
            if (folder_texture_number(value, v, 10))
                c.*o.field = v;
            else
                note(pack, "invalid config.yaml integer: " + key);
            return;
        }
    for (const BoolOption& o : flags)
        if (key == o.key) {
            bool v = false;
            if (parse_bool(value, v))
                c.*o.field = v;
            else
                note(pack, "invalid config.yaml boolean: " + key);
            return;
        }
    if (key == "MaxHashCacheEntries" || key == "MaxHashCacheVRAMUsageMB" || key == "MaxReplacementCacheVRAMUsage") {
        // Cache limits are parsed as u32 and cut to their maximum without a note. The two memory
        // limits are widened to u64 before the multiplication, so a large count is clamped instead
        // of wrapping at 32 bits.
        u32 v = 0;
        if (!folder_texture_number(value, v, 10)) {
            note(pack, "invalid config.yaml cache limit: " + key);
            return;
        }
        if (key == "MaxHashCacheEntries")
            pack.hash_cache_limit = std::min<u64>(v, k_hash_cache_max);
        else if (key == "MaxHashCacheVRAMUsageMB")
            pack.snapshot_budget = std::min<u64>(u64(v) * k_mib, k_default_budget);
        else
            pack.worker.budget = std::min<u64>(u64(v) * k_mib, k_default_budget);
        return;
    }
    note(pack, "unsupported config.yaml option: " + key);
}

// A path below the replacements folder that names an image: relative, never climbing out.
bool usable_alias_path(const std::string& value)
{
    if (value.empty())
        return false;
    const fs::path p = fs::path(value);
    // Joining a path that has a root to the replacements folder could replace the folder instead
    // of going below it.
    if (p.has_root_name() || p.has_root_directory())
        return false;
    // Whole components are compared: "a/../b.png" is refused although it stays inside, while
    // "a..b.png" passes this test.
    for (const fs::path& part : p)
        if (part == "..")
            return false;
    return folder_texture_image_extension(p);
}

// Checks the name, the path and then the file, and stops with a note at the first that fails. It
// needs the stream because a block value sits on the line after the key; that line is taken here,
// so parse_config does not see it again.
void add_alias(FolderTexturePack& pack, const std::string& key_text, std::string value, std::istream& in)
{
    FolderTextureKey key{};
    if (!folder_texture_parse_name(key_text.c_str(), &key)) {
        note(pack, "invalid alias key");
        return;
    }
    if (value == "|" || value == "|-" || value == ">" || value == ">-") {
        std::string next;
        // Handles "name: |" followed by a path indented by at least four characters; one line is
        // taken as the path. At the end of the stream the indent is 0 and the block is refused.
        const size_t indent = std::getline(in, next) ? next.find_first_not_of(" \t") : 0;
        if (!in || indent <= 3) {
            note(pack, "unsupported alias block");
            return;
        }
        value = folder_texture_trim(next);
    }
    if (!usable_alias_path(value)) {
        note(pack, "unsupported alias path");
        return;
    }
    const fs::path target = pack.replacements_dir / fs::path(value);
    std::error_code ec;
    // With the error_code the test does not throw; a target that cannot be examined counts as
    // missing.
    if (!fs::is_regular_file(target, ec)) {
        note(pack, "alias target missing");
        return;
    }
    // A name that is already indexed keeps its entry, and the alias is dropped without a note.
    if (pack.name_index.count(folder_texture_stem(key)))
        return;
    add_entry(pack, key, target);
}

} // namespace

// Splits a line at its first colon and uses its indentation to choose between add_alias and
// set_option. The one state kept between lines is whether the last accepted top-level key was
// "Aliases".
void parse_config(FolderTexturePack& pack, std::istream& in)
{
    bool in_aliases = false;
    std::string raw;
    while (std::getline(in, raw)) {
        const std::string line = folder_texture_trim(raw);
        // Tested before the length, so a long comment gets no note. Blank lines and comments do
        // not end an alias block.
        if (line.empty() || line[0] == '#')
            continue;
        if (raw.size() > k_config_max_line) {
            note(pack, "oversized config.yaml line");
            continue;
        }
        const size_t colon = line.find(':');
        if (colon == std::string::npos) {
            note(pack, "unsupported config.yaml syntax");
            continue;
        }
        const std::string key = folder_texture_unquote(std::string_view(line).substr(0, colon));
        const std::string value = folder_texture_unquote(std::string_view(line).substr(colon + 1));
        // Indentation has to be read from raw, as line is already trimmed.
        if (raw[0] == ' ' || raw[0] == '\t') {
            if (in_aliases)
                add_alias(pack, key, value, in);
            else
                note(pack, "unsupported nested config.yaml option: " + key);
            continue;
        }
        // Another top-level key ends the alias block. A value on the "Aliases:" line itself is
        // ignored.
        in_aliases = key == "Aliases";
        if (!in_aliases)
            set_option(pack, key, value);
    }
}

void read_config(FolderTexturePack& pack)
{
    const fs::path path = fs::path(pack.root) / "config.yaml";
    std::error_code ec;
    // A pack without the file keeps its settings and gets no note.
    if (!fs::exists(path, ec) || ec)
        return;
    // The size is checked before anything is read; a size that cannot be determined gets the same
    // note as a file that is too large.
    const uintmax_t size = fs::file_size(path, ec);
    if (ec || size > k_config_max_bytes) {
        note(pack, "config.yaml exceeds 1 MiB");
        return;
    }
    std::ifstream in(path, std::ios::binary);
    if (in)
        parse_config(pack, in);
}

} // namespace folder_pack
