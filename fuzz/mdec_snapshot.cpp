// Fuzzes the MDEC's snapshot section: the input is offered to the validator and the
// reader, which must agree. An accepted section must write back its own fields, parameter
// halfwords and output; a refused one must leave the decoder as it was. Then a few words
// run against whatever was restored, so a field that could steer the intake or the output
// reads out of their buffers shows up under ASan.
#include <cstdint>
#include <cstring>
#include <vector>

#include "runtime/media/mdec/mdec_internal.h"

static std::vector<u8> snapshot(void)
{
    std::vector<u8> s(mdec_snapshot_bytes());
    mdec_snapshot_write(s.data());
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool booted;
    if (!booted) {
        mdec_init();
        const u32 start[] = { 0x30000002u, 0xFE000401u, 0xFE000402u }; // a command still collecting
        mdec_dma_write_words(start, 3);
        booted = true;
    }
    const std::vector<u8> before = snapshot();
    std::vector<u8> copy(data, data + size); // the reader gets exactly the bytes it may read
    const u32 n = u32(size);
    const int valid = mdec_snapshot_validate(copy.data(), n);
    const int read = mdec_snapshot_read(copy.data(), n);
    if (valid != read)
        __builtin_trap();
    if (!read) {
        if (snapshot() != before)
            __builtin_trap(); // a refused section changed the decoder
        return 0;
    }
    const std::vector<u8> after = snapshot();
    // Fields, tables, counts and data come back as given; the version is written as 2 and
    // the age as -1 for never, the reserved words as 0.
    if (after.size() > size || std::memcmp(after.data() + 4, data + 4, 48) != 0
        || std::memcmp(after.data() + 60, data + 60, 272) != 0
        || std::memcmp(after.data() + 340, data + 340, after.size() - 340) != 0)
        __builtin_trap();
    for (int k = 0; k < 8; k++) {
        mdec_read(0x1F801820u);
        mdec_read(0x1F801824u);
        mdec_write(0x1F801820u, 0xFE00FE00u);
    }
    const u32 words[4] = { 0x3800FE00u, 0x0001FE00u, 0x00020003u, 0xFE00FE00u };
    mdec_dma_write_words(words, 4);
    mdec_write(0x1F801824u, 0x80000000u); // leave a decoder the next input starts from
    return 0;
}
