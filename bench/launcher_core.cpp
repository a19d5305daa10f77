// The launcher's mod listing filters as the Mods page calls them every frame: the package
// filter for each of 50 drawn packages over 2,000 features (40 each) through the fake
// provider, with hidden features concealed (argument 1: the case that walks the features)
// or not (0, the host's default), and the listed-feature count. Reports the cost per frame
// and per feature record fetched.
// Also the choice of a 64 MiB cartridge image: each digest alone over the image in memory,
// and launcher_model_set_rom (read, CRC-32, SHA-256, SHA-1, compared with a host that lists
// all three), in MB/s. The image is written once to the system's temporary folder.
// Also the set-up job's poll while the job reports progress 10,000 times a second: the time
// of one poll (its locked copy of progress and status, and any wait for the worker's own
// short hold of the lock), polls paced at 1 ms, the mean in real time and the longest in
// "max_us".
// And launcher_binds_refresh, which the binding grids call every frame: the labels of eight
// players from the loaded stores (argument 0: this console's keyboard file and pad store,
// four players on pads with their own maps; 1: another console's generic key file).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "launcher/core/launcher_binds.h"
#include "launcher/core/launcher_checksums.h"
#include "launcher/core/launcher_mod_listing.h"
#include "launcher/core/launcher_model.h"
#include "launcher/core/launcher_model_setup.h"
#include "tests/support/fake_launcher_host.h"
#include "tests/support/fake_mod_provider.h"
#include "tests/support/files.h"

