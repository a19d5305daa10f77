// Game-text translation: TOML tables of the chosen language replace the game's text as it
// runs. Start-up loads the tables (text_xlate_init) and switches the language the launcher
// chose (text_xlate_set_language); the dispatcher tells it of every guest function entered,
// where strings in a0-a3 are captured and translated and the address-bound patches applied;
// the GPU tells it of every CPU-to-VRAM rectangle, where pixel patches apply; the debug server
// reads its reports. All entry points are meant for the main thread.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Sets the language (PSX_LANG wins, a null or empty one keeps the current), the folder
// "translations" under project_root, reads PSX_XLATE_CAPTURE and loads the tables.
void text_xlate_init(const char* project_root, const char* language);
// Switches to language (PSX_LANG wins; null is the empty, native code) and reloads when it
// changed.
void text_xlate_set_language(const char* language);
void text_xlate_on_dispatch(CPUState* cpu, u32 pc);
void text_xlate_vram_upload(int x, int y, int w, int h);
// The debug server's report for command (null: "stats"; "glyph", "reload", "vpatch", "todo",
// anything else the captured strings), as JSON without spaces. Returns the report's full
// length, above size when it was cut, or 0 for a null buffer or a size below 1.
int text_xlate_debug_json(const char* command, char* buffer, int size);
