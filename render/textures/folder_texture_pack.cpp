// Opening a folder-layout pack: the root and its "replacements" folder, the bounded scan for
// image files named after their textures, the entry indexes matching looks up, and the pack's
// small accessors (information, flushing, destruction). config.yaml is folder_texture_config.cpp's.
#include "render/textures/folder_texture_pack_internal.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace folder_pack {

// One process-wide set, built on first use. Both the scan and add_entry read it on each check, so
// a changed value affects later pack openings until it is set back.
CreationLimits& creation_limits()
{
    static CreationLimits limits;
    return limits;
}

// The length is tested before appending, so the last text can overrun the limit: at 2,047
// characters a 37-character text still joins and makes 2,086. After that only the count rises.
void note(FolderTexturePack& pack, const std::string& text)
{
    pack.ignored_count++;
    if (pack.notes.size() >= k_notes_max)
        return;
    if (!pack.notes.empty())
        pack.notes += "; ";
    pack.notes += text;
}

void error_text(char* buffer, size_t size, const std::string& text)
{
    // The "%s" format keeps percent signs in paths or system messages from being read as
    // directives. Text that is too long is cut, still with its NUL.
    if (buffer && size > 0)
        std::snprintf(buffer, size, "%s", text.c_str());
}

// The key's format must be 0 to 2, since it indexes the three-element index arrays.
void add_entry(FolderTexturePack& pack, const FolderTextureKey& key, const fs::path& path)
{
    // Canonical names drop the extension and hex-digit case, so the same name as .png and .jpg
    // meets here as a duplicate.
    const std::string name = folder_texture_stem(key);
    const auto found = pack.name_index.find(name);
    if (found != pack.name_index.end()) {
        Entry& first = pack.entries[found->second];
        // Counts names, not files: three files of one name raise ambiguous_count once. The first
        // file's path stays in the entry.
        if (!first.ambiguous) {
            first.ambiguous = true;
            pack.ambiguous_count++;
        }
        return;
    }
    if (pack.entries.size() >= creation_limits().entries)
        throw std::runtime_error("texture replacement entry limit (262144) exceeded");
    // The position the entry takes in the push_back at the end; nothing in between may add to
    // entries.
    const u32 index = u32(pack.entries.size());
    pack.name_index.emplace(name, index);
    if (key.kind == FOLDER_TEXTURE_KIND_PAGE) {
        // Four 16-bit fields side by side, so different rectangles cannot share a key: offset
        // 16,32 and size 64 x 48 give 0x0010002000400030.
        const u64 packed = u64(key.offset_x) << 48 | u64(key.offset_y) << 32 | u64(key.width) << 16 | key.height;
        PageGroup& group = pack.page_index[key.format][packed];
        group.offset_x = key.offset_x;
        group.offset_y = key.offset_y;
        group.width = key.width;
        group.height = key.height;
        group.by_hash[key.texture_hash].push_back(index);
    } else {
        pack.upload_index[key.format][key.texture_hash].push_back(index);
    }
    pack.entries.push_back(Entry{key, path.string(), false});
}

