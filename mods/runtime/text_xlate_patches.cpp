// The address-bound patches: glyph labels and in-place messages written over the game's bytes
// once exactly those bytes are in RAM, separators set inside messages, and VRAM rectangles
// replaced whenever an upload brings their untranslated pixels back. A RAM record is written
// once per table load; each write is blessed, so the game's code there stays native. Dispatch
// runs the RAM passes; the GPU calls text_xlate_vram_upload after each CPU-to-VRAM transfer.
#include "mods/runtime/text_xlate.h"
#include "mods/runtime/text_xlate_tables.h"

#include "runtime/core/bus/psx_code_integrity.h"
#include "runtime/gpu/gpu_frontend.h"

#include <algorithm>

namespace CorvaneV4::xlate {

namespace {

constexpr uint8_t FW_SPACE[2] = {0x40, 0x81};

// Length 0 is refused first, because addr + n - 1 would then name the byte before the range.
bool range_in_window(uint32_t addr, uint32_t n) { return n != 0 && in_window(addr) && in_window(addr + n - 1); }

// An empty source would match anywhere, so msg_inplace_pass tests for one itself and
// read_glyph_label drops such labels at load.
bool ram_holds(uint8_t* ram, uint32_t addr, const std::string& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); i++)
        if (ram_byte(ram, addr + uint32_t(i)) != uint8_t(bytes[i]))
            return false;
    return true;
}

// Skips bytes outside the window one by one, since a message's terminator can land just past the
// source range its pass has checked.
void put(uint8_t* ram, uint32_t addr, const std::vector<uint8_t>& bytes)
{
    for (std::size_t i = 0; i < bytes.size(); i++)
        if (in_window(addr + uint32_t(i)))
            ram_byte(ram, addr + uint32_t(i)) = bytes[i];
}

void bless(uint8_t* ram, uint32_t addr, uint32_t n)
{
    // The masks fold mirrored addresses onto one RAM offset, and the length is cut at the end of
    // RAM.
    const uint32_t off = (addr & 0x7FFFFFu) & g_psx_ram_mask;
    dirty_ram_text_bless(off, ram + off, std::min(n, g_psx_ram_size - off));
}

void push_code(std::vector<uint8_t>& out, uint16_t code)
{
    out.push_back(uint8_t(code));
    out.push_back(uint8_t(code >> 8));
}

void glyph_labels_pass(uint8_t* ram)
{
    int pending = 0;
    for (GlyphLabel& l : g_tables.glyph_labels) {
        if (l.patched || l.text.empty() || l.width == 0)
            continue;
        pending++;
        if (!range_in_window(l.addr, l.width) || l.width < l.src.size() || !ram_holds(ram, l.addr, l.src))
            continue;
        // A code takes two bytes, so width 7 gives room 6, or three characters. Longer text is
        // cut; shorter text is padded, which wipes the rest of the old label.
        const std::size_t room = l.width & ~1u;
        std::vector<uint8_t> out;
        for (uint16_t code : sj_transcode(l.text, false)) {
            if (out.size() + 2 > room)
                break;
            push_code(out, code);
        }
        while (out.size() + 2 <= room)
            out.insert(out.end(), FW_SPACE, FW_SPACE + 2);
        if (out.empty())
            continue;
        put(ram, l.addr, out);
        bless(ram, l.addr, uint32_t(out.size()));
        l.patched = true;
        pending--;
    }
    g_glyph_pending = pending;
}

