// The third profile's bindings file ("input.cfg" unless given): two devices, the keyboard
// ("kb", 0) and the controller ("pad", 1, one mapping for every gamepad), each with 18 inputs
// of two bindings, written whole as "dev.input.idx=field" lines; display labels of bindings;
// and the profile's per-gamepad mapping layout for the store ("input.ini" beside input.cfg).
// Every operation with a path loads the file first when this process has not; every change
// publishes the whole file again. Interface thread only.
//
// A binding is a kind and a value: 0 none (-1), 1 key (SDL scancode), 2 gamepad button,
// 3/4 gamepad axis positive/negative, 5 raw joystick button, 6/7 raw joystick axis +/-.
#pragma once

#include <cstddef>
#include <cstdint>

#include "launcher/core/launcher_pad_binds_ops.h"

constexpr int SKF_N64_INPUTS = 18;

extern const char* const kN64InputKey[SKF_N64_INPUTS];
extern const PadBindsSpec kN64PadSpec;

// 0 when the file cannot be opened, else 1.
int32_t skf_n64_binds_init(const char* path);
// Out of range: kind 0, value -1 (each output when not null).
void skf_n64_binds_get(const char* path, uint32_t device, uint32_t input, uint32_t index, int32_t* out_kind,
                       int32_t* out_value);
void skf_n64_binds_set(const char* path, uint32_t device, uint32_t input, uint32_t index, int32_t kind,
                       int32_t value);
void skf_n64_binds_reset_device(const char* path, uint32_t device);
void skf_n64_binds_label(int32_t kind, int32_t value, char* buf, size_t size);
// "input.ini" in the folder of bindings_path.
void skf_n64_pad_binds_path(const char* bindings_path, char* dst, size_t dst_size);

SKF_PAD_BINDS_DECLARE(skf_n64_pad_binds, source);