namespace {

bool starts_with(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool is_replacements_name(const fs::path& dir)
{
    std::string name = dir.filename().string();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    return name == "replacements";
}

void scan(FolderTexturePack& pack)
{
    std::error_code ec;
    const fs::file_status status = fs::status(pack.replacements_dir, ec);
    if (!fs::is_directory(status)) {
        // A missing folder, or a plain file in its place, leaves the scan without entries; other
        // errors fail the creation.
        if (ec && ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory)
            throw std::runtime_error("cannot inspect replacement directory: " + ec.message());
        return;
    }
    const CreationLimits& limits = creation_limits();
    std::vector<fs::path> candidates;
    u64 visited = 0;
    fs::recursive_directory_iterator it(pack.replacements_dir, fs::directory_options::skip_permission_denied, ec);
    // A failed increment also turns the iterator into the end iterator, so ec must be tested again
    // after the loop to tell an error from a finished walk.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Every directory entry counts, folders and unrelated files included. Exactly the limit
        // passes; one more throws.
        if (visited == limits.scan)
            throw std::runtime_error("texture replacement directory scan limit exceeded");
        visited++;
        const fs::directory_entry& entry = *it;
        std::error_code kind_ec;
        // Entries directly in the folder have depth 0. At depth 16 each entry is noted and a
        // folder is not entered, but a file there still goes through the tests below.
        if (it.depth() >= k_max_depth) {
            note(pack, "replacement nesting exceeds 16 levels");
            if (entry.is_directory(kind_ec))
                it.disable_recursion_pending();
        }
        if (!entry.is_regular_file(kind_ec))
            continue;
        const std::string name = entry.path().filename().string();
        // The prefixes are case-sensitive, and other files are passed over without a note, so they
        // do not raise the ignored count.
        if (!starts_with(name, "texupload-") && !starts_with(name, "texpage-") && !starts_with(name, "vram-write-"))
            continue;
        if (!folder_texture_image_extension(entry.path())) {
            note(pack, "unsupported replacement image format");
            continue;
        }
        if (candidates.size() >= limits.files)
            throw std::runtime_error("texture replacement file limit (262144) exceeded");
        candidates.push_back(entry.path());
    }
    if (ec)
        throw std::runtime_error("cannot scan replacement directory: " + ec.message());
    // Directory order is unspecified. Sorting makes entry indexes, and which of two duplicates
    // comes first, repeatable for the same tree.
    std::sort(candidates.begin(), candidates.end());
    for (const fs::path& path : candidates) {
        FolderTextureKey key{};
        if (folder_texture_parse_name(path.filename().string().c_str(), &key))
            add_entry(pack, key, path);
        else
            note(pack, "invalid or unsupported replacement filename");
    }
}

// The record ready to use, or an exception whose text fails the creation.
std::unique_ptr<FolderTexturePack> open_pack(const char* root_text)
{
    // Owned here until returned, so an exception from the scan or the configuration frees the
    // half-filled pack.
    auto pack = std::make_unique<FolderTexturePack>();
    std::error_code ec;
    fs::path root = fs::absolute(fs::path(root_text), ec);
    if (ec)
        throw std::runtime_error("texture pack root is not a directory");
    root = root.lexically_normal();
    // A trailing separator leaves an empty filename: "/packs/a/" becomes "/packs/a", so the name
    // test below sees "a". A bare root path stays as it is.
    if (root.filename().empty() && root.has_parent_path() && root != root.root_path())
        root = root.parent_path();
    const fs::file_status status = fs::status(root, ec);
    // Only an existing non-directory is refused; a root that does not exist yet gives a pack
    // without scanned entries.
    if (fs::exists(status) && !fs::is_directory(status))
        throw std::runtime_error("texture pack root is not a directory");
    fs::path pack_root = root;
    // The caller may name the replacements folder itself: "/packs/a/Replacements" gives the root
    // "/packs/a" and dumps in "/packs/a/dumps".
    if (is_replacements_name(root)) {
        pack->replacements_dir = root;
        pack_root = root.parent_path();
    } else {
        pack->replacements_dir = root / "replacements";
    }
    pack->root = pack_root.string();
    pack->dumps_dir = pack_root / "dumps";
    scan(*pack);
    read_config(*pack);
    return pack;
}

} // namespace

bool flush(FolderTexturePack& pack, std::string& error)
{
    bool failed = false;
    // A failure does not end the loop, so the remaining sources are still finalised before the
    // wait.
    for (size_t i = 0; i < pack.sources.size(); ++i)
        if (!finalize_source(pack, *pack.sources[i], false))
            failed = true;
    Worker& w = pack.worker;
    std::unique_lock<std::mutex> lock(w.mutex);
    // An empty queue is not enough, as the last dump may still be being written. Waiting releases
    // the mutex, which lets the worker go on.
    w.wake.wait(lock, [&] { return w.dump_queue.empty() && !w.dumping; });
    // The worker's error takes precedence over a finalising error. It is not cleared here, so it
    // can fail later flushes too.
    if (!w.dump_error.empty()) {
        error = w.dump_error;
        return false;
    }
    if (failed) {
        error = pack.authoring_error;
        return false;
    }
    return true;
}

} // namespace folder_pack

