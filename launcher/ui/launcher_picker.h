// File pickers: one request type for every file, save-file and folder choice, answered by the
// desktop's dialog when it runs, else by the built-in browser drawn with Dear ImGui (its one
// state record is g_picker). Every request ends in exactly one call of its callback, with the
// chosen path or with null for a cancel. UI thread only.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct LauncherModel;
struct LauncherTheme;

using PickCallback = std::function<void(const char*)>;

struct PickRequest {
    int kind = 0; // 0 open a file, 1 save a file, 2 choose a folder
    std::string title; // empty: the kind's default
    std::vector<std::string> patterns; // "*.cue"; empty: any file
    std::string filter_label;
    std::string start_path; // for the built-in browser only
    bool embedded = false; // the browser is drawn inside the set-up wizard
    PickCallback on_pick;

    PickRequest() = default;
    PickRequest(PickRequest&&) = default;
    PickRequest& operator=(PickRequest&&) = default;
    PickRequest(const PickRequest&) = delete;
    PickRequest& operator=(const PickRequest&) = delete;
};

struct BuiltinPickerState {
    bool open = false;
    bool embedded = false;
    bool focus_name = false;
    int kind = 0;
    char title[96] = "Select file";
    char folder[1024] = {};
    char name[1024] = {};
    char error[256] = {};
    bool confirm_overwrite = false;
    std::vector<std::string> patterns;
    std::string filter_label;
    PickCallback on_pick;
};
extern BuiltinPickerState g_picker;

struct PickerEntry {
    std::string path;
    bool is_dir;
};

extern char g_pick_buf[512];
// Set once a desktop dialog failed to run; the game card then offers the built-in browser.
extern bool g_native_picker_failed;

void ui_pick(LauncherModel* model, PickRequest request);
void ui_pick_file(LauncherModel* model, const char* title, std::vector<std::string> patterns, const char* filter_label,
                  PickCallback on_pick);
void ui_pick_folder(LauncherModel* model, const char* title, PickCallback on_pick);
PickRequest rom_pick_request(LauncherModel* model, const char* title, const char* const* patterns, int pattern_count,
                             const char* filter_label, bool embedded);
void request_rom_picker(LauncherModel* model, const char* title, const char* const* patterns, int pattern_count,
                        const char* filter_label, bool embedded);
// Opens the built-in browser for the request. A browser still open is finished with null
// first, so its callback is called exactly once as well.
void open_builtin_picker(LauncherModel* model, PickRequest request);
// The browser's body for one frame (in_popup: inside "##builtin_picker_modal").
void draw_builtin_rom_picker_contents(LauncherModel* model, const LauncherTheme& theme, bool in_popup);
bool builtin_picker_matches(const char* path);
void builtin_picker_finish(const char* path);

// The entries the browser lists for folder (kind 2: folders only), sorted as shown; false
// when the folder cannot be opened.
bool builtin_picker_list(const char* folder, int kind, std::vector<PickerEntry>& out);
// The browser's confirm press (also reached from the button).
void builtin_picker_confirm(bool in_popup);
