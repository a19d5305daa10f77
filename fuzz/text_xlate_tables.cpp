// Fuzz target for the translation-table loader: the input is one translation file. Whatever it
// holds, every record kept obeys the loader's rules (a source, a text, a rectangle inside VRAM
// with both pixel lists of its size, a label field wide enough for its source).
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mods/runtime/text_xlate_tables.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace CorvaneV4::xlate;
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Tables t;
    const bool parsed = read_translation_file(bytes, "fuzz.toml", size % 2 ? "en" : "de", t);
    if (!parsed && (!t.table.empty() || !t.glyph_labels.empty() || !t.vram_patches.empty()))
        std::abort();
    if (t.entries_read < t.table.size() || t.msg_inplace.size() > t.entries_read)
        std::abort();
    for (const auto& [hash, e] : t.table)
        if (e.text.empty() || e.term > 2)
            std::abort();
    for (const GlyphLabel& l : t.glyph_labels)
        if (l.addr == 0 || l.src.empty() || l.text.empty() || l.width < l.src.size())
            std::abort();
    for (const VramPatch& p : t.vram_patches) {
        const size_t n = size_t(p.w) * size_t(p.h);
        if (p.x < 0 || p.y < 0 || p.w <= 0 || p.h <= 0 || int64_t(p.x) + p.w > 1024 || int64_t(p.y) + p.h > 512 ||
            p.src.size() != n || p.dst.size() != n)
            std::abort();
    }
    for (const NulSep& s : t.msg_seps)
        if (s.addr == 0)
            std::abort();
    return 0;
}
