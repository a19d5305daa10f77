// The translation tables: the module's state, the language choice and the loader of the TOML
// files of the "translations" folder (string entries, glyph labels, VRAM patches, in-place
// messages and separators). Start-up calls text_xlate_init and text_xlate_set_language; the
// debug server's "reload" calls load_tables_locked. A rebuild leaves every patch pending again.
#include "mods/runtime/text_xlate.h"
#include "mods/runtime/text_xlate_tables.h"

#include "runtime/config/toml/toml_precheck.h"
#include "runtime/core/util/psx_hex.h"
#include "runtime/core/util/psx_switches.h"

#include <toml.hpp>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace CorvaneV4::xlate {

std::mutex g_mtx;
std::string g_lang = "en";
std::string g_dir;
Tables g_tables;
// Keyed by source_hash like the table, and kept across loads: load_tables_locked only works out
// its translated marks anew.
std::unordered_map<uint64_t, CapturedText> g_inv;
std::atomic<bool> g_capture_on{false};
// load_tables_locked sets it only for a non-native language with at least one record;
// text_xlate_vram_upload reads it without g_mtx.
std::atomic<bool> g_apply_armed{false};
// A count of 0 lets ram_passes_locked skip that list and text_xlate_vram_upload return before
// locking.
std::atomic<int> g_glyph_pending{0}, g_msg_inplace_pending{0}, g_msg_sep_pending{0}, g_vram_patch_n{0};

namespace {

// The pointer aims into t, so it lasts only as long as the parsed document.
const toml::value* key(const toml::table& t, const std::string& name)
{
    const auto it = t.find(name);
    return it == t.end() ? nullptr : &it->second;
}

// A key of the wrong type reads as its default.
std::string text_of(const toml::table& t, const std::string& name)
{
    const toml::value* v = key(t, name);
    return v && v->is_string() ? v->as_string().str : std::string();
}

int64_t int_of(const toml::table& t, const std::string& name, int64_t fallback)
{
    const toml::value* v = key(t, name);
    return v && v->is_integer() ? v->as_integer() : fallback;
}

// The text under the language's key when the item has one, else under "en".
std::string translation_of(const toml::table& t, const std::string& lang, const char* suffix)
{
    // The choice rests on the key's presence, not its content: for fr with suffix _hex, an empty
    // fr_hex gives empty text and does not fall back to en_hex.
    const std::string own = lang + suffix;
    return text_of(t, key(t, own) ? own : std::string("en") + suffix);
}

uint32_t term_style(const std::string& term)
{
    if (term == "ffff" || term == "FFFF")
        return 2;
    // A missing or unknown style reads as 1, the single 0x00.
    return term == "none" ? 0 : 1;
}

// Each table item of the document's array `name`; other items are ignored.
template <class F> void for_items(const toml::table& doc, const char* name, F f)
{
    const toml::value* list = key(doc, name);
    if (!list || !list->is_array())
        return;
    for (const toml::value& item : list->as_array())
        if (item.is_table())
            f(item.as_table());
}

void read_entry(const toml::table& t, const std::string& lang, Tables& into)
{
    const std::string src = hex_to_bytes(text_of(t, "src_hex"));
    if (src.empty())
        return;
    const std::string text = translation_of(t, lang, "");
    if (text.empty())
        return;
    const uint32_t term = term_style(text_of(t, "term"));
    // Address 0 means none. An entry with an address joins the in-place messages as well as the
    // table.
    if (const uint32_t ram_addr = uint32_t(int_of(t, "ram_addr", 0)))
        into.msg_inplace.push_back({ram_addr, src, text, term, false});
    // A later entry with the same source replaces the earlier one, yet entries_read counts both.
    into.table[source_hash(src)] = {text, term};
    into.entries_read++;
}

void read_glyph_label(const toml::table& t, const std::string& lang, Tables& into)
{
    if (!key(t, "addr") || !key(t, "src_hex"))
        return;
    const std::string src = hex_to_bytes(text_of(t, "src_hex"));
    const std::string text = translation_of(t, lang, "");
    const uint32_t addr = uint32_t(int_of(t, "addr", 0));
    const uint32_t width = uint32_t(int_of(t, "width", 0));
    // The width is in bytes and must hold the source, or glyph_labels_pass would never write the
    // label.
    if (!src.empty() && !text.empty() && addr != 0 && width != 0 && width >= src.size())
        into.glyph_labels.push_back({addr, width, src, text, false});
}

void read_vram_patch(const toml::table& t, const std::string& lang, Tables& into)
{
    if (!key(t, "src_hex"))
        return;
    VramPatch p;
    // The -1 default makes a missing coordinate fail the check below, while 0 stays valid.
    p.x = int32_t(int_of(t, "x", -1));
    p.y = int32_t(int_of(t, "y", -1));
    p.w = int32_t(int_of(t, "w", 0));
    p.h = int32_t(int_of(t, "h", 0));
    // VRAM is 1024 by 512 halfwords: x 1000 with w 24 just fits, w 25 is dropped. The sums are
    // 64-bit, so two large values cannot wrap.
    if (p.x < 0 || p.y < 0 || p.w <= 0 || p.h <= 0 || int64_t(p.x) + p.w > 1024 || int64_t(p.y) + p.h > 512)
        return;
    p.src = hex_to_halfwords(text_of(t, "src_hex"));
    p.dst = hex_to_halfwords(translation_of(t, lang, "_hex"));
    // vram_patches_apply_locked indexes both lists by r * w + c without a check, so both need
    // exactly w * h values; 16 by 8 takes 128 values, or 512 digits.
    const std::size_t n = std::size_t(p.w) * std::size_t(p.h);
    if (p.src.size() == n && p.dst.size() == n)
        into.vram_patches.push_back(std::move(p));
}

void read_msg_sep(const toml::table& t, Tables& into)
{
    if (const uint32_t addr = uint32_t(int_of(t, "addr", 0)))
        into.msg_seps.push_back({addr, false});
}

bool read_file(const std::filesystem::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream s;
    s << in.rdbuf();
    bytes = s.str();
    return !in.bad();
}

std::string language_from(const char* language)
{
    // PSX_LANG wins over later choices too. Without it a null language becomes the empty, native
    // one, whereas text_xlate_init keeps the current language.
    if (const char* env = psx_switch_text("PSX_LANG"); env && *env)
        return env;
    return language ? language : "";
}

} // namespace

