// The folder-layout pack record shared by its parts: creation and config.yaml
// (folder_texture_pack.cpp, folder_texture_config.cpp), upload tracking and sources
// (folder_texture_tracking.cpp), finalising sources into dumps (folder_texture_finalize.cpp),
// matching (folder_texture_match.cpp), the worker that decodes and writes PNGs
// (folder_texture_worker.cpp) and the draw side of dumping (folder_texture_dump.cpp).
// Only `worker` is shared with the worker thread, under its mutex; everything else belongs to
// the one thread that calls the pack at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <iosfwd>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "render/textures/folder_texture_pack.h"

namespace folder_pack {

// Limits of creation, tracking, dumping and matching.
constexpr u64 k_scan_limit = 1048576;
constexpr size_t k_file_limit = 262144;
constexpr size_t k_entry_limit = 262144;
constexpr int k_max_depth = 16;
constexpr u64 k_config_max_bytes = 1048576;
constexpr size_t k_config_max_line = 4096;
constexpr size_t k_notes_max = 2048;
constexpr size_t k_record_limit = 8192;   // uploads, sources, observations, dump history
constexpr u64 k_mib = 1048576;
constexpr u64 k_default_budget = 64 * k_mib;
constexpr u32 k_hash_cache_max = 4096;
constexpr size_t k_match_cache_limit = 256;
constexpr size_t k_max_parts = 64;
constexpr size_t k_max_candidates = 256;
constexpr u32 k_entry_check_budget = 4096;
constexpr u32 k_page_group_budget = 4096;
constexpr u64 k_hashed_byte_budget = 4 * k_mib;
constexpr size_t k_decode_queue_limit = 32;
constexpr size_t k_decode_table_limit = 512;
constexpr size_t k_dump_queue_limit = 8;
constexpr u64 k_dump_bytes_limit = 32 * k_mib;

// Limits a test may lower to reach them with small trees (0 keeps the constant).
struct CreationLimits {
    u64 scan = k_scan_limit;
    size_t files = k_file_limit;
    size_t entries = k_entry_limit;
};
CreationLimits& creation_limits();

// Called on the worker between writing a dump and publishing it, so a test can make the
// target appear in that window; null in normal use.
using PublishHook = void (*)(const std::filesystem::path& target);
extern std::atomic<PublishHook> before_publish;

struct Rect {
    u32 x = 0, y = 0, width = 0, height = 0;
};
inline bool overlaps(const Rect& a, const Rect& b)
{
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
inline bool contains(const Rect& outer, const Rect& inner)
{
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}
inline u64 rect_bytes(const Rect& r) { return u64(r.width) * r.height * 2; }

struct Observation {
    u32 x = 0, y = 0, width = 0, height = 0; // relative to the source's rect
    u16 palette[256] = {};
    u64 palette_hash = 0;
    u16 palette_count = 0;
    u16 palette_x = 0, palette_y = 0;
    u16 page_x = 0, page_y = 0;
    u8 format = 0;
    u8 semi_transparent = 0;
};

struct Source {
    Rect rect;
    u64 hash = 0;
    std::vector<u16> pixels;
    std::vector<Observation> observations;
    const FolderTexturePack* pack = nullptr;
    u8 kind = FOLDER_TEXTURE_KIND_UPLOAD;
    u8 observed = 0;
    u8 pending = 0;
};
using SourceRef = std::shared_ptr<Source>;

struct Upload {
    SourceRef source;
    Rect rect;
    u32 splits = 0;
};

struct PageSource {
    SourceRef source;
    u8 format = 0;
    u16 palette_x = 0, palette_y = 0;
};

struct CopyUpdate {
    Rect source_rect, upload_rect;
    u32 splits = 0;
};

struct RectHash {
    Rect rect;
    u64 hash = 0;
    const u16* vram = nullptr;
};

struct MatchCache {
    HdTextureDrawQuery query{};
    int semi = 0;
    int result = 0;
    std::vector<FolderTextureMatch> parts;
};

struct DumpHistory {
    std::unordered_set<std::string> names;
    std::deque<std::string> order;
};

struct Image {
    std::vector<u8> rgba;
    u32 width = 0, height = 0;
};
using ImageRef = std::shared_ptr<const Image>;

struct Dump {
    std::filesystem::path target;
    ImageRef image;
};

enum : int { DECODE_QUEUED = 0, DECODE_DECODING = 1, DECODE_READY = 2, DECODE_FAILED = 3 };

struct Decode {
    int state = DECODE_QUEUED;
    std::string path;
    ImageRef image;
    u64 last_use = 0;
};

struct Worker {
    std::mutex mutex;
    std::condition_variable wake;
    std::unordered_map<u64, Decode> decodes;
    std::deque<u64> decode_queue;
    std::deque<Dump> dump_queue;
    std::thread thread;
    u64 budget = k_default_budget;
    u64 decoded_bytes = 0;
    u64 pending_dump_bytes = 0;
    u64 clock = 0;
    u64 decodes_completed = 0, decode_evictions = 0;
    bool stop = false, dumping = false;
    std::string dump_error;
};

struct Entry {
    FolderTextureKey key;
    std::string path;
    bool ambiguous = false;
};

struct PageGroup {
    u32 offset_x = 0, offset_y = 0, width = 0, height = 0;
    std::unordered_map<u64, std::vector<u32>> by_hash;
};

struct Config {
    u16 max_splits = 0;
    u16 coalesce_width = 0, coalesce_height = 0;
    u16 dump_width_threshold = 16, dump_height_threshold = 16;
    u16 dump_vram_write_width = 128, dump_vram_write_height = 128;
    bool dump_pages = false;
    bool dump_full_pages = false;
    bool force_alpha = false;
    bool vram_write_force_alpha = true;
    bool dump_c16 = false;
    bool reduce_palette_range = true;
    bool copies_to_writes = false;
    bool linear_filter = false;
};

} // namespace folder_pack

struct FolderTexturePack {
    std::string root;
    std::string notes;
    std::string summary;
    std::filesystem::path replacements_dir, dumps_dir;
    std::vector<folder_pack::Entry> entries;
    std::unordered_map<u64, std::vector<u32>> upload_index[3];
    std::unordered_map<u64, folder_pack::PageGroup> page_index[3];
    std::unordered_map<std::string, u32> name_index;
    std::vector<folder_pack::Upload> uploads;
    std::vector<folder_pack::PageSource> page_sources;
    std::deque<folder_pack::SourceRef> sources;
    std::vector<folder_pack::CopyUpdate> copy_updates;
    folder_pack::Rect copy_rect;
    bool copy_active = false;
    std::deque<folder_pack::RectHash> hash_cache;
    std::deque<folder_pack::MatchCache> match_cache;
    std::shared_ptr<folder_pack::DumpHistory> dump_history = std::make_shared<folder_pack::DumpHistory>();
    folder_pack::Config config;
    u64 snapshot_bytes = 0;
    u64 observation_count = 0;
    u64 dumps_queued = 0;
    u64 snapshot_budget = folder_pack::k_default_budget;
    u64 hash_cache_limit = 256;
    u64 revision = 1;
    std::string authoring_error;
    u64 ignored_count = 0;
    u64 ambiguous_count = 0;
    bool page_budget_noted = false;
    u32 draws_since_checkpoint = 0;
    std::chrono::steady_clock::time_point next_checkpoint = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    folder_pack::Worker worker;

