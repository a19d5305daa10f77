// Fuzz target for folder-layout names and config.yaml's text helpers: any text is a valid name
// or refused with the key untouched; a valid name formats to a canonical name that parses back
// to the same key and formats to the same text; trim and unquote never grow the text and leave
// no blank at a trimmed end.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "render/textures/folder_texture_names.h"

namespace {

bool blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string trimmed = folder_texture_trim(text);
    if (trimmed.size() > text.size() || (!trimmed.empty() && (blank(trimmed.front()) || blank(trimmed.back()))))
        std::abort();
    if (folder_texture_unquote(text).size() > trimmed.size())
        std::abort();
    u16 w = 0, h = 0;
    if (folder_texture_dimensions(text, w, h) && (w == 0 || h == 0))
        std::abort();

    const std::string name = text.substr(0, text.find('\0'));
    FolderTextureKey key;
    std::memset(&key, 0xA5, sizeof key);
    FolderTextureKey untouched = key;
    if (!folder_texture_parse_name(name.c_str(), &key)) {
        if (std::memcmp(&key, &untouched, sizeof key) != 0)
            std::abort();
        return 0;
    }
    if (name.size() > FOLDER_TEXTURE_NAME_MAX)
        std::abort();
    char canonical[FOLDER_TEXTURE_NAME_MAX];
    if (!folder_texture_format_name(&key, canonical, sizeof canonical))
        std::abort();
    FolderTextureKey back{};
    if (!folder_texture_parse_name(canonical, &back))
        std::abort();
    char again[FOLDER_TEXTURE_NAME_MAX];
    if (!folder_texture_format_name(&back, again, sizeof again) || std::strcmp(canonical, again) != 0)
        std::abort();
    if (back.texture_hash != key.texture_hash || back.palette_hash != key.palette_hash || back.width != key.width
        || back.height != key.height || back.offset_x != key.offset_x || back.offset_y != key.offset_y
        || back.source_width != key.source_width || back.source_height != key.source_height || back.kind != key.kind
        || back.format != key.format || back.semi_transparent != key.semi_transparent
        || back.palette_min != key.palette_min || back.palette_max != key.palette_max)
        std::abort();
    return 0;
}
