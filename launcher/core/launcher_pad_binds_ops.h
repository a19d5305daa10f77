// The thirteen operations of a console's pad mapping layout, each passing the layout first and its
// own arguments unchanged to the mapping store's operation of the same name. LABEL names the
// label operation (some consoles call it "source").
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/core/launcher_pad_binds.h"

#define SKF_PAD_BINDS_DECLARE(P, LABEL)                                                                        \
    void P##_init(const char* path);                                                                           \
    void P##_##LABEL(const char* path, const char* key, int32_t control, char* out, size_t out_size);          \
    void P##_set(const char* path, const char* key, int32_t control, int32_t kind, int32_t code,               \
                 int32_t direction);                                                                           \
    void P##_reset(const char* path, const char* key);                                                         \
    void P##_remember(const char* path, const char* key, const char* name, int32_t deadzone);                  \
    void P##_save_profile(const char* path, const char* key, const char* name, int32_t custom,                 \
                          int32_t deadzone);                                                                   \
    void P##_rename(const char* path, const char* key, const char* name);                                      \
    void P##_delete(const char* path, const char* key);                                                        \
    int32_t P##_known_count(const char* path);                                                                 \
    int32_t P##_known_at(const char* path, int32_t index, char* key_out, size_t key_out_size, char* name_out,  \
                         size_t name_out_size);                                                                \
    void P##_name(const char* path, const char* key, char* out, size_t out_size);                              \
    int32_t P##_name_is_custom(const char* path, const char* key);                                             \
    int32_t P##_deadzone(const char* path, const char* key)

#define SKF_PAD_BINDS_DEFINE(P, LABEL, SPEC)                                                                   \
    void P##_init(const char* path) { skf_pad_binds_init(&SPEC, path); }                                       \
    void P##_##LABEL(const char* path, const char* key, int32_t control, char* out, size_t out_size)           \
    {                                                                                                          \
        skf_pad_binds_label(&SPEC, path, key, control, out, out_size);                                         \
    }                                                                                                          \
    void P##_set(const char* path, const char* key, int32_t control, int32_t kind, int32_t code,               \
                 int32_t direction)                                                                            \
    {                                                                                                          \
        skf_pad_binds_set(&SPEC, path, key, control, kind, code, direction);                                   \
    }                                                                                                          \
    void P##_reset(const char* path, const char* key) { skf_pad_binds_reset(&SPEC, path, key); }               \
    void P##_remember(const char* path, const char* key, const char* name, int32_t deadzone)                   \
    {                                                                                                          \
        skf_pad_binds_remember(&SPEC, path, key, name, deadzone);                                              \
    }                                                                                                          \
    void P##_save_profile(const char* path, const char* key, const char* name, int32_t custom,                 \
                          int32_t deadzone)                                                                    \
    {                                                                                                          \
        skf_pad_binds_save_profile(&SPEC, path, key, name, custom, deadzone);                                  \
    }                                                                                                          \
    void P##_rename(const char* path, const char* key, const char* name)                                       \
    {                                                                                                          \
        skf_pad_binds_rename(&SPEC, path, key, name);                                                          \
    }                                                                                                          \
    void P##_delete(const char* path, const char* key) { skf_pad_binds_delete(&SPEC, path, key); }             \
    int32_t P##_known_count(const char* path) { return skf_pad_binds_known_count(&SPEC, path); }               \
    int32_t P##_known_at(const char* path, int32_t index, char* key_out, size_t key_out_size, char* name_out,  \
                         size_t name_out_size)                                                                 \
    {                                                                                                          \
        return skf_pad_binds_known_at(&SPEC, path, index, key_out, key_out_size, name_out, name_out_size);     \
    }                                                                                                          \
    void P##_name(const char* path, const char* key, char* out, size_t out_size)                               \
    {                                                                                                          \
        skf_pad_binds_name(&SPEC, path, key, out, out_size);                                                   \
    }                                                                                                          \
    int32_t P##_name_is_custom(const char* path, const char* key)                                              \
    {                                                                                                          \
        return skf_pad_binds_name_is_custom(&SPEC, path, key);                                                 \
    }                                                                                                          \
    int32_t P##_deadzone(const char* path, const char* key) { return skf_pad_binds_deadzone(&SPEC, path, key); }
