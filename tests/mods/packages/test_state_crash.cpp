// "state.toml" under a crash: a child process saves different choices in a loop and is
// killed with SIGKILL at random moments, many times. After every kill the file must be one
// of the texts saved whole, never a mixture or a cut-off one, and tomllib must read it.
#include "mods/packages/mod_package_manager.h"

#include "tests/mods/packages/mods_fixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <set>
#include <thread>

namespace {

using namespace CorvaneV4;
namespace fs = std::filesystem;

// Choices of very different sizes, so a kill often lands inside a write.
ModSelections variant(int n)
{
    ModSelections out;
    const int packages = n == 0 ? 1 : n * 150;
    for (int i = 0; i < packages; ++i) {
        ModSelection& s = out["package-" + std::to_string(n) + "-" + std::to_string(i)];
        s.version = std::to_string(n) + ".0." + std::to_string(i);
        s.features["feature"].enabled = (i + n) % 2 == 0;
        s.features["feature"].enabled_set = true;
        s.features["feature"].values["speed.scale"] = std::string(size_t(n) * 8, 'x');
    }
    return out;
}

constexpr int k_variants = 4;
constexpr int k_kills = 60;

TEST(StateFileCrash, KilledWhileSavingLeavesOneWholeSavedText)
{
    ScratchDir dir;
    const fs::path root = dir / "mods";
    std::set<std::string> texts;
    for (int n = 0; n < k_variants; ++n) {
        ModPackageManager m(dir / ("reference-" + std::to_string(n)));
        m.selections = variant(n);
        ASSERT_TRUE(m.save_state(nullptr));
        texts.insert(read_file_text(dir / ("reference-" + std::to_string(n)) / "state.toml"));
    }
    ASSERT_EQ(texts.size(), size_t(k_variants));
    {
        ModPackageManager first(root);
        first.selections = variant(0);
        ASSERT_TRUE(first.save_state(nullptr));
    }

    std::mt19937 rng(20261228);
    std::uniform_int_distribution<int> delay_us(0, 30000);
    std::vector<fs::path> copies;
    int mid_write = 0;
    for (int kill_no = 0; kill_no < k_kills; ++kill_no) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ModPackageManager m(root);
            for (unsigned i = unsigned(kill_no);; ++i) {
                m.selections = variant(int(i % k_variants));
                m.save_state(nullptr);
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
        ASSERT_EQ(kill(pid, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status));
        if (fs::exists(root / "state.toml.tmp"))
            ++mid_write;
        const std::string text = read_file_text(root / "state.toml");
        EXPECT_EQ(texts.count(text), 1u) << "after kill " << kill_no << ": " << text.size() << " bytes";
        const fs::path copy = dir / ("after-kill-" + std::to_string(kill_no) + ".toml");
        write_file(copy, text);
        copies.push_back(copy);
        // The next start loads it.
        ModPackageManager reader(root);
        std::string error;
        EXPECT_TRUE(reader.load_state(&error)) << error;
    }
    const std::vector<Json> docs = tomllib_parse(copies);
    for (size_t i = 0; i < docs.size(); ++i)
        EXPECT_FALSE(docs[i].contains("tomllib_error")) << "after kill " << i << ": " << docs[i].dump();
    // The kills must have met saves in progress, or the test proves nothing.
    EXPECT_GT(mid_write, 0);
}

} // namespace
