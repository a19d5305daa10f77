// ISO 9660 directory walk over an arbitrary cooked image: the volume descriptor, the
// root and every directory below it, look-ups and bounded file reads.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_disc_file.h"
#include "runtime/media/disc/iso_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    PS1::ISOReader reader;
    if (!reader.Open(fuzz_input_file(data, size, ".iso")))
        return 0;
    std::vector<uint8_t> buf(64 * 1024);
    for (const PS1::ISOFileEntry& e : reader.ListFiles("")) {
        PS1::ISOFileEntry found;
        reader.FindFile(e.name, found);
        if (e.is_directory) {
            for (const PS1::ISOFileEntry& sub : reader.ListFiles(e.name))
                reader.ReadFile(e.name + "/" + sub.name, buf.data(), buf.size());
        } else {
            reader.ReadFile(e.name, buf.data(), buf.size());
        }
    }
    reader.ReadFile("SYSTEM.CNF", buf.data(), 4096);
    return 0;
}
