// The session's tracking (see gpu_hd_textures.h): the renderers' notes passed on to both packs
// with coordinates wrapped into VRAM, rectangles that cannot be tracked turned into a reset,
// the lists of uploads that restaging after a snapshot load tracks again, and the
// residency blob kept beside save slots:
//   0 "PHDR", 4 version 2, 8 CRC-32 of the whole VRAM image (words low byte first),
//   12 the pack identity, 16 the pack's HDT1 tracking state; little-endian throughout.
#include "render/textures/gpu_hd_textures_internal.h"

#include <cstdlib>
#include <cstring>

#include "render/gl/gl_draw.h"

namespace {

constexpr u32 k_residency_magic = 0x52444850; // "PHDR"
constexpr u32 k_residency_version = 2;
constexpr size_t k_residency_header = 16;

u32 wrap(int v, u32 size) { return u32(((v % int(size)) + int(size)) % int(size)); }

u32 vram_crc(const u16* vram) { return hd_texture_crc32_words_le(vram, HD_SESSION_VRAM_WORDS); }

u32 get_u32(const u8* p) { return u32(p[0]) | u32(p[1]) << 8 | u32(p[2]) << 16 | u32(p[3]) << 24; }

void put_u32(u8* p, u32 v)
{
    for (int i = 0; i < 4; i++)
        p[i] = u8(v >> (8 * i));
}

void invalidate_packs(HdSession& s, u32 x, u32 y, u32 w, u32 h)
{
    hd_texture_pack_invalidate(s.hd_pack, x, y, u16(w), u16(h));
    folder_texture_pack_invalidate(s.folder_pack, x, y, w, h);
}

// Appends r unless listed, then drops the oldest while the list holds more than 256
// rectangles or 524,288 pixels (one is always kept).
void remember_upload(std::vector<HdSession::Rect>& list, const HdSession::Rect& r)
{
    for (const HdSession::Rect& e : list)
        if (e.x == r.x && e.y == r.y && e.width == r.width && e.height == r.height)
            return;
    list.push_back(r);
    u64 pixels = 0;
    for (const HdSession::Rect& e : list)
        pixels += u64(e.width) * e.height;
    while (list.size() >= 2 && (list.size() > HD_SESSION_MAX_REPLACED || pixels > HD_SESSION_MAX_REPLACED_PIXELS)) {
        pixels -= u64(list.front().width) * list.front().height;
        list.erase(list.begin());
    }
}

} // namespace

void hd_session_reset(HdSession& s)
{
    gl_renderer_clear_hd_texture_cache();
    hd_composition_clear(s.compositions);
    s.copy_pending = false;
    hd_texture_pack_reset_tracking(s.hd_pack);
    folder_texture_pack_reset_tracking(s.folder_pack);
}

std::vector<u16> hd_session_read_rect(const u16* vram, u32 x, u32 y, u32 w, u32 h)
{
    std::vector<u16> pixels(size_t(w) * h);
    for (u32 i = 0; i < h; i++) {
        const u16* row = vram + size_t((y + i) % 512) * 1024;
        for (u32 j = 0; j < w; j++)
            pixels[size_t(i) * w + j] = row[(x + j) % 1024];
    }
    return pixels;
}

void gpu_hd_textures_invalidate(int x, int y, int w, int h)
{
    HdSession* s = g_hd.session.get();
    if (!s || w < 1 || h < 1)
        return;
    if (w > 1024 || h > 512) {
        hd_session_reset(*s);
        return;
    }
    invalidate_packs(*s, wrap(x, 1024), wrap(y, 512), u32(w), u32(h));
}

void gpu_hd_textures_begin_upload(int x, int y, int w, int h) { gpu_hd_textures_invalidate(x, y, w, h); }

void gpu_hd_textures_begin_copy(int src_x, int src_y, int dst_x, int dst_y, int w, int h)
{
    HdSession* s = g_hd.session.get();
    if (!s || !g_hd.native_vram)
        return;
    s->copy_pending = false;
    if (w < 1 || w > 1024 || h < 1 || h > 512) {
        hd_session_reset(*s);
        return;
    }
    const u32 dx = wrap(dst_x, 1024), dy = wrap(dst_y, 512);
    // Hashes.ini keys name what was uploaded, so a copy only ever cuts tracking.
    hd_texture_pack_invalidate(s->hd_pack, dx, dy, u16(w), u16(h));
    if (folder_texture_pack_begin_copy(s->folder_pack, wrap(src_x, 1024), wrap(src_y, 512), dx, dy, u32(w), u32(h),
                                       g_hd.native_vram, HD_SESSION_VRAM_WORDS) > 0)
        s->copy_pending = true;
    else
        folder_texture_pack_invalidate(s->folder_pack, dx, dy, u32(w), u32(h));
}

