// Disc path resolution: turns whatever the user selected (a cue sheet, one BIN of a
// multi-track dump, a single image, a CHD) into the path to mount and the one file that
// holds the data track. Used by start-up, identity, the content checks and mods.
#pragma once
#include <filesystem>
#include <string>

namespace CorvaneV4 {

struct DiscPathResolution {
    std::filesystem::path selected_path; // the selection, made absolute
    std::filesystem::path mount_path; // what the disc image reader opens
    std::filesystem::path data_path; // the file holding the data track
    bool via_cue = false; // mount_path is a usable cue sheet
    bool redirected = false; // an image was selected; its owning sheet is mounted
    bool cue_fallback = false; // a sheet was selected; an image beside it is mounted
    std::string message; // notice or reason; empty when nothing to say
};

// Never fails: always gives a path to mount, explaining in `message` what it changed.
DiscPathResolution resolve_disc_path(const std::filesystem::path& selected);

} // namespace CorvaneV4
