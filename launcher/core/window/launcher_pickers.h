// The desktop's file pickers for the launcher's pages: a game file, a folder, a file matching
// patterns and a file name to save to, asked of zenity (started from an argument vector,
// never a shell line). Every call empties the caller's buffer first and writes the chosen path
// cut to fit, NUL-terminated. "Try" variants return -1 for a missing buffer or zero capacity
// and when the dialog cannot run or ends abnormally (the pages then use their own browser), 0
// for a cancel or no path, 1 for a path; the plain variants return 0 or 1. The dialogs are
// modal: they block the UI thread until closed.
#pragma once

#include <cstddef>

// Whether zenity is on PATH and a display is there to show it on.
bool launcher_native_file_picker_available(void);
int launcher_pick_rom(char* buf, size_t cap);
int launcher_try_pick_folder(const char* title, char* buf, size_t cap);
int launcher_pick_folder(const char* title, char* buf, size_t cap);
// patterns such as "*.cue"; a chosen file whose extension no pattern allows is refused with a
// warning box and an empty result (0).
int launcher_try_pick_file(const char* title, const char* const* patterns, int pattern_count,
                           const char* filter_description, char* buf, size_t cap);
int launcher_pick_file(const char* title, const char* const* patterns, int pattern_count,
                       const char* filter_description, char* buf, size_t cap);
int launcher_try_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                                const char* filter_description, char* buf, size_t cap);
int launcher_pick_save_file(const char* title, const char* const* patterns, int pattern_count,
                            const char* filter_description, char* buf, size_t cap);
// Whether the file name's extension is one the patterns allow ("*", "*.*" or "*.ext" in any
// letter case); true without patterns.
bool launcher_picker_extension_allowed(const char* path, const char* const* patterns, int pattern_count);
// With SKIFF_UI_PICKER_SELFTEST set (not "", "0" or "false"): opens the game-file dialog,
// prints three "[picker-selftest]" lines to standard output and returns 1; else 0.
int launcher_file_picker_selftest(void);
