// Fuzz target for psx-run's pad scripts: any text parses or is refused with a line number;
// a parsed script holds only ports 0 and 1 and frames that never go back, and applying it
// through SIO0's pad API at every frame it names takes each event once.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/host_pad_script.h"
#include "runtime/ports/sio.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HostPadScript s;
    std::string error;
    if (!host_pad_script_parse(std::string(reinterpret_cast<const char*>(data), size), s, error)) {
        if (error.rfind("line ", 0) != 0 || !s.events.empty())
            std::abort();
        return 0;
    }
    sio_init();
    u32 last = 0;
    for (const HostPadScriptEvent& e : s.events) {
        if (e.port > 1 || e.frame < last)
            std::abort();
        last = e.frame;
        host_pad_script_apply(s, e.frame);
    }
    if (s.next != s.events.size())
        std::abort();
    return 0;
}
