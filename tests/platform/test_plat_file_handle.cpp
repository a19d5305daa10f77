// Reading only regular files: a FIFO or a folder at the name is refused at once (a child
// process with an alarm shows the read never waits), a link is followed only when asked, and
// a missing name is told apart from one that cannot be read.
#include "platform/plat_file_handle.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/files.h"

namespace {

TEST(PlatFileHandle, ReadsOnlyRegularFilesWithoutWaiting)
{
    ScratchDir dir;
    write_file(dir / "plain", std::string("text\n"));
    ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    std::filesystem::create_symlink(dir / "plain", dir / "link");
    std::filesystem::create_symlink(dir / "fifo", dir / "fifo_link");

    const int result = in_child(
        [&] {
            alarm(5); // a read that waits on the FIFO ends the child here
            std::string out = "stale";
            bool ok = plat_read_regular_file((dir / "plain").c_str(), 0, out) == PLAT_READ_OK && out == "text\n";
            ok = ok && plat_read_regular_file((dir / "fifo").c_str(), 1, out) == PLAT_READ_REFUSED && out.empty();
            ok = ok && plat_read_regular_file((dir / "fifo_link").c_str(), 1, out) == PLAT_READ_REFUSED;
            ok = ok && plat_read_regular_file((dir / "folder").c_str(), 1, out) == PLAT_READ_REFUSED;
            ok = ok && plat_read_regular_file((dir / "link").c_str(), 0, out) == PLAT_READ_REFUSED;
            ok = ok && plat_read_regular_file((dir / "link").c_str(), 1, out) == PLAT_READ_OK && out == "text\n";
            ok = ok && plat_read_regular_file((dir / "missing").c_str(), 1, out) == PLAT_READ_MISSING;
            ok = ok && plat_read_regular_file("", 1, out) == PLAT_READ_MISSING;
            PlatPrivacy privacy = PLAT_PRIVATE;
            const int fd = plat_open_nofollow((dir / "fifo").c_str(), &privacy);
            plat_close_fd(fd);
            return ok && privacy == PLAT_PRIVACY_WRONG_KIND;
        },
        false);
    EXPECT_EQ(result, 1);
}

} // namespace
