// The translation module's own header: its records, its one state (under g_mtx except the
// atomics), the source hash and hexadecimal rules, and the reader of one translation file.
// Only text_xlate*.cpp and their tests include it; everyone else goes through text_xlate.h.
// Words: a "source" is the game's bytes of a text without its terminator; a "style" is how a
// text ends (0 nothing, 1 one 0x00, 2 the pair 0xFF 0xFF); "native" languages ("", "off",
// "jp") show the game's own text, so only string entries load for them and nothing applies.
#pragma once

#include "runtime/core/bus/psx_memory.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace CorvaneV4::xlate {

struct TableEntry {
    std::string text;
    uint32_t term = 1;
};

struct MsgInplace {
    uint32_t addr = 0;
    std::string src;
    std::string text;
    uint32_t term = 1;
    bool patched = false;
};

struct GlyphLabel {
    uint32_t addr = 0;
    uint32_t width = 0;
    std::string src;
    std::string text;
    bool patched = false;
};

struct VramPatch {
    int32_t x = -1, y = -1, w = 0, h = 0;
    std::vector<uint16_t> src, dst;
    uint64_t applied = 0;
};

struct NulSep {
    uint32_t addr = 0;
    bool patched = false;
};

inline constexpr std::size_t CAPTURE_BYTES = 96;
inline constexpr std::size_t CAPTURE_MAX = 60000;

struct CapturedText {
    uint8_t bytes[CAPTURE_BYTES] = {};
    uint16_t stored = 0;
    uint16_t length = 0;
    uint32_t addr = 0, pc = 0, ra = 0, frame = 0;
    uint64_t count = 0;
    uint32_t term = 1;
    bool translated = false;
};

// Everything one load builds; load_tables_locked swaps it into the state.
struct Tables {
    std::unordered_map<uint64_t, TableEntry> table;
    std::vector<GlyphLabel> glyph_labels;
    std::vector<VramPatch> vram_patches;
    std::vector<MsgInplace> msg_inplace;
    std::vector<NulSep> msg_seps;
    std::size_t entries_read = 0; // entry items stored, replaced ones too
};

extern std::mutex g_mtx;
extern std::string g_lang;
extern std::string g_dir;
extern Tables g_tables;
extern std::unordered_map<uint64_t, CapturedText> g_inv;
extern std::atomic<bool> g_capture_on;
extern std::atomic<bool> g_apply_armed;
extern std::atomic<int> g_glyph_pending, g_msg_inplace_pending, g_msg_sep_pending, g_vram_patch_n;

inline constexpr uint64_t SOURCE_HASH_BASIS = 0x14650fb0739d0383ull;
inline constexpr uint64_t SOURCE_HASH_PRIME = 0x100000001b3ull;

inline uint64_t source_hash(const uint8_t* bytes, std::size_t n)
{
    uint64_t h = SOURCE_HASH_BASIS;
    for (std::size_t i = 0; i < n; i++)
        h = (h ^ bytes[i]) * SOURCE_HASH_PRIME;
    return h;
}

inline uint64_t source_hash(const std::string& bytes)
{
    return source_hash(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Digit pairs, high first; a last lone digit is ignored; any other character empties it all.
std::string hex_to_bytes(const std::string& hex);
// The bytes as 16-bit values, low byte first; empty unless their count is even and not 0.
std::vector<uint16_t> hex_to_halfwords(const std::string& hex);

bool language_is_native(const std::string& lang);

// Reads one file's bytes into `into` for language lang; false (nothing added) when they are
// not a TOML document.
bool read_translation_file(const std::string& bytes, const std::string& name, const std::string& lang,
                           Tables& into);

// Rebuilds every table and list from g_dir; the caller holds g_mtx.
void load_tables_locked();

// Dispatch, capture and the address-bound patches (text_xlate_dispatch.cpp,
// text_xlate_patches.cpp).

inline constexpr uint32_t SCRATCH_RING = 32;
inline constexpr uint32_t SCRATCH_SPAN = 516;   // a copy's bytes that are never scanned again
inline constexpr uint32_t SCRATCH_BELOW_SP = 2304;
inline constexpr uint32_t SCRATCH_STRIDE = 520; // between the copies of one call
inline constexpr uint32_t PATCH_PERIOD = 512;   // calls between the RAM patch passes

extern std::atomic<uint64_t> g_calls, g_hits;
extern uint32_t g_scratch_ring[SCRATCH_RING];
extern std::atomic<uint32_t> g_scratch_pos;

// The first 8 MiB of physical space, mirrored onto guest RAM.
inline bool in_window(uint32_t a) { return (a & 0x1F800000u) == 0; }
inline uint8_t& ram_byte(uint8_t* ram, uint32_t a) { return ram[(a & 0x7FFFFFu) & g_psx_ram_mask]; }

// Full-width Shift-JIS code of an ASCII character (0x8140, the full-width space, for the rest).
uint16_t fw_sjis_for_ascii(uint32_t c);
// The UTF-8 text as 16-bit codes, leniently: a sequence that is not 1-3 bytes long reads as one
// space per byte; full-width forms fold to ASCII first. With markers, carriage return, form feed
// and line feed come out as themselves (below 0x20) for the caller to write.
std::vector<uint16_t> sj_transcode(const std::string& utf8, bool markers);

// Appends the game's bytes for a marker of sj_transcode (carriage return 0x10 0xFC, form feed
// 0x30 0xFC, line feed 0xFE 0xFF when line_feed, else nothing); false for a character code.
inline bool put_marker(std::vector<uint8_t>& out, uint16_t code, bool line_feed)
{
    if (code == '\r')
        out.insert(out.end(), {0x10, 0xFC});
    else if (code == '\f')
        out.insert(out.end(), {0x30, 0xFC});
    else if (code == '\n') {
        if (line_feed)
            out.insert(out.end(), {0xFE, 0xFF});
    } else
        return false;
    return true;
}

// The RAM passes of the glyph labels, in-place messages and separators; the caller holds g_mtx.
void ram_passes_locked(uint8_t* ram);
void msg_seps_patch_locked(uint8_t* ram);
// Applies the VRAM patches inside the rectangle (all of them when all is set); returns how many.
int vram_patches_apply_locked(int x, int y, int w, int h, bool all);

} // namespace CorvaneV4::xlate
