// Cue sheet parser and the reader's BIN layout built from it: any text must parse
// without fault, and opening the sheet (its files resolved beside it) must not crash.
#include <cstdint>

#include "fuzz/fuzz_disc_file.h"
#include "runtime/media/disc/cue_sheet.h"
#include "runtime/media/disc/iso_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_input_file(data, size, ".cue");
    CorvaneV4::CueSheet sheet = CorvaneV4::parse_cue_sheet(path);
    (void)sheet.usable();
    (void)sheet.data_file_index();
    PS1::ISOReader reader;
    if (reader.Open(path)) {
        uint8_t buf[2352];
        bool valid;
        for (uint32_t lba : { 0u, 16u, reader.GetSectorCount() / 2, reader.GetSectorCount() - 1 }) {
            reader.ReadRawSector(lba, buf);
            reader.ReadSubChannelQ(lba, buf, &valid);
        }
    }
    return 0;
}
