// The native text catalogue, strict UTF-8 decoding and the layout encoder into the game's
// character codes. The caller (the game layer's translation feature) owns every object.
#include "mods/runtime/native_text.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace CorvaneV4 {

namespace {

// Upper-case digits are refused, so a hash has a single accepted spelling.
bool lower_hex_sha256(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// The returned pointer refers to the string inside obj and is good only while obj lives unchanged.
// A missing key and a value of another type both give null.
const std::string* string_member(const nlohmann::json& obj, const char* key)
{
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_string())
        return nullptr;
    return it->get_ptr<const std::string*>();
}

bool fail(std::string& error, const std::string& text)
{
    error = text;
    return false;
}

} // namespace

bool NativeTextCatalog::load(const std::string& json_text, const std::string& language, std::string& error)
{
    entries_.clear();
    error.clear();
    if (json_text.size() > NATIVE_TEXT_MAX_CATALOG_BYTES)
        return fail(error, "Translation catalog exceeds 8 MiB");
    nlohmann::json root;
    try {
        // Exceptions stay on, so a syntax error reaches the handler below with the parser's
        // message, and comments in the JSON count as errors.
        root = nlohmann::json::parse(json_text, nullptr, true, false);
    } catch (const nlohmann::json::exception& e) {
        return fail(error, e.what());
    }
    const char* schema_message = "Expected native-text schema 1 and the selected language";
    if (!root.is_object())
        return fail(error, schema_message);
    const auto schema = root.find("schema");
    const std::string* lang = string_member(root, "language");
    const auto list = root.find("entries");
    // The schema is compared as a number, so 1 and 1.0 both pass while the string "1" does not.
    if (schema == root.end() || !schema->is_number() || schema->get<double>() != 1.0 || !lang || lang->empty()
        || (!language.empty() && *lang != language) || list == root.end() || !list->is_array())
        return fail(error, schema_message);

    // Entries gather here and move into the catalogue after the last one passes, so one bad entry
    // rejects the whole file.
    std::map<std::string, NativeTextEntry> fresh;
    std::vector<uint32_t> scratch;
    for (const nlohmann::json& item : *list) {
        const std::string* id = item.is_object() ? string_member(item, "id") : nullptr;
        const std::string* original = item.is_object() ? string_member(item, "original") : nullptr;
        const std::string* translation = item.is_object() ? string_member(item, "translation") : nullptr;
        const std::string shown = id ? *id : std::string();
        // The id limit counts bytes, not characters. An empty translation is accepted at this
        // point, though native_text_encode refuses an empty message.
        if (!id || id->empty() || id->size() > NATIVE_TEXT_MAX_ID_BYTES || !original || original->empty()
            || !translation || fresh.count(*id))
            return fail(error, "Invalid or duplicate translation ID: " + shown);
        // This inserts a blank entry under the id, which the last line of the loop fills. A
        // failure in between discards the whole map.
        NativeTextEntry& entry = fresh[*id];
        const std::string* sha = string_member(item, "source_sha256");
        if (!sha || !lower_hex_sha256(*sha))
            return fail(error, "Missing source SHA-256: " + *id);
        std::string why;
        // Only the verdict matters here; the decoded code points in scratch are thrown away.
        if (!native_text_utf8(*original, scratch, why) || !native_text_utf8(*translation, scratch, why))
            return fail(error, *id + ": " + why);
        entry = NativeTextEntry { *id, *original, *translation, *sha };
    }
    entries_ = std::move(fresh);
    return true;
}

const NativeTextEntry* NativeTextCatalog::find(const std::string& id) const
{
    const auto it = entries_.find(id);
    return it == entries_.end() ? nullptr : &it->second;
}

// Decodes one sequence per turn: the lead byte gives the length and top bits, and each
// continuation byte adds six. Every failure empties code_points, so no decoded prefix is left
// behind.
bool native_text_utf8(const std::string& text, std::vector<uint32_t>& code_points, std::string& error)
{
    code_points.clear();
    error.clear();
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const uint8_t lead = static_cast<uint8_t>(text[i]);
        std::size_t len = 0;
        uint32_t cp = 0;
        // NUL fits none of the lead ranges and is refused. So are 0xC0 and 0xC1, which could only
        // start overlong forms, and 0xF5 and above, which lie past U+10FFFF.
        if (lead >= 0x01 && lead <= 0x7F) {
            code_points.push_back(lead);
            ++i;
            continue;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            len = 2;
            cp = lead & 0x1Fu;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            len = 3;
            cp = lead & 0x0Fu;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            len = 4;
            cp = lead & 0x07u;
        } else {
            code_points.clear();
            return fail(error, "Invalid UTF-8 text");
        }
        if (n - i < len) {
            code_points.clear();
            return fail(error, "Truncated UTF-8 text");
        }
        for (std::size_t k = 1; k < len; ++k) {
            const uint8_t b = static_cast<uint8_t>(text[i + k]);
            if (b < 0x80 || b > 0xBF) {
                code_points.clear();
                return fail(error, "Invalid UTF-8 continuation");
            }
            // For the bytes C3 A9 the lead leaves 3, and 3 shifted by six plus 0x29 gives 0xE9.
            cp = (cp << 6) | (b & 0x3Fu);
        }
        // A value below the least for its length is an overlong form: E0 80 80 decodes to 0, under
        // 0x800, and is refused.
        const uint32_t least = len == 2 ? 0x80u : len == 3 ? 0x800u : 0x10000u;
        if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            code_points.clear();
            return fail(error, "Invalid Unicode scalar");
        }
        code_points.push_back(cp);
        i += len;
    }
    return true;
}

