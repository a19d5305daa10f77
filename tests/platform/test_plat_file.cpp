// Atomic publication: new content replaces the old whole, the old file's permission bits
// survive (or exact bits asked for replace them), links are followed, a folder is never
// replaced, no temporary file is left; private folders.
#include "platform/plat_dir.h"
#include "platform/plat_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/files.h"

TEST(PlatFile, WriteAtomic)
{
    const ScratchDir scratch;
    const std::filesystem::path& dir = scratch.path();
    const std::string p = (dir / "out.txt").string();

    ASSERT_EQ(plat_file_write_atomic(p.c_str(), "first version\n", 14), 1);
    ASSERT_EQ(chmod(p.c_str(), 0600), 0);
    ASSERT_EQ(plat_file_write_atomic(p.c_str(), "v2", 2), 1);
    EXPECT_EQ(read_file_text(p), "v2");
    struct stat st;
    ASSERT_EQ(stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    ASSERT_EQ(plat_file_write_atomic(p.c_str(), nullptr, 0), 1); // an empty file is content too
    EXPECT_EQ(std::filesystem::file_size(p), 0u);

    // Through a link: the linked file changes, the link stays a link.
    std::filesystem::create_symlink(dir / "out.txt", dir / "link.txt");
    ASSERT_EQ(plat_file_write_atomic((dir / "link.txt").c_str(), "v3", 2), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / "link.txt"));
    EXPECT_EQ(std::filesystem::file_size(p), 2u);
    std::filesystem::remove(dir / "link.txt");

    std::filesystem::create_directories(dir / "sub");
    EXPECT_EQ(plat_file_write_atomic((dir / "sub").c_str(), "x", 1), 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "sub"));
    EXPECT_EQ(plat_file_write_atomic((dir / "no" / "such" / "f").c_str(), "x", 1), 0);
    EXPECT_EQ(plat_file_write_atomic("", "x", 1), 0);

    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 2u); // out.txt and sub
}

// A private file: exactly the bits asked for whatever the umask, an existing file's wider bits
// replaced; a private folder made 0700 or narrowed to it.
TEST(PlatFile, WriteAtomicModeAndPrivateFolders)
{
    const std::string dir = ::testing::TempDir() + "plat_private_" + std::to_string(getpid());
    ASSERT_EQ(plat_mkdir_user_only(dir.c_str()), 1);
    struct stat st;
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(plat_mkdir_user_only(dir.c_str()), 1);
    ASSERT_EQ(stat(dir.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    const std::string path = dir + "/secret";
    for (const mode_t mask : { mode_t(022), mode_t(0077), mode_t(0) }) {
        const mode_t old = umask(mask);
        ASSERT_EQ(plat_file_write_atomic(path.c_str(), "a", 1), 1); // an existing file: 0666 & ~mask
        ASSERT_EQ(plat_file_write_atomic_mode(path.c_str(), "b\n", 2, 0600), 1);
        umask(old);
        ASSERT_EQ(stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << mask;
        EXPECT_EQ(st.st_size, 2);
        unlink(path.c_str());
    }
    const std::string file_parent = dir + "/plain";
    ASSERT_EQ(plat_file_write_atomic(file_parent.c_str(), "x", 1), 1);
    EXPECT_EQ(plat_mkdir_user_only(file_parent.c_str()), 0);
    unlink(file_parent.c_str());
    rmdir(dir.c_str());
}
