// Runtime paths and remembered paths (see runtime_paths.h). Every operation here answers
// with an empty path or false instead of failing; the callers decide what to tell the user.
// The remembered-path files are published atomically so a crash mid-write never leaves a
// half-written path behind.
#include "host/startup/runtime_paths.h"

#include "host/host_paths.h"
#include "host/host_settings.h"
#include "platform/plat_env.h"
#include "platform/plat_exe_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_process.h"
#include "runtime/config/user_settings.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

// Resolves file names against a chain of folders that begins at the executable: exe_dir_from_argv
// supplies the folder, and anchoring, the remembered paths and the launcher paths build on it. A
// path saved by write_cached_path comes back through read_cached_path against the same folder.
// File-system queries use error codes, so a failed step leads to the next candidate or to an empty
// result. The two strings defined here start empty and are filled by ae_skf_set_sidecar_paths.
std::string g_skf_keybinds_path;
std::string g_skf_config_ini_path;

const RuntimeFileFilter k_disc_file_filters[2] = {
    {"PS1 Disc Images (*.cue;*.bin;*.img;*.iso;*.car;*.chd)", "*.cue;*.bin;*.img;*.iso;*.car;*.chd"},
    {"All Files (*.*)", "*.*"},
};
const RuntimeFileFilter k_bios_file_filters[2] = {
    {"PlayStation BIOS (*.bin)", "*.bin"},
    {"All Files (*.*)", "*.*"},
};

namespace {

// A dialog waits for the user, but never for ever.
constexpr unsigned k_pick_timeout_ms = 15u * 60u * 1000u;

// An error gives an empty path, which makes exe_dir_from_argv go on to its next source.
fs::path parent_of_absolute(const char* text)
{
    std::error_code ec;
    const fs::path abs = CorvaneV4::host_absolute(fs::path(text), ec);
    return ec ? fs::path() : abs.parent_path();
}

// Looks at the link itself, so a link with a missing target still counts as existing; a lookup
// error, such as a denied folder, counts as absent.
bool entry_exists(const fs::path& path)
{
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found && !ec;
}

fs::path absolute_or_same(const fs::path& path)
{
    std::error_code ec;
    const fs::path abs = CorvaneV4::host_absolute(path, ec);
    return ec ? path : abs;
}

void append_output(void* ctx, int stream, const char* data, size_t size)
{
    // Only standard output is kept: warnings zenity prints on standard error must not end up in
    // the chosen path.
    if (stream == 1)
        static_cast<std::string*>(ctx)->append(data, size);
}

} // namespace

fs::path exe_dir_from_argv(const char* argv0)
{
    const std::string own = plat_executable_dir();
    if (!own.empty())
        return fs::path(own);
    const char* appimage = plat_env_get("APPIMAGE");
    if (appimage && *appimage) {
        const fs::path dir = parent_of_absolute(appimage);
        if (!dir.empty())
            return dir;
    }
    if (argv0 && *argv0) {
        const fs::path dir = parent_of_absolute(argv0);
        if (!dir.empty())
            return dir;
    }
    return fs::path(".");
}

fs::path anchor_on_exe_dir(const char* argv0, const fs::path& path)
{
    if (path.empty())
        return path;
    return CorvaneV4::host_resolve(exe_dir_from_argv(argv0), path);
}

// Gives the folder, not the joined file, so callers append relative themselves. From /a/b, the
// name bios/x.bin is tried as /a/b/bios/x.bin, /a/bios/x.bin and /bios/x.bin.
fs::path find_upward(const fs::path& start_in, const fs::path& relative)
{
    std::error_code ec;
    fs::path start = CorvaneV4::host_absolute(start_in, ec);
    if (ec || start.empty()) {
        // A start that cannot be made absolute is replaced by the working folder.
        start = fs::current_path(ec);
        if (ec)
            return {};
    }
    if (!fs::is_directory(start, ec))
        start = start.parent_path();
    for (;;) {
        if (entry_exists(start / relative))
            return start;
        const fs::path parent = start.parent_path();
        // The root is its own parent, so this test ends the loop, but only after the root itself
        // was tried.
        if (parent.empty() || parent == start)
            return {};
        start = parent;
    }
}

