// The emoji sprites and the display form of texts (see launcher_emoji.h): the scan finds each
// sequence, the lookup gives its sprite, and a sequence seen for the first time is rendered at
// once, visible from the next font build. A sequence whose render failed is remembered and
// never rendered again.
#include "launcher/ui/launcher_emoji.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

std::vector<EmojiSprite> g_emoji_sprites;
std::unordered_map<std::string, int> g_emoji_lookup;
int g_emoji_px = -1;
size_t g_emoji_sprite_bytes = 0;
bool g_emoji_atlas_dirty = false;
ImFont* g_emoji_font = nullptr;

namespace {

constexpr size_t k_sprite_char_bytes = 3; // U+E000.. in UTF-8

bool is_continuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// An output buffer that never holds a partial character at its end.
struct Out {
    char* buf;
    size_t size, used;
    bool full;

    // Appends n bytes, or as many whole characters of them as fit before the terminator.
    void append(const char* src, size_t n)
    {
        if (full)
            return;
        const size_t room = size - 1 - used;
        size_t take = n;
        if (n > room) {
            take = room;
            for (int back = 0; back < 3 && take > 0 && is_continuation(uint8_t(src[take])); back++)
                take--;
            full = true;
        }
        std::memcpy(buf + used, src, take);
        used += take;
    }
};

// The sprite code point of a sequence, rendering it the first time; 0 for none.
int sprite_for(const char* seq, size_t n)
{
    std::string key(seq, n);
    const auto it = g_emoji_lookup.find(key);
    if (it != g_emoji_lookup.end()) {
        const EmojiSprite& s = g_emoji_sprites[size_t(it->second)];
        return s.ready ? s.codepoint : 0;
    }
    if (g_emoji_sprites.size() >= LAUNCHER_EMOJI_MAX_SPRITES || g_emoji_sprite_bytes > LAUNCHER_EMOJI_MAX_SPRITE_BYTES)
        return 0;
    EmojiSprite s{};
    s.codepoint = LAUNCHER_EMOJI_FIRST_CODEPOINT + int(g_emoji_sprites.size());
    s.atlas_rect = -1;
    s.sequence = std::move(key);
    if (launcher_emoji_render_sprite(s, g_emoji_px))
        g_emoji_atlas_dirty = true;
    const int cp = s.ready ? s.codepoint : 0;
    g_emoji_lookup.emplace(s.sequence, int(g_emoji_sprites.size()));
    g_emoji_sprites.push_back(std::move(s));
    return cp;
}

// Typed characters held back from Dear ImGui, the frame before which they arrived, and how many
// bytes passed on to Dear ImGui after them in that frame (typed in after them, so the held ones
// go in before those).
std::string s_held;
int s_held_frame = -1;
size_t s_held_tail = 0;

int frame_count() { return ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0; }

bool held_back(uint32_t cp) { return cp > 0xFFFF || cp == 0x200D || cp == 0xFE0F || cp == 0x20E3; }

// The whole text of the input becomes display, the cursor and selection at cursor. A cursor
// inside a sequence that became one glyph is measured on a text the glyph no longer splits, so
// it is kept at the end of the new text at most.
void replace_text(ImGuiInputTextCallbackData* data, const char* display, int cursor)
{
    const int len = int(std::strlen(display));
    if (cursor > len)
        cursor = len;
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, display);
    data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
}

int clamped_cursor(const ImGuiInputTextCallbackData* data)
{
    int cursor = data->CursorPos;
    if (cursor < 0)
        cursor = 0;
    if (cursor > data->BufTextLen)
        cursor = data->BufTextLen;
    if (cursor > int(LAUNCHER_EMOJI_RESTORE_BYTES) - 1)
        cursor = int(LAUNCHER_EMOJI_RESTORE_BYTES) - 1;
    return cursor;
}

// Puts the held characters in at the cursor, before what was typed after them, the text then in
// its display form; true when it did.
bool insert_held(ImGuiInputTextCallbackData* data)
{
    const std::string held = std::move(s_held);
    s_held.clear();
    if (held.empty() || s_held_frame != frame_count() - 1)
        return false;
    int cursor = clamped_cursor(data);
    cursor -= int(std::min(s_held_tail, size_t(cursor)));
    char part[LAUNCHER_EMOJI_RESTORE_BYTES];
    const std::string before(data->Buf, size_t(cursor)), after(data->Buf + cursor);
    emoji_restore(before.c_str(), part);
    const std::string head = part + held;
    emoji_restore(after.c_str(), part);
    const std::string whole = head + part;
    char display[LAUNCHER_EMOJI_RESTORE_BYTES], head_display[LAUNCHER_EMOJI_RESTORE_BYTES];
    emoji_display(whole.c_str(), display, sizeof display);
    emoji_display(head.c_str(), head_display, sizeof head_display);
    if (data->BufSize <= 0 || std::strlen(display) >= size_t(data->BufSize))
        return false;
    replace_text(data, display, int(std::strlen(head_display)));
    return true;
}

} // namespace

