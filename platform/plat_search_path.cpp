// The search-path lookup (see plat_search_path.h).
#include "platform/plat_search_path.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// Walks the PATH folders in order and returns the first candidate that stat shows to be a regular
// file, links followed, and access lets this process execute.
static bool is_executable_file(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string plat_find_on_path(const char* name)
{
    const char* path = std::getenv("PATH");
    if (!path || !name || !*name)
        return std::string();
    const std::string dirs = path;
    size_t start = 0;
    // The last folder ends at size(), so start becomes size() + 1 and the loop stops: "/a:/b"
    // gives starts 0, 3 and 6.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        if (end > start) {
            const std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (is_executable_file(candidate))
                return candidate;
        }
        start = end + 1;
    }
    return std::string();
}
