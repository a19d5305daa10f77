// The disc digest cache: a digest is computed once while its file stays as it was (size, time,
// inode), again after any change; the cache file carries digests to a later run (read back
// here by naming the file again), is written 0600 and is not believed when others can write
// it or when it is a link; disc_content_sha256 gives sha256sum's digest through it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "runtime/media/disc/disc_content.h"
#include "runtime/media/disc/disc_digest_cache.h"
#include "tests/support/files.h"
#include "tests/support/process_run.h"

namespace fs = std::filesystem;
using namespace CorvaneV4;

namespace {

int s_computed;

bool fake_digest(const fs::path&, std::string& digest, void*)
{
    s_computed++;
    digest = std::string(63, 'a') + char('0' + s_computed % 10);
    return true;
}

struct DiscDigestCache : ::testing::Test {
    ScratchDir dir;
    fs::path image = dir / "disc.bin";
    fs::path store = dir / "state" / "disc-sha256.txt";
    void SetUp() override
    {
        s_computed = 0;
        write_file(image, std::string(5000, 'x'));
        disc_digest_cache_set_file(store);
    }
    void TearDown() override { disc_digest_cache_set_file({}); }
    std::string get()
    {
        std::string digest;
        EXPECT_TRUE(disc_digest_cache_get(image, digest, fake_digest, nullptr));
        return digest;
    }
};

} // namespace

TEST_F(DiscDigestCache, ComputedOnceWhileTheFileStaysAndKeptForTheNextRun)
{
    const std::string first = get();
    EXPECT_EQ(get(), first);
    EXPECT_EQ(s_computed, 1);
    EXPECT_EQ(fs::status(store).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(read_file_text(store).find(first + " 5000 "), std::string::npos) << read_file_text(store);

    // A later run: only what the file holds.
    disc_digest_cache_set_file(store);
    EXPECT_EQ(get(), first);
    EXPECT_EQ(s_computed, 1);

    // The same bytes written anew: another time and inode, computed again.
    const fs::path copy = dir / "copy.bin";
    fs::copy_file(image, copy);
    fs::rename(copy, image);
    EXPECT_NE(get(), first);
    EXPECT_EQ(s_computed, 2);
    // Grown in place.
    write_file(image, std::string(5001, 'x'));
    get();
    EXPECT_EQ(s_computed, 3);
}

TEST_F(DiscDigestCache, AFileOthersCanWriteOrALinkIsNotBelieved)
{
    get();
    ASSERT_EQ(s_computed, 1);
    ASSERT_EQ(chmod(store.c_str(), 0666), 0);
    disc_digest_cache_set_file(store);
    get();
    EXPECT_EQ(s_computed, 2) << "a cache file others can write vouches for nothing";
    const fs::path elsewhere = dir / "elsewhere.txt";
    fs::copy_file(store, elsewhere);
    ASSERT_EQ(chmod(elsewhere.c_str(), 0600), 0);
    fs::remove(store);
    fs::create_symlink(elsewhere, store);
    disc_digest_cache_set_file(store);
    get();
    EXPECT_EQ(s_computed, 3) << "nor does a link";
}

TEST_F(DiscDigestCache, ContentDigestsAreSha256sumsThroughTheCache)
{
    const std::string want = run_process({"sha256sum", image.string()}).out.substr(0, 64);
    for (int i = 0; i < 2; i++) {
        std::string digest, error;
        ASSERT_TRUE(disc_content_sha256(image, digest, &error)) << error;
        EXPECT_EQ(digest, want);
    }
    std::string known;
    ASSERT_TRUE(disc_digest_cache_find(image, known));
    EXPECT_EQ(known, want);
    std::string digest, error;
    EXPECT_FALSE(disc_content_sha256(dir / "missing.bin", digest, &error));
    EXPECT_EQ(digest, "");
}
