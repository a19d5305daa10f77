// What the set-up wizard's two files share (internal to launcher/ui): the resolved words,
// the wrap position of this frame and the small row helpers.
#pragma once

struct LauncherModel;
struct LauncherTheme;
struct LauncherThemeColor;

struct WizardText {
    const char* noun; // the medium's word, "ROM" when the host gives none
    const char* game; // the game's name, "this game" when the host gives none
};

// The wrap position of the wizard's window this frame.
extern float g_wizard_wrap;

const char* wz_tr(const char* text);
char wz_lower(char c);
void wz_wrapped(const char* text, const LauncherThemeColor& colour);
// "OK" in the good colour or "Needed" in the warning colour.
void wz_status_word(bool ok, const LauncherTheme& theme);
// A browse button with the wizard's frame padding (32 high).
bool wz_browse_button(const char* label, float width);
// The status and error lines.
void wz_status_lines(const LauncherModel* model, const LauncherTheme& theme);
// Ends the wizard's popup and draws the progress window in its place (a job has started).
void wz_show_progress_instead(LauncherModel* model, const LauncherTheme& theme);
// The media step: false when the popup was already ended (a job started or set-up finished).
bool setup_media_step(LauncherModel* model, const LauncherTheme& theme, const WizardText& text);
