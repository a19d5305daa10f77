// What the Dashboard and Settings cards share and the cards of this folder: the card frame
// that sizes to its content, the section heading, the tick/cross mark, the table row, the
// left ellipsis, the delayed tooltip, the text link, the availability of the optional
// panels, and the game, save and audio cards with the BIOS picker request. UI thread, inside
// the Dear ImGui frame; the cards read the model and change it only through its operations.
#pragma once

#include <cstddef>

struct LauncherModel;
struct LauncherTheme;
struct LauncherThemeColor;
struct ImVec4;

// ---- Card frame and small widgets ----

// A bordered child of the full width, as tall as what it held on the previous frame (Dear
// ImGui 1.86 has no child that sizes itself to its content); the first frame it is one line.
// Always pair with launcher_card_end. false: nothing to draw inside.
bool launcher_card_begin(const char* id, int window_flags = 0, float width = 0, bool border = true);
void launcher_card_end();
// A child of fixed height (fill mode) paired with launcher_card_end as well.
bool launcher_card_begin_fixed(const char* id, float width, float height, bool border, int window_flags = 0);

// Section heading: the accent bar and the caption letter by letter (single-byte text).
void eyebrow_tracked(const char* caption);
// A tick (ok) or cross one text line high; reserves an h x h square.
void state_mark(bool ok, const LauncherTheme& theme);
// One table row: muted key, value, and in the third column a mark when show_mark is set.
void kv_row(const char* key, const char* value, const LauncherTheme& theme, bool show_mark, bool ok);
// The text, or its end behind "…" so that it fits max_width; returns out.
char* elide_left(const char* text, float max_width, char* out, size_t out_size);

// A tooltip for the last item after 0.40 s of hovering (also while it is disabled), wrapped
// at wrap_width pixels when that is above 0.
void launcher_tooltip_delayed(const char* text, float wrap_width = 0);
// The last item's tooltip while it is hovered, disabled or not, at once.
void launcher_tooltip_now(const char* text);
// A text link: link colour, underlined while hovered, hand cursor; a click hands http and
// https addresses to the desktop's opener (anything else is ignored). True when clicked.
bool setup_url_link(const char* label, const char* url);
// Whether setup_url_link would hand the address on (http:// or https://, any case).
bool launcher_url_openable(const char* url);

// Theme colours in Dear ImGui's forms.
ImVec4 launcher_col(const LauncherThemeColor& c, float alpha_scale = 1.0f);
unsigned launcher_u32(const LauncherThemeColor& c, float alpha_scale = 1.0f);

// ---- The cards ----

// The game card (art, status or disc checklist, Browse, notices, the save row).
void panel_game_draw(LauncherModel* model, const LauncherTheme& theme);
// The disc checklist at width.
void draw_verdict_block(LauncherModel* model, const LauncherTheme& theme, float width);
// The save card: memory-card slots, or the SAVES card with the save row.
void panel_save_draw(LauncherModel* model, const LauncherTheme& theme);
// The password row and the battery-save row.
void draw_save_row(LauncherModel* model, const LauncherTheme& theme);
// The audio card and the localisation block.
void panel_audio_draw(LauncherModel* model, const LauncherTheme& theme);
void draw_audio_controls(LauncherModel* model, const LauncherTheme& theme);
// Asks for a BIOS file (embedded: inside the set-up wizard); the answer goes to
// launcher_model_request_bios_path.
void request_bios_picker(LauncherModel* model, const char* title, bool embedded);

// The game card's art height for a content height (exposed for tests).
float launcher_game_art_height(const LauncherModel* model, float content_height);

// Availability of the optional panels.
bool avail_identity(const LauncherModel* model);
bool avail_save(const LauncherModel* model);
bool avail_tpak(const LauncherModel* model);
bool avail_input(const LauncherModel* model);
bool avail_system(const LauncherModel* model);
bool avail_solar(const LauncherModel* model);

