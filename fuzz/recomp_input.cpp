// Fuzzer for the translator's input side and everything after it: any bytes, read as an
// ELF, a PS-X EXE or a raw image, must give a translation unit or a clean error.
#include <cstddef>
#include <cstdint>

#include "tools/recomp/recomp_discover.cpp"
#include "tools/recomp/recomp_emit.cpp"
#include "tools/recomp/recomp_input.cpp"
#include "tools/recomp/recomp_ws.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    recomp::Options opt;
    opt.raw_base = 0x80010000u;
    opt.have_raw_base = true;
    for (bool bios : {false, true}) {
        // Game flavour as the input says; BIOS flavour with an entry at the raw base.
        opt.flavour = bios ? recomp::Flavour::Bios : recomp::Flavour::Game;
        opt.entries.assign(bios ? 1 : 0, opt.raw_base);
        try {
            const recomp::Image img = recomp::read_image(bytes, opt);
            (void)recomp::emit_unit(opt, img, recomp::find_functions(img, !bios));
        } catch (const recomp::Error&) {
        }
    }
    return 0;
}
