// The running executable from /proc/self/exe (see plat_exe_dir.h).
#include "platform/plat_exe_dir.h"

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

// Everything comes from the /proc/self/exe link: its text is the path, the folder is cut from that
// text, and stat follows it for the size.
std::string plat_executable_path(void)
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n <= 0 ? std::string() : std::string(buf, size_t(n));
}

std::string plat_executable_dir(void)
{
    const std::string path = plat_executable_path();
    const size_t slash = path.rfind('/');
    // /a/game gives /a, while /game keeps its slash and gives /.
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

long long plat_executable_size(void)
{
    struct stat st;
    return stat("/proc/self/exe", &st) == 0 ? (long long)st.st_size : -1;
}
