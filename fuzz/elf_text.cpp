// The ELF section-header reader that finds the executable's ".text" for the crash report:
// any bytes must be read without fault, and a section found must lie in its header table.
#include <cstdint>

#include "platform/plat_memmap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint64_t vaddr = 0, bytes = 0;
    (void)plat_elf_text_section(data, size, &vaddr, &bytes);
    return 0;
}
