// Module publication (see overlay_publish.h). The prepare thread touches no loader table:
// only the canonical root, computed once under its lock, and the last message on failure.
#include "runtime/overlay/overlay_publish.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "netplay/session/netplay.h"
#include "platform/plat_dynlib.h"
#include "platform/plat_file_handle.h"
#include "runtime/overlay/overlay_loader.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_manifest.h"
#include "runtime/overlay/overlay_scan.h"
#include "runtime/overlay/overlay_trust.h"

namespace {

// Both the prepare step, which may run on any thread, and the main-thread commit reach the cached
// root through canonical_root, so the text below is read and written only under this lock.
std::mutex s_root_lock;
// Empty means not worked out yet. A failed attempt leaves it empty, so the next call tries again.
char s_cache_root_canon[OVERLAY_CACHE_PATH_BYTES];

bool is_sep(char c) { return c == '/' || c == '\\'; }

// The canonical root, worked out the first time it can be.
bool canonical_root(char* out)
{
    std::lock_guard<std::mutex> hold(s_root_lock);
    if (!s_cache_root_canon[0] &&
        !overlay_path_canonicalize(overlay_scan_root(), s_cache_root_canon, sizeof s_cache_root_canon)) {
        s_cache_root_canon[0] = '\0';
        loader_log("publication rejected: cache root %s does not canonicalize", overlay_scan_root());
        return false;
    }
    // Copies the whole buffer while the lock is held, so out must have OVERLAY_CACHE_PATH_BYTES
    // and the caller can go on comparing after another thread forgets the root.
    std::memcpy(out, s_cache_root_canon, sizeof s_cache_root_canon);
    return true;
}

// path lies below root (case ignored, separators alike) and ends in a module file name.
bool below_root(const char* root, const char* path)
{
    // Trailing separators are dropped so that "/cache/" and "/cache" compare alike. The root "/"
    // shrinks to length 0, and the path then only has to begin with a separator.
    size_t n = std::strlen(root);
    while (n > 0 && is_sep(root[n - 1]))
        --n;
    for (size_t i = 0; i < n; ++i) {
        const char a = root[i], b = path[i];
        if (!b)
            return false;
        if (is_sep(a) ? !is_sep(b) : std::tolower(static_cast<unsigned char>(a)) != std::tolower(static_cast<unsigned char>(b)))
            return false;
    }
    // The prefix must end at a component boundary: with root "/cache", the path "/cache2/x"
    // matches six characters but has '2' here and is refused.
    if (!is_sep(path[n]))
        return false;
    const char* last = path + std::strlen(path);
    while (last > path && !is_sep(last[-1]))
        --last;
    return last > path + n && psx_overlay_cache_name_parse(last, nullptr, nullptr);
}

} // namespace

void overlay_publish_forget_root(void)
{
    std::lock_guard<std::mutex> hold(s_root_lock);
    s_cache_root_canon[0] = '\0';
}

int overlay_path_canonicalize(const char* path, char* dst, size_t cap) { return plat_canonical_path(path, dst, cap); }

int overlay_path_canonicalize_handle(int fd, char* dst, size_t cap) { return plat_fd_canonical_path(fd, dst, cap); }

int published_path_valid(const char* path, char* canon)
{
    if (!overlay_loader_active() || !path || !*path || !canon)
        return 0;
    char root[OVERLAY_CACHE_PATH_BYTES];
    if (!canonical_root(root))
        return 0;
    // canon is written before the location test, so its contents count only when the result is 1.
    if (!overlay_path_canonicalize(path, canon, OVERLAY_CACHE_PATH_BYTES))
        return 0;
    return below_root(root, canon) ? 1 : 0;
}

OverlayPreparedModule* overlay_loader_prepare_published(const char* path)
{
    char canon[OVERLAY_CACHE_PATH_BYTES];
    if (!published_path_valid(path, canon))
        return nullptr;
    char root[OVERLAY_CACHE_PATH_BYTES];
    if (!canonical_root(root) || !overlay_module_trusted(canon, root))
        return nullptr;
    PlatPrivacy privacy = PLAT_PRIVACY_MISSING;
    const int fd = plat_open_nofollow(canon, &privacy);
    if (fd < 0)
        return nullptr;
    char again[OVERLAY_CACHE_PATH_BYTES], via[64];
    void* lib = nullptr;
    // The path could name another file by now, so the location test is repeated on the open
    // descriptor and the library is loaded through the descriptor's own path rather than by name.
    if (privacy == PLAT_PRIVATE && overlay_path_canonicalize_handle(fd, again, sizeof again) &&
        below_root(root, again) && plat_fd_open_path(fd, via, sizeof via))
        lib = plat_dynlib_open(via, nullptr);
    plat_close_fd(fd);
    if (!lib)
        return nullptr;
    auto* m = new OverlayPreparedModule;
    m->lib = lib;
    // A non-null lib means the handle's path was obtained, so again is filled here.
    std::memcpy(m->path, again, sizeof m->path);
    return m;
}

int overlay_loader_commit_published(OverlayPreparedModule* m)
{
    if (!m)
        return 0;
    void* lib = m->lib;
    char canon[OVERLAY_CACHE_PATH_BYTES];
    int result = 0;
    // Time may have passed since the prepare step, so validity is asked again. Every refusal
    // closes the library here; otherwise the handle goes on to load_one_dll.
    if (overlay_loader_load_frozen() || psx_netplay_is_resimulating() || !published_path_valid(m->path, canon) ||
        overlay_loader_is_loaded_path(canon))
        plat_dynlib_close(lib);
    else
        result = load_one_dll(canon, lib);
    // The record is gone whatever the result, so the caller must not discard it after a commit.
    delete m;
    return result;
}

void overlay_loader_discard_prepared(OverlayPreparedModule* m)
{
    if (!m)
        return;
    // Deleting the record alone would leave the library open, since lib is a plain pointer.
    plat_dynlib_close(m->lib);
    delete m;
}
