// The debug server's costs: a request answered by the emulation thread over loopback (the
// client's round trip while another thread polls as the emulation thread does), the idle poll
// (per call, and per guest frame at the runtime's polling rate), and the resident memory
// debug_server_init adds with every ring set up (their pages are backed only once written),
// and the two largest device dumps taken whole by the client: the drive's full trace ring and
// 100,000 serial-port byte records; 2 MiB of guest RAM read by read_ram; and the changed-RAM
// figures over the whole per-address table; and the screenshots of a 640 x 480 display at
// native size and at internal scale 4 (the software renderer's scaled image), files included;
// and the cycle profile grouped by return address over its full ring of 524,288 samples; and
// one pad query while an input route plays (the pad sampling's cost per port and frame) and
// one freeze snapshot run as the poll runs a request.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "runtime/core/irq/guest_cycle_profile.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/gpu.h"
#include "runtime/gpu/gpu_frontend.h"
#include "runtime/dispatch/dispatch_diag.h"
#include "runtime/media/cdrom/cdrom_diag.h"
#include "runtime/ports/sio.h"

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

// One request over loopback, its reply read to the end: the bytes read, or -1.
long round_trip(const char* line, size_t length)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(u16(s_port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    send(fd, line, length, MSG_NOSIGNAL);
    static char buf[1 << 16];
    long total = 0;
    for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
        total += n;
    close(fd);
    return total;
}

// Runs the requests while another thread polls as the emulation thread does.
template <size_t N> void serve(benchmark::State& state, const char (&line)[N])
{
    start_server();
    std::atomic<bool> stop{false};
    std::thread emulation([&] {
        while (!stop.load(std::memory_order_relaxed))
            debug_server_poll();
    });
    long bytes = 0;
    for (auto _ : state) {
        bytes = round_trip(line, N - 1);
        if (bytes < 0) {
            state.SkipWithError("no connection");
            break;
        }
    }
    stop.store(true);
    emulation.join();
    state.counters["reply_MiB"] = double(bytes) / (1 << 20);
}

void BM_RequestThroughTheEmulationThread(benchmark::State& state)
{
    serve(state, "{\"cmd\":\"history\",\"id\":1}\n");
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

void BM_CdromTraceDumpOfTheWholeRing(benchmark::State& state)
{
    cdrom_debug_clear_trace();
    for (u32 i = 0; i < CDROM_TRACE_ENTRIES; i++)
        trace_cdrom('W', 0x1F801801u, i & 0xFF, 1);
    serve(state, "{\"cmd\":\"cdrom_trace_dump\",\"id\":1,\"count\":65536}\n");
}
BENCHMARK(BM_CdromTraceDumpOfTheWholeRing)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SioTraceOf100000Records(benchmark::State& state)
{
    static bool filled;
    for (u32 i = 0; !filled && i < 100000; i++)
        sio_process_byte(u8(i));
    filled = true;
    serve(state, "{\"cmd\":\"sio_trace\",\"id\":1,\"count\":100000}\n");
}
BENCHMARK(BM_SioTraceOf100000Records)->Unit(benchmark::kMillisecond)->UseRealTime();

// 2 MiB of guest RAM to the client in one reply (two text digits a byte): MB/s of RAM read.
void BM_ReadRamOfTwoMiB(benchmark::State& state)
{
    serve(state, "{\"cmd\":\"read_ram\",\"id\":1,\"addr\":\"0x80000000\",\"len\":2097152}\n");
    state.SetBytesProcessed(int64_t(state.iterations()) * 2097152);
}
BENCHMARK(BM_ReadRamOfTwoMiB)->Unit(benchmark::kMillisecond)->UseRealTime();

// The changed-RAM figures over the whole per-address table, every slot in use: the walk
// visits all 262,144 slots and the reply stops at its 64 KiB text.
void BM_DirtyRamStatsOverTheWholeTable(benchmark::State& state)
{
    for (u32 i = 0; i < DIRTY_RAM_PC_TABLE; i++)
        g_dirty_ram_pc_table[i] = DirtyRamPcEntry{ (i + 1) * 4, 1, 4, 1, 0, 0, 0 };
    serve(state, "{\"cmd\":\"dirty_ram_stats\",\"id\":1}\n");
}
BENCHMARK(BM_DirtyRamStatsOverTheWholeTable)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 640 x 480 interlaced display over 64 drawn bands, the internal scale set, the working
// folder a scratch one (the shot's file is written there).
void show_tall_display(int scale)
{
    static CPUState cpu;
    static bool reset;
    if (!reset)
        psx_machine_reset(&cpu, "/dev/zero");
    reset = true;
    gr_set_backend(0);
    gr_init(gpu_get_vram());
    gr_set_scale(scale);
    gr_set_draw_area(0, 0, 1023, 511);
    for (int i = 0; i < 64; i++)
        gr_draw_flat_triangle(i * 10, 0, i * 10 + 80, 479, i * 6, 240, u16(i * 0x0421));
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x05000000u);
    gpu_write_gp1(0x06000000u | 0x260u | (0x260u + 640u * 4u) << 12);
    gpu_write_gp1(0x07000000u | 16u | (16u + 240u) << 10);
    gpu_write_gp1(0x08000027u);
    static const std::filesystem::path dir = std::filesystem::temp_directory_path() / "corvane_bench_debug_shots";
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
}

// The request once as the poll runs it: false (and the benchmark skipped) unless the reply
// holds the expected text.
bool answers(benchmark::State& state, const char* line, const char* want)
{
    u64 n = 0;
    const std::string reply(debug_server_execute(line, &n));
    if (reply.find(want) != std::string::npos)
        return true;
    state.SkipWithError(reply.c_str());
    return false;
}

void BM_ScreenshotFileOf640x480(benchmark::State& state)
{
    show_tall_display(1);
    if (!answers(state, "{\"cmd\":\"screenshot_file\",\"id\":1,\"path\":\"shot.png\"}", "\"width\":640,\"height\":480"))
        return;
    serve(state, "{\"cmd\":\"screenshot_file\",\"id\":1,\"path\":\"shot.png\"}\n");
}
BENCHMARK(BM_ScreenshotFileOf640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScreenshotHiresAtScale4(benchmark::State& state)
{
    show_tall_display(4);
    if (!answers(state, "{\"cmd\":\"screenshot_hires\",\"id\":1,\"path\":\"hires.png\"}", "\"height\":1920,\"scale\":4"))
        return;
    serve(state, "{\"cmd\":\"screenshot_hires\",\"id\":1,\"path\":\"hires.png\"}\n");
    gr_set_scale(1);
}
BENCHMARK(BM_ScreenshotHiresAtScale4)->Unit(benchmark::kMillisecond)->UseRealTime();

// The full ring, 4,096 return addresses over 600 frames, grouped by "ra" as the command runs
// on the emulation thread (no socket: the grouping is the cost).
void BM_GcpRingGroupingOfTheFullRing(benchmark::State& state)
{
    static CPUState cpu;
    debug_server_set_cpu(&cpu);
    guest_cycle_profile_reset_for_tests();
    for (u32 i = 0; i < k_gcp_capacity; i++) {
        cpu.gpr[31] = 0x80010000u + (i * 2654435761u % 4096u) * 4u;
        gcp_record(u64(i) * 4096u, 1 + i % 7);
    }
    const char* line = "{\"cmd\":\"gcp_ring\",\"id\":1,\"key\":\"ra\",\"top\":32}";
    if (!answers(state, line, "\"rows\":524288"))
        return;
    for (auto _ : state) {
        u64 n = 0;
        benchmark::DoNotOptimize(debug_server_execute(line, &n));
    }
    debug_server_set_cpu(nullptr);
}
BENCHMARK(BM_GcpRingGroupingOfTheFullRing)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// One port 1 query with a route active: a step of two billion frames, so every query takes the
// route's path (a unit consumed, the step not yet over).
void BM_PadQueryWithARouteActive(benchmark::State& state)
{
    debug_server_execute("{\"cmd\":\"input_route_clear\",\"id\":1}", nullptr);
    debug_server_execute("{\"cmd\":\"input_route_append\",\"id\":1,\"frames\":2000000000,\"buttons\":65519}", nullptr);
    debug_server_execute("{\"cmd\":\"input_route_start\",\"id\":1}", nullptr);
    for (auto _ : state)
        benchmark::DoNotOptimize(debug_server_get_input_override());
    debug_server_execute("{\"cmd\":\"input_route_clear\",\"id\":1}", nullptr);
}
BENCHMARK(BM_PadQueryWithARouteActive);

// The freeze snapshot: every counter gathered and written as one object of the reply.
void BM_FreezeCheck(benchmark::State& state)
{
    u64 length = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(debug_server_execute("{\"cmd\":\"freeze_check\",\"id\":1}", &length));
    state.counters["reply_bytes"] = double(length);
}
BENCHMARK(BM_FreezeCheck)->Unit(benchmark::kMicrosecond);
