// What the display card's two layouts share: the row form (muted label, control right-aligned
// with at least space_m before it), the checkbox and button rows built on it, and the rows
// both layouts draw the same way. Inside the DISPLAY card only.
#pragma once

#include "launcher/ui/launcher_settings.h"

struct LauncherModel;
struct LauncherTheme;

namespace display_rows {

const char* tr(const char* text);
// The label in text_dim, then the cursor moved right to leave w for the control.
void label(const char* text, float w, const LauncherTheme& theme);
// A checkbox row showing value; true when clicked (the caller changes the model).
bool checkbox(const char* text, const char* id, bool value, float w, const LauncherTheme& theme);
// A checkbox row over a settings field written directly; true when it changed.
bool checkbox_field(const char* text, const char* id, int& field, float w, const LauncherTheme& theme);
// A w x 30 button row with the translated caption under id; true when clicked.
bool button(const char* text, const char* id, const char* caption, float w, const LauncherTheme& theme);
// The tooltip of the last item after the normal delay (also_disabled: over a disabled one too).
void tip(const char* text, bool also_disabled = false);

void pipeline_rows(LauncherModel* model, const LauncherTheme& theme);
void fullscreen_row(LauncherModel* model, const LauncherTheme& theme);
void window_scale_row(LauncherModel* model, const LauncherTheme& theme);
void screen_layout_row(LauncherModel* model, const LauncherTheme& theme);
void integer_scale_row(LauncherModel* model, const LauncherTheme& theme);
void frame_blend_row(LauncherModel* model, const LauncherTheme& theme);
void affine_row(LauncherModel* model, const LauncherTheme& theme);
void run_ahead_row(LauncherModel* model, const LauncherTheme& theme);
void hd_rows(LauncherModel* model, const LauncherTheme& theme, bool extended);

} // namespace display_rows

// The extended layout's rows.
void draw_display_extended(LauncherModel* model, const LauncherTheme& theme);
