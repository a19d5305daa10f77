// The generic two-player keyboard bindings: sixteen buttons for each of two players in
// "keybinds.ini" (in the folder of the given path, the working folder without one), for the
// consoles that have no binding module of their own. A process-wide table of SDL scancodes
// (0 unbound) with defaults, the file's reader and whole-file writer, and a keyboard state
// turned into the button word of that console's pad. Interface thread only.
#pragma once

#include <cstdint>

constexpr int SKIFFUI_KEYBINDS_BUTTONS = 16;

struct SkiffuiKeybinds {
    int32_t player[2][SKIFFUI_KEYBINDS_BUTTONS];
};

// Reads the file when it exists, else writes the default one; 0 when it can be neither read
// nor written, else 1.
int skiffui_keybinds_init(const char* path);
SkiffuiKeybinds* skiffui_keybinds_get(void);
int skiffui_keybinds_button_count(void);
const char* skiffui_keybinds_button_name(int row); // "?" above 15
// Player 2 is the second record, any other value the first.
int32_t skiffui_keybinds_get_button(int player, int row);
void skiffui_keybinds_set_button(int player, int row, int32_t code);
void skiffui_keybinds_reset_player(int player);
// Publishes the whole file; 0 when it cannot be written.
int skiffui_keybinds_save(void);
// Bits 0 r, 1 l, 2 x, 3 a, 4 right, 5 left, 6 down, 7 up, 8 start, 9 select, 10 y, 11 b.
uint16_t skiffui_keybinds_read_player(const uint8_t* key_state, int player);
