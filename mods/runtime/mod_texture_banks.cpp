// Mod texture banks: 16-bit images a plugin defines on the host side (or a resolver makes on
// first use), drawn by 9-word shaded textured triangles the plugin builds in packet memory
// it allocated here; the bank id rides in the two colour bytes the GPU ignores, and an
// optional 40-byte extension after the packet carries perspective weights and sub-pixel
// positions. Host memory only: never in snapshots, emptied at every session start.
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "mods/runtime/mod_memory.h"
#include "mods/runtime/mod_runtime.h"
#include "render/gl/gl_draw.h"
#include "runtime/core/bus/psx_mod_arena.h"
#include "runtime/core/cpu/psx_clock.h"

namespace {

constexpr u32 k_bank_slots = 65536;
constexpr u64 k_bank_byte_limit = 268435456; // 256 MiB
constexpr u32 k_max_ranges = 16;
constexpr u32 k_packet_bytes = 36;
// The 76 bytes are 36 for the packet, 4 for the marker word, 12 for three weights and 24 for six
// position values.
constexpr u32 k_precise_bytes = 76; // packet plus extension
constexpr u32 k_precision_marker = 0x48545031;

struct Bank {
    std::unique_ptr<u16[]> pixels;
    u32 width = 0;
    u32 height = 0;
};

struct Range {
    u32 start;
    u32 length;
};

// One process-wide state shared by the plugin calls and the renderer-side lookups. `bytes` counts
// the pixel bytes of the defined slots, so code that fills or empties a slot has to keep it in
// step. `resolving` is set while the resolver runs and blocks a nested resolve, a forget and a
// session reset.
struct Banks {
    std::unique_ptr<Bank[]> slots{new Bank[k_bank_slots]};
    u64 bytes = 0;
    Range ranges[k_max_ranges] = {};
    u32 range_count = 0;
    PsxModTextureBankResolver resolver = nullptr;
    bool resolving = false;
    bool batching = false;
};

Banks& banks()
{
    static Banks b;
    return b;
}

void free_bank(Banks& b, Bank& slot)
{
    if (!slot.pixels)
        return;
    b.bytes -= u64(slot.width) * slot.height * 2;
    slot = Bank();
}

// The range that holds the packet, with the bytes from the packet to the range's end.
const Range* range_of(u32 source, u32& room)
{
    // Addresses from 0xC0000000 up are refused because masking would fold them onto ordinary
    // memory. Below that the segment bits are dropped, so 0x80100000 and 0x00100000 find the same
    // range.
    if (source > 0xBFFFFFFFu)
        return nullptr;
    const u32 p = source & 0x1FFFFFFFu;
    const Banks& b = banks();
    for (u32 i = 0; i < b.range_count; i++) {
        const Range& r = b.ranges[i];
        if (p >= r.start && p - r.start < r.length) {
            room = r.length - (p - r.start);
            return &r;
        }
    }
    return nullptr;
}

float word_float(u32 address)
{
    const u32 w = psx_mod_read_word(address);
    float f;
    std::memcpy(&f, &w, 4);
    return f;
}

} // namespace

extern "C" {

int psx_mod_define_texture_bank(u32 id, u32 width, u32 height, const u16* pixels)
{
    id &= 0xFFFF;
    // Id 0 is reserved, since the lookups return 0 to mean that no bank is selected.
    if (id == 0 || width == 0 || width > 1024 || height == 0 || height > 512 || !pixels)
        return 0;
    Banks& b = banks();
    Bank& slot = b.slots[id];
    const u64 count = u64(width) * height;
    // A defined bank is immutable: defining it again succeeds only with the same size and pixels,
    // and different content needs a forget first.
    if (slot.pixels)
        return slot.width == width && slot.height == height &&
               std::memcmp(slot.pixels.get(), pixels, count * 2) == 0;
    // The largest bank, 1024 by 512, takes 1 MiB, so 256 of that size reach the limit exactly and
    // the next is refused.
    if (b.bytes + count * 2 > k_bank_byte_limit)
        return 0;
    std::unique_ptr<u16[]> copy(new (std::nothrow) u16[count]);
    if (!copy)
        return 0;
    std::memcpy(copy.get(), pixels, count * 2);
    slot.pixels = std::move(copy);
    slot.width = width;
    slot.height = height;
    b.bytes += count * 2;
    return 1;
}

int psx_mod_forget_texture_bank_range(u32 first, u32 count)
{
    first &= 0xFFFF;
    Banks& b = banks();
    // The sum is made in 64 bits so a huge count cannot wrap past the check. First 65535 with
    // count 1 gives 65536 and passes; count 2 is refused.
    if (first == 0 || count == 0 || u64(first) + count > k_bank_slots || b.resolving)
        return 0;
    // The renderer drops its side of these ids before the pixels are freed, so a later define
    // under the same id starts fresh there.
    gl_renderer_forget_texture_bank_range(first, count);
    for (u32 id = first; id < first + count; id++)
        free_bank(b, b.slots[id]);
    return 1;
}

void psx_mod_set_texture_bank_resolver(PsxModTextureBankResolver resolver) { banks().resolver = resolver; }
void psx_mod_set_texture_bank_batching(int on) { banks().batching = on != 0; }

u32 psx_mod_alloc_texture_packet_memory(u32 size, u32 alignment)
{
    Banks& b = banks();
    if (size < 40 || b.range_count >= k_max_ranges)
        return 0;
    const u32 address = psx_mod_gpu_dma_memory_alloc(size, alignment);
    if (address == 0)
        return 0;
    // The range is stored without segment bits, the form range_of compares. Packets outside a
    // recorded range are not read as bank packets.
    b.ranges[b.range_count++] = {address & 0x1FFFFFFFu, size};
    return address;
}

} // extern "C"

