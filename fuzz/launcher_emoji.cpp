// Fuzz target for the emoji handling of texts other players write (chat lines, names): every
// sequence the scan finds, the display form into a buffer of the size the first byte gives,
// its restoring, and the chat input's edit callback over the display form. Sequences stay
// inside the text and move forward; the display form is terminated inside its buffer and, for
// well-formed text, well-formed (cut between characters); the callback leaves a terminated
// text that fits its buffer.
#include "launcher/core/emoji/skiff_emoji.h"
#include "launcher/ui/launcher_emoji.h"

#include <imgui.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Lead bytes each with their continuation bytes (the encoder's forms, overlong ones too).
bool well_formed(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        const uint8_t b = uint8_t(s[i]);
        const size_t n = b < 0x80 ? 1 : b >= 0xC0 && b <= 0xDF ? 2 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xF0 && b <= 0xF7 ? 4 : 0;
        if (n == 0 || i + n > s.size())
            return false;
        for (size_t k = 1; k < n; k++)
            if ((uint8_t(s[i + k]) & 0xC0) != 0x80)
                return false;
        i += n;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t out_size = 1 + data[0] % 200;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Sprites render at a small size; the bounds stop the cache growing past them.
    g_emoji_px = 6;

    uint64_t pos = 0, s = 0, n = 0;
    while (skiff_emoji_scan(text.data(), text.size(), pos, &s, &n)) {
        if (s < pos || n == 0 || s + n > text.size())
            std::abort();
        pos = s + n;
    }
    char first = 0, second = 0;
    if (skiff_emoji_flags_code(text.data(), text.size(), &first, &second) && (first < 'A' || second > 'Z'))
        std::abort();

    const std::string c_text(text.c_str()); // up to the first NUL, as the callers pass it
    char shown[256];
    emoji_display(c_text.c_str(), shown, out_size);
    const size_t len = strnlen(shown, out_size);
    if (len >= out_size)
        std::abort();
    // Cuts fall between characters: well-formed text gives well-formed text.
    if (well_formed(c_text) && !well_formed(std::string(shown, len)))
        std::abort();
    char raw[LAUNCHER_EMOJI_RESTORE_BYTES];
    emoji_restore(shown, raw);
    if (strnlen(raw, sizeof raw) >= sizeof raw)
        std::abort();

    char buf[256];
    std::snprintf(buf, sizeof buf, "%s", c_text.c_str());
    ImGuiInputTextCallbackData d{};
    d.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    d.Buf = buf;
    d.BufSize = int(sizeof buf);
    d.BufTextLen = int(std::strlen(buf));
    d.CursorPos = d.BufTextLen > 0 ? int(data[0]) % (d.BufTextLen + 1) : 0;
    emoji_input_callback(&d);
    if (strnlen(buf, sizeof buf) >= sizeof buf || d.BufTextLen != int(std::strlen(buf)) || d.CursorPos < 0 ||
        d.CursorPos > d.BufTextLen)
        std::abort();
    return 0;
}
