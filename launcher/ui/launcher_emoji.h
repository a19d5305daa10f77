// Colour emoji for the launcher's chat: sprites rendered by the emoji provider and placed in
// the font atlas as custom glyphs, the flag sheet, and the moderation list.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct EmojiSprite {
    uint32_t codepoint; // the private-use glyph the sprite is drawn as
    std::string text;   // the emoji's UTF-8 text
    int width, height;
    std::vector<uint8_t> rgba;
    bool ready;
    int rect_id; // the atlas rectangle, -1 for none
};

struct SkiffEmojiBitmap {
    int width, height;
    uint8_t* rgba; // owned by the provider until skiff_emoji_free
};

int skiff_emoji_render(const char* text, int len, int size, SkiffEmojiBitmap* out);
void skiff_emoji_free(SkiffEmojiBitmap* bitmap);
const char* skiff_emoji_backend_name(void);
int skiff_emoji_flags_load(const char* path);
bool skiff_emoji_flags_available(void);
void skiff_moderation_load(const char* folder);
