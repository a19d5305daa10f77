// The first-run set-up wizard: a modal over the pages until the user has supplied what the
// game needs (the build tools when the game builds code, a BIOS where the console uses one,
// the game image, and a prepared build where the host offers one), and the progress window
// shown instead while a set-up job runs. It keeps no state of its own: each frame its step
// follows from the model, and every change is a model operation. UI thread, inside the frame.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;

// The console kinds whose texts differ, from the console name (ASCII case ignored).
enum SetupConsoleKind { SETUP_CONSOLE_PSX, SETUP_CONSOLE_GBA, SETUP_CONSOLE_SNES, SETUP_CONSOLE_OTHER };
SetupConsoleKind setup_console_kind(const char* console_name);

void draw_setup_wizard_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_setup_progress_modal(LauncherModel* model, const LauncherTheme& theme);
void draw_setup_disc_frame(LauncherModel* model, const LauncherTheme& theme);

// The status of the progress window cut to two lines of width w: the text itself when it
// fits, else its longest prefix at a character boundary followed by "…" (into out).
const char* setup_progress_status_fit(const char* status, float width, char* out, size_t out_size);
// Why the media step's finish button is disabled (null: no reason known).
const char* setup_finish_disabled_reason(const LauncherModel* model);
