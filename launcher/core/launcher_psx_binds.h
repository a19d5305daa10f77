// The console's keyboard bindings file ("keybinds.ini" unless the binding model passes
// another path): a primary and an alternate key for each of the 24 pad controls of five
// players, in the format the runtime reads at game start; and the console's gamepad mapping
// layout with the thin operations that pass it to the mapping store ("input.ini" beside the
// keyboard file). Every keyboard operation loads the file first when this process has not;
// every change publishes the whole file again. Interface thread only.
//
// Key codes: 0 unbound, 1-511 SDL scancodes, 513-517 mouse buttons 1-5.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/core/launcher_pad_binds_ops.h"

constexpr int SKF_PSX_PLAYERS = 5;
constexpr int SKF_PSX_CONTROLS = 24;

extern const char* const kPsxKbKeyName[SKF_PSX_CONTROLS];
extern const int32_t kPsxDefaults[SKF_PSX_CONTROLS];
extern const PadBindsSpec kPsxPadSpec;

void skf_psx_binds_init(const char* path);
int32_t skf_psx_binds_get(const char* path, uint32_t player, uint32_t control);
int32_t skf_psx_binds_get_slot(const char* path, uint32_t player, uint32_t control, int32_t slot);
// The alternate is cleared when it holds the code.
void skf_psx_binds_set(const char* path, uint32_t player, uint32_t control, int32_t code);
// Slot 1 sets the alternate (clearing the primary when it holds the code); any other slot the
// primary.
void skf_psx_binds_set_slot(const char* path, uint32_t player, uint32_t control, int32_t slot, int32_t code);
void skf_psx_binds_save(const char* path);
void skf_psx_binds_reset(const char* path, uint32_t player);
// Publishes the whole file; 0 when it cannot be written, else 1.
int psx_kb_write_ini(const char* path);
int32_t psx_kb_name_to_scancode(const char* text);
// "None" for 0, "Mouse1".."Mouse5", else SDL's name ("None" when it has none).
const char* psx_kb_scancode_to_name(int32_t code);

SKF_PAD_BINDS_DECLARE(skf_psx_pad_binds, label);
