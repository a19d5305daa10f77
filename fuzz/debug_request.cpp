// Fuzz target for the debug server's request reader and dispatch: any line (cut as the io
// thread cuts it) runs against a fake machine (a bound CPU, a few recorded frames with a
// snapshot window and a display) in a scratch working folder, and its reply must be JSON:
// a success beginning with the request's id, or exactly the failure form. The io thread's
// ping test and the range-list parsers take the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "debug/debug_cmd.h"
#include "debug/debug_internal.h"
#include "debug/debug_server.h"
#include "debug/debug_trace_state.h"
#include "host/host_shell.h"
#include "runtime/core/psx_machine.h"
#include "runtime/gpu/gpu.h"

namespace {

char s_dir[] = "/tmp/fuzz_debug_XXXXXX"; // the files requests write, removed at exit
int s_home = -1;                          // the working folder the fuzzer was started in

// Requests write their files in the scratch folder, but only while one runs: libFuzzer reads
// its corpus files one by one after the first call and writes new inputs, both by the paths
// it was given, which may be relative to the folder it was started in.
void enter_scratch(void)
{
    if (chdir(s_dir) != 0)
        std::abort();
}
void leave_scratch(void)
{
    if (fchdir(s_home) != 0)
        std::abort();
}

void set_up(void)
{
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
    s_home = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (s_home < 0 || !mkdtemp(s_dir))
        std::abort();
    enter_scratch();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(s_dir, ec);
    });
    debug_server_set_cpu(&cpu);
    debug_frames_alloc();
    gpu_write_gp1(0x03000000u);
    gpu_write_gp1(0x08000001u);
    std::string set = R"({"cmd":"set_snapshot","slot":0,"addr":"0x80010000"})";
    debug_server_execute(set.c_str(), nullptr);
    for (int i = 0; i < 8; i++) {
        debug_server_record_frame();
        s_frame_count++;
    }
    leave_scratch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = (set_up(), true);
    (void)ready;
    std::string line(reinterpret_cast<const char*>(data), size < 8191 ? size : 8191);
    if (const size_t lf = line.find('\n'); lf != std::string::npos)
        line.resize(lf);
    if (line.find("quit") != std::string::npos)
        return 0; // ends the process by design
    debug_request_is_ping(line.c_str());
    DebugAddrRange ranges[4];
    const int n = psx_debug_parse_trace_ranges(line.c_str(), ranges, 4);
    for (int i = 0; i < n; i++)
        if (ranges[i].lo >= ranges[i].hi || ranges[i].hi > 0x1FFFFFFFu)
            std::abort();
    char error[96];
    if (debug_parse_boot_ranges(line.c_str(), error) > 8)
        std::abort();

    u64 length = 0;
    enter_scratch();
    const char* reply = debug_server_execute(line.c_str(), &length);
    leave_scratch();
    if (std::strlen(line.c_str()) == 0) {
        if (length)
            std::abort(); // an empty line makes no reply
        return 0;
    }
    if (length == 0 && line.find("synth_recurse") != std::string::npos)
        return 0; // answers nothing by design
    const nlohmann::json j = nlohmann::json::parse(std::string(reply, size_t(length)), nullptr, false);
    if (j.is_discarded() || !j.is_object() || !j.contains("id") || !j.contains("ok"))
        std::abort();
    // The one failure that says more: the call/return window's refusal of lo without hi.
    const bool window_refusal = j["ok"] == false && j.value("error", "") == "lo without hi" && j.size() == 7;
    if (j["ok"] == false && j.size() != 3 && !window_refusal)
        std::abort();
    return 0;
}
