// The launcher's text hook: every English interface text a page draws passes through
// launcher_i18n_text first, so that a translation has one place to go. This program shows
// English only, so the hook hands each text back as it is. Called every frame by the pages.
#pragma once

// The interface language code: "en".
const char* launcher_i18n_language(void);

// The text to show for an interface text: the text itself, "" for null (never null). Not
// to be kept beyond the frame.
const char* launcher_i18n_text(const char* text);
