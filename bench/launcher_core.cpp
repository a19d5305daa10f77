// The launcher's mod listing filters as the Mods page calls them every frame: the package
// filter for each of 50 drawn packages over 2,000 features (40 each) through the fake
// provider, with hidden features concealed (argument 1: the case that walks the features)
// or not (0, the host's default), and the listed-feature count. Reports the cost per frame
// and per feature record fetched.
#include <benchmark/benchmark.h>

#include <string>

#include "launcher/core/launcher_mod_listing.h"
#include "tests/support/fake_mod_provider.h"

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

} // namespace
