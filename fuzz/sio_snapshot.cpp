// Fuzzes SIO0's snapshot section: the input is the section. The validator and the reader
// must agree; a refused section leaves SIO as it was (its section unchanged); an accepted one
// writes back a section that reads back to itself, and the port then runs the input's bytes
// as a guest driver's DATA writes (both card slots present) with every index in its buffer.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "fuzz/support/fuzz_files.h"
#include "runtime/core/psx_machine.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_snapshot.h"
#include "runtime/ports/sio_state.h"

namespace {

std::string s_folder;


void boot_once(void)
{
    static bool done;
    if (done)
        return;
    static CPUState cpu;
    psx_machine_reset(&cpu, "/dev/zero"); // an all-zero BIOS image
    s_folder = fuzz_folder("sio_snap"); // removed whole at exit
    s_folder.pop_back();
    memcard_init(s_folder.c_str()); // both cards made empty there, then bound where writes cost nothing
    memcard_rebind_path(0, "/dev/null/card1.mcd");
    memcard_rebind_path(1, "/dev/null/card2.mcd");
    std::remove((s_folder + "/card1.mcd").c_str());
    std::remove((s_folder + "/card2.mcd").c_str());
    done = true;
}

std::vector<u8> section(void)
{
    std::vector<u8> b(sio_snapshot_bytes());
    sio_snapshot_write(b.data());
    return b;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    boot_once();
    sio_init();
    const std::vector<u8> before = section();
    const int valid = sio_snapshot_validate(data, (u32)size);
    const int read = sio_snapshot_read(data, (u32)size);
    check(valid == read);
    if (!read) {
        check(section() == before);
        return 0;
    }
    const std::vector<u8> after = section();
    check(sio_snapshot_read(after.data(), (u32)after.size()) == 1 && section() == after);
    for (size_t i = 0; i < size; i += 7) {
        sio_write(0x1F801040u, data[i]);
        sio_advance(1088 + 170);
        (void)sio_read(0x1F801040u);
        (void)sio_read(0x1F801044u);
        check(mc_data_idx >= 0 && mc_data_idx <= 128 && selected_slot >= 0 && selected_slot <= 1);
        check(mc_slot >= 0 && mc_slot <= 1 && pad_analog[0] <= 3 && pad_analog[1] <= 3);
    }
    return 0;
}
