// Fuzzes the software renderer's entry points through the front end: the first byte picks the
// internal scale and whether a wide surface is drawn into, then each 1 + 24-byte record is one
// call (state setter, primitive, fill, copy, transfer, display read) with arguments far outside
// VRAM as well as inside it. Under ASan any read or write outside VRAM, the high-resolution or
// the wide surfaces shows up; the renderer must wrap or clip everything.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"

namespace {

// One record's 24 argument bytes, read as six 4-byte slots; k must stay within 0..5, or the read
// leaves the record.
struct Args {
    const uint8_t* p;
    int wide; // 1: 32-bit values, else 16-bit
    int at(int k) const
    {
        // Records start at any byte offset, so the value is copied out rather than read through a
        // cast pointer. Both widths use the same slot: bytes FF FF 00 00 give 65535 when wide and
        // -1 when narrow on a little-endian host.
        int32_t v;
        std::memcpy(&v, p + 4 * k, 4);
        return wide ? v : (int16_t)v;
    }
    unsigned u(int k) const { return (unsigned)at(k); }
};

void call(uint8_t op, const Args& a)
{
    // Static, so neither buffer is reallocated or cleared between calls.
    static std::vector<u32> out(4096 * 2048);
    static std::vector<u16> pix(64 * 64);
    // Both halves of the op byte's range reach all 24 cases: 0x08 and 0x80 (128 % 24 = 8) are both
    // fills, the first with narrow arguments, the second with wide ones.
    switch (op % 24) {
    case 0: gr_set_semi_transparency(a.at(0) & 1, a.at(1)); break;
    case 1: gr_set_mask_bits(a.at(0) & 1, a.at(1) & 1); break;
    case 2: gr_set_texture_window(a.u(0) & 0xFFFFF); break;
    case 3: gr_set_color_modulation(a.at(0) & 255, a.at(1) & 255, a.at(2) & 255, a.at(3) & 1); break;
    case 4: gr_set_draw_area(a.at(0), a.at(1), a.at(2), a.at(3)); break;
    case 5: gr_set_texture_filter(a.u(0) & 1); break;
    case 6: gr_set_precise_triangle(1, a.at(0) << 8, a.at(1) << 8, a.at(2) << 8, a.at(3) << 8, a.at(4) << 8, a.at(5) << 8); break;
    case 7: gr_set_perspective_triangle(1, (float)a.at(0) / 64, (float)a.at(1) / 64, (float)a.at(2) / 64); break;
    // The masks bound the size at 2047 by 1023, which still exceeds the 1024 by 512 VRAM.
    case 8: gr_fill_rect(a.at(0), a.at(1), a.at(2) & 0x7FF, a.at(3) & 0x3FF, (u16)a.u(4)); break;
    case 9: gr_copy_rect(a.at(0), a.at(1), a.at(2), a.at(3), a.at(4), a.at(5)); break;
    case 10: gr_draw_flat_triangle(a.at(0), a.at(1), a.at(2), a.at(3), a.at(4), a.at(5), 0x7FFF); break;
    case 11: gr_draw_gouraud_triangle(a.at(0), a.at(1), 0x1F, a.at(2), a.at(3), 0x3E0, a.at(4), a.at(5), 0x7C00); break;
    case 12:
        // Positions double as texture coordinates: a vertex x of 300 samples u 44.
        gr_draw_textured_triangle(a.at(0), a.at(1), a.at(0) & 255, a.at(1) & 255, a.at(2), a.at(3),
                                  a.at(2) & 255, a.at(3) & 255, a.at(4), a.at(5), a.at(4) & 255,
                                  a.at(5) & 255, (u16)a.u(0), (u16)a.u(1), (u16)a.u(2));
        break;
    case 13:
        gr_draw_shaded_textured_triangle(a.at(0), a.at(1), a.u(1) & 255, a.u(2) & 255, a.u(3),
                                         a.at(2), a.at(3), a.u(4) & 255, 7, a.u(5), a.at(4),
                                         a.at(5), 200, 9, a.u(0), (u16)a.u(5), (u16)a.u(4),
                                         (u16)a.u(3), a.at(1) & 1);
        break;
    case 14: gr_draw_flat_rect(a.at(0), a.at(1), a.at(2), a.at(3), 0x1234); break;
    case 15: gr_draw_textured_rect(a.at(0), a.at(1), a.at(2), a.at(3), a.at(4), a.at(5), (u16)a.u(4), (u16)a.u(5), (u16)a.u(0)); break;
    case 16:
        gr_draw_textured_rect_scaled(a.at(0), a.at(1), a.at(2), a.at(3), a.at(4) & 255,
                                     a.at(5) & 255, a.at(4) >> 8, a.at(5) >> 8, (u16)a.u(2),
                                     (u16)a.u(3), (u16)a.u(1));
        break;
    case 17: gr_draw_line(a.at(0), a.at(1), a.at(2), a.at(3), 0x7FFF); break;
    case 18: gr_draw_shaded_line(a.at(0), a.at(1), 0x1F, a.at(2), a.at(3), 0x7C00); break;
    case 19: gr_vram_write(a.at(0), a.at(1), (u16)a.u(2)); break;
    // Sizes stop at 63 because pix holds 64 * 64 values.
    case 20: gr_vram_transfer_in(a.at(0), a.at(1), a.at(2) & 63, a.at(3) & 63, pix.data()); break;
    case 21: gr_vram_transfer_out(a.at(0), a.at(1), a.at(2) & 63, a.at(3) & 63, pix.data()); break;
    case 22: gr_render_display_hires(out.data(), 1024 * 4 * 4, a.at(0), a.at(1), a.at(2) & 255, a.at(3) & 127); break;
    // Reached only by remainder 23, even when the input left the wide surface off. The % keeps the
    // sign, so view arguments span -63..63.
    default:
        gr_wide_set_view(1, a.at(0) % 64, a.at(1) % 64, a.at(2) % 64);
        gr_wide_clear_margins(0, a.at(3), a.at(4), 0x421, 3);
        gr_render_wide_display(out.data(), 1024 * 4 * 4, 0, a.at(5), 2);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool booted = false;
    if (!booted) {
        gpu_init();
        booted = true;
    }
    // Must precede the read of data[0]: the replay program ends with a null, empty input.
    if (size < 1)
        return 0;
    const int scale = 1 + (data[0] & 3);
    if (gr_scale() != scale)
        gr_set_scale(scale);
    // VRAM carries over between inputs, so a result can depend on the inputs run before it.
    gr_init(gpu_get_vram()); // fresh drawing state, same picture
    if (data[0] & 4) {
        // A first byte of 0x0D gives scale 2, wide drawing on and a first argument of 336; the
        // range is 320..816.
        gr_wide_configure(320 + (data[0] >> 3) * 16, 24);
        gr_wide_set_target(0);
    } else {
        // Replaces the wide setup an earlier input may have left.
        gr_wide_configure(0, 0);
    }
    // An incomplete last record is ignored: 60 bytes hold records at 1 and 26, and the final 9
    // bytes go unused.
    for (size_t i = 1; i + 25 <= size; i += 25)
        call(data[i], Args{data + i + 1, data[i] >= 0x80});
    return 0;
}
