// Linked into every test binary (whole, so this file's start-up code runs): gives the process a
// scratch folder of its own and points GoogleTest's TempDir() at it, so test processes running
// side by side (ctest -j, several build trees) never write the same file; the folder is removed
// when the process exits.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace {

std::string s_dir;
pid_t s_owner; // forked children that exit must not remove their parent's folder

void remove_dir()
{
    if (getpid() != s_owner)
        return;
    std::error_code ec;
    std::filesystem::remove_all(s_dir, ec);
}

const bool s_ready = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "corvane-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        return false;
    s_dir = pattern;
    s_owner = getpid();
    setenv("TEST_TMPDIR", (s_dir + "/").c_str(), 1);
    std::atexit(remove_dir);
    return true;
}();

} // namespace