void gpu_hd_textures_end_copy(void)
{
    HdSession* s = g_hd.session.get();
    if (!s || !s->copy_pending)
        return;
    s->copy_pending = false;
    folder_texture_pack_end_copy(s->folder_pack, g_hd.native_vram, HD_SESSION_VRAM_WORDS);
}

void gpu_hd_textures_track_upload(int x, int y, int w, int h)
{
    HdSession* s = g_hd.session.get();
    if (!s || !g_hd.native_vram || w < 1 || w > 1024 || h < 1 || h > 512)
        return;
    if (w == 1024 && h == 512) {
        hd_session_reset(*s);
        return;
    }
    const u32 ux = wrap(x, 1024), uy = wrap(y, 512);
    u32 crc = 0;
    if (s->hd_pack) {
        try {
            const std::vector<u16> pixels = hd_session_read_rect(g_hd.native_vram, ux, uy, u32(w), u32(h));
            hd_texture_pack_track_upload(s->hd_pack, ux, uy, u16(w), u16(h), pixels.data(), pixels.size(), &crc);
        } catch (...) {
            hd_session_reset(*s);
            return;
        }
    }
    folder_texture_pack_track_upload(s->folder_pack, ux, uy, u32(w), u32(h), g_hd.native_vram,
                                     HD_SESSION_VRAM_WORDS);
    try {
        const HdSession::Rect r{u16(ux), u16(uy), u16(w), u16(h)};
        remember_upload(s->folder_uploads, r);
        if (s->hd_pack && hd_texture_pack_has_texture(s->hd_pack, crc))
            remember_upload(s->replaced_uploads, r);
    } catch (...) {
        // Losing a remembered rectangle only costs restaging it after a snapshot load.
    }
}

void gpu_hd_textures_restage(void)
{
    HdSession* s = g_hd.session.get();
    if (!s)
        return;
    hd_session_reset(*s);
    if (!g_hd.native_vram)
        return;
    // The folder-layout pack names textures by what they hold: each remembered upload is
    // tracked again as the restored VRAM has it.
    for (const HdSession::Rect& r : s->folder_uploads)
        folder_texture_pack_track_upload(s->folder_pack, r.x, r.y, r.width, r.height, g_hd.native_vram,
                                         HD_SESSION_VRAM_WORDS);
    if (!s->hd_pack)
        return;
    try {
        for (const HdSession::Rect& r : s->replaced_uploads) {
            const std::vector<u16> pixels = hd_session_read_rect(g_hd.native_vram, r.x, r.y, r.width, r.height);
            const u32 crc = hd_texture_crc32_words_le(pixels.data(), pixels.size());
            if (hd_texture_pack_has_texture(s->hd_pack, crc))
                hd_texture_pack_track_upload(s->hd_pack, r.x, r.y, r.width, r.height, pixels.data(), pixels.size(),
                                             nullptr);
        }
    } catch (...) {
        // What was not restaged comes back with the next upload of it.
    }
}

int gpu_hd_textures_residency_save(void** out_blob, size_t* out_length)
{
    if (!out_blob || !out_length)
        return 0;
    *out_blob = nullptr;
    *out_length = 0;
    HdSession* s = g_hd.session.get();
    if (!s || !s->hd_pack || !g_hd.native_vram)
        return 0;
    void* state = nullptr;
    size_t length = 0;
    if (!hd_texture_pack_tracking_state_save(s->hd_pack, &state, &length))
        return 0;
    u8* blob = static_cast<u8*>(std::malloc(k_residency_header + length));
    if (!blob) {
        std::free(state);
        return 0;
    }
    put_u32(blob, k_residency_magic);
    put_u32(blob + 4, k_residency_version);
    put_u32(blob + 8, vram_crc(g_hd.native_vram));
    put_u32(blob + 12, hd_texture_pack_identity(s->hd_pack));
    if (length)
        std::memcpy(blob + k_residency_header, state, length);
    std::free(state);
    *out_blob = blob;
    *out_length = k_residency_header + length;
    return 1;
}

int gpu_hd_textures_residency_load(const void* blob, size_t length)
{
    HdSession* s = g_hd.session.get();
    if (!blob || length < k_residency_header || !s || !s->hd_pack || !g_hd.native_vram)
        return 0;
    const u8* b = static_cast<const u8*>(blob);
    if (get_u32(b) != k_residency_magic || get_u32(b + 4) != k_residency_version ||
        get_u32(b + 12) != hd_texture_pack_identity(s->hd_pack) || get_u32(b + 8) != vram_crc(g_hd.native_vram))
        return 0;
    const u8* state = b + k_residency_header;
    const size_t state_length = length - k_residency_header;
    if (!hd_texture_pack_tracking_state_check(state, state_length))
        return 0;
    return hd_texture_pack_tracking_state_load(s->hd_pack, state, state_length);
}
