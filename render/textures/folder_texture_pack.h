// Folder-layout texture packs (a root with "replacements", "dumps" and an optional
// "config.yaml"; the names are folder_texture_names.h's) as the texture-replacement session uses
// them: opening and closing, the information record, the upload tracking the session feeds,
// the parts of a draw that replacement images supply, their decoding on the pack's worker
// and the dumping of draws. Entries that can fail return 1 or 0 with a message in a caller's
// buffer; look-ups return -1 (bad arguments or over a limit), 0 (nothing), 1 or 2 (ambiguous).
// Calls come from one thread at a time; the pack's own worker thread decodes and writes dumps.
#pragma once

#include <cstddef>

#include "render/textures/folder_texture_names.h"
#include "render/textures/hd_texture_query.h"
#include "runtime/core/cpu/cpu_state.h"

struct FolderTexturePack;

struct FolderTexturePackInfo {
    const char* root;    // texts owned by the pack, valid until its next change
    const char* summary; // notes and errors, empty when none
    u64 replacements, ambiguous, ignored, dumps_queued;
    u64 pending_sources, pending_observations; // draws seen but not yet dumped
    u64 snapshot_bytes;
    u64 decodes_completed, decode_evictions, decoded_bytes;
};

// One replacement part of a draw: the image standing for width x height texels from
// (origin_u, origin_v) of the draw's page, supplying the draw's texels from (clip_u, clip_v).
struct FolderTextureMatch {
    FolderTextureKey key;
    u64 entry_id; // the decode key; 0 never names an entry
    const char* path;
    s32 origin_u, origin_v;
    u16 width, height;
    s32 clip_u, clip_v;
    u16 clip_width, clip_height;
};

// A decoded part handed out, kept alive by holder until folder_texture_pixels_release.
struct FolderTexturePixels {
    const u8* pixels;
    s32 width, height;
    u32 stride;
    void* holder;
};

// The root exactly as given; 1 with *out set, 0 with *out null and the message in error.
int folder_texture_pack_create(const char* root, FolderTexturePack** out, char* error, size_t error_size);
// Writes out the queued dumps first; null is ignored.
void folder_texture_pack_destroy(FolderTexturePack* pack);
// Zeroes *out (texts empty), then fills it for a pack.
void folder_texture_pack_get_info(FolderTexturePack* pack, FolderTexturePackInfo* out);
// Finalises every draw seen and waits until every queued dump is written; 1, or 0 with the
// failed dump's message (0 without one for a null pack).
int folder_texture_pack_flush_dumps(FolderTexturePack* pack, char* error, size_t error_size);
// Queues the dumps of the draws seen since the last checkpoint; 1, or -1 with the message.
int folder_texture_pack_checkpoint_dumps(FolderTexturePack* pack, char* error, size_t error_size);
// Flushes, forgets which names were dumped and clears the dump errors.
void folder_texture_pack_reset_dump(FolderTexturePack* pack);
// Raised by every tracking change; 0 for a null pack.
u64 folder_texture_pack_revision(const FolderTexturePack* pack);

// Tracking: coordinates inside VRAM (x < 1024, y < 512), sizes up to its edges and wrapping.
int folder_texture_pack_track_upload(FolderTexturePack* pack, u32 x, u32 y, u32 width, u32 height, const u16* vram,
                                     size_t vram_words);
void folder_texture_pack_invalidate(FolderTexturePack* pack, u32 x, u32 y, u32 width, u32 height);
// 1 when the copy is followed (end_copy then finishes it), 0 when the caller must invalidate.
int folder_texture_pack_begin_copy(FolderTexturePack* pack, u32 src_x, u32 src_y, u32 dst_x, u32 dst_y, u32 width,
                                   u32 height, const u16* vram, size_t vram_words);
void folder_texture_pack_end_copy(FolderTexturePack* pack, const u16* vram, size_t vram_words);
void folder_texture_pack_reset_tracking(FolderTexturePack* pack);
// Gives dst the tracking of src (a reload of the same folder); 1, or 0 leaving dst empty.
int folder_texture_pack_copy_tracking(FolderTexturePack* dst, const FolderTexturePack* src);

// Up to 64 parts of the draw in out (capacity records), their number in *count_out: 1 found,
// 0 nothing, 2 an ambiguous entry, -1 bad arguments or a search over its limits.
int folder_texture_pack_match_parts(FolderTexturePack* pack, const HdTextureDrawQuery* query, int semi,
                                    FolderTextureMatch* out, size_t capacity, size_t* count_out);
// The one part whose clip covers the whole draw: 1 with *out, 0 none, 2 several or an ambiguous
// entry, -1 as above. The session composes parts instead; these answer single-image callers.
int folder_texture_pack_match_draw(FolderTexturePack* pack, const HdTextureDrawQuery* query, int semi,
                                   FolderTextureMatch* out);
int folder_texture_pack_match(FolderTexturePack* pack, const HdTextureDrawQuery* query, FolderTextureMatch* out);
// 1 ready, 0 not yet, -1 for no usable entry or a failed decode.
int folder_texture_pack_request_decode(FolderTexturePack* pack, u64 entry_id);
int folder_texture_pack_acquire_decoded(FolderTexturePack* pack, u64 entry_id, FolderTexturePixels* out);
void folder_texture_pixels_release(FolderTexturePixels* pixels);
// Bytes of decoded images kept (64 MiB unless config.yaml says less); evicts down to it at once.
void folder_texture_pack_set_decode_budget(FolderTexturePack* pack, u64 bytes);
// Records the draw for dumping: 1 it added to what is dumped, 0 nothing, -1 an error (message).
int folder_texture_pack_dump_draw(FolderTexturePack* pack, const HdTextureDrawQuery* query, int semi, char* error,
                                  size_t error_size);
// 1 when the pack's images are sampled with linear filtering.
int folder_texture_pack_linear_filter(const FolderTexturePack* pack);
