// Fuzz target for the flat member readers over any server text: string, integer, boolean and
// strict string reads of a few keys (one an escape-heavy name), the wrapper, and the UTF-8
// safe copy. Reads must end within the text and every output stay terminated in its buffer.
#include <cstdint>
#include <cstring>
#include <string>

#include "netplay/lobby/lobby_json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    static const char* const keys[] = {"op", "text", "from_account", "slot", "ready", "a\"b"};
    for (const char* key : keys) {
        char small[4] = "", big[256] = ""; // a value that is no string leaves them as they were
        json_get_str(text.c_str(), key, small, sizeof small);
        json_get_str(text.c_str(), key, big, sizeof big);
        if (std::memchr(small, 0, sizeof small) == nullptr || std::memchr(big, 0, sizeof big) == nullptr)
            __builtin_trap();
        json_get_int(text.c_str(), key, -1);
        json_get_bool(text.c_str(), key, 2);
        psx_lobby_json_str(text.c_str(), key, big, sizeof big);
        if (json_get_mod_str(text.c_str(), key, big, sizeof big))
            json_token_ok(big), json_feats_ok(big);
    }
    char copy[64], esc[135];
    lobby_copy_text(copy, sizeof copy, text.c_str());
    if (lobby_json_escape(esc, 134, text.c_str()) > 134)
        __builtin_trap();
    return 0;
}
