// The overlay compile child's output: arbitrary bytes assembled into lines in arbitrary
// chunks, each line put to the result-line test; the assembled line never passes its bound.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/overlay/autocompile.h"

static void on_line(void*, const char* line, size_t len, bool)
{
    if (len > 1023 || line[len] != 0) // bytes after a NUL are the line's too
        __builtin_trap();
    AutocompileResult r{};
    autocompile_result_line(line, &r);
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    AutocompileLineReader reader;
    const size_t chunk = size ? data[0] % 64 + 1 : 1;
    for (size_t at = 1; at < size; at += chunk)
        autocompile_feed(&reader, reinterpret_cast<const char*>(data) + at, std::min(chunk, size - at), on_line, nullptr);
    const std::string whole(reinterpret_cast<const char*>(data), size);
    AutocompileResult r{};
    autocompile_result_line(whole.c_str(), &r);
    char esc[128];
    json_escape_into(esc, sizeof esc, whole.data(), whole.size());
    if (std::strlen(esc) >= sizeof esc)
        __builtin_trap();
    return 0;
}
