// Fuzzer for the translator's widescreen site list: any bytes, read as a site list, must
// give sites or a clean error; the sites then shape the translation of a small routine
// holding one instruction of each family they may name.
#include <cstddef>
#include <cstdint>

#include "tools/recomp/recomp_discover.cpp"
#include "tools/recomp/recomp_emit.cpp"
#include "tools/recomp/recomp_input.cpp"
#include "tools/recomp/recomp_ws.cpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // addiu, slti, sltiu, ori, lui, subu, slt, sltu, lw, lh, sh, bltz, bgez, bne, beq, blez, bgtz,
    // jr ra
    static const uint32_t k_words[] = {0x24220140u, 0x28220140u, 0x2C220140u, 0x34020140u, 0x3C020140u,
                                       0x00031023u, 0x0062102Au, 0x0062102Bu, 0x8C820000u, 0x84820000u,
                                       0xA4820000u, 0x04600002u, 0x04610001u, 0x14600001u, 0x10000001u,
                                       0x18600001u, 0x1C600001u, 0x03E00008u, 0x00000000u};
    recomp::Options opt;
    opt.raw_base = 0x80010000u;
    opt.have_raw_base = true;
    opt.entries = {opt.raw_base};
    std::vector<uint8_t> image(sizeof k_words);
    std::memcpy(image.data(), k_words, sizeof k_words);
    try {
        const recomp::WsSites ws =
            recomp::parse_ws_sites(std::string(reinterpret_cast<const char*>(data), size), "fuzz");
        opt.format = "raw";
        const recomp::Image img = recomp::read_image(image, opt);
        (void)recomp::emit_unit(opt, img, recomp::find_functions(img, true), ws);
    } catch (const recomp::Error&) {
    }
    return 0;
}
