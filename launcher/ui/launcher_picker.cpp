// The pickers' requests and the built-in browser's state, listing and confirm rules (see
// launcher_picker.h); the browser's drawing is launcher_picker_draw.cpp.
#include "launcher/ui/launcher_picker.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "launcher/core/launcher_model.h"
#include "launcher/core/window/launcher_pickers.h"
#include "platform/plat_dir.h"
#include "platform/plat_env.h"

namespace fs = std::filesystem;

// The one browser's whole state, shared with the drawing code. Opening and finishing replace it as
// a unit, so no field carries over from one request to the next.
BuiltinPickerState g_picker;
// Receives the desktop dialog's answer. The callback is handed a pointer into it, so a path that
// is needed after the next pick must be copied.
char g_pick_buf[512];
// Set by ui_pick, which does not clear it again; later requests still try the desktop dialog
// first.
bool g_native_picker_failed;

namespace {

// Touches ASCII letters only and ignores the locale, so the bytes of UTF-8 names pass through
// unchanged.
char lm_lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c + 32) : c; }

std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = (char)(c + 32);
    return s;
}

// Uses the error_code form, so a missing or unreadable path gives false instead of an exception.
// Links are followed to their target.
bool is_regular(const std::string& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}
bool is_dir(const std::string& p)
{
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// Text longer than cap - 1 bytes is cut, and the result is terminated either way.
void copy_to(char* dst, size_t cap, const std::string& s) { std::snprintf(dst, cap, "%s", s.c_str()); }

// An entry with its sort key: folders first, then the name's ASCII-lower-cased bytes (a
// prefix first).
struct Keyed {
    // The lower-cased name is stored once per entry, so the sort does not convert it again at each
    // comparison.
    std::string key;
    PickerEntry entry;
};
// A folder "b" comes before a file "a", and "abc" before "abcd". Names that differ only in ASCII
// case compare as equal, so their order among themselves is not fixed.
bool keyed_before(const Keyed& a, const Keyed& b)
{
    if (a.entry.is_dir != b.entry.is_dir)
        return a.entry.is_dir;
    return a.key.compare(b.key) < 0; // char_traits compares bytes as unsigned, a prefix first
}

// An absolute path here: a leading "/", a drive letter with a root folder, or a network root.
bool absolute_path(const char* s)
{
    if (s[0] == '/' || s[0] == '\\')
        return true;
    // "C:/x" passes, while "C:x" does not and is treated as relative. The tests stop at the first
    // mismatch, so a string as short as "C" is not read beyond its terminator.
    return ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) && s[1] == ':' && (s[2] == '/' || s[2] == '\\');
}

// The popup is closed while it is still the current one, before the callback runs. The path must
// not point into g_picker, because finishing resets that record first.
void finish_in(bool in_popup, const char* path)
{
    if (in_popup)
        ImGui::CloseCurrentPopup();
    builtin_picker_finish(path);
}

} // namespace

// Tests only the file name against the open request's patterns; a null path counts as an empty
// name. No patterns means that any file passes.
bool builtin_picker_matches(const char* path)
{
    if (g_picker.patterns.empty())
        return true;
    // The file-name part, compared ASCII-case-insensitively without copies: the browser asks
    // this for every file of the folder on every frame.
    const char* name = path ? path : "";
    for (const char* c = name; *c; c++)
        if (*c == '/')
            name = c + 1;
    const size_t n = std::strlen(name);
    auto same = [](const char* a, const char* b, size_t len) {
        for (size_t i = 0; i < len; i++)
            if (lm_lower(a[i]) != lm_lower(b[i]))
                return false;
        return true;
    };
    for (const std::string& p : g_picker.patterns) {
        if (p.empty() || p == "*" || p == "*.*")
            return true;
        if (p[0] == '*') {
            const size_t t = p.size() - 1;
            // For "*.cue" and "game.CUE", t is 4 and n is 8, so the last four characters are
            // compared and match. The length test keeps the start from falling before the name.
            // Only a leading star is a wildcard; elsewhere it is an ordinary character.
            if (n >= t && same(name + n - t, p.c_str() + 1, t))
                return true;
        } else if (p.size() == n && same(name, p.c_str(), n))
            return true;
    }
    return false;
}

void builtin_picker_finish(const char* path)
{
    // The callback is moved out and the state reset before the call, so the callback may open
    // another browser. Resetting afterwards would wipe that new request. It also means path has to
    // live outside g_picker.
    PickCallback cb = std::move(g_picker.on_pick);
    g_picker = BuiltinPickerState();
    if (cb)
        cb(path);
}

