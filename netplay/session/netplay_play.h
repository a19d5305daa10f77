// The match while it runs, as the core, the GPU and the host frame reach it: the session pump,
// re-simulation, leaving softly, save-state requests, the end of a frame and the barrier that
// admits the next guest frame (pad -1: the barrier captures the local pad), and whether this
// side is the guest taking the host's synced saves. Not built yet:
// runtime/stubs/netplay_play_stub.cpp stands in with nothing admitted and nothing requested.
#pragma once

// Services the session without advancing the guest; every 0x10000 guest cycles.
void psx_netplay_pump(void);
// 1 while the rollback driver re-simulates frames.
int psx_netplay_is_resimulating(void);
void netplay_soft_exit(const char* origin);
int psx_netplay_request_load(int slot);
int psx_netplay_request_save(int slot);
void psx_netplay_finish_frame(void);
void netplay_barrier_admit(int pad);
int psx_netplay_is_guest(void);
