// Fuzz target for the translation catalogue loader: the input is the catalogue file. A load
// either succeeds with every entry passing the entry rules or fails empty with a message.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "mods/runtime/native_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace CorvaneV4;
    const std::string text(reinterpret_cast<const char*>(data), size);
    NativeTextCatalog cat;
    std::string error;
    const bool ok = cat.load(text, size % 2 ? "en" : "", error);
    if (ok != error.empty() || (!ok && cat.size() != 0))
        std::abort();
    return 0;
}