u64 mod_texture_bank_bytes(void) { return banks().bytes; }

const u16* mod_texture_bank_pixels(u32 id, int* width, int* height)
{
    if (!width || !height)
        return nullptr;
    *width = *height = 0;
    id &= 0xFFFF;
    if (id == 0)
        return nullptr;
    Banks& b = banks();
    // An undefined bank gives the resolver one chance per lookup to define it. The flag stops a
    // lookup made inside the resolver from calling it again.
    if (!b.slots[id].pixels && b.resolver && !b.resolving) {
        b.resolving = true;
        b.resolver(id, width, height);
        b.resolving = false;
    }
    // The slot is read after the resolver returns, and its size replaces whatever the resolver
    // wrote to width and height. An id still undefined gives 0, 0 and null.
    const Bank& slot = b.slots[id];
    *width = int(slot.width);
    *height = int(slot.height);
    return slot.pixels.get();
}

int mod_texture_bank_batchable(int bank_selected, int mask_check, int semi)
{
    return bank_selected && !mask_check && banks().batching && (semi == 0 || semi == 1 || semi == 3);
}

u32 mod_texture_packet_bank(u32 source, const u32* packet, u32 words)
{
    if (words != 9 || !packet)
        return 0;
    const u32 command = packet[0] >> 24;
    if (command < 0x34 || command > 0x37)
        return 0;
    u32 room = 0;
    if (!range_of(source, room) || room < k_packet_bytes)
        return 0;
    // The top bytes of the second and third colour words are the low and high half of the id: 0x12
    // and 0x01 give 0x0112, bank 274.
    return (packet[3] >> 24) | (packet[6] >> 24) << 8;
}

// The outputs are filled as values pass their checks, so w and xy are meaningful only when this
// returns 1.
int mod_texture_packet_precision(u32 source, float w[3], float xy[6])
{
    u32 room = 0;
    const Range* r = range_of(source, room);
    if (!r || r->length <= 79 || room < k_precise_bytes || !w || !xy)
        return 0;
    if (psx_mod_read_word(source + 36) != k_precision_marker)
        return 0;
    for (u32 i = 0; i < 3; i++) {
        const float v = word_float(source + 40 + 4 * i);
        // Weights must lie above 0 and at most 1; one bad value rejects the whole extension.
        if (!std::isfinite(v) || v <= 0.0f || v > 1.0f)
            return 0;
        w[i] = v;
    }
    for (u32 i = 0; i < 6; i++) {
        const float v = word_float(source + 52 + 4 * i);
        if (!std::isfinite(v) || std::fabs(v) > 2048.0f)
            return 0;
        xy[i] = v;
    }
    return 1;
}

int mod_texture_banks_reset_session(void)
{
    Banks& b = banks();
    // Refused with nothing changed while a resolver or render pass is running, as either may still
    // be using bank pixels.
    if (b.resolving || g_psx_render_pass_active)
        return 0;
    gl_renderer_forget_texture_bank_range(1, k_bank_slots - 1);
    for (u32 id = 1; id < k_bank_slots; id++)
        b.slots[id] = Bank();
    b.bytes = 0;
    b.range_count = 0;
    // The resolver, the batching choice and the packet ranges go with the banks, so a plugin has
    // to set them up again in the new session.
    b.resolver = nullptr;
    b.batching = false;
    return 1;
}