namespace {

// The walk's position: codes written, the length of the current line, finished lines on the page.
struct EncodeState {
    std::vector<uint16_t> out;
    uint32_t column = 0;
    uint32_t lines = 0;
};

// Ends the current line with a line break, or a page break when it fills the page.
void end_line(EncodeState& s, const NativeTextLayout& layout, bool page)
{
    // A break takes no code of its own; it is ORed into the last code written, so callers must
    // have something on the line. With page_lines 3, the third line to end gets the page break and
    // the count restarts.
    if (page || s.lines + 1 >= layout.page_lines) {
        s.out.back() |= layout.page_break;
        s.lines = 0;
    } else {
        s.out.back() |= layout.line_break;
        ++s.lines;
    }
    s.column = 0;
}

bool word_end(uint32_t cp)
{
    return cp == ' ' || cp == '\n' || cp == '\f';
}

} // namespace

// Walks the code points once, wrapping lines at spaces, and builds the result in its own state so
// that codes stays empty on failure.
bool native_text_encode(const std::string& message, const std::map<uint32_t, uint16_t>& glyphs,
                        const NativeTextLayout& layout, std::vector<uint16_t>& codes, std::string& error)
{
    codes.clear();
    error.clear();
    if (layout.line_width < 1 || layout.line_width > 1024 || layout.page_lines < 1 || layout.page_lines > 128)
        return fail(error, "Invalid native text layout");
    std::vector<uint32_t> cps;
    if (!native_text_utf8(message, cps, error))
        return false;
    if (cps.empty())
        return fail(error, "Empty translated message");

    const uint16_t mask = layout.or_mask_1 | layout.or_mask_2;
    EncodeState s;
    // Both masks go into each code written, spaces included, and the column advances by one
    // whatever the glyph.
    auto put = [&](uint16_t code) {
        if (s.out.size() >= NATIVE_TEXT_MAX_CODES)
            return fail(error, "Translated message exceeds native buffer limit");
        s.out.push_back(code | mask);
        ++s.column;
        return true;
    };
    for (std::size_t i = 0; i < cps.size(); ++i) {
        const uint32_t cp = cps[i];
        if (cp == '\n' || cp == '\f') {
            if (s.out.empty() || s.column == 0)
                return fail(error, "Empty translated line/page");
            end_line(s, layout, cp == '\f');
        } else if (cp == ' ') {
            std::size_t word = 0;
            // Looks ahead to measure the next word, so the choice between a space and a line break
            // is made before any of it is written.
            while (i + 1 + word < cps.size() && !word_end(cps[i + 1 + word]))
                ++word;
            if (word > layout.line_width)
                return fail(error, "A translated word exceeds the native line width");
            // Spaces at the start of a line are dropped, including those that follow an automatic
            // break.
            if (s.column == 0)
                continue;
            // With width 10 and column 6, a 3-letter word fits exactly after the space. A 4-letter
            // word needs 11, so the line ends and the break replaces the space.
            if (s.column + 1 + word > layout.line_width)
                end_line(s, layout, false);
            else if (!put(layout.space_code))
                return false;
        } else {
            // Catches a too long word at the start of the message or after an explicit break,
            // where no space has measured it.
            if (s.column >= layout.line_width)
                return fail(error, "A translated word exceeds the native line width");
            const auto g = glyphs.find(cp);
            if (g == glyphs.end()) {
                char shown[16];
                std::snprintf(shown, sizeof shown, "U+%04X", cp);
                return fail(error, std::string("Unsupported native glyph ") + shown);
            }
            if (!put(g->second))
                return false;
        }
    }
    // A message made only of spaces also stops here, before the last code is touched.
    if (s.column == 0)
        return fail(error, "Translation ends with an empty line/page");
    // The final code carries the page break as well as the end mark, so the last page is closed
    // like the others.
    s.out.back() |= layout.page_break | layout.end_of_text;
    codes = std::move(s.out);
    return true;
}

} // namespace CorvaneV4
