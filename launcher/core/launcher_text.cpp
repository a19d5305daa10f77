// The launcher's text hook (see launcher_text.h): English only, so texts pass unchanged.
#include "launcher/core/launcher_text.h"

const char* launcher_i18n_language(void) { return "en"; }

const char* launcher_i18n_text(const char* text) { return text ? text : ""; }
