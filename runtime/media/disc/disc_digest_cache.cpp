// The disc digest cache (see disc_digest_cache.h). The file holds one line per entry,
// "<digest> <size> <mtime_ns> <inode> <device> <path>", newest last; a line that does not
// read so is skipped. The whole file is published atomically at each new entry.
#include "runtime/media/disc/disc_digest_cache.h"

#include <cinttypes>
#include <cstdio>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/plat_dir.h"
#include "platform/plat_file.h"
#include "platform/plat_file_handle.h"

namespace fs = std::filesystem;

namespace CorvaneV4 {

namespace {

// Applied both when the file is read and when an entry is added, so neither the memory list nor
// the file written from it grows past this.
constexpr size_t k_entries_kept = 32;

struct Entry {
    std::string path;
    PlatFileIdentity id;
    std::string digest;
};

// lock guards both file and entries, since a change of entries is followed by a write to file.
struct Cache {
    std::mutex lock;
    fs::path file;
    std::vector<Entry> entries; // oldest first
};

Cache& cache()
{
    static Cache c;
    return c;
}

// Guards both ways into the cache, lines read from the file and digests just computed, so each
// entry holds exactly 64 lower-case digits. write_entries relies on that length.
bool hex64(const std::string& s)
{
    if (s.size() != 64)
        return false;
    for (const char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    return true;
}

// Any failure gives an empty list instead of an error: the cost is only that digests are computed
// again.
std::vector<Entry> read_entries(const fs::path& file)
{
    std::vector<Entry> out;
    std::string text;
    PlatPrivacy privacy = PLAT_PRIVACY_MISSING;
    // A file others could write must not vouch for a disc.
    const int fd = plat_open_nofollow(file.c_str(), &privacy);
    plat_close_fd(fd);
    if (fd < 0 || privacy != PLAT_PRIVATE || plat_read_regular_file(file.c_str(), 0, text) != PLAT_READ_OK)
        return out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Entry e;
        in >> e.digest >> e.id.size >> e.id.mtime_ns >> e.id.inode >> e.id.device;
        // Takes exactly one blank after the device number; the rest of the line is then the path,
        // so blanks inside a path survive.
        if (!in || in.get() != ' ' || !hex64(e.digest))
            continue;
        std::getline(in, e.path);
        if (e.path.empty() || e.path[0] != '/')
            continue;
        out.push_back(std::move(e));
    }
    // Newest entries stand last, so the surplus is cut from the front: of 40 lines read, the first
    // 8 go.
    if (out.size() > k_entries_kept)
        out.erase(out.begin(), out.end() - ptrdiff_t(k_entries_kept));
    return out;
}

// The caller holds the lock. The result of the write is ignored on purpose: if the folder or file
// cannot be written, the entries still serve from memory.
void write_entries(const Cache& c)
{
    if (c.file.empty())
        return;
    std::string text;
    // Large enough for the longest head: 64 digest characters, four numbers of up to 20 characters
    // and five blanks make 149, plus the closing NUL. The path has no such bound and is appended
    // separately.
    char head[160];
    for (const Entry& e : c.entries) {
        std::snprintf(head, sizeof head, "%s %" PRIu64 " %" PRId64 " %" PRIu64 " %" PRIu64 " ", e.digest.c_str(),
                      e.id.size, e.id.mtime_ns, e.id.inode, e.id.device);
        text += head + e.path + "\n";
    }
    std::error_code ec;
    fs::create_directories(c.file.parent_path(), ec);
    (void)plat_file_write_atomic_mode(c.file.c_str(), text.data(), text.size(), 0600);
}

// The canonical path and identity of hashed; false when it is no regular file.
bool identify(const fs::path& hashed, std::string& path, PlatFileIdentity& id)
{
    char canonical[4096];
    if (!plat_canonical_path(hashed.c_str(), canonical, sizeof canonical) || !plat_file_identity(canonical, &id))
        return false;
    path = canonical;
    // A path with a line break would split its entry over two lines of the file, so such an image
    // is treated as unknown and never stored.
    return path.find('\n') == std::string::npos;
}

// Searches from the newest entry back. The pointer leads into the vector, so it may be used only
// while the lock is held and before entries change.
const Entry* find_entry(const Cache& c, const std::string& path, const PlatFileIdentity& id)
{
    for (auto it = c.entries.rbegin(); it != c.entries.rend(); ++it)
        if (it->path == path && it->id == id)
            return &*it;
    return nullptr;
}

} // namespace

// Replaces the entries in memory with those of the file, so digests kept before this call are
// forgotten; call it before the first lookup.
void disc_digest_cache_set_file(const fs::path& file)
{
    Cache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    c.file = file;
    c.entries = file.empty() ? std::vector<Entry>() : read_entries(file);
}

bool disc_digest_cache_find(const fs::path& hashed, std::string& digest)
{
    std::string path;
    PlatFileIdentity id{};
    if (!identify(hashed, path, id))
        return false;
    Cache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    const Entry* e = find_entry(c, path, id);
    if (e)
        digest = e->digest;
    return e != nullptr;
}

// The lock is released while compute runs, so a long hash does not block other lookups. Two
// threads asking for the same unknown file may both compute it, and the later one replaces the
// earlier entry.
bool disc_digest_cache_get(const fs::path& hashed, std::string& digest,
                           bool (*compute)(const fs::path& hashed, std::string& digest, void* user), void* user)
{
    std::string path;
    PlatFileIdentity before{};
    const bool known = identify(hashed, path, before);
    if (known) {
        Cache& c = cache();
        std::lock_guard<std::mutex> hold(c.lock);
        if (const Entry* e = find_entry(c, path, before)) {
            digest = e->digest;
            return true;
        }
    }
    if (!compute(hashed, digest, user))
        return false;
    std::string path_after;
    PlatFileIdentity after{};
    // The digest is still returned as a success here; it is just not remembered. The file is
    // identified again after the read because a change in between would tie the digest to the
    // wrong contents.
    if (!known || !hex64(digest) || !identify(hashed, path_after, after) || path_after != path || !(after == before))
        return true;
    Cache& c = cache();
    std::lock_guard<std::mutex> hold(c.lock);
    // Drops the older entries of this path first, so an image that is rewritten often takes one
    // slot and does not push others out.
    for (auto it = c.entries.begin(); it != c.entries.end();)
        it = it->path == path ? c.entries.erase(it) : it + 1;
    c.entries.push_back(Entry{path, before, digest});
    if (c.entries.size() > k_entries_kept)
        c.entries.erase(c.entries.begin());
    write_entries(c);
    return true;
}

} // namespace CorvaneV4
