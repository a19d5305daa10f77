// Linked into every test binary (whole, so this file's start-up code runs): gives the process a
// scratch folder of its own and points GoogleTest's TempDir() at it, so test processes running
// side by side (ctest -j, several build trees) never write the same file; the folder is removed
// when the process exits. A test binary started by one of its own tests (a death test's child,
// a child run with a filter) inherits the folder and leaves it to the process that made it, so a
// child that ends without running exit handlers leaves nothing behind.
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

const char k_prefix[] = "corvane-test-";

// The folder a parent test process made, when this process was started by one.
bool inherited_folder()
{
    const char* given = std::getenv("TEST_TMPDIR");
    if (!given || !*given)
        return false;
    const std::filesystem::path dir = std::filesystem::path(given).parent_path();
    std::error_code ec;
    return dir.parent_path() == std::filesystem::temp_directory_path() &&
           dir.filename().string().rfind(k_prefix, 0) == 0 && std::filesystem::is_directory(dir, ec);
}

const bool s_ready = [] {
    if (inherited_folder())
        return true;
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(k_prefix) + "XXXXXX")).string();
    if (!mkdtemp(pattern.data()))
        return false;
    s_dir = pattern;
    s_owner = getpid();
    setenv("TEST_TMPDIR", (s_dir + "/").c_str(), 1);
    std::atexit(remove_dir);
    return true;
}();

} // namespace
