// The file pickers on zenity (see launcher_pickers.h).
#include "launcher/core/window/launcher_pickers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/plat_env.h"
#include "platform/plat_process.h"
#include "platform/plat_search_path.h"
#include "platform/sdl/plat_sdl.h"

namespace {

// A user may take a while to choose; a dialog left open this long is given up on.
constexpr unsigned k_pick_timeout_ms = 30u * 60u * 1000u;

// Output callback for run_dialog, with ctx as its chosen string. Only stream 1, standard output,
// is kept, so warnings zenity prints to standard error cannot end up in the path. Data may come in
// pieces, hence the append.
void append_output(void* ctx, int stream, const char* data, size_t size)
{
    if (stream == 1)
        static_cast<std::string*>(ctx)->append(data, size);
}

enum Kind { OPEN_FILE, SELECT_FOLDER, SAVE_FILE };

// Runs the dialog: 1 with *chosen, 0 cancelled or empty, -1 when it could not run.
int run_dialog(Kind kind, const char* title, const char* const* patterns, int pattern_count,
               const char* filter_description, std::string* chosen)
{
    // Each option is one argument, so spaces or quotes in the title need no escaping.
    std::vector<std::string> argv = {"zenity", "--file-selection", std::string("--title=") + title};
    if (kind == SELECT_FOLDER)
        argv.push_back("--directory");
    if (kind == SAVE_FILE) {
        argv.push_back("--save");
        argv.push_back("--confirm-overwrite");
    }
    // Joins the usable patterns with spaces, skipping null and empty ones. "*.cue" and "*.bin"
    // described as "Discs" give "--file-filter=Discs | *.cue *.bin"; without a description the
    // pattern list serves as its own label. With no usable pattern the option is left out.
    std::string filter;
    for (int i = 0; patterns && i < pattern_count; i++) {
        if (!patterns[i] || !*patterns[i])
            continue;
        if (!filter.empty())
            filter += ' ';
        filter += patterns[i];
    }
    if (!filter.empty()) {
        const std::string desc = filter_description && *filter_description ? filter_description : filter;
        argv.push_back("--file-filter=" + desc + " | " + filter);
    }
    std::string error;
    PlatProcessResult result{};
    if (!plat_process_run(argv, k_pick_timeout_ms, 0, append_output, chosen, &result, &error))
        return -1;
    // zenity answers 0 with the path, 1 for a cancel; anything else is a failure.
    if (result.timed_out || result.term_signal != 0 || (result.exit_status != 0 && result.exit_status != 1))
        return -1;
    // zenity ends the path with a newline, which would otherwise become part of the file name.
    while (!chosen->empty() && (chosen->back() == '\n' || chosen->back() == '\r'))
        chosen->pop_back();
    // A zero exit status with no path counts as a cancel, so 1 guarantees a non-empty string.
    return result.exit_status == 0 && !chosen->empty() ? 1 : 0;
}

// Common path of the pickers: checks the buffer, runs the dialog and copies the result. The buffer
// is emptied before the dialog starts, so a cancel or failure leaves an empty string, not old
// contents. A null or empty title is replaced by fallback_title, and a negative pattern count
// becomes 0.
int pick(Kind kind, const char* title, const char* fallback_title, const char* const* patterns, int pattern_count,
         const char* filter_description, char* buf, size_t cap)
{
    if (!buf || cap == 0)
        return -1;
    buf[0] = 0;
    std::string chosen;
    const int r = run_dialog(kind, title && *title ? title : fallback_title, patterns,
                             pattern_count > 0 ? pattern_count : 0, filter_description, &chosen);
    if (r == 1)
        std::snprintf(buf, cap, "%s", chosen.c_str());
    return r;
}

// Folds only A-Z, independent of the locale; bytes outside ASCII must match exactly.
bool iequal(const char* a, const char* b)
{
    for (; *a && *b; a++, b++) {
        const char x = *a >= 'A' && *a <= 'Z' ? char(*a + 32) : *a;
        const char y = *b >= 'A' && *b <= 'Z' ? char(*b + 32) : *b;
        if (x != y)
            return false;
    }
    // At least one string has ended here, so this holds only when both have: "cue" against "cues"
    // is false.
    return *a == *b;
}

} // namespace

