// Translation at dispatch: at every guest function entered, a0-a3 are looked at as pointers to
// Shift-JIS text in guest RAM; untranslated Japanese strings are captured for translators and
// translated ones are copied, in the game's full-width codes, below the stack pointer, where
// the register is pointed instead. The game's own copy is never changed. Every 512th call also
// drives the address-bound RAM patches. Called by the dispatcher on the main thread.
#include "mods/runtime/text_xlate.h"
#include "mods/runtime/text_xlate_tables.h"

#include "host/host_shell.h"
#include "runtime/core/bus/psx_ram_undo.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/util/psx_switches.h"

#include <algorithm>
#include <cstring>

namespace CorvaneV4::xlate {

std::atomic<uint64_t> g_calls{0}, g_hits{0};
// The addresses of the latest copies. A function that passes a redirected pointer on would
// otherwise have the copy looked up, or captured, as if it were the game's own text.
uint32_t g_scratch_ring[SCRATCH_RING];
std::atomic<uint32_t> g_scratch_pos{0};

namespace {

// The most text bytes a string may have. One of 511 bytes passes if its terminator comes next; one
// more byte and scan refuses it.
constexpr uint32_t MAX_TEXT = 511;
constexpr uint32_t MAX_COPY = 512;

// Shift-JIS first bytes. The gap between the two ranges holds the single-byte half-width katakana,
// 0xA1 to 0xDF, which visible accepts instead.
bool lead(uint8_t b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool trail(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
bool visible(uint8_t b) { return (b >= 0x20 && b <= 0x7E) || (b >= 0xA1 && b <= 0xDF); }
bool text_start(uint8_t b) { return visible(b) || lead(b); }

bool in_scratch(uint32_t g)
{
    // One unsigned comparison covers both ends: for g below s the difference wraps to a huge value
    // and fails.
    for (uint32_t s : g_scratch_ring)
        if (g - s < SCRATCH_SPAN)
            return true;
    return false;
}

// style is the terminator found: 1 for a zero byte, 2 for 0xFF 0xFF. Only the first length bytes
// of text are set.
struct Candidate {
    uint8_t text[MAX_TEXT];
    uint32_t length = 0;
    uint32_t style = 1;
    bool control = false; // a single byte 0x01-0x1F other than 0x0A and 0x10
};

// The string at g when it ends within 512 bytes and is worth looking up.
bool scan(uint8_t* ram, uint32_t g, Candidate& c)
{
    uint32_t doubles = 0, shown = 0;
    for (uint32_t i = 0;;) {
        if (i >= MAX_COPY)
            return false;
        const uint32_t a = g + i;
        // Running off the top of the 8 MB RAM window ends the string as a terminator would,
        // leaving style 1.
        if ((a & 0xFFFFFFu) > 0x7FFFFFu)
            break;
        const uint8_t b = ram_byte(ram, a);
        const uint8_t next = in_window(a + 1) ? ram_byte(ram, a + 1) : 0;
        if (b == 0)
            break;
        // Must come before the character test: 0xFF is no lead byte, so the pair would otherwise
        // be taken as two single bytes of text.
        if (b == 0xFF && next == 0xFF && in_window(a + 1)) {
            c.style = 2;
            break;
        }
        // A lead byte without a fitting trail byte counts as a single one, so the scan resumes at
        // the very next byte.
        const uint32_t n = lead(b) && trail(next) ? 2 : 1;
        if (c.length + n > MAX_TEXT)
            return false;
        c.text[c.length++] = b;
        if (n == 2) {
            c.text[c.length++] = next;
            doubles++;
            shown++;
        } else {
            shown += visible(b);
            c.control |= b >= 0x01 && b <= 0x1F && b != 0x0A && b != 0x10;
        }
        i += n;
    }
    // Two double-byte characters are enough, or three characters shown in all, such as one
    // double-byte and two ASCII. This drops most short binary data that happens to begin like
    // text.
    return doubles > 1 || shown >= 3;
}

// Keeps a pointer into the middle of a string from being captured as a string of its own. The
// start of the window counts as a beginning. Only capture asks this; translation depends on the
// hash alone.
bool follows_terminator(uint8_t* ram, uint32_t g)
{
    if (!in_window(g - 1) || ram_byte(ram, g - 1) == 0)
        return true;
    return in_window(g - 2) && ram_byte(ram, g - 2) == 0xFF && ram_byte(ram, g - 1) == 0xFF;
}

// A filter for capture only. d counts the double-byte pairs, cjk those in the kana and kanji rows,
// and k those with lead 0x83, or 0x82 with a trail above 0x4E.
bool reads_as_japanese(const Candidate& c)
{
    uint32_t d = 0, k = 0, cjk = 0;
    for (uint32_t i = 0; i + 1 < c.length;) {
        const uint8_t b = c.text[i], t = c.text[i + 1];
        if (!(lead(b) && trail(t))) {
            i++;
            continue;
        }
        d++;
        cjk += (b >= 0x81 && b <= 0x83) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
        k += b == 0x83 || (b == 0x82 && t > 0x4E);
        i += 2;
    }
    // At least four fifths of the pairs must be in those rows, and they must make up half the
    // bytes. Four katakana pairs with 8 ASCII bytes pass (4 * 4 >= 16); a ninth ASCII byte makes
    // it 17 and fails.
    return k >= 2 && d >= 1 && 5 * cjk >= 4 * d && 4 * cjk >= c.length;
}

void capture(const Candidate& c, uint64_t h, uint32_t g, uint32_t pc, uint32_t ra)
{
    std::lock_guard<std::mutex> lock(g_mtx);
    // A known string only gets its count raised and its latest address, pc and ra noted; bytes,
    // frame and the translated flag stay as first captured.
    if (const auto it = g_inv.find(h); it != g_inv.end()) {
        it->second.count++;
        it->second.addr = g;
        it->second.pc = pc;
        it->second.ra = ra;
        return;
    }
    // A full inventory drops new strings but goes on counting the known ones.
    if (g_inv.size() >= CAPTURE_MAX)
        return;
    CapturedText t;
    t.stored = uint16_t(std::min<uint32_t>(c.length, CAPTURE_BYTES));
    std::memcpy(t.bytes, c.text, t.stored);
    t.length = uint16_t(c.length);
    t.addr = g;
    t.pc = pc;
    t.ra = ra;
    t.frame = uint32_t(s_frame_count);
    t.count = 1;
    t.term = c.style;
    t.translated = g_tables.table.count(h) != 0;
    g_inv.emplace(h, t);
}

// The translation's bytes in the string's style; false when there is none to write.
bool translated_bytes(const Candidate& c, uint64_t h, std::vector<uint8_t>& out, uint32_t& style)
{
    TableEntry e;
    {
        std::lock_guard<std::mutex> lock(g_mtx);
        const auto it = g_tables.table.find(h);
        if (it == g_tables.table.end())
            return false;
        // Copied under the lock so that the transcoding below can run without it and does not
        // depend on the table's entry staying in place.
        e = it->second;
    }
    // A zero-terminated string with control bytes is left alone unless the switch is on. Strings
    // ended by 0xFF 0xFF are not held back.
    if (c.style == 1 && c.control && !psx_switch_on("PSX_XLATE_ALLOW_NUL"))
        return false;
    const std::vector<uint16_t> codes = sj_transcode(e.text, true);
    if (codes.empty())
        return false;
    // A term of 1 in the table keeps the source's own terminator; any other value replaces it.
    style = e.term == 1 ? c.style : e.term;
    const bool le = psx_switch_on("PSX_XLATE_LE");
    out.clear();
    for (uint16_t code : codes) {
        if (put_marker(out, code, style == 2))
            continue;
        // Codes normally go out high byte first, 0x8260 as 82 60; the switch swaps them to 60 82.
        if (le)
            out.insert(out.end(), {uint8_t(code), uint8_t(code >> 8)});
        else
            out.insert(out.end(), {uint8_t(code >> 8), uint8_t(code)});
    }
    return true;
}

// Writes the copy at e; false when the stack or the copy's place is not usable.
bool write_copy(uint8_t* ram, uint32_t e, uint32_t sp, const std::vector<uint8_t>& bytes, uint32_t style)
{
    const uint32_t n = uint32_t(bytes.size());
    // All tests come before the first write, so a refusal leaves RAM unchanged. The mask tests
    // bits 23 and 24: a copy whose end, with room for two terminator bytes, reaches 0x80800000 is
    // refused.
    if (!in_window(e) || sp < 0x80001000u || n > MAX_COPY || ((e + n + 2) & 0x1800000u) != 0)
        return false;
    for (uint32_t i = 0; i < n; i++)
        if (in_window(e + i))
            ram_byte(ram, e + i) = bytes[i];
    // Style 2 writes both 0xFF bytes; otherwise only the single zero is written.
    const uint8_t end[2] = {style == 2 ? uint8_t(0xFF) : uint8_t(0), 0xFF};
    for (uint32_t i = 0; i < (style == 2 ? 2u : 1u); i++)
        if (in_window(e + n + i))
            ram_byte(ram, e + n + i) = end[i];
    return true;
}

} // namespace

// Digits and letters run in sequence, so 'C' is 0x8260 + 2 = 0x8262. Punctuation comes from the
// table, and whatever is not listed, the space included, becomes the full-width space 0x8140.
uint16_t fw_sjis_for_ascii(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return uint16_t(0x824F + (c - '0'));
    if (c >= 'A' && c <= 'Z')
        return uint16_t(0x8260 + (c - 'A'));
    if (c >= 'a' && c <= 'z')
        return uint16_t(0x8281 + (c - 'a'));
    static constexpr struct {
        char c;
        uint16_t code;
    } punct[] = {{'!', 0x8149}, {'"', 0x8168}, {'$', 0x8190}, {'%', 0x8193}, {'&', 0x8195}, {'\'', 0x8166},
                 {'(', 0x8169}, {')', 0x816A}, {'*', 0x8196}, {'+', 0x817B}, {',', 0x8143}, {'-', 0x817C},
                 {'.', 0x8144}, {'/', 0x815E}, {':', 0x8146}, {';', 0x8147}, {'<', 0x8183}, {'=', 0x8181},
                 {'>', 0x8184}, {'?', 0x8148}, {'@', 0x8197}, {'[', 0x816D}, {']', 0x816E}, {'_', 0x8151}};
    for (const auto& p : punct)
        if (uint32_t(uint8_t(p.c)) == c)
            return p.code;
    return 0x8140;
}

// Decodes UTF-8 of up to three bytes. A malformed or four-byte sequence does not stop it: each
// byte that cannot be decoded yields one space, so a four-byte character becomes four.
std::vector<uint16_t> sj_transcode(const std::string& utf8, bool markers)
{
    std::vector<uint16_t> out;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        uint32_t cp = ' ';
        const uint8_t b = s[i];
        const auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
        if (b < 0x80) {
            cp = b;
            i += 1;
        } else if ((b & 0xE0) == 0xC0 && cont(1)) {
            cp = (b & 0x1Fu) << 6 | (s[i + 1] & 0x3Fu);
            i += 2;
        } else if ((b & 0xF0) == 0xE0 && cont(1) && cont(2)) {
            cp = (b & 0x0Fu) << 12 | (s[i + 1] & 0x3Fu) << 6 | (s[i + 2] & 0x3Fu);
            i += 3;
        } else {
            i += 1;
        }
        // Passed through raw for put_marker to deal with. With markers off they end up as
        // full-width spaces.
        if (markers && (cp == '\r' || cp == '\f' || cp == '\n')) {
            out.push_back(uint16_t(cp));
            continue;
        }
        // Full-width forms are folded to ASCII first: U+FF21 less 0xFEE0 is 0x41, 'A', which then
        // gives 0x8260. Other characters from 127 up become spaces.
        if (cp >= 0xFF01 && cp <= 0xFF5E)
            cp -= 0xFEE0;
        else if (cp == 0x3000 || cp >= 127)
            cp = ' ';
        out.push_back(fw_sjis_for_ascii(cp));
    }
    return out;
}

} // namespace CorvaneV4::xlate

namespace {

using namespace CorvaneV4::xlate;

// Kept out of line so that the switched-off call sets up no frame.
__attribute__((noinline)) void dispatch_armed(CPUState* cpu, u32 pc, bool capture_on, bool apply)
{
    uint8_t* ram = memory_get_ram_ptr();
    if (!ram)
        return;
    // The patches and copies below write RAM through its pointer, past a render pass's routing.
    if (apply && g_psx_render_pass_active)
        psx_ram_undo_note(0, memory_get_ram_bytes());
    // fetch_add returns the count before this call, so the first armed call already runs the
    // patches. Calls made for capture alone are counted too, because the increment comes before
    // the test of apply.
    if (g_calls.fetch_add(1, std::memory_order_relaxed) % PATCH_PERIOD == 0 && apply) {
        std::lock_guard<std::mutex> lock(g_mtx);
        ram_passes_locked(ram);
    }
    uint32_t copies = 0;
    // Registers 4 to 7 are a0 to a3. Each is handled on its own, so one that is skipped does not
    // hold back the rest.
    for (int r = 4; r <= 7; r++) {
        const uint32_t g = cpu->gpr[r];
        // in_window must come first, since the register may hold any number and ram_byte is only
        // meant for addresses inside RAM.
        if (!in_window(g) || !text_start(ram_byte(ram, g)) || in_scratch(g))
            continue;
        Candidate c;
        if (!scan(ram, g, c))
            continue;
        const uint64_t h = source_hash(c.text, c.length);
        // Done before the register is redirected, so the game's own address is recorded. A string
        // that fails these tests can still be translated below.
        if (capture_on && c.length >= 4 && follows_terminator(ram, g) && reads_as_japanese(c))
            capture(c, h, g, pc, cpu->gpr[31]);
        std::vector<uint8_t> bytes;
        uint32_t style = 1;
        if (!apply || !translated_bytes(c, h, bytes, style))
            continue;
        const uint32_t sp = cpu->gpr[29];
        // The stack pointer is rounded down to 8 (0x801FFF14 gives 0x801FFF10) and is not itself
        // changed. Each further copy in this call goes one stride lower, so up to four arguments
        // get places of their own.
        const uint32_t e = ((sp & ~7u) - SCRATCH_BELOW_SP) - SCRATCH_STRIDE * copies;
        if (!write_copy(ram, e, sp, bytes, style))
            continue;
        // Reached only after a successful write, so the ring, the register and the hit count never
        // refer to a copy that was refused.
        g_scratch_ring[g_scratch_pos.fetch_add(1, std::memory_order_relaxed) % SCRATCH_RING] = e;
        copies++;
        cpu->gpr[r] = e;
        g_hits.fetch_add(1, std::memory_order_relaxed);
    }
}

} // namespace

void text_xlate_on_dispatch(CPUState* cpu, u32 pc)
{
    // Both flags are read once and handed down, so a single call works under one setting
    // throughout.
    const bool capture_on = g_capture_on.load(std::memory_order_relaxed);
    const bool apply = g_apply_armed.load(std::memory_order_relaxed);
    if (capture_on || apply)
        dispatch_armed(cpu, pc, capture_on, apply);
}
