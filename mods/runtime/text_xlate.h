// Game-text translation: told of every dispatch (to capture and apply translated text)
// and of every CPU-to-VRAM rectangle (to patch glyphs). Not built yet:
// runtime/stubs/text_xlate_stub.cpp stands in with no translation active.
#pragma once

#include "runtime/core/cpu/cpu_state.h"

// Prepares translation for a language (project root and language code as texts).
void text_xlate_init(const char* project_root, const char* language);
void text_xlate_on_dispatch(CPUState* cpu, u32 pc);
void text_xlate_vram_upload(int x, int y, int w, int h);
