// The Hashes.ini pack's record and the helpers its files share with the matcher: the key and
// file-name rules, Hashes.ini's lines, the VRAM-edge splits, the 32 x 32-pixel cell index of
// uploads and the fragment cut. Only render/textures includes it.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/textures/hd_texture_pack.h"

struct HdTexturePack {
    struct EntryRecord {
        u32 texture_hash, palette_hash;
        std::string path;     // the image, lexically normal
        std::string ini_text; // the Hashes.ini value, empty without one
        bool ambiguous;       // a second file has the same key: never used for a draw
    };
    // A VRAM rectangle; empty when all zero.
    struct Rect {
        u32 x, y, width, height;
    };
    // A part of an upload still in VRAM, inside the 1024 x 512 image, and where its top-left
    // pixel lies in the upload as uploaded.
    struct Fragment {
        s32 x, y, width, height;
        s32 source_x, source_y;
    };
    struct Upload {
        u64 id;
        u32 texture_crc;
        u16 width, height;                // as uploaded
        Rect bbox;                        // union of the fragments
        std::vector<Fragment> fragments;  // never overlapping
        std::vector<u16> cells;           // cells listing this id
    };
    struct DecodedImage {
        std::vector<u8> rgba; // width x height x 4, top row first
        s32 width, height;
    };
    enum : int { DECODE_QUEUED = 0, DECODE_DECODING = 1, DECODE_READY = 2, DECODE_FAILED = 3 };
    struct DecodeItem {
        int state;
        std::string path;
        std::shared_ptr<const DecodedImage> image; // set when ready
        u64 bytes;                                 // width x height x 4 when ready
        u64 stamp;                                 // the clock at the last use
    };
    // Decoded images by key, filled by one worker thread; the mutex guards every member. Its
    // destruction stops the worker (the file being decoded is finished, the queue dropped), and
    // being the pack's last member it goes before anything the worker could read.
    struct DecodeCache {
        std::mutex mutex;
        std::condition_variable wake;
        std::unordered_map<u64, DecodeItem> items;
        std::deque<u64> queue;
        std::thread worker;
        u64 budget = 67108864;
        u64 bytes_in_use = 0; // of the ready items
        u64 clock = 0;
        bool started = false, stop = false;
        ~DecodeCache();
    };

    std::string root;            // absolute, lexically normal
    std::string replacement_dir; // where the images were taken from
    std::unordered_map<u64, EntryRecord> entries;
    std::unordered_set<u32> textures; // texture hashes of all entries
    u32 identity = 0;
    u64 png_files = 0, ambiguous = 0, ini_entries = 0;

    u64 next_upload_id = 1;               // only grows
    std::vector<Upload> uploads;          // oldest first
    std::array<std::vector<u64>, 512> cells; // ids per cell, column + 32 x row
    std::unordered_map<u64, Upload*> upload_map; // rebuilt whenever uploads move
    Rect bounds{};                        // union of the uploads' boxes

    DecodeCache decode_cache;
};

constexpr size_t HD_TEXTURE_DECODE_BUDGET = 67108864;
// Keys waiting for the worker at most; a request beyond is asked again on a later draw.
constexpr size_t HD_TEXTURE_DECODE_QUEUE = 32;
constexpr u32 HD_TEXTURE_CELL_SHIFT = 5; // 32 x 32-pixel cells, a 32 x 16 grid
constexpr size_t HD_TEXTURE_VRAM_WORDS = 524288;

// HDT1 limits.
constexpr u32 HD_TEXTURE_STATE_MAX_UPLOADS = 8192;
constexpr u64 HD_TEXTURE_STATE_MAX_FRAGMENTS = 262144;
constexpr size_t HD_TEXTURE_STATE_MAX_BYTES = 8388608;

inline u64 hd_texture_key(u32 texture_hash, u32 palette_hash) { return (u64(texture_hash) << 32) | palette_hash; }

// "T-P": exactly one '-' between 1 to 8 hex digits on each side, nothing else.
bool parse_key_text(const std::string& text, u32& texture_hash, u32& palette_hash);
// A file name whose extension is ".png" in any case and whose stem is a key text.
bool parse_png_filename(const std::string& path, u32& texture_hash, u32& palette_hash);
// Hashes.ini's text: its value by key, a later line replacing an earlier one.
void hd_texture_parse_ini(const std::string& text, std::unordered_map<u64, std::string>& values);

// The pieces of a rectangle split at the right and bottom VRAM edges (nothing for a width
// outside 1-1024 or a height outside 1-512), with their places in the rectangle.
std::vector<HdTexturePack::Fragment> physical_fragments(u32 x, u32 y, u32 width, u32 height);
std::vector<HdTexturePack::Rect> physical_rects(u32 x, u32 y, u32 width, u32 height);
// The ids listed in the cells the rectangles touch, ascending, once each.
std::vector<u64> upload_index_collect(const HdTexturePack& pack, const std::vector<HdTexturePack::Rect>& rects);
// The pieces of f outside r (f alone when they do not meet).
std::vector<HdTexturePack::Fragment> subtract_fragment(const HdTexturePack::Fragment& f, const HdTexturePack::Rect& r);
u16 upload_index_cell(u32 column, u32 row);
void upload_index_add(HdTexturePack& pack, HdTexturePack::Upload& upload);
void upload_index_remove(HdTexturePack& pack, HdTexturePack::Upload& upload);
void upload_index_rebuild(HdTexturePack& pack);
// The index as a rebuild would leave it when the cells are right already and only the uploads
// from index `from` on have moved: their map entries follow them, and the bounds are the union
// of every box again (cuts shrink boxes without shrinking the bounds).
void upload_index_relink(HdTexturePack& pack, size_t from);
void upload_index_clear(HdTexturePack& pack);
// Four bytes, least significant first.
void append_u32_le(std::vector<u8>& out, u32 value);