using namespace folder_pack;

FolderTexturePack::~FolderTexturePack()
{
    {
        // Setting stop under the mutex keeps the worker from missing it between its check and its
        // sleep. The lock must end before join, or the worker could block on it.
        std::lock_guard<std::mutex> lock(worker.mutex);
        worker.stop = true;
    }
    worker.wake.notify_all();
    if (worker.thread.joinable())
        worker.thread.join();
}

int folder_texture_pack_create(const char* root, FolderTexturePack** out, char* error, size_t error_size)
{
    if (!out || !root || !root[0]) {
        error_text(error, error_size, "texture pack root is unset");
        return 0;
    }
    *out = nullptr;
    // No exception leaves this function, and *out is set only after open_pack has succeeded.
    try {
        *out = open_pack(root).release();
        return 1;
    } catch (const std::exception& e) {
        error_text(error, error_size, e.what()[0] ? e.what() : "texture pack allocation failed");
    } catch (...) {
        error_text(error, error_size, "texture pack allocation failed");
    }
    return 0;
}

void folder_texture_pack_destroy(FolderTexturePack* pack)
{
    if (!pack)
        return;
    // Must precede the delete, because the destructor only stops and joins the worker. A flush
    // error is dropped here.
    folder_texture_pack_flush_dumps(pack, nullptr, 0);
    delete pack;
}

int folder_texture_pack_flush_dumps(FolderTexturePack* pack, char* error, size_t error_size)
{
    if (!pack)
        return 0;
    try {
        std::string message;
        if (flush(*pack, message))
            return 1;
        error_text(error, error_size, message);
    } catch (const std::exception& e) {
        error_text(error, error_size, e.what()[0] ? e.what() : "texture dump finalization allocation failed");
    } catch (...) {
        error_text(error, error_size, "texture dump finalization allocation failed");
    }
    return 0;
}

void folder_texture_pack_get_info(FolderTexturePack* pack, FolderTexturePackInfo* out)
{
    if (!out)
        return;
    *out = FolderTexturePackInfo{};
    out->root = "";
    out->summary = "";
    if (!pack)
        return;
    try {
        // Rebuilt from the notes on each call, so errors do not pile up; summary pointers from an
        // earlier call may no longer be valid.
        pack->summary = pack->notes;
        if (!pack->authoring_error.empty())
            pack->summary += (pack->summary.empty() ? "" : "; ") + pack->authoring_error;
        {
            // The worker thread shares these fields, so the error text and counters are read under
            // its mutex.
            std::lock_guard<std::mutex> lock(pack->worker.mutex);
            if (!pack->worker.dump_error.empty())
                pack->summary += (pack->summary.empty() ? "" : "; ") + pack->worker.dump_error;
            out->decodes_completed = pack->worker.decodes_completed;
            out->decode_evictions = pack->worker.decode_evictions;
            out->decoded_bytes = pack->worker.decoded_bytes;
        }
    } catch (...) {
        // If building the text throws before the counters are copied, they stay 0; the fields
        // below are still filled.
        pack->summary.clear();
    }
    // Pointers are taken only now, since appending to the summary could have moved its text.
    out->root = pack->root.c_str();
    out->summary = pack->summary.c_str();
    out->replacements = pack->entries.size();
    out->ambiguous = pack->ambiguous_count;
    out->ignored = pack->ignored_count;
    out->dumps_queued = pack->dumps_queued;
    // Pending sources without observations are left out: two pending ones with 3 and 0
    // observations report 1 source and 3 observations.
    for (const SourceRef& s : pack->sources)
        if (s->pack == pack && s->pending && !s->observations.empty()) {
            out->pending_sources++;
            out->pending_observations += s->observations.size();
        }
    out->snapshot_bytes = pack->snapshot_bytes;
}

// A pack's revision starts at 1, which sets it apart from the 0 for null.
u64 folder_texture_pack_revision(const FolderTexturePack* pack) { return pack ? pack->revision : 0; }

int folder_texture_pack_linear_filter(const FolderTexturePack* pack)
{
    return pack && pack->config.linear_filter ? 1 : 0;
}
