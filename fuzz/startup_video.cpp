// Fuzz target for the boot's video switches as the environment gives them: PSX_SUPERSAMPLE's
// reader (an accepted value lies within 1.0..4.0) and the internal-resolution words, whose
// scale for any supersampling stays within 1..144 lines' worth of the reference.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/startup/startup_video.h"
#include "runtime/config/setting_values.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (text.find('\0') != std::string::npos) // an environment value holds no NUL
        return 0;
    int milli = 0;
    if (startup_parse_supersample(text.c_str(), &milli) && (milli < 1000 || milli > 4000))
        std::abort();
    int ir = 0;
    if (psx_ir_parse(text.c_str(), &ir)) {
        const int scale = startup_internal_scale(ir, 240, 1080, milli ? milli : 1000);
        if (scale < 1 || scale > 144)
            std::abort();
    }
    return 0;
}
