// The module trust rule (see overlay_trust.h).
#include "runtime/overlay/overlay_trust.h"

#include <cstring>
#include <string>

#include "platform/plat_dir.h"
#include "runtime/overlay/overlay_cache.h"
#include "runtime/overlay/overlay_loader_log.h"
#include "runtime/overlay/overlay_manifest.h"

namespace {

// Decides whether a module's code may run by testing the privacy of the module, its ".ranges"
// manifest and the folders above them. Both public calls go through trusted(), which stops at the
// first failed test. refuse() then words that failure with the text chosen here, or logs nothing
// for the quiet variant. No result is kept, so each call tests the files again.
const char* privacy_reason(PlatPrivacy p)
{
    switch (p) {
    case PLAT_PRIVATE:
        return "private";
    case PLAT_PRIVACY_MISSING:
        return "missing";
    case PLAT_PRIVACY_WRONG_KIND:
        return "not a regular file";
    case PLAT_PRIVACY_OTHER_OWNER:
        return "owned by another user";
    case PLAT_PRIVACY_SHARED_WRITE:
        return "writable by group or others";
    }
    return "unusable";
}

// The result is false in both modes, so trusted() can report and return 0 in one statement.
bool refuse(const char* module_path, const std::string& what, PlatPrivacy p, bool say)
{
    if (say)
        loader_log("untrusted module %s: %s is %s -- left to the interpreter", module_path, what.c_str(),
               privacy_reason(p));
    return false;
}

std::string strip_trailing_slashes(std::string s)
{
    // Stopping at one character keeps a root of "/" from becoming empty, which would read as no
    // root given.
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

int trusted(const char* module_path, const char* root, bool say)
{
    if (!module_path || !*module_path)
        return 0;
    const std::string path(module_path);
    PlatPrivacy p = plat_path_privacy(path.c_str(), 0);
    if (p != PLAT_PRIVATE)
        return refuse(module_path, "the module", p, say);
    char manifest[OVERLAY_CACHE_PATH_BYTES + 8];
    if (!overlay_module_sibling(module_path, ".ranges", manifest, sizeof manifest))
        return refuse(module_path, "its manifest", PLAT_PRIVACY_MISSING, say);
    p = plat_path_privacy(manifest, 0);
    if (p != PLAT_PRIVATE)
        return refuse(module_path, "its manifest", p, say);

    const size_t slash = path.find_last_of('/');
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
    const std::string top = root && *root ? strip_trailing_slashes(root) : std::string();
    // The '/' test after the prefix keeps "/cache2/m" from counting as below "/cache".
    const bool below_root = !top.empty() && path.size() > top.size() + 1 &&
                            path.compare(0, top.size(), top) == 0 && path[top.size()] == '/';
    // Climbs from the module's folder to the root, both included: with root "/c" and module
    // "/c/a/m" it tests "/c/a", then "/c", then returns 1.
    for (;;) {
        p = plat_path_privacy(folder.c_str(), 1);
        if (p != PLAT_PRIVATE)
            return refuse(module_path, "folder " + folder, p, say);
        if (!below_root || folder.size() <= top.size())
            return 1;
        const size_t up = folder.find_last_of('/');
        if (up == std::string::npos || up < top.size())
            return 1;
        folder = folder.substr(0, up);
    }
}

} // namespace

int overlay_module_trusted(const char* module_path, const char* root) { return trusted(module_path, root, true); }

int overlay_module_trusted_quietly(const char* module_path, const char* root)
{
    return trusted(module_path, root, false);
}
