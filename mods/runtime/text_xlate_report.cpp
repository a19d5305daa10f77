// The debug server's reports of the translation module: its state ("stats"), the glyph labels,
// a reload of the tables, the VRAM patches applied on demand, and the captured strings (all,
// or only those still untranslated). Every report is JSON without spaces, made under g_mtx.
#include "mods/runtime/text_xlate.h"
#include "mods/runtime/text_xlate_tables.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace CorvaneV4::xlate {

namespace {

// Formats into a fixed buffer, so one call appends at most 255 bytes and cuts the rest; text of
// unknown length goes through json_string instead. The attribute lets the compiler check the
// arguments against the format.
void add(std::string& s, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void add(std::string& s, const char* fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    // vsnprintf returns the length it wanted, not what it stored, hence the cap; a negative result
    // appends nothing.
    if (n > 0)
        s.append(buf, std::size_t(n) < sizeof buf ? std::size_t(n) : sizeof buf - 1);
}

// A JSON string: quote and backslash escaped, control bytes as \u00xx, the rest as it is.
void json_string(std::string& s, const std::string& text)
{
    s.push_back('"');
    for (const char ch : text) {
        // Unsigned, because a signed char would put UTF-8 bytes from 0x80 up below 0x20 and escape
        // them.
        const uint8_t b = uint8_t(ch);
        if (b == '"' || b == '\\') {
            s.push_back('\\');
            s.push_back(ch);
        } else if (b < 0x20) {
            add(s, "\\u%04x", b);
        } else {
            s.push_back(ch);
        }
    }
    s.push_back('"');
}

const char* flag(bool v) { return v ? "true" : "false"; }

// Counts the patched flags and sums the VRAM uses at each call, while the pending numbers come
// from the atomics the RAM passes keep.
void stats(std::string& s)
{
    std::size_t glyph_patched = 0, msg_patched = 0;
    uint64_t vram_applied = 0;
    for (const GlyphLabel& l : g_tables.glyph_labels)
        glyph_patched += l.patched;
    for (const MsgInplace& m : g_tables.msg_inplace)
        msg_patched += m.patched;
    for (const VramPatch& p : g_tables.vram_patches)
        vram_applied += p.applied;
    s += "{\"lang\":";
    json_string(s, g_lang);
    add(s, ",\"apply\":%s,\"capture\":%s,\"table_entries\":%zu,\"distinct_captured\":%zu", flag(g_apply_armed),
        flag(g_capture_on), g_tables.table.size(), g_inv.size());
    add(s, ",\"calls\":%" PRIu64 ",\"hits\":%" PRIu64, g_calls.load(), g_hits.load());
    add(s, ",\"glyph_labels\":%zu,\"glyph_patched\":%zu,\"glyph_pending\":%d", g_tables.glyph_labels.size(),
        glyph_patched, g_glyph_pending.load());
    add(s, ",\"vram_patches\":%zu,\"vram_applied\":%" PRIu64, g_tables.vram_patches.size(), vram_applied);
    add(s, ",\"msg_inplace\":%zu,\"msg_inplace_patched\":%zu,\"msg_inplace_pending\":%d}",
        g_tables.msg_inplace.size(), msg_patched, g_msg_inplace_pending.load());
}

void glyphs(std::string& s, int size)
{
    s += "[";
    bool first = true;
    for (const GlyphLabel& l : g_tables.glyph_labels) {
        // Stops between records, so the array still gets its closing bracket: with size 4096 no
        // label starts once s is past 3840 bytes. The signed 64-bit difference lets a size under
        // 256 go negative and give an empty list.
        if (int64_t(s.size()) > int64_t(size) - 256)
            break;
        add(s, "%s{\"addr\":\"%08x\",\"width\":%u,\"patched\":%s,\"en\":", first ? "" : ",", l.addr, l.width,
            flag(l.patched));
        json_string(s, l.text);
        s += "}";
        first = false;
    }
    s += "]";
}

void vpatches(std::string& s, int size)
{
    // Runs before the list is written, so the applied counts below include this run. While apply
    // is off, nothing is written to VRAM.
    const int now = g_apply_armed ? vram_patches_apply_locked(0, 0, 0, 0, true) : 0;
    add(s, "{\"applied_now\":%d,\"patches\":[", now);
    bool first = true;
    for (const VramPatch& p : g_tables.vram_patches) {
        if (int64_t(s.size()) > int64_t(size) - 160)
            break;
        add(s, "%s{\"x\":%d,\"y\":%d,\"w\":%d,\"h\":%d,\"applied\":%" PRIu64 "}", first ? "" : ",", p.x, p.y, p.w,
            p.h, p.applied);
        first = false;
    }
    s += "]}";
}

void captured(std::string& s, int size, bool todo_only)
{
    s += "[";
    bool first = true;
    for (const auto& [hash, t] : g_inv) {
        if (todo_only && t.translated)
            continue;
        // The 512 bytes kept free cover the fixed fields and the 192 digits of a full 96-byte
        // capture.
        if (int64_t(s.size()) > int64_t(size) - 512)
            break;
        add(s, "%s{\"hash\":\"%016" PRIx64 "\",\"addr\":\"%08x\",\"pc\":\"%08x\",\"ra\":\"%08x\"", first ? "" : ",",
            hash, t.addr, t.pc, t.ra);
        add(s, ",\"len\":%u,\"count\":%" PRIu64 ",\"term\":\"%s\",\"xl\":%s,\"hex\":\"", unsigned(t.length), t.count,
            t.term == 2 ? "ffff" : "nul", flag(t.translated));
        for (uint16_t i = 0; i < t.stored && int64_t(size) - int64_t(s.size()) >= 4; i++)
            add(s, "%02x", t.bytes[i]);
        s += "\"}";
        first = false;
    }
    s += "]";
}

} // namespace

} // namespace CorvaneV4::xlate

using namespace CorvaneV4::xlate;

int text_xlate_debug_json(const char* command, char* buffer, int size)
{
    if (!buffer || size < 1)
        return 0;
    // A null command means stats; a name that matches no branch below lists all captured strings.
    const std::string cmd = command ? command : "stats";
    std::string s;
    {
        // Held for the whole report, since load_tables_locked and vram_patches_apply_locked expect
        // it held and a std::mutex cannot be locked twice by one thread.
        std::lock_guard<std::mutex> lock(g_mtx);
        if (cmd == "stats")
            stats(s);
        else if (cmd == "glyph")
            glyphs(s, size);
        else if (cmd == "reload") {
            load_tables_locked();
            add(s, "{\"reloaded\":true,\"entries\":%zu}", g_tables.table.size());
        } else if (cmd == "vpatch")
            vpatches(s, size);
        else
            captured(s, size, cmd == "todo");
    }
    // Room is kept for the final zero. The return value is the full length, so a caller can tell a
    // cut report: 20 bytes into size 16 store 15 and return 20.
    const std::size_t n = std::min(s.size(), std::size_t(size) - 1);
    std::memcpy(buffer, s.data(), n);
    buffer[n] = '\0';
    return int(s.size());
}
