// Hashes.ini texture packs: a folder of replacement PNGs named "TEXTURE-PALETTE.png" (two CRC-32s
// in hex: of the 16-bit pixels the game uploaded into VRAM and of the palette it draws them
// with), in the pack root or in its one "*-texture-replacements" sub-folder, with an optional
// Hashes.ini giving each key a text. Words:
//   key      - (texture_hash << 32) | palette_hash;
//   identity - FNV-1a 32 over the sorted keys, so another set of images is another pack;
//   upload   - one CPU-to-VRAM transfer the pack was told of, keyed by its pixels' CRC-32;
//   fragment - a part of an upload still intact in VRAM (later writes cut the rest away);
//   HDT1     - the tracking state as bytes, kept beside a save slot.
// The session creates one pack per folder and feeds it every VRAM change; the matcher reads
// its entries and uploads. Entries that can fail return 1 or 0 with a message in a caller's
// buffer; look-ups return -1 (bad arguments), 0 (nothing), 1 (found) or 2 (ambiguous).
// Tracking and matching run on the thread that draws, without locks; decoding runs on the
// pack's own worker thread, started by the first request, and the decoded images are kept
// under a byte budget (64 MiB), the least recently used going first.
#pragma once

#include <cstddef>

#include "render/textures/hd_texture_query.h"
#include "runtime/core/cpu/cpu_state.h"

struct HdTexturePack;

struct HdTexturePackInfo {
    const char* root;            // texts point into the pack
    const char* replacement_dir;
    u64 png_files;    // numeric PNG files found
    u64 replacements; // entries not marked ambiguous
    u64 ambiguous;    // keys more than one file claims
    u64 ini_entries;  // distinct keys read from Hashes.ini
};

struct HdTextureLookup {
    u32 texture_hash, palette_hash;
    const char* path;     // texts point into the pack
    const char* ini_text; // empty without a Hashes.ini line
};

// Opens the pack at root (null or empty: CORVANE_HD_TEXTURE_ROOT, read at each such call).
// 1 with *out set; 0 with *out null and the message in error (cut to error_size).
int hd_texture_pack_create(const char* root, HdTexturePack** out, char* error, size_t error_size);
// Frees the pack; null is ignored.
void hd_texture_pack_destroy(HdTexturePack* pack);
// Zeroes *out, then fills it for a pack (null out ignored).
void hd_texture_pack_get_info(const HdTexturePack* pack, HdTexturePackInfo* out);
// *out (may be null) zeroed, then filled on 1; 2 leaves it zero for an ambiguous key.
int hd_texture_pack_lookup(const HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTextureLookup* out);
// 0 for a null pack, never 0 otherwise.
u32 hd_texture_pack_identity(const HdTexturePack* pack);
// 1 when some entry (ambiguous or not) has this texture hash.
int hd_texture_pack_has_texture(const HdTexturePack* pack, u32 texture_hash);

// CRC-32 (crc32_compute's) of the words, each low byte first; 0 for none.
u32 hd_texture_crc32_words_le(const u16* words, size_t count);
// A draw's palette hash: the CRC-32 of 16 (depth 0) or 256 (depth 1) words of VRAM row
// clut_y mod 512 from column clut_x on, wrapping at 1024; 0 for other depths or a short VRAM.
u32 hd_texture_hash_clut(const u16* vram, size_t vram_words, u32 clut_x, u32 clut_y, int depth);

// Records an upload of width x height pixels (rows as uploaded) at (x, y), cutting it out of
// older uploads first. 1 with *out_crc (may be null) its CRC; 0 (recording nothing, CRC 0) for
// a null pack or pixels, width outside 1-1024, height outside 1-512 or too few pixels.
int hd_texture_pack_track_upload(HdTexturePack* pack, u32 x, u32 y, u16 width, u16 height, const u16* pixels,
                                 size_t count, u32* out_crc);
// Cuts the rectangle (x and y as 16-bit values, wrapping at the VRAM edges) out of every upload.
void hd_texture_pack_invalidate(HdTexturePack* pack, u32 x, u32 y, u16 width, u16 height);
// Forgets every upload; the next id goes on from where it was.
void hd_texture_pack_reset_tracking(HdTexturePack* pack);
// 1 with a new malloc'd HDT1 state (the caller frees it) and its length; 0 with null and 0.
// A null pack saves the empty state.
int hd_texture_pack_tracking_state_save(const HdTexturePack* pack, void** out_data, size_t* out_length);
// 1 when the state parses; changes nothing.
int hd_texture_pack_tracking_state_check(const void* data, size_t length);
// 1 when the state parses, and then (for a pack) it replaces the pack's uploads and next id;
// 0 leaves the pack as it was.
int hd_texture_pack_tracking_state_load(HdTexturePack* pack, const void* data, size_t length);
size_t hd_texture_pack_tracking_upload_count(const HdTexturePack* pack);

// ---- Matching draws and decoding their images ----------------------------------------------

// The entry a draw shows and where the draw lies in the upload it samples.
struct HdTextureMatch {
    u32 texture_hash, palette_hash; // the entry's key (palette 0 for 15-bit draws)
    const char* path;               // texts point into the pack
    const char* ini_text;
    u64 upload_id;                  // the covering upload
    u16 upload_width, upload_height; // its size as uploaded, VRAM pixels
    u16 offset_x, offset_y;         // the draw's first texel inside it, VRAM pixels
};

// A decoded image handed out: RGBA rows of stride bytes, kept alive by holder until
// hd_texture_pixels_release; an all-zero record holds nothing.
struct HdTexturePixels {
    const u8* pixels;
    s32 width, height;
    u32 stride;
    void* holder;
};

// *out (may be null) zeroed, then filled on 1. -1 for bad arguments (null pack or query,
// depth above 2, VRAM missing or short, no VRAM rectangle); 0 when no tracked upload with an
// entry covers every texel the draw samples; 1 for one such upload; 2 when two do or the
// entry is ambiguous (out stays zero).
int hd_texture_pack_match(const HdTexturePack* pack, const HdTextureDrawQuery* query, HdTextureMatch* out);
// The same from a GP0 texture page word (page x bits 0-3, page y bit 4, depth bits 7-8).
int hd_texture_pack_match_draw(const HdTexturePack* pack, u32 texpage, u32 clut_x, u32 clut_y, u32 u_min, u32 u_max,
                               u32 v_min, u32 v_max, const u16* vram, size_t vram_words, HdTextureMatch* out);
// Asks for the key's image: 1 ready, 0 not yet (queued now or before, or the 32-key queue is
// full: ask again later), -1 for no usable entry, a failed decode, or a budget of 0 for a key
// not in the cache. Never waits for a file.
int hd_texture_pack_request_decode(HdTexturePack* pack, u32 texture_hash, u32 palette_hash);
// *out zeroed, then on 1 filled with the ready image; 0 unknown or not ready; -1 for a null
// pack or out, a failed decode or no memory for the holder.
int hd_texture_pack_acquire_decoded(HdTexturePack* pack, u32 texture_hash, u32 palette_hash, HdTexturePixels* out);
// Drops what the record holds and zeroes it; null and all-zero records are accepted.
void hd_texture_pixels_release(HdTexturePixels* pixels);
// While held, no worker starts a decode (queued keys wait): lets a test see the drawing thread
// go on without the image however the threads are scheduled.
void hd_texture_pack_hold_decodes_for_tests(int hold);

// Sets the decode budget and evicts ready images at once until they fit.
void hd_texture_pack_set_decode_budget(HdTexturePack* pack, u64 bytes);
