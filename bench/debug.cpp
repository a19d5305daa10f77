// The debug server's costs: a request answered by the emulation thread over loopback (the
// client's round trip while another thread polls as the emulation thread does), the idle poll
// (per call, and per guest frame at the runtime's polling rate), and the resident memory
// debug_server_init adds with every ring set up (their pages are backed only once written).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "debug/debug_server.h"

namespace {

// The interrupt check polls on every 16,384th check; a busy guest frame makes a few hundred
// thousand checks, so 64 polls a frame is a generous count (the serial port and the
// changed-RAM dispatcher add a few more in games that use them).
constexpr int k_polls_per_frame = 64;

long resident_kib(void)
{
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

int s_port;
long s_growth_kib = -1;

void start_server(void)
{
    if (s_growth_kib >= 0)
        return;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    close(fd);
    s_port = ntohs(a.sin_port);
    const long before = resident_kib();
    std::fflush(stdout);
    debug_server_init(s_port);
    s_growth_kib = resident_kib() - before;
}

void BM_RequestThroughTheEmulationThread(benchmark::State& state)
{
    start_server();
    std::atomic<bool> stop{false};
    std::thread emulation([&] {
        while (!stop.load(std::memory_order_relaxed))
            debug_server_poll();
    });
    const char line[] = "{\"cmd\":\"history\",\"id\":1}\n";
    char buf[512];
    for (auto _ : state) {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(u16(s_port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            state.SkipWithError("no connection");
            close(fd);
            break;
        }
        send(fd, line, sizeof line - 1, MSG_NOSIGNAL);
        while (recv(fd, buf, sizeof buf, 0) > 0) {
        }
        close(fd);
    }
    stop.store(true);
    emulation.join();
    state.counters["rss_growth_MiB_after_init"] = double(s_growth_kib) / 1024.0;
}
BENCHMARK(BM_RequestThroughTheEmulationThread)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_IdlePoll(benchmark::State& state)
{
    start_server();
    for (auto _ : state)
        debug_server_poll();
    state.counters["per_frame"] = benchmark::Counter(double(state.iterations()) / k_polls_per_frame,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_IdlePoll);

} // namespace
