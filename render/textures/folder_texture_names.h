// Folder-layout texture packs (a pack root with "replacements", "dumps" and an optional
// "config.yaml") name every image after the texture it replaces. This header is their
// vocabulary, pure functions without state:
//   key      - FolderTextureKey: what a name says (hashes, the hashed VRAM area, the texture's
//              place inside it, kind, format, semi-transparency mark, palette range);
//   source   - the hashed VRAM area: one tracked CPU upload ("texupload") or a whole
//              256 x 256-texel texture page ("texpage"), in 16-bit VRAM units;
//   name     - the text form of a key, with or without an image extension; its canonical form
//              (folder_texture_format_name) has upper-case hex digits and no extension;
//   hash     - XXH3-64 (seed 0) of 16-bit words fed low byte first; 0 means no hash.
// The pack indexes its files with it, tracking names its dumps, matching and the draw
// acquisition hash what a draw samples; config.yaml's reader takes the text helpers.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "runtime/core/cpu/cpu_state.h"

enum : u8 { FOLDER_TEXTURE_KIND_UPLOAD = 0, FOLDER_TEXTURE_KIND_PAGE = 1 };
enum : u8 { FOLDER_TEXTURE_P4 = 0, FOLDER_TEXTURE_P8 = 1, FOLDER_TEXTURE_C16 = 2 };

// Callers format names into buffers of this size; longer names are never valid.
constexpr size_t FOLDER_TEXTURE_NAME_MAX = 192;
// The words of one whole VRAM image, the most a hash takes.
constexpr size_t FOLDER_TEXTURE_VRAM_WORDS = 524288;

struct FolderTextureKey {
    u64 texture_hash;
    u64 palette_hash;   // 0 for C16
    u16 source_width;   // 16-bit VRAM units, 1-1024
    u16 source_height;  // rows, 1-512
    u16 offset_x;       // texels inside the source
    u16 offset_y;
    u16 width;          // texels, at least 1
    u16 height;
    u8 kind;            // FOLDER_TEXTURE_KIND_UPLOAD or _PAGE
    u8 format;          // FOLDER_TEXTURE_P4, _P8 or _C16
    u8 semi_transparent; // 0 or 1: the "ST" mark
    u8 palette_min;     // palette indexes used (0 for C16)
    u8 palette_max;
};

// 1 and *key overwritten when name (at most 192 bytes, no folder part, optionally an image
// extension) is a valid replacement name; 0 with *key untouched otherwise. Never throws.
int folder_texture_parse_name(const char* name, FolderTextureKey* key);

// 1 when the key is valid and its canonical name (no extension) fits out with its NUL.
int folder_texture_format_name(const FolderTextureKey* key, char* out, size_t out_size);

// The canonical name, or empty when it cannot be formatted.
std::string folder_texture_stem(const FolderTextureKey& key);

// True for .png, .jpg, .jpeg and .webp in any ASCII letter case.
bool folder_texture_image_extension(const std::filesystem::path& path);

// The whole text as one unsigned number that fits the result: no sign, no blanks, leading
// zeros allowed. Base 16 (digits 0-9, a-f, A-F) or 10.
bool folder_texture_number(std::string_view text, u64& out, int base);
bool folder_texture_number(std::string_view text, u32& out, int base);
bool folder_texture_number(std::string_view text, u16& out, int base);

// "WxH": split at the first lower-case 'x', both sides 16-bit decimal and not 0.
bool folder_texture_dimensions(std::string_view text, u16& width, u16& height);

// Blanks (space, tab, CR, LF) off both ends.
std::string folder_texture_trim(std::string_view text);
// Trimmed; a value quoted at both ends by the same quote (' or ") gives its inside as it
// stands; else text from a blank followed by '#' on is a comment and goes.
std::string folder_texture_unquote(std::string_view text);

// The hash of count words in order (the empty hash for 0); 0 for more than one VRAM's words or
// no words where count is not 0.
u64 folder_texture_hash_words_le(const u16* words, size_t count);

// The hash of a VRAM rectangle, rows top to bottom, each its width words from column x; the
// coordinates are taken as 16-bit values. 0 for a short or missing VRAM image, an empty
// rectangle or one reaching past column 1024 or row 512 (no wrap-around).
u64 folder_texture_hash_rect(const u16* vram, size_t vram_words, u32 x, u32 y, u32 width, u32 height);
