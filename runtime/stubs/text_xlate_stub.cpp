// Stand-in for the game-text translation until it lands: no translation is active. The
// translation layer deletes this file.
#include "mods/runtime/text_xlate.h"

void text_xlate_init(const char*, const char*) {}
void text_xlate_on_dispatch(CPUState*, u32) {}
void text_xlate_vram_upload(int, int, int, int) {}
