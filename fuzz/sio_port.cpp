// Fuzzes SIO0 and the memory-card files: the input is a list of 4-byte operations (kind and
// three argument bytes: register writes and reads, clock steps, pad-state calls) run against
// the port with both card slots present, then the whole input is read as a card file by the
// launcher's summary. Whatever the guest sends and the host sets, the protocols' indexes
// stay inside their buffers and the port's timing flags agree with its events.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "fuzz/support/fuzz_files.h"
#include "runtime/core/cpu/cpu_timing.h"
#include "runtime/core/cpu/psx_clock.h"
#include "runtime/core/irq/psx_irq.h"
#include "runtime/ports/memcard.h"
#include "runtime/ports/sio.h"
#include "runtime/ports/sio_pad.h"
#include "runtime/ports/sio_state.h"

static CPUState s_cpu;
static u8 s_card[MEMCARD_SIZE];
static std::string s_folder, s_summary_file;


static void boot_once(void)
{
    static bool done;
    if (done)
        return;
    std::string folder = fuzz_folder("sio"); // removed whole at exit
    folder.pop_back();
    s_folder = folder;
    memcard_init(folder.c_str()); // both cards made empty there
    // Then bound to a path that cannot be written, so guest writes cost no disk time (the
    // first failed write-back says so once).
    memcard_rebind_path(0, "/dev/null/card1.mcd");
    memcard_rebind_path(1, "/dev/null/card2.mcd");
    std::remove((folder + "/card1.mcd").c_str());
    std::remove((folder + "/card2.mcd").c_str());
    s_summary_file = folder + "/input.mcd";
    memcard_format(s_card);
    psx_cpu_state_boot(&s_cpu);
    done = true;
}

static void check(bool ok)
{
    if (!ok)
        std::abort();
}

static void pad_call(u8 op, u8 port, u8 v)
{
    switch (op % 10) {
    case 0: sio_set_pad_connected(port % 3, v & 1); break;
    case 1: sio_set_pad_type(port % 3, v % 6, v, v ^ 0x80, 0x80, v >> 1); break;
    case 2: sio_request_pad_type(port % 3, v % 6); break;
    case 3: sio_set_pad_analog(port % 3, v & 1, v, v, v, v); break;
    case 4: sio_set_legacy_cfg(v & 1); break;
    case 5: sio_set_pad_config_capable(port % 3, v & 1); break;
    case 6: sio_set_pad_state_slot(port % 3, u16(v * 0x0101)); break;
    case 7: sio_netplay_canonicalize_session_pads(2); break;
    case 8: sio_set_pad_negcon(port % 3, v, v + 1, v + 2); break;
    case 9: {
        u8 small, large;
        (void)sio_get_pad_rumble(port % 3, &small, &large);
        break;
    }
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    boot_once();
    psx_cycles_reset_for_boot();
    interrupts_init();
    psx_irq_set_cause_ptr(&s_cpu.cop0[PSX_COP0_CAUSE]);
    sio_init();
    memcard_import_raw(0, s_card);
    memcard_import_raw(1, s_card);
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const u8 kind = data[i], a = data[i + 1], b = data[i + 2], c = data[i + 3];
        switch (kind % 8) {
        case 0: sio_write(0x1F801040u, a); break;
        case 1: sio_write(0x1F80104Au, u32(a | b << 8)); break;
        case 2: (void)sio_read(0x1F801040u); break;
        case 3: (void)sio_read(0x1F801044u); break;
        case 4: sio_advance(u32(a | b << 8)); break;
        case 5: pad_call(a, b, c); break;
        case 6: sio_write(0x1F801040u + (a & 0x1F), u32(b | c << 8)); break;
        case 7: sio_tick(a); break;
        }
        check(mc_state >= 0 && mc_state <= 22);
        check(mc_data_idx >= 0 && mc_data_idx <= 128);
        check(pad_state >= 0 && pad_state <= 2 && pad_response_len <= 8 && pad_response_idx <= 8);
        check(active_device >= 0 && active_device <= 2 && selected_slot >= 0 && selected_slot <= 1);
        check(g_sio_timing_active || (!sio_shift_active && !sio_pending_ack));
        check(!sio_tx_buffered || sio_shift_active);
        check(!sio_shift_active || sio_shift_remaining > 0);
        check(!sio_pending_ack || sio_ack_remaining > 0);
    }

    // The input as a card file, for the launcher's summary.
    if (std::FILE* f = std::fopen(s_summary_file.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
        MemcardSummary s;
        check(memcard_summary_path(s_summary_file.c_str(), &s) == 0);
        check(s.exists == 1 && s.bytes_read == (size < MEMCARD_SIZE ? size : MEMCARD_SIZE));
        check(s.blocks_used >= 0 && s.blocks_used <= 15 && (s.valid || s.blocks_used == 0));
    }
    return 0;
}
