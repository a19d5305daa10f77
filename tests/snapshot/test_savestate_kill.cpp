// A slot is never torn: a child process saving slot 0 in a loop (two machine states by
// turns) is killed with SIGKILL at random points, many times; after each kill the slot on
// disk must be one of the two snapshots, parsed whole by the independent Python reader. A
// save under a file-size limit too small for a snapshot fails and leaves the old slot whole.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <set>
#include <sstream>

#include "runtime/core/util/psx_crc32.h"
#include "runtime/snapshot/snapshot.h"
#include "tests/snapshot/savestate_fixture.h"
#include "tests/support/child_process.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 k_code = 0x80010000u;

void save_state_of(CPUState* cpu, u32 seed)
{
    fill_machine(seed);
    cpu->pc = k_code;
    savestate_request_save(0);
    savestate_poll(cpu, k_code);
}

TEST_F(SavestateTest, KilledSavesLeaveTheOldOrTheNewSlotWhole)
{
    configure();
    std::set<u32> want;
    for (u32 seed : {1u, 2u}) {
        save_state_of(&cpu, seed);
        const std::vector<u8> b = read_file_bytes(slot_path(0));
        ASSERT_FALSE(b.empty());
        want.insert(crc32_compute(b.data(), b.size()));
    }
    std::mt19937 rng(20261227);
    std::vector<std::string> copies;
    for (int round = 0; round < 24; round++) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            for (u32 i = 0;; i++)
                save_state_of(&cpu, 1 + (i & 1));
        }
        ASSERT_GT(pid, 0);
        usleep(useconds_t(2000 + rng() % 60000));
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::string copy = (root / ("copy" + std::to_string(round) + ".pst")).string();
        fs::copy_file(slot_path(0), copy);
        copies.push_back(copy);
    }
    std::vector<std::string> args = {"whole"};
    args.insert(args.end(), copies.begin(), copies.end());
    const ProcessRun r = run_ss_checks(args);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::istringstream lines(r.out);
    std::string crc;
    while (lines >> crc)
        EXPECT_TRUE(want.count(u32(std::stoul(crc, nullptr, 16)))) << "a slot that is neither snapshot: " << crc;

    // A file-size limit below a snapshot's size: the save fails, the slot stays as it was.
    const std::vector<u8> before = read_file_bytes(slot_path(0));
    const int ok = in_child(
        [&] {
            save_state_of(&cpu, 3);
            return savestate_take_save_failed() == 1;
        },
        false, long(before.size() / 2));
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(read_file_bytes(slot_path(0)), before);
}

} // namespace
