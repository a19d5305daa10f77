// Finding what start-up reads at run time relative to the running executable, not only the
// working folder: the executable's folder, the search beside it and in every folder above
// it, the remembered-path files "bios.cfg" and "disc.cfg", the open-file dialog start-up
// falls back to, and the launcher's two side-file paths. Callers: start-up, the BIOS and
// disc checks and the launcher bridge. No state but the two launcher paths.
#pragma once

#include <filesystem>
#include <string>

// The folder of the running executable: /proc/self/exe's, else $APPIMAGE's, else argv0's
// (made absolute), else ".".
std::filesystem::path exe_dir_from_argv(const char* argv0);
// Empty stays empty; otherwise resolved against the executable's folder (host_resolve).
std::filesystem::path anchor_on_exe_dir(const char* argv0, const std::filesystem::path& path);
// The nearest folder from start upward (start's own folder when start is a file) that holds
// relative; empty when none does, the root included.
std::filesystem::path find_upward(const std::filesystem::path& start, const std::filesystem::path& relative);
// The absolute path of an existing runtime file: as written (relative to the working
// folder), else beside the executable, else in a folder above it; empty when none, and at
// once for an absolute name that does not exist.
std::filesystem::path resolve_existing_runtime_path(const char* name, const char* argv0);
std::filesystem::path sidecar_cfg_path(const char* argv0, const char* file_name);
// The remembered path of "bios.cfg" or "disc.cfg" (first line, anchored on the executable's
// folder); empty when the file is missing, unreadable or its first line is empty.
std::filesystem::path read_cached_path(const char* argv0, const char* file_name);
// Remembers path (relative to the executable's folder when inside it, with forward
// slashes, then one newline; empty: just the newline). The file is replaced atomically;
// a failure changes nothing and is not reported.
void write_cached_path(const char* argv0, const char* file_name, const std::filesystem::path& path);
// One filter of the open-file dialog: its description and its patterns ("*.cue;*.bin").
struct RuntimeFileFilter {
    const char* description;
    const char* patterns;
};
// Asks the user for an existing file with zenity (title as caption); true with out set when
// one was chosen, false (out unchanged) when cancelled. Headless and hidden-window runs
// print how to pass option instead and give false at once.
bool pick_runtime_file(const char* title, const RuntimeFileFilter* filters, int filter_count,
                       std::filesystem::path& out, const char* option);

// The full paths of "keybinds.ini" and "config.ini" beside the executable, for the launcher.
extern std::string g_skf_keybinds_path;
extern std::string g_skf_config_ini_path;
void ae_skf_set_sidecar_paths(const char* argv0);

// The folder for files the run writes when the executable's folder cannot be written (an
// installed copy): $XDG_DATA_HOME/corvane, else ~/.local/share/corvane; exe_dir otherwise.
std::filesystem::path default_writable_state_dir(const std::filesystem::path& exe_dir);

// The filters start-up passes to pick_runtime_file for a disc and for a BIOS image.
extern const RuntimeFileFilter k_disc_file_filters[2];
extern const RuntimeFileFilter k_bios_file_filters[2];
