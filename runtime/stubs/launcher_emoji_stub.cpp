// Stand-in for colour emoji and moderation until they land: no emoji renders, there is no
// flag sheet and nothing is moderated.
#include "launcher/ui/launcher_emoji.h"

int skiff_emoji_render(const char*, int, int, SkiffEmojiBitmap*) { return 0; }
void skiff_emoji_free(SkiffEmojiBitmap*) {}
const char* skiff_emoji_backend_name(void) { return "none"; }
int skiff_emoji_flags_load(const char*) { return 0; }
bool skiff_emoji_flags_available(void) { return false; }
void skiff_moderation_load(const char*) {}
