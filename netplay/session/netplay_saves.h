// A match's synchronised saves, loads and memory cards: the guest's save-state folders and
// cards redirected after the start, the save and load requests only the host starts, whether
// this side is the guest taking the host's saves, and what the barrier asks about a load in
// flight. The requests answer 0 while save states are blocked for the title or its netplay
// profile, or outside a match; otherwise 1, whether or not anything started.
#pragma once

void psx_netplay_bind_guest_saves(void);
int psx_netplay_request_load(int slot);
int psx_netplay_request_save(int slot);
int psx_netplay_is_guest(void);
// 1 while a synchronised load holds admission at its barrier.
int psx_netplay_in_load_barrier(void);
// 1 once when a shared save state failed to apply (the match ends on it).
int psx_netplay_consume_load_apply_failed(void);