void emoji_text_event_filter(const char* text, char* out, size_t out_size)
{
    if (!out || out_size == 0)
        return;
    const int frame = frame_count();
    if (s_held_frame != frame) {
        s_held.clear();
        s_held_tail = 0;
    }
    s_held_frame = frame;
    size_t used = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    while (*p) {
        size_t n = 1;
        uint32_t cp = p[0];
        if (p[0] >= 0xC0 && p[0] <= 0xF7) {
            n = p[0] >= 0xF0 ? 4 : p[0] >= 0xE0 ? 3 : 2;
            cp = p[0] & (0x3F >> (n - 1));
            for (size_t i = 1; i < n; i++) {
                if (!is_continuation(p[i])) {
                    n = 1;
                    break;
                }
                cp = (cp << 6) | (p[i] & 0x3F);
            }
        }
        if (n > 1 && held_back(cp))
            s_held.append(reinterpret_cast<const char*>(p), n);
        else if (used + n < out_size) {
            std::memcpy(out + used, p, n);
            used += n;
            if (!s_held.empty())
                s_held_tail += n;
        }
        p += n;
    }
    out[used] = 0;
}

void emoji_display(const char* text, char* out, size_t out_size)
{
    if (!out || out_size == 0)
        return;
    Out o{out, out_size, 0, false};
    const uint64_t len = text ? std::strlen(text) : 0;
    uint64_t p = 0;
    while (p < len && !o.full) {
        uint64_t s = len, n = 0;
        if (!skiff_emoji_scan(text, len, p, &s, &n))
            s = len;
        o.append(text + p, size_t(s - p));
        if (s >= len || o.full)
            break;
        const int cp = g_emoji_px >= 1 ? sprite_for(text + s, size_t(n)) : 0;
        if (cp) {
            if (o.used + k_sprite_char_bytes >= o.size)
                break;
            o.buf[o.used++] = char(0xE0 | (cp >> 12));
            o.buf[o.used++] = char(0x80 | ((cp >> 6) & 0x3F));
            o.buf[o.used++] = char(0x80 | (cp & 0x3F));
        } else {
            o.append(text + s, size_t(n));
        }
        p = s + n;
    }
    out[o.used] = 0;
}

void emoji_restore(const char* text, char* out)
{
    size_t used = 0;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(text ? text : "");
    const uint8_t* end = p + std::strlen(reinterpret_cast<const char*>(p));
    const int last = LAUNCHER_EMOJI_FIRST_CODEPOINT + int(g_emoji_sprites.size());
    while (p < end) {
        const size_t left = size_t(end - p);
        size_t n = 1;
        if (p[0] >= 0xC0 && p[0] <= 0xDF && left >= 2)
            n = 2;
        else if (p[0] >= 0xE0 && p[0] <= 0xEF && left >= 3)
            n = 3;
        else if (p[0] >= 0xF0 && p[0] <= 0xF7 && left >= 4)
            n = 4;
        const char* piece = reinterpret_cast<const char*>(p);
        size_t piece_len = n;
        if (n == k_sprite_char_bytes) {
            const int cp = ((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F);
            if (cp >= LAUNCHER_EMOJI_FIRST_CODEPOINT && cp < last) {
                const std::string& seq = g_emoji_sprites[size_t(cp - LAUNCHER_EMOJI_FIRST_CODEPOINT)].sequence;
                piece = seq.data();
                piece_len = seq.size();
            }
        }
        if (used + piece_len > LAUNCHER_EMOJI_RESTORE_BYTES - 1)
            break;
        std::memcpy(out + used, piece, piece_len);
        used += piece_len;
        p += n;
    }
    out[used] = 0;
}

int emoji_input_callback(ImGuiInputTextCallbackData* data)
{
    if (!data || !data->Buf)
        return 0;
    if (data->EventFlag == ImGuiInputTextFlags_CallbackAlways) {
        insert_held(data);
        return 0;
    }
    if (data->EventFlag != ImGuiInputTextFlags_CallbackEdit)
        return 0;
    // Dear ImGui gives a frame one callback: characters passed on with the held ones make it the
    // edit's, and the held ones go in there.
    if (insert_held(data))
        return 0;
    char raw[LAUNCHER_EMOJI_RESTORE_BYTES], display[LAUNCHER_EMOJI_RESTORE_BYTES];
    emoji_restore(data->Buf, raw);
    emoji_display(raw, display, sizeof display);
    if (std::strcmp(display, data->Buf) == 0)
        return 0;
    if (data->BufSize <= 0 || std::strlen(display) >= size_t(data->BufSize))
        return 0;
    const int cursor = clamped_cursor(data);
    char before[LAUNCHER_EMOJI_RESTORE_BYTES], before_raw[LAUNCHER_EMOJI_RESTORE_BYTES];
    std::memcpy(before, data->Buf, size_t(cursor));
    before[cursor] = 0;
    emoji_restore(before, before_raw);
    emoji_display(before_raw, before, sizeof before);
    replace_text(data, display, int(std::strlen(before)));
    return 0;
}

bool launcher_emoji_render_sprite(EmojiSprite& sprite, int px)
{
    sprite.ready = false;
    sprite.rgba.clear();
    EmojiBitmap bm{};
    if (!skiff_emoji_render(sprite.sequence.data(), sprite.sequence.size(), px, &bm))
        return false;
    sprite.width = bm.width;
    sprite.height = bm.height;
    sprite.rgba.assign(bm.pixels, bm.pixels + size_t(bm.width) * size_t(bm.height) * 4);
    sprite.ready = true;
    skiff_emoji_free(&bm);
    g_emoji_sprite_bytes += sprite.rgba.size();
    return true;
}

void launcher_emoji_reset(void)
{
    g_emoji_sprites.clear();
    g_emoji_lookup.clear();
    g_emoji_lookup.max_load_factor(1.0f);
    g_emoji_sprite_bytes = 0;
    g_emoji_atlas_dirty = false;
    s_held.clear();
    s_held_frame = -1;
}
