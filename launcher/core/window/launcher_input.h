// The launcher's gamepads: every frame the connected game controllers are listed and up to
// eight of them kept open (opened lazily on the first poll that lists them, closed when a poll
// no longer does), their gyro read when asked; and two questions about an open pad, its held
// buttons and whether it is at rest. UI thread only.
#pragma once

#include <cstdint>

struct LauncherPad {
    uint32_t instance_id; // this layer's device id
    char name[64];        // "Gamepad" when SDL has none
    char guid[40];        // GUID text, empty when unavailable
    int32_t gyro_valid;   // 1 when gyro_z was read this poll
    float gyro_z;         // the third gyro value as SDL reports it
};

// Lists up to min(capacity, 8) pads into pads (zeroed first); returns how many.
int launcher_input_poll(LauncherPad* pads, int capacity, int want_gyro);
// Bit i set while gamepad button i (0-25) is held; 0 for a pad not open.
uint32_t launcher_input_gamepad_button_mask(uint32_t instance_id);
// 1 when no button is held and every axis is within -7999..7999; also 1 for a pad not open.
int launcher_input_gamepad_at_rest(uint32_t instance_id);
void launcher_input_shutdown(void);
