// The effective disc's ISO 9660 walk over sectors a user's disc image supplies: any bytes
// and any path must be refused or give a file whose three reads agree. The input is a path
// line, then the image's sectors from 16 on (the first sixteen are zero).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_disc_file.h"
#include "mods/runtime/mod_disc.h"
#include "mods/runtime/mod_live.h"
#include "mods/runtime/mod_live_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        std::string error;
        return CorvaneV4::mod_runtime_initialize("/nonexistent/corvane-fuzz-mods", "FUZZ", 0, "", error);
    }();
    if (!ready)
        __builtin_trap();
    const uint8_t* newline
        = size ? static_cast<const uint8_t*>(std::memchr(data, '\n', size < 128 ? size : 128)) : nullptr;
    std::string path = "DIR/SUB/C.DAT";
    if (newline) {
        path.assign(reinterpret_cast<const char*>(data), size_t(newline - data));
        size -= size_t(newline - data) + 1;
        data = newline + 1;
    }
    std::vector<uint8_t> image(16 * 2048, 0);
    image.insert(image.end(), data, data + size);
    image.resize((image.size() + 2047) / 2048 * 2048);
    CorvaneV4::mod_live::runtime_mods().hashed_disc_path = fuzz_input_file(image.data(), image.size(), ".iso");

    uint32_t length = 0, lba = 0, extent_size = 0;
    const int found = psx_mod_read_disc_file(path.c_str(), nullptr, 0, &length);
    if (found != psx_mod_disc_file_extent(path.c_str(), &lba, &extent_size) || (found && extent_size != length))
        __builtin_trap();
    if (!found || length > (1u << 22))
        return 0;
    std::vector<uint8_t> bytes(length), sectors;
    uint32_t first = 0, bytes_size = 0;
    const int read = psx_mod_read_disc_file(path.c_str(), bytes.data(), length, &length);
    const bool whole = CorvaneV4::mod_runtime_read_disc_file_sectors(path, 0, sectors, first, bytes_size, nullptr);
    if (read != int(whole) || (whole && (first != lba || bytes_size != length ||
                                        sectors.size() != (uint64_t(length) + 2047) / 2048 * 2048 ||
                                        std::memcmp(sectors.data(), bytes.data(), length) != 0)))
        __builtin_trap();
    return 0;
}
