// The built-in BIOS backend's dispatcher entries and memory layout. The layout constants
// are those of the bundled BIOS image; its dispatch table comes with the BIOS
// translation, and until one is linked the table is empty, so every BIOS address falls to
// the changed-RAM dispatcher.
#include "runtime/dispatch/psx_dispatch.h"

const PsxDispatchLayout OpenBIOS_psx_dispatch_layout = {
    0x1FC1E4D4u, 0x46A0u,   // kernel copy in ROM
    0x500u, 0x4BA0u,        // kernel in RAM
    0x1FC0A500u, 0x13D44u,  // shell in ROM
    0x30000u, 0x80030000u,  // shell in RAM and its run address
    nullptr, 0,
};

void psx_dispatch_impl(CPUState* cpu, u32 target, u32 ret)
{
    psx_dispatch_loop(&OpenBIOS_psx_dispatch_layout, cpu, target, ret);
}

void OpenBIOS_psx_dispatch(CPUState* cpu, u32 pc) { psx_dispatch_impl(cpu, pc, 0); }

void OpenBIOS_psx_dispatch_call(CPUState* cpu, u32 pc, u32 ret) { psx_dispatch_impl(cpu, pc, ret); }