void open_builtin_picker(LauncherModel* model, PickRequest req)
{
    // Every pick gets exactly one answer: a browser still open is cancelled first.
    if (g_picker.open)
        builtin_picker_finish(nullptr);
    g_picker = BuiltinPickerState();
    g_picker.open = true;
    g_picker.kind = req.kind;
    g_picker.embedded = req.embedded;
    g_picker.patterns = std::move(req.patterns);
    g_picker.filter_label = std::move(req.filter_label);
    g_picker.on_pick = std::move(req.on_pick);
    const char* fallback = req.kind == 2 ? "Select folder" : req.kind == 1 ? "Save file" : "Select file";
    copy_to(g_picker.title, sizeof g_picker.title, req.title.empty() ? std::string(fallback) : req.title);

    std::string start;
    const char* appimage = plat_env_get("SKIFF_APPIMAGE_PATH");
    std::error_code ec;
    // The start is the first that applies: the request's own path, the model's game file, the
    // folder of the AppImage, HOME, then the current directory.
    if (is_regular(req.start_path) || is_dir(req.start_path))
        start = req.start_path;
    else if (model && is_regular(model->rom_path))
        start = model->rom_path;
    else if (appimage && *appimage && fs::status(fs::path(appimage).parent_path(), ec).type() != fs::file_type::none &&
             !ec && !fs::path(appimage).parent_path().empty())
        start = fs::path(appimage).parent_path().string();
    else if (const char* home = plat_env_get("HOME"))
        start = home;
    else
        start = fs::current_path(ec).string();
    // A start that is a file opens its folder. "/games/a.cue" lists "/games" and fills the name
    // with the full path, the form in which the list marks its selected row. A folder choice has
    // no use for the name.
    if (is_regular(start)) {
        if (req.kind != 2)
            copy_to(g_picker.name, sizeof g_picker.name, start);
        start = fs::path(start).parent_path().string();
    }
    // HOME, for one, may name a folder that does not exist; the current directory then takes its
    // place.
    copy_to(g_picker.folder, sizeof g_picker.folder, is_dir(start) ? start : fs::current_path(ec).string());
    // Asks the drawing code to put the keyboard focus in the name field once.
    g_picker.focus_name = true;
}

// Tries the desktop's dialog first and falls back to the built-in browser. The first answers
// before this function returns, the second on a later frame, so callers must not count on either
// timing.
void ui_pick(LauncherModel* model, PickRequest req)
{
    if (launcher_native_file_picker_available()) {
        // These pointers borrow from req.patterns, so req has to stay unmoved until the dialog has
        // returned.
        std::vector<const char*> pats;
        for (const std::string& p : req.patterns)
            pats.push_back(p.c_str());
        const char* title = req.title.empty() ? nullptr : req.title.c_str();
        const char* label = req.filter_label.empty() ? nullptr : req.filter_label.c_str();
        const char* const* pp = pats.empty() ? nullptr : pats.data();
        int r = -1;
        g_pick_buf[0] = 0;
        switch (req.kind) {
        case 0: r = launcher_try_pick_file(title, pp, (int)pats.size(), label, g_pick_buf, sizeof g_pick_buf); break;
        case 1: r = launcher_try_pick_save_file(title, pp, (int)pats.size(), label, g_pick_buf, sizeof g_pick_buf); break;
        case 2: r = launcher_try_pick_folder(title, g_pick_buf, sizeof g_pick_buf); break;
        default: break;
        }
        // 1 is a choice and 0 a cancel; both are final. Letting a cancel fall through would ask
        // the user a second time in the built-in browser.
        if (r == 1 || r == 0) {
            if (req.on_pick)
                req.on_pick(r == 1 ? g_pick_buf : nullptr);
            return;
        }
        g_native_picker_failed = true;
    }
    // The request holds the callback and cannot be copied, so it is handed over whole and must not
    // be used here afterwards.
    open_builtin_picker(model, std::move(req));
}

void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* filter_label,
                  PickCallback on_pick)
{
    PickRequest r;
    r.kind = 0;
    if (title)
        r.title = title;
    r.patterns = std::move(patterns);
    if (filter_label)
        r.filter_label = filter_label;
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick)
{
    PickRequest r;
    r.kind = 2;
    if (title)
        r.title = title;
    r.on_pick = std::move(on_pick);
    ui_pick(model, std::move(r));
}

// Builds the request without a callback, which the caller has to add. A null pattern array gives
// no patterns whatever the count, and null entries are skipped.
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int pattern_count,
                             const char* filter_label, bool embedded)
{
    PickRequest r;
    r.kind = 0;
    r.title = title && *title ? title : "Select game file";
    for (int i = 0; patterns && i < pattern_count; i++)
        if (patterns[i])
            r.patterns.emplace_back(patterns[i]);
    if (filter_label)
        r.filter_label = filter_label;
    // The hint counts only if it names an existing file and the model has no game file. With
    // neither, the start path stays empty and the browser finds its own.
    const char* hint = plat_env_get("SKIFF_DISC_HINT");
    if (model && is_regular(model->rom_path))
        r.start_path = model->rom_path;
    else if (hint && is_regular(hint))
        r.start_path = hint;
    r.embedded = embedded;
    return r;
}