fs::path resolve_existing_runtime_path(const char* name, const char* argv0)
{
    if (!name || !*name)
        return {};
    const fs::path p(name);
    if (entry_exists(p))
        return absolute_or_same(p);
    // Joining an absolute path to a folder yields that absolute path again, so the searches below
    // could find nothing new.
    if (CorvaneV4::host_path_is_absolute(p))
        return {};
    const fs::path exe_dir = exe_dir_from_argv(argv0);
    if (entry_exists(exe_dir / p))
        return absolute_or_same(exe_dir / p);
    const fs::path above = find_upward(exe_dir, p);
    return above.empty() ? fs::path() : absolute_or_same(above / p);
}

fs::path sidecar_cfg_path(const char* argv0, const char* file_name) { return exe_dir_from_argv(argv0) / file_name; }

fs::path read_cached_path(const char* argv0, const char* file_name)
{
    std::ifstream in(sidecar_cfg_path(argv0, file_name), std::ios::binary);
    if (!in)
        return {};
    std::string line;
    std::getline(in, line);
    // getline drops the newline, but a file saved with CRLF line ends leaves a carriage return
    // that would become part of the name.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    if (line.empty())
        return {};
    return anchor_on_exe_dir(argv0, fs::path(line));
}

void write_cached_path(const char* argv0, const char* file_name, const fs::path& path)
{
    std::string text;
    if (!path.empty()) {
        // Kept relative, a path inside the executable's folder still resolves after the whole
        // folder is moved, because read_cached_path joins it to the new place.
        text = CorvaneV4::relative_to_folder(path, exe_dir_from_argv(argv0)).string();
        for (char& c : text)
            if (c == '\\')
                c = '/';
    }
    // An empty path leaves a lone newline, which read_cached_path reports as nothing remembered.
    text += '\n';
    plat_file_write_atomic(sidecar_cfg_path(argv0, file_name).c_str(), text.data(), text.size());
}

bool pick_runtime_file(const char* title, const RuntimeFileFilter* filters, int filter_count, fs::path& out,
                       const char* option)
{
    if (g_headless || g_hidden_window) {
        std::fprintf(stderr,
                     "corvane: headless \xE2\x80\x94 cannot prompt for '%s'.\n"
                     "  Supply it on the command line:  %s <path>   (or set it in game.toml).\n",
                     title, option);
        return false;
    }
    std::vector<std::string> argv = {"zenity", "--file-selection", std::string("--title=") + title};
    // zenity wants patterns separated by spaces, so "*.cue;*.bin" is passed as "description |
    // *.cue *.bin".
    for (int i = 0; i < filter_count; i++) {
        std::string patterns = filters[i].patterns;
        for (char& c : patterns)
            if (c == ';')
                c = ' ';
        argv.push_back(std::string("--file-filter=") + filters[i].description + " | " + patterns);
    }
    std::string chosen, error;
    PlatProcessResult result {};
    if (!plat_process_run(argv, k_pick_timeout_ms, 0, append_output, &chosen, &result, &error)) {
        std::fprintf(stderr, "corvane: cannot show a file dialog for '%s': %s\n", title, error.c_str());
        return false;
    }
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r'))
        chosen.pop_back();
    std::error_code ec;
    // zenity exits with a non-zero status on cancel. The name is checked as well, so out changes
    // only for an existing regular file.
    if (result.exit_status != 0 || chosen.empty() || !fs::is_regular_file(chosen, ec))
        return false;
    out = chosen;
    return true;
}

void ae_skf_set_sidecar_paths(const char* argv0)
{
    const fs::path dir = exe_dir_from_argv(argv0 ? argv0 : "");
    g_skf_keybinds_path = (dir / "keybinds.ini").string();
    g_skf_config_ini_path = (dir / "config.ini").string();
}

fs::path default_writable_state_dir(const fs::path& exe_dir)
{
    if (plat_dir_writable(exe_dir.c_str()))
        return exe_dir;
    // Only an absolute value is used; a relative one would make the state folder depend on the
    // working folder.
    const char* xdg = plat_env_get("XDG_DATA_HOME");
    if (xdg && *xdg == '/')
        return fs::path(xdg) / "corvane";
    const char* home = plat_env_get("HOME");
    if (home && *home == '/')
        return fs::path(home) / ".local" / "share" / "corvane";
    // With no usable variable the unwritable folder is returned after all, so callers must still
    // expect writes to fail.
    return exe_dir;
}
