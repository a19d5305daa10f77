// The program the run-diagnostics tests start to see how a process linked with the runtime
// ends and what it leaves in its working folder:
//   diag_child MODE FOLDER
// MODE: normal, normal_origin, segv, abort, fatal, sigint_idle, sigterm_idle,
// sigterm_polled, sigterm_wedged, walk_crash, freeze. Each mode installs the crash handlers
// first, as start-up does, then plays its case.
// The crashing paths go through functions of their own (never inlined) whose names the
// tests look up with addr2line.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "debug/debug_server.h"
#include "host/diag/freeze_heartbeat.h"
#include "host/diag/psx_crash_trace.h"
#include "host/psx_fatal.h"
#include "host/host_shell.h"
#include "runtime/core/bus/psx_memory.h"
#include "runtime/dispatch/psx_dispatch.h"

namespace {

// The address the segv case touches: below the lowest address the kernel ever maps.
constexpr uintptr_t k_fault_address = 0x1230;

volatile unsigned g_sink; // wraps freely: a long spin passes 2^31
CPUState s_cpu;

using Clock = std::chrono::steady_clock;

__attribute__((noinline)) void diag_child_level2_segv(void)
{
    *reinterpret_cast<volatile int*>(k_fault_address) = 1;
    g_sink = g_sink + 1;
}

__attribute__((noinline)) void diag_child_level1_segv(void)
{
    diag_child_level2_segv();
    g_sink = g_sink + 1;
}

// Called through a pointer, so the call is not the function's last instruction and its
// return address still lies inside it.
void (*volatile s_abort)(void) = std::abort;

__attribute__((noinline)) void diag_child_level1_abort(void)
{
    s_abort();
    g_sink = g_sink + 1;
}

// Spins with the main thread busy in this function's own loop most of the time, until done()
// or the time limit. The watchdog's pace stretches on a loaded machine, so the freeze lasts
// until the watchdog has written what it is for, not a fixed time.
__attribute__((noinline)) void diag_child_spin(bool (*done)(void), double limit_seconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(limit_seconds);
    auto next_look = Clock::now();
    for (;;) {
        for (int i = 0; i < 1000000; i++)
            g_sink = g_sink + 1;
        const auto now = Clock::now();
        if (now >= end)
            return;
        // Looked at seldom, so a stack sample almost always lands in the loop above.
        if (now >= next_look) {
            if (done())
                return;
            next_look = now + std::chrono::milliseconds(100);
        }
    }
}

// The watchdog has judged the frames stopped: its heartbeat file holds 20 samples (the newest
// and the one 1.9 s before it) at the current frame. The pass writes the file after it has
// classified the sample and written or suppressed its dump.
bool watchdog_saw_the_freeze(void)
{
    // Read in one piece: a character-by-character read in a sanitizer build takes long enough
    // that a stack sample could land here instead of in the spin.
    std::ifstream in("psx_freeze_heartbeat.json", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string body = all.str();
    const std::string sample = "\"frame\":" + std::to_string(s_frame_count) + ",";
    int n = 0;
    for (size_t at = body.find(sample); at != std::string::npos; at = body.find(sample, at + 1))
        n++;
    return n >= 20;
}

// The frame numbers of the samples the heartbeat file holds, oldest first.
std::vector<u64> heartbeat_frames(void)
{
    std::ifstream in("psx_freeze_heartbeat.json", std::ios::binary);
    const std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<u64> frames;
    const std::string key = "\"frame\":";
    for (size_t at = body.find(key); at != std::string::npos; at = body.find(key, at + 1))
        frames.push_back(std::strtoull(body.c_str() + at + key.size(), nullptr, 10));
    return frames;
}

// Frames moved on from `frozen` until the watchdog's twenty newest samples are all ten frames
// past it: each of those passes then saw frames moving against the one 1.9 s before it, so
// twenty healthy passes in a row have closed the freeze's episode. A loaded machine stretches
// the watchdog's pace (every pass syncs its file), so this waits for the passes, not a time.
bool watchdog_closed_the_episode(u64 frozen)
{
    const std::vector<u64> frames = heartbeat_frames();
    if (frames.size() < 20)
        return false;
    for (size_t i = frames.size() - 20; i < frames.size(); i++)
        if (frames[i] < frozen + 10)
            return false;
    return true;
}

// Host frames at 60 per second, the guest function moving with them (through addresses that
// do not come round again within a run, so no two samples find it in the same place), until
// done() or the time limit.
void run_frames(double limit_seconds, u64 frozen = 0, bool (*done)(u64 frozen) = nullptr)
{
    const auto end = Clock::now() + std::chrono::duration<double>(limit_seconds);
    auto next_look = Clock::now();
    while (Clock::now() < end) {
        s_frame_count++;
        g_debug_current_func_addr = 0x80010000u + u32(s_frame_count & 0xFFFFF) * 4;
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
        if (done && Clock::now() >= next_look) {
            if (done(frozen))
                return;
            next_look = Clock::now() + std::chrono::milliseconds(100);
        }
    }
}

// A guest CPU whose ra follows a JAL to 0x80020000 and whose s0 points into the scratchpad.
void bind_guest_cpu(void)
{
    s_cpu = {};
    s_cpu.pc = 0x80010040u;
    s_cpu.gpr[31] = 0x80010108u;
    s_cpu.gpr[16] = 0x1F800010u;
    s_cpu.cop0[12] = 0x00000401u;
    const u32 jal = (3u << 26) | ((0x80020000u >> 2) & 0x03FFFFFFu);
    std::memcpy(g_psx_ram + 0x10100, &jal, 4);
    for (int i = 0; i < 64; i++)
        g_psx_ram[0x20000 + i] = u8(i);
    g_psx_scratchpad[0] = 0xAB;
    debug_cpu_ptr = &s_cpu;
}

// A report written from a thread whose stack is the low half of a file mapping twice the
// file's size: the native stack walk goes on to the end of that mapping and faults (SIGBUS)
// reading past the file. The walk comes after the report's first write.
void* dump_from_short_stack(void*)
{
    psx_crash_trace_dump("walk_crash", nullptr);
    return nullptr;
}

int walk_crash(void)
{
    constexpr size_t k_backed = 256 * 1024, k_mapped = 2 * k_backed;
    const int fd = open("stack.bin", O_RDWR | O_CREAT | O_TRUNC, 0600);
    if (fd < 0 || ftruncate(fd, off_t(k_backed)) != 0)
        return 4;
    void* base = mmap(nullptr, k_mapped, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (base == MAP_FAILED)
        return 4;
    pthread_attr_t attr;
    pthread_t thread;
    pthread_attr_init(&attr);
    if (pthread_attr_setstack(&attr, base, k_backed) != 0
        || pthread_create(&thread, &attr, dump_from_short_stack, nullptr) != 0)
        return 4;
    pthread_join(thread, nullptr);
    return 3; // the walk did not fault
}

void second_fatal_halt(void)
{
    std::error_code ec;
    std::filesystem::copy_file("psx_last_run_report.json", "first_report.json", ec);
    psx_fatal_halt("second fatal halt");
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: diag_child MODE FOLDER\n");
        return 2;
    }
    const std::string mode = argv[1];
    std::filesystem::current_path(argv[2]);
    psx_crash_trace_install_handlers();

    if (mode == "normal")
        return 0;
    if (mode == "normal_origin") {
        psx_crash_trace_set_exit_origin("sdl_window_close");
        return 0;
    }
    if (mode == "segv") {
        diag_child_level1_segv();
        return 3;
    }
    if (mode == "abort") {
        diag_child_level1_abort();
        return 3;
    }
    if (mode == "fatal") {
        freeze_heartbeat_start("psx-runtime");
        bind_guest_cpu();
        std::atexit(second_fatal_halt); // runs before the crash trace's own exit handler
        psx_fatal_halt("quote\" backslash\\ line\nfeed \xFF end");
    }
    if (mode == "sigint_idle") {
        raise(SIGINT);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return 3;
    }
    if (mode == "walk_crash")
        return walk_crash();
    if (mode == "sigterm_idle") {
        raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return 3;
    }
    if (mode == "sigterm_polled") {
        s_frame_count = 1;
        raise(SIGTERM);
        for (int i = 0; i < 500; i++) {
            s_frame_count++;
            if (psx_exit_requested())
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return 3;
    }
    if (mode == "sigterm_wedged") {
        s_frame_count = 5;
        raise(SIGTERM);
        std::this_thread::sleep_for(std::chrono::seconds(10));
        return 3;
    }
    if (mode == "freeze") {
        freeze_heartbeat_start("psx-runtime");
        run_frames(0.5);
        diag_child_spin(watchdog_saw_the_freeze, 15.0);
        run_frames(20.0, s_frame_count, watchdog_closed_the_episode);
        diag_child_spin(watchdog_saw_the_freeze, 15.0);
        return 0;
    }
    std::fprintf(stderr, "diag_child: unknown mode %s\n", mode.c_str());
    return 2;
}
