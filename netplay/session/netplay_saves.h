// A match's guest saves: the save-state folders and memory cards redirected for a guest after
// the start. Not built yet: runtime/stubs/netplay_saves_stub.cpp stands in, redirecting nothing.
#pragma once

void psx_netplay_bind_guest_saves(void);