void msg_inplace_pass(uint8_t* ram)
{
    int pending = 0;
    for (MsgInplace& m : g_tables.msg_inplace) {
        if (m.patched || m.text.empty() || m.src.empty())
            continue;
        pending++;
        const uint32_t n = uint32_t(m.src.size());
        if (!range_in_window(m.addr, n) || !ram_holds(ram, m.addr, m.src))
            continue;
        std::vector<uint8_t> out;
        for (uint16_t code : sj_transcode(m.text, true))
            if (!put_marker(out, code, true))
                push_code(out, code);
        // Codes and markers take two bytes each, so dropping pairs never splits one: over a 7-byte
        // source, 10 bytes shrink to 8, then 6.
        while (out.size() > n)
            out.resize(out.size() >= 2 ? out.size() - 2 : 0);
        // Set before the empty test, so a message with nothing to write is settled and not tried
        // again.
        m.patched = true;
        pending--;
        if (out.empty())
            continue;
        // The padding puts the terminator where an even-length source ended: 6 bytes over a
        // 10-byte source get two spaces, then the terminator at offset 10.
        if (m.term != 0)
            while (out.size() + 2 <= n)
                out.insert(out.end(), FW_SPACE, FW_SPACE + 2);
        const uint32_t written = uint32_t(out.size());
        if (m.term == 1)
            out.push_back(0x00);
        else if (m.term == 2)
            out.insert(out.end(), {0xFF, 0xFF});
        put(ram, m.addr, out);
        bless(ram, m.addr, written + 2);
    }
    g_msg_inplace_pending = pending;
}

} // namespace

void msg_seps_patch_locked(uint8_t* ram)
{
    int pending = 0;
    for (NulSep& s : g_tables.msg_seps) {
        if (s.patched)
            continue;
        // Until the message with this full-width space is in RAM, the separator stays pending and
        // is tried again on the next pass.
        if (range_in_window(s.addr, 2) && ram_byte(ram, s.addr) == FW_SPACE[0] &&
            ram_byte(ram, s.addr + 1) == FW_SPACE[1]) {
            ram_byte(ram, s.addr) = 0xFF;
            ram_byte(ram, s.addr + 1) = 0xFF;
            bless(ram, s.addr, 2);
            s.patched = true;
        } else {
            pending++;
        }
    }
    g_msg_sep_pending = pending;
}

// Messages go before separators, because a separator already set inside a message's source would
// make ram_holds fail there.
void ram_passes_locked(uint8_t* ram)
{
    if (g_glyph_pending > 0)
        glyph_labels_pass(ram);
    if (g_msg_inplace_pending > 0)
        msg_inplace_pass(ram);
    if (g_msg_sep_pending > 0)
        msg_seps_patch_locked(ram);
}

int vram_patches_apply_locked(int x, int y, int w, int h, bool all)
{
    int applied = 0;
    for (VramPatch& p : g_tables.vram_patches) {
        // The whole patch must lie in the upload: x 640 with w 64 reaches 704, enough for a patch
        // at 650 with width 16. The 64-bit sums cannot overflow.
        if (!all && !(p.x >= x && p.y >= y && int64_t(x) + w >= int64_t(p.x) + p.w &&
                      int64_t(y) + h >= int64_t(p.y) + p.h))
            continue;
        // Pixels that differ from the source, such as an earlier replacement, leave the patch
        // alone.
        bool match = true;
        for (int r = 0; r < p.h && match; r++)
            for (int c = 0; c < p.w && match; c++)
                match = gr_vram_read(p.x + c, p.y + r) == p.src[std::size_t(r) * p.w + c];
        if (!match)
            continue;
        for (int r = 0; r < p.h; r++)
            for (int c = 0; c < p.w; c++)
                gr_vram_write(p.x + c, p.y + r, p.dst[std::size_t(r) * p.w + c]);
        p.applied++;
        applied++;
    }
    return applied;
}

} // namespace CorvaneV4::xlate

using namespace CorvaneV4::xlate;

void text_xlate_vram_upload(int x, int y, int w, int h)
{
    // Read without the lock, so an upload costs no mutex while nothing can apply.
    if (g_vram_patch_n.load(std::memory_order_relaxed) < 1 || !g_apply_armed.load(std::memory_order_relaxed))
        return;
    std::lock_guard<std::mutex> lock(g_mtx);
    vram_patches_apply_locked(x, y, w, h, false);
}
