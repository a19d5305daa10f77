// Stand-in for folder-layout texture packs until they are built: every folder opens as an empty
// pack that tracks nothing, matches nothing and dumps nothing. The pack deletes this file.
#include "render/textures/folder_texture_pack.h"

// Gives callers a real heap object as the pack handle, so create, use and destroy work in their
// usual order. The calls in between never read the pack's contents: they return fixed answers and
// reset their output arguments, so a caller finds no stale data there.
struct FolderTexturePack {
    int empty;
};

// The error text is cleared before out is checked, so a null out fails with an empty message. On
// success the caller owns the pack and must end it with folder_texture_pack_destroy.
int folder_texture_pack_create(const char*, FolderTexturePack** out, char* error, size_t error_size)
{
    if (error && error_size > 0)
        error[0] = 0;
    if (!out)
        return 0;
    *out = new FolderTexturePack{1};
    return 1;
}
void folder_texture_pack_destroy(FolderTexturePack* pack) { delete pack; }
void folder_texture_pack_get_info(FolderTexturePack* pack, FolderTexturePackInfo* out)
{
    if (!out)
        return;
    *out = FolderTexturePackInfo{};
    // Both strings are literals, so they outlive the pack and must not be freed.
    out->root = "";
    out->summary = "";
}
int folder_texture_pack_flush_dumps(FolderTexturePack*, char* error, size_t error_size)
{
    if (error && error_size > 0)
        error[0] = 0;
    return 1;
}
int folder_texture_pack_track_upload(FolderTexturePack*, u32, u32, u32, u32, const u16*, size_t) { return 0; }
void folder_texture_pack_invalidate(FolderTexturePack*, u32, u32, u32, u32) {}
int folder_texture_pack_begin_copy(FolderTexturePack*, u32, u32, u32, u32, u32, u32, const u16*, size_t) { return 0; }
void folder_texture_pack_end_copy(FolderTexturePack*, const u16*, size_t) {}
void folder_texture_pack_reset_tracking(FolderTexturePack*) {}
// There is no tracking to copy, so success depends just on both packs being non-null.
int folder_texture_pack_copy_tracking(FolderTexturePack* dst, const FolderTexturePack* src) { return dst && src ? 1 : 0; }
int folder_texture_pack_match_parts(FolderTexturePack*, const HdTextureDrawQuery*, int, FolderTextureMatch*, size_t,
                                    size_t* count_out)
{
    // Written even though nothing matched, so a caller looping up to the count reads no match
    // entries.
    if (count_out)
        *count_out = 0;
    return 0;
}
int folder_texture_pack_request_decode(FolderTexturePack*, u64) { return -1; }
int folder_texture_pack_acquire_decoded(FolderTexturePack*, u64, FolderTexturePixels* out)
{
    if (out)
        *out = FolderTexturePixels{};
    return 0;
}
void folder_texture_pixels_release(FolderTexturePixels* pixels)
{
    // Acquire hands out no pixel memory, so resetting the struct is the whole release.
    if (pixels)
        *pixels = FolderTexturePixels{};
}
int folder_texture_pack_dump_draw(FolderTexturePack*, const HdTextureDrawQuery*, int, char* error, size_t error_size)
{
    if (error && error_size > 0)
        error[0] = 0;
    return 0;
}
int folder_texture_pack_linear_filter(const FolderTexturePack*) { return 0; }
