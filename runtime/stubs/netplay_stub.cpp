// Stand-in for the netplay session until it is built: never in a match (never
// re-simulating, no local slot, never the guest); pads are normalised as the match layer
// does and recorded pads go straight to SIO0. The match
// layer deletes this file.

#include "netplay/session/netplay.h"

int g_psx_netplay_on = 0;

int psx_netplay_active(void) { return g_psx_netplay_on; }
void psx_netplay_pump(void) {}
void psx_netplay_poll_snap(CPUState* cpu, u32 resume_hint) {}
int psx_netplay_rb_recover_null_pc(CPUState* cpu, u32* out_pc) { return 0; }
u32 psx_netplay_rb_sticky_bb_pc(void) { return 0; }
int psx_netplay_is_resimulating(void) { return 0; }
int psx_netplay_local_slot(void) { return -1; }
void psx_netplay_normalize_pad(PsxNetPad* pad)
{
    pad->valid = 1;
    if (pad->type > 3)
        pad->type = 0;
    u8* sticks[4] = { &pad->lx, &pad->ly, &pad->rx, &pad->ry };
    const int dead_zoned = pad->type == 3 ? 1 : 4;
    for (int i = 0; i < 4; i++) {
        if (pad->type == 0)
            *sticks[i] = 0x80;
        else if (i < dead_zoned && *sticks[i] >= 105 && *sticks[i] <= 151)
            *sticks[i] = 0x80;
    }
}
u32 psx_netplay_sim_tick(void) { return 0; }
int psx_netplay_is_guest(void) { return 0; }
void psx_pad_apply_to_sio(int port, const PsxNetPad* pad)
{
    if (!pad || port < 0 || port > 1)
        return;
    sio_set_pad_state_slot(u32(port), pad->buttons);
    sio_set_pad_sticks(u32(port), pad->lx, pad->ly, pad->rx, pad->ry);
}
