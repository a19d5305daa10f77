// The text of stored gamepad codes, as the binding grids, the shortcut table and the hotkey
// rows show them. Codes: 0 or below unbound; 1-99 button code - 1; 100-999 axis (code - 100) / 2,
// odd codes its positive direction; 1000 and up a chord, bit i of code - 1000 for button i.
#pragma once

#include <cstddef>

// The text of a code into out (cut to out_size); returns the length the text had.
int settings_pad_label(int code, char* out, size_t out_size);
// SDL's short name of a gamepad button with the console's words ("select", "l1", "r3"),
// "button" when SDL names none.
const char* settings_pad_button_label(int button);
bool settings_pad_button_is_select(int button);
