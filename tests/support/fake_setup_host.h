// A fake host's set-up side for the launcher's job tests: every job callback and the
// toolchain checks, each scripted (result, output, error, progress reports, held until
// released or until the launcher asks it to stop), a job 0 that really converts a cue sheet
// with chdman and reports chdman's progress, a recording persist pair, and a BIOS check that
// knows 512 KiB images by their CRC-32. Job callbacks run on the launcher's worker: a test
// sets the script before it starts a job and reads what a job saw once the poll has taken
// its result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "launcher/core/skiff_launcher_c.h"

// The images the fake BIOS check knows: one the build has, one it must be built for, one
// it must prepare first. Anything else of the size is refused, without a message.
constexpr uint32_t FAKE_BIOS_READY_CRC = 0x37157331u;
constexpr uint32_t FAKE_BIOS_BUILD_CRC = 0xFF3EEB8Cu;
constexpr uint32_t FAKE_BIOS_PREPARE_CRC = 0x8D8CB7E4u;
constexpr long FAKE_BIOS_BYTES = 524288;

struct FakeSetupJob {
    int32_t result = 1;
    std::string output; // what a job of kind 0, 1, 3 or 4 writes as its output path
    std::string error;
    std::vector<std::pair<float, std::string>> progress; // reported in order before the result
    bool hold = false; // waits for fake_setup_release() (at most 15 s) before it answers
    bool until_cancelled = false; // reports progress until the launcher asks it to stop (at most 15 s)
};

struct FakeSetupHost {
    FakeSetupJob jobs[6];
    bool chdman = false; // job 0 runs "chdman createcd" on its input, output beside it (.chd)
    int32_t toolchain_ready = 0;
    std::atomic<int> toolchain_ready_calls{0};
    // What the jobs saw (read once the poll has taken the result).
    std::atomic<int> calls[6] = {};
    std::string input[6];
    int32_t toolchain_mode = -1;
    std::string zip_path;
    std::atomic<int> progress_reports{0};
    std::atomic<bool> cancel_seen{false}; // a job that ran until stopped saw the request
    // What the persist callbacks got: "game|bios" or "disc1,disc2|bios" and the count.
    int persist_paths_calls = 0, persist_disc_set_calls = 0, persist_disc_count = 0;
    std::string persisted;
    void* persist_user = nullptr;
    // The latch of held jobs.
    std::mutex latch_lock;
    std::condition_variable latch;
    bool released = false;
    std::atomic<bool> holding{false}; // a held job is waiting now
};
extern FakeSetupHost g_fake_setup;

// Resets the script and the records.
void fake_setup_reset();
// Turns the set-up jobs on in info and offers every job, the toolchain checks, the persist
// pair and the CRC BIOS check (as bios_verify_ex). host_persists_paths stays as it is: with
// it set no sidecar is written beside the test binary.
void fake_setup_offer_all(SkiffLauncherCGameInfo* info);
// Lets every held job answer.
void fake_setup_release();
// A 512 KiB image whose CRC-32 is crc (a fixed pattern with its last four bytes forged).
void fake_setup_forge_bios(const std::string& path, uint32_t crc);