namespace {

constexpr int k_packages = 50;
constexpr int k_features_per_package = 40;

// Every fifth package has only hidden features; the others hide every other feature, and
// their first visible one is their last, so each walk goes through the whole package.
void fill(FakeModProvider& fake)
{
    for (int p = 0; p < k_packages; p++) {
        char id[32];
        std::snprintf(id, sizeof id, "pkg.%02d", p);
        fake.add_package(id, id);
        for (int f = 0; f < k_features_per_package; f++) {
            const bool last = f == k_features_per_package - 1;
            const bool hidden = p % 5 == 0 || !last;
            fake.add_feature(id, "feature" + std::to_string(f), hidden, f % 2 == 0);
        }
    }
}

void BM_ModsPageFrame(benchmark::State& state)
{
    FakeModProvider fake;
    fill(fake);
    fake.table.conceal_hidden = int32_t(state.range(0));
    std::string ids[k_packages];
    for (int p = 0; p < k_packages; p++)
        ids[p] = fake.packages[size_t(p)].record.id;
    int listed = 0;
    for (auto _ : state) {
        launcher_mod_listing_new_frame();
        for (const std::string& id : ids)
            listed += launcher_mod_package_listed(&fake.table, id.c_str());
        benchmark::DoNotOptimize(listed);
    }
    state.counters["fetches_per_frame"] = double(fake.feature_get_calls) / double(state.iterations());
    if (fake.feature_get_calls)
        state.counters["per_fetch"] = benchmark::Counter(double(fake.feature_get_calls),
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ModsPageFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_ListedFeatureCount(benchmark::State& state)
{
    FakeModProvider fake;
    fill(fake);
    fake.table.conceal_hidden = 1;
    for (auto _ : state)
        benchmark::DoNotOptimize(launcher_mod_listed_feature_count(&fake.table));
    state.counters["per_fetch"] = benchmark::Counter(double(fake.feature_get_calls),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ListedFeatureCount)->Unit(benchmark::kMicrosecond);

constexpr size_t k_image_bytes = (size_t)64 << 20;

const std::vector<uint8_t>& image()
{
    static const std::vector<uint8_t> s_image = [] {
        std::vector<uint8_t> b(k_image_bytes);
        uint32_t x = 1;
        for (auto& v : b)
            v = (uint8_t)((x = x * 1664525 + 1013904223) >> 24);
        return b;
    }();
    return s_image;
}

void BM_CartridgeDigest(benchmark::State& state)
{
    const std::vector<uint8_t>& b = image();
    uint8_t out[32];
    for (auto _ : state) {
        switch (state.range(0)) {
        case 0:
            benchmark::DoNotOptimize(skiffui_crc32_compute(b.data(), b.size()));
            break;
        case 1:
            skiffui_sha256_compute(b.data(), b.size(), out);
            break;
        default:
            skiffui_sha1_compute(b.data(), b.size(), out);
            break;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(state.range(0) == 0 ? "crc32" : state.range(0) == 1 ? "sha256" : "sha1");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)b.size());
}
BENCHMARK(BM_CartridgeDigest)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_SetRom64MiB(benchmark::State& state)
{
    const ScratchDir dir;
    const std::string path = (dir / "game.sfc").string();
    write_file(path, image());
    static uint8_t sha256[1][32];
    static char sha1_text[41];
    uint8_t sha1[20];
    skiffui_sha256_compute(image().data(), image().size(), sha256[0]);
    skiffui_sha1_compute(image().data(), image().size(), sha1);
    skiffui_sha1_hex(sha1, sha1_text);
    static const char* sha1_list[1] = {sha1_text};
    SkiffLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    info.console_name = "SUPER NINTENDO";
    info.rom_crc32 = skiffui_crc32_compute(image().data(), image().size());
    info.rom_crc32_valid = 1;
    info.rom_sha256 = sha256;
    info.rom_sha256_count = 1;
    info.rom_sha1 = sha1_list;
    info.rom_sha1_count = 1;
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, &info, nullptr);
    for (auto _ : state) {
        launcher_model_set_rom(model.get(), path.c_str());
        benchmark::DoNotOptimize(model->rom_sha1_ok);
    }
    if (!launcher_model_rom_verified(model.get()))
        state.SkipWithError("the image did not verify");
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)k_image_bytes);
}
BENCHMARK(BM_SetRom64MiB)->Unit(benchmark::kMillisecond);

std::atomic<long> s_reports{0};

// Reports a fraction and a status text every 100 us until the launcher asks it to stop.
int32_t busy_job(const char*, char*, size_t, char*, size_t, SkiffLauncherCProgressFn progress, void* user)
{
    using clock = std::chrono::steady_clock;
    auto next = clock::now();
    for (long n = 0; !launcher_job_cancel_requested(user); n++) {
        char text[64];
        std::snprintf(text, sizeof text, "Compressing, %ld.0%% complete...", n % 100);
        progress(user, float(n % 100) / 100.0f, text);
        s_reports.fetch_add(1, std::memory_order_relaxed);
        next += std::chrono::microseconds(100);
        std::this_thread::sleep_until(next);
    }
    return 0;
}

void BM_JobPollUnderProgress(benchmark::State& state)
{
    SkiffLauncherCGameInfo info;
    std::memset(&info, 0, sizeof info);
    info.console_name = "PLAYSTATION";
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), nullptr, &info, nullptr);
    model->rebuild = busy_job;
    lm_prep_start_job(model.get(), 1, "/games/game.cue", 0, "", "", "Building game…");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const long reports_before = s_reports.load();
    const auto started = std::chrono::steady_clock::now();
    double longest = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        launcher_model_poll_prepare_disc(model.get());
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        state.SetIterationTime(took);
        longest = std::max(longest, took);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.counters["reports_per_s"] = double(s_reports.load() - reports_before) / seconds;
    state.counters["max_us"] = longest * 1e6;
    if (!model->job_running || model->job_progress < 0)
        state.SkipWithError("the job's progress did not reach the model");
    launcher_model_stop_jobs(model.get());
}
BENCHMARK(BM_JobPollUnderProgress)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);
void BM_BindsRefresh(benchmark::State& state)
{
    static ScratchDir dir;
    const std::string keys = (dir / "keybinds.ini").string(), config = (dir / "config.ini").string();
    SkiffLauncherCGameInfo info;
    SkiffLauncherCSettings settings;
    fake_launcher_host_fill(&info, nullptr, nullptr);
    fake_launcher_host_settings(&settings);
    info.max_players = 8;
    for (int p = 0; p < 8; p++) {
        settings.player_source[p] = p % 2 ? 2 : 1;
        if (p % 2)
            std::snprintf(settings.player_pad_guid[p], sizeof settings.player_pad_guid[p], "03000000%024d", p);
    }
    auto model = std::make_unique<LauncherModel>();
    launcher_model_init(model.get(), &settings, &info, nullptr);
    if (state.range(0)) {
        int count = 0;
        const LauncherSystemProfile* all = launcher_system_profiles(&count);
        for (int i = 0; i < count; i++)
            if (std::strcmp(all[i].console_id, "snes") == 0)
                model->system_profile = &all[i];
    }
    std::filesystem::current_path(dir.path()); // the generic key file lies in the working folder
    launcher_binds_load(model.get(), config.c_str(), keys.c_str());
    for (int p = 1; p < 8; p += 2)
        launcher_binds_set_pad_button(model.get(), p + 1, 6, 1, p % 4, 0);
    for (auto _ : state) {
        launcher_binds_refresh(model.get());
        benchmark::DoNotOptimize(model->pad_labels[7][23][0]);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * 8);
}
BENCHMARK(BM_BindsRefresh)->Name("launcher_binds_refresh")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
