// Fuzzes the render-pass VRAM policy and its undo journal: the input is a pass rectangle and a
// list of VRAM write rectangles (16-bit signed x, y, w, h each, as guest drawing and mods hand
// them in). Every write is classified and clipped; a journalled one is saved and then written
// over. The clipped rectangle must lie inside VRAM, and after the rollback the image must be
// exactly what it was.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "render/pipeline/render_pass.h"

static s16 rd16(const uint8_t* p) { return s16(u16(p[0] | p[1] << 8)); }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 8)
        return 0;
    static std::vector<u16> original, vram;
    static RenderPassJournal journal;
    if (original.empty()) {
        original.resize(1024 * 512);
        for (size_t i = 0; i < original.size(); i++)
            original[i] = u16(i * 2654435761u >> 13);
        vram = original;
    }
    const int px = rd16(data) & 1023, py = rd16(data + 2) & 511;
    const int pw = rd16(data + 4) & 1023, ph = rd16(data + 6) & 511;
    for (size_t at = 8; at + 9 <= size; at += 9) {
        int x = rd16(data + at), y = rd16(data + at + 2), w = rd16(data + at + 4), h = rd16(data + at + 6);
        const int may_journal = data[at + 8] & 1;
        const int verdict = render_pass_vram_policy(&journal, px, py, pw, ph, 1024, 512, may_journal, &x, &y, &w, &h);
        if (verdict == RP_VRAM_ALLOW || verdict == RP_VRAM_REFUSE)
            continue;
        if (verdict != RP_VRAM_JOURNAL || !may_journal || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > 1024 ||
            y + h > 512)
            abort();
        if (render_pass_journal_add(&journal, vram.data(), 1024, x, y, w, h) < 0)
            abort();
        for (int row = y; row < y + h; row++)
            std::memset(&vram[size_t(row) * 1024 + size_t(x)], data[at + 8], size_t(w) * 2);
    }
    render_pass_journal_rollback(&journal, vram.data(), 1024);
    if (journal.count != 0 || vram != original)
        abort();
    return 0;
}
