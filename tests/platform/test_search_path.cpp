// The search-path lookup: folders in PATH order, only executable regular files count, and
// empty entries never stand for the working folder.
#include "platform/plat_search_path.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void make_file(const fs::path& p, mode_t mode)
{
    std::ofstream(p) << "#!/bin/sh\n";
    // The stream is a temporary, so the file is written and closed before the mode is set. chmod
    // gives exactly the wanted bits, which creation under the umask would not.
    ASSERT_EQ(chmod(p.c_str(), mode), 0);
}

TEST(PlatSearchPath, FirstExecutableFileInPathOrder)
{
    const fs::path root = fs::path(::testing::TempDir()) / "search_path";
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    fs::create_directories(root / "b" / "tool_dir");
    make_file(root / "a" / "tool_plain", 0644);
    make_file(root / "b" / "tool_plain", 0755);
    make_file(root / "a" / "tool", 0755);
    make_file(root / "b" / "tool", 0755);
    make_file(root / "here", 0755);
    const std::string a = (root / "a").string(), b = (root / "b").string();
    // The old value is copied because setenv may invalidate the text getenv points to.
    const char* old = std::getenv("PATH");
    const std::string saved = old ? old : "";
    const fs::path cwd = fs::current_path();
    // With root as the working folder, a lookup that took an empty entry for it would find "here".
    fs::current_path(root);

    // Two empty entries and a folder that does not exist come before a, and another empty entry
    // ends the list, so finding a/tool shows that none of them stops the lookup.
    setenv("PATH", ("::" + (root / "missing").string() + ":" + a + ":" + b + ":").c_str(), 1);
    EXPECT_EQ(plat_find_on_path("tool"), a + "/tool") << "the first folder wins";
    EXPECT_EQ(plat_find_on_path("tool_plain"), b + "/tool_plain") << "a file without execute permission is passed over";
    EXPECT_EQ(plat_find_on_path("tool_dir"), "") << "a folder is no program";
    EXPECT_EQ(plat_find_on_path("here"), "") << "empty entries are not the working folder";
    EXPECT_EQ(plat_find_on_path(""), "");
    // An unset PATH yields no match, although a/tool still exists.
    unsetenv("PATH");
    EXPECT_EQ(plat_find_on_path("tool"), "");

    fs::current_path(cwd);
    setenv("PATH", saved.c_str(), 1);
}

} // namespace
