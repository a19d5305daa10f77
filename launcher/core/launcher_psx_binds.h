// The console's keyboard bindings file ("keybinds.ini" unless the binding model passes
// another path): a primary and an alternate key for each of the 24 pad controls of five
// players, in the format the runtime reads at game start; and the console's gamepad mapping
// spec with the thin operations that pass it to the mapping store ("input.ini" beside the
// keyboard file). Every keyboard operation loads the file first when this process has not;
// every change publishes the whole file again. Interface thread only.
//
// Key codes: 0 unbound, 1-511 SDL scancodes, 513-517 mouse buttons 1-5.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/core/launcher_pad_binds.h"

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

void skf_psx_pad_binds_init(const char* path);
void skf_psx_pad_binds_label(const char* path, const char* key, int32_t control, char* out, size_t out_size);
void skf_psx_pad_binds_set(const char* path, const char* key, int32_t control, int32_t kind, int32_t code,
                           int32_t direction);
void skf_psx_pad_binds_reset(const char* path, const char* key);
void skf_psx_pad_binds_remember(const char* path, const char* key, const char* name, int32_t deadzone);
void skf_psx_pad_binds_save_profile(const char* path, const char* key, const char* name, int32_t custom,
                                    int32_t deadzone);
void skf_psx_pad_binds_rename(const char* path, const char* key, const char* name);
void skf_psx_pad_binds_delete(const char* path, const char* key);
int32_t skf_psx_pad_binds_known_count(const char* path);
int32_t skf_psx_pad_binds_known_at(const char* path, int32_t index, char* key_out, size_t key_out_size,
                                   char* name_out, size_t name_out_size);
void skf_psx_pad_binds_name(const char* path, const char* key, char* out, size_t out_size);
int32_t skf_psx_pad_binds_name_is_custom(const char* path, const char* key);
int32_t skf_psx_pad_binds_deadzone(const char* path, const char* key);