void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int pattern_count,
                        const char* filter_label, bool embedded)
{
    PickRequest r = rom_pick_request(model, title, patterns, pattern_count, filter_label, embedded);
    r.on_pick = [model](const char* path) {
        if (path)
            launcher_model_set_rom(model, path);
    };
    ui_pick(model, std::move(r));
}

bool builtin_picker_list(const char* folder, int kind, std::vector<PickerEntry>& out)
{
    out.clear();
    struct Listing {
        int kind;
        std::string base;
        std::vector<Keyed> kept;
    } l{kind, folder ? folder : "", {}};
    // Adds a slash only where one is lacking, so "/games" becomes "/games/" and the root stays
    // "/".
    if (!l.base.empty() && l.base.back() != '/')
        l.base += '/';
    // The entries' types come from the listing itself; a link costs a status call to follow it.
    const int opened = plat_dir_each_entry(
        folder ? folder : "",
        [](void* user, const char* name, int dir, int file) {
            // The callback captures nothing; its state arrives through the user pointer.
            Listing& l = *static_cast<Listing*>(user);
            if (!dir && (l.kind == 2 || !file))
                return 1;
            std::string path = l.base + name;
            if (!dir && !builtin_picker_matches(path.c_str()))
                return 1;
            std::string key(name);
            for (char& c : key)
                c = lm_lower(c);
            l.kept.push_back({std::move(key), {std::move(path), dir != 0}});
            return 1;
        },
        &l);
    if (!opened)
        return false;
    // Pointers are sorted so that swaps do not move two strings and a flag each time. They stay
    // valid because kept no longer grows.
    std::vector<Keyed*> order;
    order.reserve(l.kept.size());
    for (Keyed& k : l.kept)
        order.push_back(&k);
    std::sort(order.begin(), order.end(), [](const Keyed* a, const Keyed* b) { return keyed_before(*a, *b); });
    out.reserve(l.kept.size());
    for (Keyed* k : order)
        out.push_back(std::move(k->entry));
    return true;
}

// Finishes the pick only if the choice passes the checks of its kind; otherwise it leaves a
// message in error and the browser stays open.
void builtin_picker_confirm(bool in_popup)
{
    BuiltinPickerState& p = g_picker;
    if (p.kind == 0) {
        if (is_regular(p.name) && builtin_picker_matches(p.name)) {
            // The copy is needed: finishing resets g_picker, which would empty p.name before the
            // callback reads it. The other two kinds copy for the same reason.
            const std::string chosen = p.name;
            finish_in(in_popup, chosen.c_str());
        } else if (!p.filter_label.empty())
            std::snprintf(p.error, sizeof p.error, "Select an existing file matching: %s", p.filter_label.c_str());
        else
            copy_to(p.error, sizeof p.error, "Select an existing file of the right type.");
        return;
    }
    if (p.kind == 1) {
        const fs::path named(p.name);
        // A name ending in a slash, such as "/saves/", has no file part and is refused like an
        // empty one.
        if (!p.name[0] || named.filename().empty()) {
            copy_to(p.error, sizeof p.error, "Type a file name to save as.");
            return;
        }
        // "slot.mcd" typed in "/saves" becomes "/saves/slot.mcd", while "/tmp/slot.mcd" is kept as
        // typed.
        const fs::path target = absolute_path(p.name) ? named : fs::path(p.folder) / named;
        const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(p.folder);
        if (!is_dir(parent.string())) {
            copy_to(p.error, sizeof p.error, "That folder does not exist.");
            return;
        }
        std::error_code ec;
        // The link itself is examined, not its target, so a link that leads nowhere still counts
        // as an existing file. The first press on such a name sets confirm_overwrite and asks; the
        // second passes here.
        if (!fs::exists(fs::symlink_status(target, ec)) || p.confirm_overwrite) {
            const std::string chosen = target.string();
            finish_in(in_popup, chosen.c_str());
            return;
        }
        p.confirm_overwrite = true;
        copy_to(p.error, sizeof p.error, "That file already exists. Press Overwrite to replace it.");
        return;
    }
    if (p.kind == 2) {
        if (is_dir(p.folder)) {
            const std::string chosen = p.folder;
            finish_in(in_popup, chosen.c_str());
        } else
            copy_to(p.error, sizeof p.error, "Open an existing folder first.");
    }
}
