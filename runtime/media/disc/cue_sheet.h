// Cue sheets: the files a sheet names (resolved on the host) and its tracks with index,
// pregap and postgap positions. Read by the disc image reader and disc path resolution.
// Parsing is lenient: unknown lines are skipped and callers decide from the flags.
#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace CorvaneV4 {

struct CueFileRef {
    std::string name; // as written, without quotes
    std::filesystem::path resolved_path; // against the sheet's folder
    bool is_binary = false; // type word BINARY, any case
    bool exists = false; // resolved_path exists and is not a directory
};

struct CueTrackRef {
    int32_t number = 0;
    bool audio = false;
    size_t file_index = 0; // FILE entry the track's INDEX 01 belongs to
    uint32_t index1 = 0; // sectors from the start of that file
    uint32_t index0 = 0;
    bool has_index0 = false;
    int32_t pregap = 0; // sectors
    int32_t postgap = 0;
};

struct CueSheet {
    bool opened = false;
    std::vector<CueFileRef> files;
    std::vector<CueTrackRef> tracks; // tracks that reached INDEX 01, in sheet order

    // Opened, names at least one file, and every file is BINARY and exists.
    bool usable() const;
    bool has_non_binary_file() const;
    // File of the first data track (0 when there is none).
    size_t data_file_index() const;
};

CueSheet parse_cue_sheet(const std::filesystem::path& sheet);
std::filesystem::path resolve_cue_relative_file(const std::filesystem::path& folder, const std::string& name);
// The path's extension equals `ext` (such as ".cue") ignoring ASCII letter case.
bool path_has_extension_ci(const std::filesystem::path& path, const char* ext);

} // namespace CorvaneV4