bool launcher_native_file_picker_available(void)
{
    const char* x = plat_env_get("DISPLAY");
    const char* wl = plat_env_get("WAYLAND_DISPLAY");
    // Either an X11 or a Wayland display will do, but a variable set to an empty string counts as
    // unset.
    if (!(x && *x) && !(wl && *wl))
        return false;
    return !plat_find_on_path("zenity").empty();
}

int launcher_pick_rom(char* buf, size_t cap)
{
    return pick(OPEN_FILE, "Select game file", "Select game file", nullptr, 0, nullptr, buf, cap) == 1;
}

int launcher_try_pick_folder(const char* title, char* buf, size_t cap)
{
    return pick(SELECT_FOLDER, title, "Select folder", nullptr, 0, nullptr, buf, cap);
}

// Folds -1 into 0, so a caller that must tell a dialog that could not run from a cancel needs the
// "try" variant.
int launcher_pick_folder(const char* title, char* buf, size_t cap)
{
    return launcher_try_pick_folder(title, buf, cap) == 1;
}

bool launcher_picker_extension_allowed(const char* path, const char* const* patterns, int pattern_count)
{
    bool any = false, allowed = false;
    const char* name = path;
    // Cuts the path to its last component first, so a dot in a folder name is not taken for an
    // extension: "/games.v2/disc" has none, while "/games.v2/disc.CUE" gives ".CUE" and matches
    // "*.cue".
    for (const char* c = path; *c; c++)
        if (*c == '/' || *c == '\\')
            name = c + 1;
    const char* dot = std::strrchr(name, '.');
    for (int i = 0; patterns && i < pattern_count; i++) {
        const char* p = patterns[i];
        if (!p || !*p)
            continue;
        any = true;
        // The wildcards also admit names without a dot; "*.ext" needs one and is compared with the
        // text after the last dot.
        if (std::strcmp(p, "*") == 0 || std::strcmp(p, "*.*") == 0)
            allowed = true;
        else if (dot && p[0] == '*' && p[1] == '.' && iequal(p + 2, dot + 1))
            allowed = true;
    }
    // An array holding only null or empty entries restricts nothing, the same as no array.
    return !any || allowed;
}

int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* filter_description, char* buf, size_t cap)
{
    const int r = pick(OPEN_FILE, title, "Select file", patterns, pattern_count, filter_description, buf, cap);
    // Checks the chosen path again once the dialog has closed. Cancels and failures pass straight
    // through, as does any path when no patterns were given.
    if (r != 1 || pattern_count < 1 || launcher_picker_extension_allowed(buf, patterns, pattern_count))
        return r;
    plat_sdl_show_message(PLAT_SDL_MESSAGE_WARNING, title && *title ? title : "Select file",
                          "That file type is not allowed for this picker.\nPlease choose a file matching the filter "
                          "(for PlayStation discs, select the .cue sheet).");
    // A refused file is reported as 0, like a cancel; -1 would tell the page that the dialog could
    // not run and send it to its own browser.
    buf[0] = 0;
    return 0;
}

int launcher_pick_file(const char* title, const char* const* patterns, int pattern_count,
                       const char* filter_description, char* buf, size_t cap)
{
    return launcher_try_pick_file(title, patterns, pattern_count, filter_description, buf, cap) == 1;
}

// Unlike the open variant, the patterns serve only as the dialog's filter here: the returned name
// is not checked against them and no extension is added.
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* filter_description, char* buf, size_t cap)
{
    return pick(SAVE_FILE, title, "Save file", patterns, pattern_count, filter_description, buf, cap);
}

int launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                            const char* filter_description, char* buf, size_t cap)
{
    return launcher_try_pick_save_file(title, patterns, pattern_count, filter_description, buf, cap) == 1;
}

int launcher_file_picker_selftest(void)
{
    const char* v = plat_env_get("SKIFF_UI_PICKER_SELFTEST");
    if (!v || !*v || std::strcmp(v, "0") == 0 || std::strcmp(v, "false") == 0)
        return 0;
    const int available = launcher_native_file_picker_available() ? 1 : 0;
    std::printf("[picker-selftest] native_available=%d\n", available);
    char path[4096];
    // The dialog is tried even when the availability check said no, so the output shows both the
    // prediction and the actual result.
    const int got = launcher_pick_rom(path, sizeof path);
    std::printf("[picker-selftest] result=%d path=[%s]\n", got, got ? path : "");
    std::printf("[picker-selftest] builtin_fallback=%s\n", available ? "no" : "yes");
    std::fflush(stdout);
    return 1;
}
