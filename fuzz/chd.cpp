// CHD reader over arbitrary bytes: header, map and metadata parsing, hunk decoding with
// every codec, the disc layout the image reader builds from the track metadata, and its
// raw sectors built around the frames of cooked track types.
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_disc_file.h"
#include "runtime/media/disc/chd_reader.h"
#include "runtime/media/disc/iso_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz_input_file(data, size, ".chd");
    chd_file* chd = nullptr;
    if (chd_open(path.c_str(), CHD_OPEN_READ, nullptr, &chd) == CHDERR_NONE) {
        const chd_header* h = chd_get_header(chd);
        char meta[256];
        for (uint32_t i = 0; i < 4; ++i)
            chd_get_metadata(chd, CDROM_TRACK_METADATA2_TAG, i, meta, 255, nullptr, nullptr, nullptr);
        std::vector<uint8_t> hunk(h->hunkbytes);
        for (uint32_t i = 0; i < h->totalhunks && i < 64; ++i)
            chd_read(chd, i, hunk.data());
        chd_close(chd);
    }
    PS1::ISOReader reader;
    if (reader.Open(path)) {
        uint8_t buf[2352];
        for (uint32_t lba = 0; lba < reader.GetSectorCount() && lba < 64; ++lba) {
            reader.ReadSector(lba, buf);
            reader.ReadRawSector(lba, buf);
        }
    }
    return 0;
}
