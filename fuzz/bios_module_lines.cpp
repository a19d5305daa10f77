// Fuzz target for the BIOS module builder's output handling: the input is the builder's
// output stream, cut into lines as the build does and turned into progress messages.
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/core/bios/psx_bios_module.h"

static void progress(void* ctx, float fraction, const char* message)
{
    // The message must be a terminated text of at most 199 characters unless fixed.
    *static_cast<size_t*>(ctx) += std::strlen(message) + (fraction > 1.0f ? 1000000 : 0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size_t total = 0;
    psx_bios_module_set_progress(progress, &total);
    std::string line;
    for (size_t i = 0; i < size; i++) {
        if (data[i] == '\n') {
            psx_bios_module_report_line(line.c_str());
            line.clear();
        } else if (line.size() < 1023) {
            line.push_back(char(data[i]));
        }
    }
    psx_bios_module_report_line(line.c_str());
    psx_bios_module_set_progress(nullptr, nullptr);
    return 0;
}
