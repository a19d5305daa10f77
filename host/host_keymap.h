// The host's hotkey bindings as their owners show them. Not built yet:
// runtime/stubs/host_keymap_stub.cpp stands in with every hotkey on its default key.
#pragma once

#include <cstddef>

enum { HOST_KEYMAP_REWIND = 5, HOST_KEYMAP_SAVESTATE_MENU = 6 };
// Writes the key label of hotkey binding (5 rewind "F8", 6 save-state menu "F7", ...), or
// an empty text when it is unbound.
void host_keymap_label(int binding, char* buf, size_t cap);
