// The second pad profile's gamepad mapping layout (twelve controls: d-pad, select, start, four
// face buttons, two shoulders) with its thin store operations, the translation of source
// tokens older configurations wrote into the store's tokens, and the interface's control
// order. The file path is the caller's. Interface thread only.
#pragma once

#include <cstdint>

#include "launcher/core/launcher_pad_binds_ops.h"

constexpr int SKF_SNES_PAD_CONTROLS = 12;

extern const char* const kSnesPadKeyName[SKF_SNES_PAD_CONTROLS];
extern const PadBindsSpec kSnesPadSpec;

// The store token of an old token (any case, whole), or null; the text is the table's own.
const char* skf_snes_pad_binds_legacy_token(const char* token);
// The store index of the interface's control index, -1 above 11.
int32_t skf_snes_pad_binds_index_from_ui(uint32_t ui_index);

SKF_PAD_BINDS_DECLARE(skf_snes_pad_binds, label);