std::string hex_to_bytes(const std::string& hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int hi = psx_hex_digit(hex[i]), lo = psx_hex_digit(hex[i + 1]);
        if (hi < 0 || lo < 0)
            return {};
        out.push_back(char(hi << 4 | lo));
    }
    return out;
}

std::vector<uint16_t> hex_to_halfwords(const std::string& hex)
{
    const std::string b = hex_to_bytes(hex);
    std::vector<uint16_t> out;
    if (b.empty() || b.size() % 2 != 0)
        return out;
    // The digits 1F7C give the bytes 0x1F and 0x7C, and so the value 0x7C1F.
    for (std::size_t i = 0; i < b.size(); i += 2)
        out.push_back(uint16_t(uint8_t(b[i]) | uint8_t(b[i + 1]) << 8));
    return out;
}

bool language_is_native(const std::string& lang) { return lang.empty() || lang == "off" || lang == "jp"; }

bool read_translation_file(const std::string& bytes, const std::string& name, const std::string& lang,
                           Tables& into)
{
    // The library reads past its buffer on invalid UTF-8 and recurses per nesting level.
    if (toml_invalid_utf8_offset(bytes) != std::string::npos || toml_nesting_depth(bytes) > k_toml_max_nesting)
        return false;
    toml::value doc;
    // Parsing ends before any record is added, so every false return leaves the caller's tables as
    // they were.
    try {
        std::istringstream in(bytes);
        doc = toml::parse(in, name);
    } catch (const std::exception&) {
        return false;
    }
    if (!doc.is_table())
        return false;
    const toml::table& top = doc.as_table();
    const bool native = language_is_native(lang);
    // String entries load for native languages too, so that load_tables_locked can still mark
    // captured texts as translated.
    for_items(top, "entry", [&](const toml::table& t) { read_entry(t, lang, into); });
    if (native)
        return true;
    for_items(top, "glyph_label", [&](const toml::table& t) { read_glyph_label(t, lang, into); });
    for_items(top, "vram_patch", [&](const toml::table& t) { read_vram_patch(t, lang, into); });
    for_items(top, "msg_sep", [&](const toml::table& t) { read_msg_sep(t, into); });
    return true;
}

