// Fuzz target for the OpenGL renderer's scale switches: the input, cut at its first NUL as
// the environment would, is read as PSX_GL_VRAM_BUDGET_MB and PSX_GL_HIRES_WINDOW, and the
// scale chosen from it with requests and limits taken from its first bytes must stay within
// 1 to 32 with a printed line that fits its buffer.
#include "render/gl/gl_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const u64 budget = gl_scale_budget(text.c_str());
    const int policy = gl_scale_hiw_policy(text.c_str());
    if (budget % (1ull << 20) != 0 || policy < -1 || policy > 1)
        std::abort();
    const int request = size > 0 ? int(int8_t(data[0])) : 1;
    const int limit = size > 2 ? int(data[1]) << 8 | data[2] : 0;
    GlScaleChoice c;
    gl_choose_scale({request, limit, budget, policy}, &c);
    if (c.hr_scale < 1 || c.hr_scale > 32 || c.out_scale < 1 || c.out_scale > 32 || c.hiw < 0 || c.hiw > 1
        || std::strlen(c.message) >= sizeof c.message || c.reasons > 7)
        std::abort();
    return 0;
}
