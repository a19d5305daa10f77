// Stand-in for the host's hotkey bindings: every hotkey keeps its default key. The input
// mapping deletes this file.
#include "host/host_keymap.h"

void host_keymap_label(int binding, char* buf, size_t cap)
{
    static const char* const k_defaults[10] = {"Alt+Enter", "Tab", "Keypad +", "Keypad -", "F",
                                               "F8",        "F7",  "F6",       "F9",       "Ctrl+M"};
    const char* label = binding >= 0 && binding < 10 ? k_defaults[binding] : "";
    if (!buf || cap == 0)
        return;
    size_t i = 0;
    for (; label[i] && i + 1 < cap; i++)
        buf[i] = label[i];
    buf[i] = 0;
}