    ~FolderTexturePack();
};

namespace folder_pack {

// Raises the ignored count; the text joins the notes while they are under 2,048 characters.
void note(FolderTexturePack& pack, const std::string& text);
// Copies text into a caller's buffer when it has room for anything.
void error_text(char* buffer, size_t size, const std::string& text);
// Adds one entry; a second file of the same canonical name marks the first ambiguous.
void add_entry(FolderTexturePack& pack, const FolderTextureKey& key, const std::filesystem::path& path);
// Reads "config.yaml" from the pack root: options, cache limits and aliases.
void read_config(FolderTexturePack& pack);
// The same for the text of one: line by line, every refusal a note.
void parse_config(FolderTexturePack& pack, std::istream& in);

// The draw's VRAM rectangle, when the draw can be matched or dumped at all.
bool query_rect(const HdTextureDrawQuery& query, Rect& rect);
inline u32 texels_per_unit(u32 format) { return format == 0 ? 4 : format == 1 ? 2 : 1; }
inline u32 page_width(u32 format) { return format == 0 ? 64 : format == 1 ? 128 : 256; }

// A new source holding rect's VRAM words, evicting the oldest sources to make room; none
// when the budget or a finalisation refuses.
SourceRef capture_source(FolderTexturePack& pack, const Rect& rect, const u16* vram, u8 kind);
// Turns the source's observations into queued dumps; false when the worker has failed.
bool finalize_source(FolderTexturePack& pack, Source& source, bool keep_observations);
// Finalises and drops the sources no upload or page source names any more.
void retire_unused(FolderTexturePack& pack);
// Finalises every source and waits for the worker to write every queued dump.
bool flush(FolderTexturePack& pack, std::string& error);
// Starts the worker thread when it is not running (worker mutex held).
void start_worker(FolderTexturePack& pack);
// Removes every upload and page source naming the source (the others keep their order).
void forget_source(FolderTexturePack& pack, const Source* source);

} // namespace folder_pack
