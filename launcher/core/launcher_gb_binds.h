// The keyboard lines of the sixth profile's runner preferences ("runtime_prefs.ini" unless
// given): eight buttons with two key slots each, one line "keyboard.<button>.<slot>=key:<n>"
// (or "=none") per slot. A key belongs to at most one of the sixteen slots: setting one takes
// it from every other slot, and a loaded file whose slots share keys is settled by a fixed
// rule. A write replaces or appends only these sixteen lines and keeps every other line.
// A null path means memory only. Interface thread only.
#pragma once

#include <cstdint>

constexpr int SKF_GB_BUTTONS = 8;

extern const char* const kGbActionName[SKF_GB_BUTTONS];

void skf_gb_binds_init(const char* path);
int32_t skf_gb_binds_get(const char* path, uint32_t button);
int32_t skf_gb_binds_get_slot(const char* path, uint32_t button, uint32_t slot);
// Codes above 511 are refused; 0 unbinds.
void skf_gb_binds_set(const char* path, uint32_t button, int32_t code);
void skf_gb_binds_set_slot(const char* path, uint32_t button, uint32_t slot, int32_t code);
void skf_gb_binds_reset(const char* path);
// Clears code from every slot but the given one (slot 0, or any other value meaning slot 1).
void gb_take_key(int32_t code, uint32_t button, uint32_t slot);
// Rewrites the sixteen lines; 1 when the file was written.
int gb_write_prefs(const char* path);
