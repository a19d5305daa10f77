// The chat report's JSON text: fixed members in their order, then the reported message ids.
// Every cut falls before an escape and on a code point boundary, so the text stays JSON
// in valid UTF-8.
#include "netplay/lib/sknt_chat_filter.h"

#include "netplay/lib/sknt_utf8.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr size_t k_note_bytes = 500;
constexpr size_t k_value_bytes = 1024; // an escaped value stays below this
constexpr size_t k_id_bytes = 96;      // an escaped id and its NUL

// text (cut to limit bytes first) escaped, stopping before an escape that would make it
// reach cap bytes.
std::string escaped(const char* text, size_t limit, size_t cap)
{
    size_t n = std::strlen(text);
    if (n > limit)
        n = sknt_utf8_cut(text, limit);
    std::string out;
    for (size_t i = 0; i < n;) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        std::string piece;
        size_t used = 1;
        if (c == '\t')
            piece = "\\t";
        else if (c == '\n')
            piece = "\\n";
        else if (c == '\r')
            piece = "\\r";
        else if (c == '"' || c == '\\')
            piece = std::string("\\") + char(c);
        else if (c < 32) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", c);
            piece = hex;
        } else {
            while (c >= 0x80 && i + used < n && (static_cast<unsigned char>(text[i + used]) & 0xC0) == 0x80)
                ++used; // a whole sequence or nothing
            piece.assign(text + i, used);
        }
        if (out.size() + piece.size() >= cap)
            break;
        out += piece;
        i += used;
    }
    return out;
}

} // namespace

int sknt_chat_report_build(char* out, size_t out_size, const char* const* message_ids, int count,
                           const char* reason, const char* note, const char* const* context)
{
    if (count <= 0 || out_size < 64 || !message_ids || !out)
        return 0;
    static const char* const k_context[6] = { "game", "game_version", "platform", "server", "lobby", "scope" };
    std::string text = "{\"op\":\"chat_report\",\"v\":1,";
    auto member = [&text](const char* name, const std::string& value) {
        text += "\"";
        text += name;
        text += "\":\"" + value + "\",";
    };
    member("reason", escaped(reason && reason[0] ? reason : "other", SIZE_MAX, k_value_bytes));
    member("note", escaped(note ? note : "", k_note_bytes, k_value_bytes));
    for (int i = 0; i < 6; ++i) {
        const char* value = context && context[i] ? context[i] : "";
        member(k_context[i], escaped(value, SIZE_MAX, k_value_bytes));
    }
    text += "\"mids\":[";
    int written = 0;
    for (int i = 0; i < count && i < 16; ++i) {
        if (!message_ids[i] || !message_ids[i][0])
            continue;
        text += written ? ",\"" : "\"";
        text += escaped(message_ids[i], k_id_bytes - 1, k_id_bytes) + "\"";
        ++written;
    }
    text += "]}";
    if (!written || text.size() + 1 > out_size)
        return 0;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return int(text.size());
}
