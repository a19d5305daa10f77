// Fuzz target for the PS-X EXE parser: the input is parsed as a whole image; a parsed
// image is then bounded by a text size taken from its first text word.
#include "runtime/core/bios/psx_exe.h"

#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    std::string error;
    std::optional<Corvane::PS1Executable> exe = Corvane::PS1ExeParser::parse_buffer(bytes, error);
    if (!exe)
        return 0;
    const uint32_t text_size = exe->data.size() >= 4 ? uint32_t(exe->data[0]) | uint32_t(exe->data[1]) << 8
            | uint32_t(exe->data[2]) << 16 | uint32_t(exe->data[3]) << 24
                                                     : 0;
    Corvane::apply_static_analysis_bound(*exe, text_size, error);
    std::string again;
    exe->validate(again);
    return 0;
}
