// The gamepad mapping store: per console, which host gamepad sources press each pad control,
// one mapping for every pad ([mapping]) and one per physical pad ([mapping.<guid>], keyed by
// its SDL joystick GUID text) with the pad's display name ([gamepads]) and deadzone, all in
// one INI file ("input.ini" unless given) that the runtime also reads. Each store is bound to
// one console's pad layout (a PadBindsSpec); every operation takes the layout and the path
// first, loads the file when it is not the one in memory, and every change publishes the
// whole file again.
//
// Words: a "source" is a control's value as the runtime reads it: one SDL gamepad name
// ("dpup", "a", "leftx-") or several separated by commas, kept whole as written; labels show
// the first. "Managed" sections are the three the store writes; every other line of the file
// is kept in its order. Interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>

struct PadBindsSpec {
    const char* const* control_names; // lower-case file keys, control_count of them
    const char* const* default_sources;
    int32_t control_count; // only the first 24 are used
    int32_t dpad_count;    // d-pad controls the heal checks
    int32_t default_deadzone;
    int32_t key_width;        // column of the control keys; below 1: longest name, at least 11
    const char* seed_text;    // head of a new file; may be null
    const char* const* legacy_probes; // null-terminated line prefixes of the current format
    int32_t dpad_first;
};

constexpr int SKF_PAD_MAX_STORES = 4;
constexpr int SKF_PAD_MAX_MAPS = 16;
constexpr int SKF_PAD_CONTROLS = 24;

void skf_pad_binds_init(const PadBindsSpec* spec, const char* path);
// Deadzone negative: kept. The name replaces the stored one only when it is non-empty, not
// "Gamepad", and the stored one is not the user's own (or is empty).
void skf_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* key, const char* name,
                            int32_t deadzone);
// Deadzone negative: the pad layout's default.
void skf_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* key, const char* name,
                                int32_t custom, int32_t deadzone);
void skf_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* key, const char* name);
void skf_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* key);
// kind 1 a button, 2 an axis (direction's sign), anything else unbinds.
void skf_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* key, int32_t control, int32_t kind,
                       int32_t code, int32_t direction);
void skf_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* key);
void skf_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* key, int32_t control, char* out,
                         size_t out_size);
void skf_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* key, char* out, size_t out_size);
int32_t skf_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* key);
int32_t skf_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* key);
int32_t skf_pad_binds_known_count(const PadBindsSpec* spec, const char* path);
int32_t skf_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int32_t index, char* key_out,
                               size_t key_out_size, char* name_out, size_t name_out_size);
// The folder of base (up to its last "/" or backslash) followed by name.
void skf_pad_binds_sibling_path(const char* base, const char* name, char* out, size_t out_size);
// Frees every layout's store (a test that fills them leaves them as it found them).
void skf_pad_binds_forget_for_tests(void);

