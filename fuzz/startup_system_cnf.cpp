// Fuzz target for the text image guard's reading of a disc's SYSTEM.CNF: any text gives a
// path of at most 64 characters with no blank, ";" or NUL in it, never starting with a slash.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "runtime/media/disc/disc_boot_exe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 2047) // the guard reads at most this much of the file
        return 0;
    const std::string file = system_cnf_boot_file(std::string(reinterpret_cast<const char*>(data), size));
    if (file.size() > 64 || file.find_first_of(std::string("\t\n\r ;\0", 6)) != std::string::npos ||
        (!file.empty() && (file[0] == '/' || file[0] == '\\')))
        std::abort();
    return 0;
}
