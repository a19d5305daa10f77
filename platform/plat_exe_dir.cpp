// The running executable's folder from /proc/self/exe (see plat_exe_dir.h).
#include "platform/plat_exe_dir.h"

#include <climits>
#include <unistd.h>

std::string plat_executable_dir(void)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    std::string path(buf, size_t(n));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}
