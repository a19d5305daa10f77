// Fuzzes the machine snapshot reader, which takes slot files and peers' blobs: any bytes
// may arrive. A snapshot the header check refuses must leave the CPU context untouched, and
// the checking pass the slot writer runs must refuse it too; one that loads must be taken
// again from a fresh raw snapshot of the restored machine, which the checking pass accepts.
// The reader must never allocate without bound (run with an RSS limit) nor read past the
// buffer (ASan).
#include <cstdlib>
#include <cstring>

#include "runtime/core/psx_machine.h"
#include "runtime/snapshot/snapshot.h"

namespace {

constexpr u32 k_bios = 0x1B105EEDu;
constexpr u32 k_entry = 0x80010000u;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size)
{
    static CPUState cpu;
    static bool booted;
    if (!booted) {
        psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
        booted = true;
    }
    char why[256];
    const CPUState before = cpu;
    const int acceptable = boot_state_check_buffer(data, size, k_bios, k_entry, why, sizeof why);
    const int whole = boot_state_check_snapshot(data, size, k_bios, k_entry, why, sizeof why);
    const int loaded = boot_state_load_buffer_quiet(data, size, k_bios, k_entry, &cpu);
    check(acceptable || !loaded);
    check(acceptable || !whole);
    if (!acceptable)
        check(std::memcmp(&before, &cpu, sizeof cpu) == 0);
    if (loaded) {
        u8* again = nullptr;
        size_t again_size = 0;
        check(boot_state_save_buffer_raw(&cpu, k_bios, k_entry, &again, &again_size) == 1);
        check(boot_state_check_snapshot(again, again_size, k_bios, k_entry, why, sizeof why) == 1);
        check(boot_state_load_buffer_quiet(again, again_size, k_bios, k_entry, &cpu) == 1);
        std::free(again);
    }
    return 0;
}