void load_tables_locked()
{
    namespace fs = std::filesystem;
    // Cleared first, so that a missing folder leaves no old record, pending count or translated
    // mark behind.
    g_tables = Tables{};
    g_glyph_pending = g_msg_inplace_pending = g_msg_sep_pending = g_vram_patch_n = 0;
    for (auto& [hash, text] : g_inv)
        text.translated = false;
    std::error_code ec;
    if (g_dir.empty() || !fs::exists(g_dir, ec)) {
        g_apply_armed = false;
        return;
    }
    Tables t;
    std::size_t files = 0;
    // Subfolders are not entered, and the order is the file system's: when two files give the same
    // source, the one read last wins.
    for (fs::directory_iterator it(g_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::string bytes;
        if (it->path().extension() != ".toml" || !it->is_regular_file(ec) || !read_file(it->path(), bytes))
            continue;
        if (read_translation_file(bytes, it->path().string(), g_lang, t))
            files++;
    }
    // The counts, marks and log line all read t, so they come before the move at the end, which
    // empties it.
    g_glyph_pending = int(t.glyph_labels.size());
    g_msg_inplace_pending = int(t.msg_inplace.size());
    g_msg_sep_pending = int(t.msg_seps.size());
    g_vram_patch_n = int(t.vram_patches.size());
    const bool any = !t.table.empty() || !t.glyph_labels.empty() || !t.vram_patches.empty() ||
                     !t.msg_inplace.empty() || !t.msg_seps.empty();
    g_apply_armed = !language_is_native(g_lang) && any;
    for (auto& [hash, text] : g_inv)
        text.translated = t.table.count(hash) != 0;
    std::fprintf(stderr,
                 "[xlate] loaded %zu entries + %zu glyph-labels + %zu vram-patches + %zu msg-inplace from %zu file(s) "
                 "in %s (lang=%s apply=%s)\n",
                 t.entries_read, t.glyph_labels.size(), t.vram_patches.size(), t.msg_inplace.size(), files,
                 g_dir.c_str(), g_lang.c_str(), g_apply_armed ? "on" : "off");
    g_tables = std::move(t);
}

} // namespace CorvaneV4::xlate

using namespace CorvaneV4::xlate;

void text_xlate_init(const char* project_root, const char* language)
{
    std::lock_guard<std::mutex> lock(g_mtx);
    // The switch wins, then the argument; if both are empty, g_lang stays as it is. Language and
    // folder must be set before load_tables_locked reads them.
    if (const char* env = psx_switch_text("PSX_LANG"); env && *env)
        g_lang = env;
    else if (language && *language)
        g_lang = language;
    // Without a root g_dir keeps its value; an empty one makes the load leave apply off.
    if (project_root && *project_root)
        g_dir = (std::filesystem::path(project_root) / "translations").string();
    // Only a leading 0 or 1 changes capture; other text leaves it as it is.
    if (const char* capture = psx_switch_text("PSX_XLATE_CAPTURE")) {
        if (capture[0] == '0')
            g_capture_on = false;
        else if (capture[0] == '1')
            g_capture_on = true;
    }
    load_tables_locked();
}

void text_xlate_set_language(const char* language)
{
    const std::string lang = language_from(language);
    std::lock_guard<std::mutex> lock(g_mtx);
    // A rebuild would make records already written wait for their source bytes again, so choosing
    // the same language changes nothing.
    if (lang == g_lang)
        return;
    g_lang = lang;
    load_tables_locked();
}
