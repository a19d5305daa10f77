// The launch-timing ring used from several threads at once, built alone under
// ThreadSanitizer: eight threads time nested stages while a reader takes snapshots. Exits 0
// when every record is consistent (ThreadSanitizer's own exit status reports a race).
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include "host/diag/host_launch_timing.h"

int main()
{
    constexpr int k_threads = 8;
    constexpr int k_rounds = 400;
    std::atomic<int> done { 0 };
    std::atomic<int> bad { 0 };
    std::vector<std::thread> workers;
    for (int t = 0; t < k_threads; t++)
        workers.emplace_back([&, t] {
            for (int i = 0; i < k_rounds; i++) {
                CorvaneV4::HostLaunchTimingScope outer(HOST_LAUNCH_COMMIT, "pkg", "outer");
                {
                    CorvaneV4::HostLaunchTimingScope inner(HOST_LAUNCH_DISC_HASH, nullptr, "inner");
                    inner.ok = 1;
                }
                outer.ok = (t + i) & 1;
            }
            done++;
        });
    std::thread reader([&] {
        static HostLaunchTimingRecord records[256];
        while (done.load() < k_threads) {
            u64 total = 0, first = 0;
            const int n = host_launch_timing_snapshot(records, 256, &total, &first);
            for (int i = 0; i < n; i++)
                if (records[i].seq != total - u64(n) + u64(i) + 1 || records[i].seq <= first)
                    bad++;
        }
    });
    for (std::thread& w : workers)
        w.join();
    reader.join();
    u64 total = 0;
    host_launch_timing_snapshot(nullptr, 0, &total, nullptr);
    if (bad.load() || total != u64(k_threads) * k_rounds * 2) {
        std::fprintf(stderr, "launch timing: %d bad snapshots, %llu records\n", bad.load(), (unsigned long long)total);
        return 1;
    }
    return 0;
}
