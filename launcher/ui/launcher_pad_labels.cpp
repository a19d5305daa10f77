// Pad codes as text: buttons by SDL's names with the console's words, axes with their
// direction, chords joined by " + ".
#include "launcher/ui/launcher_pad_labels.h"

#include <cstdio>
#include <cstring>

#include "platform/sdl/plat_sdl_input.h"

// Turns stored pad codes into the text shown for a binding. The code's range selects a button, an
// axis with its sign or a chord, and both the button and chord forms get their names here, with a
// few SDL names swapped for console words. An unnamed button still gets a word, so callers never
// see null or empty text.
const char* settings_pad_button_label(int button)
{
    static const char* const kRenamed[][2] = {{"back", "select"},       {"leftstick", "l3"}, {"rightstick", "r3"},
                                              {"leftshoulder", "l1"},   {"rightshoulder", "r1"}};
    const char* name = plat_sdl_gamepad_button_name(button);
    if (!name || !*name)
        return "button";
    for (const auto& row : kRenamed)
        if (std::strcmp(name, row[0]) == 0)
            return row[1];
    return name;
}

bool settings_pad_button_is_select(int button) { return std::strcmp(settings_pad_button_label(button), "select") == 0; }

int settings_pad_label(int code, char* out, size_t out_size)
{
    char text[96];
    text[0] = 0;
    if (code >= 1 && code <= 99) {
        std::snprintf(text, sizeof text, "%s", settings_pad_button_label(code - 1));
    } else if (code >= 100 && code <= 999) {
        // Two codes share an axis: 102 is axis 1 with "-", 103 is axis 1 with "+".
        const char* axis = plat_sdl_gamepad_axis_name((code - 100) / 2);
        std::snprintf(text, sizeof text, "%s%c", axis && *axis ? axis : "axis", (code & 1) ? '+' : '-');
    } else if (code >= 1000) {
        // Code 1005 leaves 5, bits 0 and 2, so buttons 0 and 2 are joined.
        const unsigned bits = unsigned(code - 1000);
        size_t used = 0;
        for (int b = 0; b < 32; b++) {
            if (!(bits & (1u << b)))
                continue;
            const int n = std::snprintf(text + used, sizeof text - used, "%s%s", used ? " + " : "",
                                        settings_pad_button_label(b));
            if (n < 0 || used + size_t(n) >= sizeof text) {
                text[used] = 0; // this label does not fit whole: the text ends before it
                break;
            }
            used += size_t(n);
        }
    }
    if (!text[0])
        std::snprintf(text, sizeof text, "(unbound)");
    // The length is that of the whole text, even when out is cut or absent.
    return out && out_size ? std::snprintf(out, out_size, "%s", text) : int(std::strlen(text));
}
