// Colour emoji in the launcher's Dear ImGui text. The fonts have no colour glyphs, so each
// emoji sequence met in a text is rendered once (launcher/core/emoji) into a sprite, which the
// font build (launcher_fonts.h) places in the atlas as a custom glyph at a private-use code
// point, U+E000 + the sprite's index (this Dear ImGui keeps 16-bit characters). Texts are
// converted to those code points for display and back before they are sent. Sprites are never
// removed; their number and pixel bytes are bounded, and emoji past the bounds stay raw text.
// Called on the launcher's interface thread only; nothing is locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "launcher/core/emoji/skiff_emoji.h"
#include "launcher/core/skiff_moderation.h"

struct ImFont;
struct ImGuiInputTextCallbackData;

struct EmojiSprite {
    std::string sequence; // the emoji's UTF-8 text, also the lookup key
    int codepoint;        // LAUNCHER_EMOJI_FIRST_CODEPOINT + the sprite's index
    int width, height;
    std::vector<uint8_t> rgba; // width x height x 4
    bool ready;                // rendering succeeded
    int atlas_rect;            // the atlas rectangle, -1 while not added
};

constexpr int LAUNCHER_EMOJI_FIRST_CODEPOINT = 0xE000;
constexpr size_t LAUNCHER_EMOJI_MAX_SPRITES = 1024;
// A new sprite only while the pixel bytes of all sprites are at most this.
constexpr size_t LAUNCHER_EMOJI_MAX_SPRITE_BYTES = 0x7FFFFF;
// The buffer size emoji_restore writes into.
constexpr size_t LAUNCHER_EMOJI_RESTORE_BYTES = 1024;

extern std::vector<EmojiSprite> g_emoji_sprites;
extern std::unordered_map<std::string, int> g_emoji_lookup;
extern int g_emoji_px; // the sprites' pixel size; below 1 the conversion is off
extern size_t g_emoji_sprite_bytes;
extern bool g_emoji_atlas_dirty; // a sprite was rendered since the last font build
extern ImFont* g_emoji_font;

// The display form of text (null: empty) in out, always terminated, cut at a whole character.
void emoji_display(const char* text, char* out, size_t out_size);
// text with every sprite character back to its emoji sequence, into out of
// LAUNCHER_EMOJI_RESTORE_BYTES bytes.
void emoji_restore(const char* text, char* out);
// The chat inputs' callback: on an edit, an emoji typed or pasted becomes its glyph, the cursor
// after it; in the frame after the window's text filter held characters back, they are put in
// the same way at the cursor, before what was typed after them in that frame. Always 0.
int emoji_input_callback(ImGuiInputTextCallbackData* data);
// The window's filter of typed text (plat_sdl_imgui_set_text_filter): Dear ImGui's 16-bit text
// cannot hold characters above U+FFFF, so those, with the joiner, the emoji selector and the
// keycap mark, are held back for the focused chat input and the rest passes to out.
void emoji_text_event_filter(const char* text, char* out, size_t out_size);
// Renders the sprite's sequence at px into it (ready on success) and counts its bytes.
bool launcher_emoji_render_sprite(EmojiSprite& sprite, int px);
// Forgets every sprite (a new run of the front end, and tests).
void launcher_emoji_reset(void);
